// MetalImageView.mm: the Metal view (Mac-only): the embedded shader and its
// pipeline, the vertex buffer, the frame's texture, the draw with its copy
// of the drawn frame; and the view operations of mac_frameworks.hpp.
#import "platform/macos/MetalImageView.h"

#include <cstring>
#include <string_view>

#include "platform/macos/MetalWindow.h"
#include "platform/macos/mac_objc.h"
#include "platform/macos/metal_window.hpp"

static_assert(std::string_view(kLogShaderError) == "Shader error: %@");
static_assert(std::string_view(kLogPipelineError) == "Pipeline error: %@");

namespace {

// Compiled when the view is made. Each vertex is (x, y, u, v): the clip
// position from the first two components, the texture coordinate from the
// last two.
NSString* const kShaderSource =
    @"#include <metal_stdlib>\n"
     "using namespace metal;\n"
     "\n"
     "struct VertexOut {\n"
     "    float4 position [[position]];\n"
     "    float2 texCoord;\n"
     "};\n"
     "\n"
     "vertex VertexOut vertexShader(uint vertexID [[vertex_id]],\n"
     "                              constant float4 *vertices [[buffer(0)]]) {\n"
     "    float4 v = vertices[vertexID];\n"
     "    VertexOut out;\n"
     "    out.position = float4(v.x, v.y, 0.0, 1.0);\n"
     "    out.texCoord = v.zw;\n"
     "    return out;\n"
     "}\n"
     "\n"
     "fragment float4 fragmentShader(VertexOut in [[stage_in]],\n"
     "                               texture2d<float> frame [[texture(0)]],\n"
     "                               sampler frameSampler [[sampler(0)]]) {\n"
     "    return frame.sample(frameSampler, in.texCoord);\n"
     "}\n";

constexpr NSUInteger kVertexBytes = kVertexFloats * sizeof(float);
static_assert(kVertexBytes == 96);

MetalImageView* view_of(MetalWindowObject* handle) { return [borrowed_object<MetalWindow>(handle) metalView]; }

}  // namespace

@implementation MetalImageView

@synthesize texture = _texture;
@synthesize pipeline = _pipeline;
@synthesize vertexBuffer = _vertexBuffer;
@synthesize commandQueue = _commandQueue;
@synthesize samplerState = _samplerState;
@synthesize windowId = _windowId;

- (instancetype)initWithFrame:(NSRect)frame
                       device:(id<MTLDevice>)device
                     windowId:(uint64_t)windowId
                     vertices:(const float*)vertices {
    self = [super initWithFrame:frame device:device];
    if (self == nil) return nil;
    _windowId = windowId;
    [self setDelegate:self];
    [self setColorPixelFormat:MTLPixelFormatBGRA8Unorm];
    // getWindow copies the drawable's texture with a blit.
    [self setFramebufferOnly:NO];
    [self setClearColor:MTLClearColorMake(0, 0, 0, 1)];
    _commandQueue = [device newCommandQueue];
    // A pending redraw and no texture (0 x 0) are how the record starts.
    [self setupPipeline];
    [self setupVertices:vertices];
    [self setNeedsDisplay:YES];
    return self;
}

- (void)setupPipeline {
    NSError* error = nil;
    id<MTLLibrary> library = [[self device] newLibraryWithSource:kShaderSource options:nil error:&error];
    if (library == nil) {
        NSLog(@"Shader error: %@", error);
        return;
    }
    MTLRenderPipelineDescriptor* descriptor = [[MTLRenderPipelineDescriptor alloc] init];
    [descriptor setVertexFunction:[library newFunctionWithName:@"vertexShader"]];
    [descriptor setFragmentFunction:[library newFunctionWithName:@"fragmentShader"]];
    MTLRenderPipelineColorAttachmentDescriptor* colour = [[descriptor colorAttachments] objectAtIndexedSubscript:0];
    [colour setPixelFormat:[self colorPixelFormat]];
    // Unblended: the frame's alpha does not mix it with the clear colour.
    [colour setBlendingEnabled:NO];
    error = nil;
    _pipeline = [[self device] newRenderPipelineStateWithDescriptor:descriptor error:&error];
    if (_pipeline == nil) NSLog(@"Pipeline error: %@", error);

    // The sampler the fragment stage declares: texel for texel where the
    // frame is drawn at its size, nearest texel otherwise.
    MTLSamplerDescriptor* sampler = [[MTLSamplerDescriptor alloc] init];
    [sampler setMinFilter:MTLSamplerMinMagFilterNearest];
    [sampler setMagFilter:MTLSamplerMinMagFilterNearest];
    [sampler setSAddressMode:MTLSamplerAddressModeClampToEdge];
    [sampler setTAddressMode:MTLSamplerAddressModeClampToEdge];
    _samplerState = [[self device] newSamplerStateWithDescriptor:sampler];
}

