// projection_render.hpp: the projection rasterizer, which draws the scene as
// textured quads with near-plane clipping and a depth buffer, and the point
// projection that scripts drawing their own geometry use.
//
// Everything here runs on the calling thread.
#pragma once

#include <cstdint>

#include "graphics/scene_state.hpp"

struct GossamImage;

// Camera-space distance in front of the eye below which geometry is clipped.
inline constexpr float kProjectionNear = 0.02f;

// What one render holds fixed while it draws quads: the target, its depth
// buffer (width * height floats) and the camera.
struct ProjectionView {
    int32_t width;
    int32_t height;
    uint8_t* pixels;
    float* depth;
    Vec3 eye;
    Vec3 right;     // screen right
    Vec3 down;      // screen down (world y points down)
    Vec3 forward;   // view direction
    float tanX;     // horizontal half-extent of the view at depth 1
    float tanY;     // vertical half-extent at depth 1
    float maxDistance;
};

// Draws one quad, corners in the order top left, top right, bottom right,
// bottom left (texture coordinates (0,0), (1,0), (1,1), (0,1)), textured with
// textures[texture]. A quad whose texture is unusable draws nothing.
void draw_projected_quad(const ProjectionView& view, const Vec3 (&corners)[4], int32_t texture);

// Renders the whole scene (map cells, then faces) into image. Returns false,
// leaving the image untouched, when image is null, has no pixels or a side
// below 1, or when the depth buffer cannot be had.
bool render_projection_scene(GossamImage* image);

// The screen offsets of a point for scripts: x and y horizontal (y paired
// with the camera's z), z the height; each offset truncated toward zero and
// held to the int32 range.
struct ScreenOffset {
    int32_t x;
    int32_t y;
};
ScreenOffset project_point(int32_t x, int32_t y, int32_t z, int32_t scale);
