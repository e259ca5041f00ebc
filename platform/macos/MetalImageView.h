// MetalImageView.h: the window's content view, an MTKView that is its own
// delegate and draws the frame's texture letterboxed over the clear colour.
//
// What the engine keeps about the view (whether a redraw is pending, the
// texture's size, the clear colour, and getWindow's capture request and
// result) lives once, in the C++ record MetalViewState (metal_view.hpp),
// which decides when to draw and what. needsRedraw, textureWidth and
// textureHeight are properties whose accessors read and write that record,
// found by windowId; the instance variables hold the Metal objects. A
// capture is copied by the draw that makes it, in the frame's own command
// buffer before the drawable is presented (once presented, a drawable's
// contents are gone). samplerState, lastFrame (the last committed frame,
// which may still sample the texture) and windowId are ours.
#pragma once

#import <MetalKit/MetalKit.h>

#include <cstdint>

#include "platform/macos/mac_frameworks.hpp"

@interface MetalImageView : MTKView <MTKViewDelegate> {
    id<MTLTexture> _texture;
    id<MTLRenderPipelineState> _pipeline;
    id<MTLBuffer> _vertexBuffer;
    id<MTLCommandQueue> _commandQueue;
    id<MTLSamplerState> _samplerState;
    id<MTLCommandBuffer> _lastFrame;
    uint64_t _windowId;
}

@property(nonatomic) BOOL needsRedraw;
@property(nonatomic) int textureWidth;
@property(nonatomic) int textureHeight;
@property(nonatomic, strong) id<MTLTexture> texture;
@property(nonatomic, strong) id<MTLRenderPipelineState> pipeline;
@property(nonatomic, strong) id<MTLBuffer> vertexBuffer;
@property(nonatomic, strong) id<MTLCommandQueue> commandQueue;
@property(nonatomic, strong) id<MTLSamplerState> samplerState;
@property(nonatomic, readonly) uint64_t windowId;

// The view on the device, its pipeline made from the embedded shader and
// its first vertex buffer (kVertexFloats floats).
- (instancetype)initWithFrame:(NSRect)frame
                       device:(id<MTLDevice>)device
                     windowId:(uint64_t)windowId
                     vertices:(const float*)vertices;
- (void)setupPipeline;
- (void)setupVertices:(const float*)vertices;
- (BOOL)makeTextureWidth:(int32_t)width height:(int32_t)height;
// Waits for the last frame, which may still sample the texture, then
// rewrites the texture.
- (void)uploadTexture:(const uint8_t*)rgba width:(int32_t)width height:(int32_t)height;
// A draw: clear, the frame when asked and possible, the copy of the
// drawable when asked (width x height BGRA into bgra, before the present),
// present, commit, and for a copy the wait for it. Answers whether the copy
// was made; YES without one.
- (BOOL)renderWithClearColour:(MTLClearColor)clear
                  drawTexture:(BOOL)drawTexture
                     copyInto:(uint8_t*)bgra
                        width:(int32_t)width
                       height:(int32_t)height;
@end