- (void)setupVertices:(const float*)vertices {
    _vertexBuffer = [[self device] newBufferWithBytes:vertices length:kVertexBytes options:MTLResourceStorageModeShared];
}

- (BOOL)makeTextureWidth:(int32_t)width height:(int32_t)height {
    MTLTextureDescriptor* descriptor =
        [MTLTextureDescriptor texture2DDescriptorWithPixelFormat:MTLPixelFormatRGBA8Unorm
                                                           width:static_cast<NSUInteger>(width)
                                                          height:static_cast<NSUInteger>(height)
                                                       mipmapped:NO];
    [descriptor setUsage:MTLTextureUsageShaderRead];
    id<MTLTexture> texture = [[self device] newTextureWithDescriptor:descriptor];
    if (texture == nil) return NO;
    _texture = texture;
    return YES;
}

- (void)uploadTexture:(const uint8_t*)rgba width:(int32_t)width height:(int32_t)height {
    // The GPU reads the texture after the frame is committed: rewriting it
    // before that frame has completed would change what it shows.
    [_lastFrame waitUntilCompleted];
    _lastFrame = nil;
    MTLRegion region = MTLRegionMake2D(0, 0, static_cast<NSUInteger>(width), static_cast<NSUInteger>(height));
    [_texture replaceRegion:region
                mipmapLevel:0
                  withBytes:rgba
                bytesPerRow:static_cast<NSUInteger>(width) * 4];
}

- (BOOL)renderWithClearColour:(MTLClearColor)clear
                  drawTexture:(BOOL)drawTexture
                     copyInto:(uint8_t*)bgra
                        width:(int32_t)width
                       height:(int32_t)height {
    id<MTLCommandBuffer> commands = [_commandQueue commandBuffer];
    if (commands == nil) return bgra == nullptr;
    id<MTLBuffer> copy = nil;
    MTLRenderPassDescriptor* pass = [self currentRenderPassDescriptor];
    if (pass != nil) {
        MTLRenderPassColorAttachmentDescriptor* colour = [[pass colorAttachments] objectAtIndexedSubscript:0];
        [colour setLoadAction:MTLLoadActionClear];
        [colour setClearColor:clear];
        id<MTLRenderCommandEncoder> encoder = [commands renderCommandEncoderWithDescriptor:pass];
        if (drawTexture && _pipeline != nil && _texture != nil) {
            [encoder setRenderPipelineState:_pipeline];
            [encoder setVertexBuffer:_vertexBuffer offset:0 atIndex:0];
            [encoder setFragmentTexture:_texture atIndex:0];
            [encoder setFragmentSamplerState:_samplerState atIndex:0];
            [encoder drawPrimitives:MTLPrimitiveTypeTriangle vertexStart:0 vertexCount:6];
        }
        [encoder endEncoding];
        id<CAMetalDrawable> drawable = [self currentDrawable];
        // Once presented, the drawable's contents are gone: the copy goes in
        // this command buffer, before the present.
        if (bgra != nullptr && drawable != nil) copy = [self encodeCopyOf:[drawable texture] into:commands width:width height:height];
        if (drawable != nil) [commands presentDrawable:drawable];
    }
    [commands commit];
    _lastFrame = commands;
    if (bgra == nullptr) return YES;
    if (copy == nil) return NO;
    [commands waitUntilCompleted];
    if ([commands status] != MTLCommandBufferStatusCompleted) return NO;
    std::memcpy(bgra, [copy contents], static_cast<size_t>(width) * 4 * static_cast<size_t>(height));
    return YES;
}

// A blit of the whole texture into a new shared buffer, encoded into the
// command buffer; nil when the texture is not width x height or no buffer
// can be had.
- (id<MTLBuffer>)encodeCopyOf:(id<MTLTexture>)texture
                         into:(id<MTLCommandBuffer>)commands
                        width:(int32_t)width
                       height:(int32_t)height {
    if ([texture width] != static_cast<NSUInteger>(width) || [texture height] != static_cast<NSUInteger>(height))
        return nil;
    NSUInteger rowBytes = static_cast<NSUInteger>(width) * 4;
    NSUInteger imageBytes = rowBytes * static_cast<NSUInteger>(height);
    id<MTLBuffer> buffer = [[self device] newBufferWithLength:imageBytes options:MTLResourceStorageModeShared];
    id<MTLBlitCommandEncoder> blit = buffer != nil ? [commands blitCommandEncoder] : nil;
    if (blit == nil) return nil;
    [blit copyFromTexture:texture
                 sourceSlice:0
                 sourceLevel:0
                sourceOrigin:MTLOriginMake(0, 0, 0)
                  sourceSize:MTLSizeMake(static_cast<NSUInteger>(width), static_cast<NSUInteger>(height), 1)
                    toBuffer:buffer
           destinationOffset:0
      destinationBytesPerRow:rowBytes
    destinationBytesPerImage:imageBytes];
    [blit endEncoding];
    return buffer;
}

- (void)mtkView:(MTKView*)view drawableSizeWillChange:(CGSize)size {
}

- (void)drawInMTKView:(MTKView*)view {
    // The record decides: nothing at all without a pending redraw.
    macos_on_view_draw(_windowId);
}

// ---- Accessors of the record's state ----

- (BOOL)needsRedraw { return view_field(_windowId, &MetalViewState::needsRedraw); }
- (void)setNeedsRedraw:(BOOL)needsRedraw { set_view_field(_windowId, &MetalViewState::needsRedraw, bool(needsRedraw)); }
- (int)textureWidth { return view_field(_windowId, &MetalViewState::textureWidth); }
- (void)setTextureWidth:(int)width { set_view_field(_windowId, &MetalViewState::textureWidth, int32_t(width)); }
- (int)textureHeight { return view_field(_windowId, &MetalViewState::textureHeight); }
- (void)setTextureHeight:(int)height { set_view_field(_windowId, &MetalViewState::textureHeight, int32_t(height)); }

@end

// ---- mac_frameworks.hpp: the view ----

MacRect mac_view_bounds(MetalWindowObject* handle) {
    NSRect bounds = [view_of(handle) bounds];
    return {bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height};
}

bool mac_view_make_texture(MetalWindowObject* handle, int32_t width, int32_t height) {
    @autoreleasepool {
        return [view_of(handle) makeTextureWidth:width height:height];
    }
}

void mac_view_upload_texture(MetalWindowObject* handle, const uint8_t* rgba, int32_t width, int32_t height) {
    @autoreleasepool {
        [view_of(handle) uploadTexture:rgba width:width height:height];
    }
}

void mac_view_set_vertices(MetalWindowObject* handle, const float* vertices) {
    @autoreleasepool {
        [view_of(handle) setupVertices:vertices];
    }
}

void mac_view_set_needs_display(MetalWindowObject* handle) { [view_of(handle) setNeedsDisplay:YES]; }

void mac_view_display_now(MetalWindowObject* handle) {
    @autoreleasepool {
        // MTKView's own "draw now", whatever its display timing.
        [view_of(handle) draw];
    }
}

bool mac_view_render(MetalWindowObject* handle, const MacClearColour& clear, bool drawTexture,
                     const MacDrawableCopy* copy) {
    @autoreleasepool {
        return [view_of(handle) renderWithClearColour:MTLClearColorMake(clear.red, clear.green, clear.blue, clear.alpha)
                                          drawTexture:drawTexture
                                             copyInto:copy != nullptr ? copy->bgra : nullptr
                                                width:copy != nullptr ? copy->width : 0
                                               height:copy != nullptr ? copy->height : 0];
    }
}

bool mac_view_drawable_size(MetalWindowObject* handle, int32_t& width, int32_t& height) {
    @autoreleasepool {
        id<MTLTexture> texture = [[view_of(handle) currentDrawable] texture];
        if (texture == nil || [texture width] > INT32_MAX || [texture height] > INT32_MAX) return false;
        width = static_cast<int32_t>([texture width]);
        height = static_cast<int32_t>([texture height]);
        return true;
    }
}
