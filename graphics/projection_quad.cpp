// projection_quad.cpp: the quad drawer of the projection rasterizer. A quad
// goes to camera space, is clipped against the near plane, cut into a fan of
// triangles and each triangle is filled pixel by pixel with perspective-
// correct texture coordinates, alpha handling and a strict depth test.
//
// This is the renderer's inner loop: no allocation, no virtual calls, and
// every float that becomes an index is range-checked first.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/gossam_image.hpp"
#include "graphics/projection_render.hpp"
#include "lua_common/lua_numbers.hpp"

namespace {

// A polygon vertex in camera space with its texture coordinates.
struct ClipVertex {
    float x;      // along the camera's right
    float y;      // along the camera's down
    float depth;  // along the view direction
    float u, v;
};

// A triangle vertex on screen.
struct ScreenVertex {
    float sx, sy;
    float depth;
    float u, v;
};

// Four corners clipped by one plane give at most two vertices an edge.
constexpr int kMaxClipped = 8;

float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

ClipVertex to_camera(const ProjectionView& view, const Vec3& c, float u, float v) {
    const Vec3 d{c.x - view.eye.x, c.y - view.eye.y, c.z - view.eye.z};
    return {dot(d, view.right), dot(d, view.down), dot(d, view.forward), u, v};
}

// Sutherland-Hodgman against depth >= near; returns the vertex count.
int clip_near(const ClipVertex (&in)[4], ClipVertex (&out)[kMaxClipped]) {
    int n = 0;
    for (int e = 0; e < 4; ++e) {
        const ClipVertex& a = in[e];
        const ClipVertex& b = in[(e + 1) % 4];
        const bool a_in = a.depth >= kProjectionNear;
        const bool b_in = b.depth >= kProjectionNear;
        if (a_in != b_in && std::fabs(b.depth - a.depth) >= 0.00000001f) {
            const float s = (kProjectionNear - a.depth) / (b.depth - a.depth);
            out[n++] = {a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, kProjectionNear,
                        a.u + (b.u - a.u) * s, a.v + (b.v - a.v) * s};
        }
        if (b_in) out[n++] = b;
    }
    return n;
}

ScreenVertex to_screen(const ProjectionView& view, const ClipVertex& c) {
    const float w = static_cast<float>(view.width);
    const float h = static_cast<float>(view.height);
    return {(c.x / (view.tanX * c.depth) + 1.0f) * 0.5f * w,
            (c.y / (view.tanY * c.depth) + 1.0f) * 0.5f * h, c.depth, c.u, c.v};
}

// The texel index of a coordinate in [0, 1]: trunc(t * size), at most
// size - 1 and at least 0 (NaN gives 0).
int32_t texel_index(float t, int32_t size) {
    const float scaled = t * static_cast<float>(size);
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= static_cast<float>(size - 1)) return size - 1;
    return static_cast<int32_t>(scaled);
}

uint8_t clamped_byte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(v);
}

// A translucent texel over the pixel; the depth buffer is left as it is.
void blend_texel(uint8_t* pixel, const uint8_t* texel) {
    const float alpha = static_cast<float>(texel[3]) / 255.0f;
    const float dst_alpha = static_cast<float>(pixel[3]) / 255.0f;
    const float out_alpha = dst_alpha * (1.0f - alpha) + alpha;
    if (out_alpha <= 0.0f) {
        std::memset(pixel, 0, 4);
        return;
    }
    for (int c = 0; c < 3; ++c) {
        const float mixed = static_cast<float>(texel[c]) / 255.0f * alpha +
                            (1.0f - alpha) * dst_alpha * static_cast<float>(pixel[c]) / 255.0f;
        pixel[c] = clamped_byte(mixed / out_alpha * 255.0f);
    }
    pixel[3] = clamped_byte(out_alpha * 255.0f);
}

// The edge function of p against the directed edge a -> b.
float edge(float ax, float ay, float bx, float by, float px, float py) {
    return (bx - ax) * (py - ay) - (px - ax) * (by - ay);
}

void fill_triangle(const ProjectionView& view, const GossamImage& tex, const ScreenVertex& a,
                   const ScreenVertex& b, const ScreenVertex& c) {
    const float area = (b.sx - a.sx) * (c.sy - a.sy) - (c.sx - a.sx) * (b.sy - a.sy);
    if (!(std::fabs(area) >= 0.000001f)) return;

    const float min_x = std::min({a.sx, b.sx, c.sx}), max_x = std::max({a.sx, b.sx, c.sx});
    const float min_y = std::min({a.sy, b.sy, c.sy}), max_y = std::max({a.sy, b.sy, c.sy});
    const int32_t x0 = std::max(0, corvel::saturate_int32(std::floor(min_x)));
    const int32_t x1 = std::min(view.width - 1, corvel::saturate_int32(std::ceil(max_x)));
    const int32_t y0 = std::max(0, corvel::saturate_int32(std::floor(min_y)));
    const int32_t y1 = std::min(view.height - 1, corvel::saturate_int32(std::ceil(max_y)));
    if (x0 > x1 || y0 > y1) return;

    const size_t width = static_cast<size_t>(view.width);
    const int32_t tw = tex.width, th = tex.height;
    for (int32_t py = y0; py <= y1; ++py) {
        const float cy = static_cast<float>(py) + 0.5f;
        const size_t row = static_cast<size_t>(py) * width;
        for (int32_t px = x0; px <= x1; ++px) {
            const float cx = static_cast<float>(px) + 0.5f;
            const float wa = edge(b.sx, b.sy, c.sx, c.sy, cx, cy);
            const float wb = edge(c.sx, c.sy, a.sx, a.sy, cx, cy);
            const float wc = edge(a.sx, a.sy, b.sx, b.sy, cx, cy);
            const bool above = wa > 0.0f || wb > 0.0f || wc > 0.0f;
            const bool below = wa < 0.0f || wb < 0.0f || wc < 0.0f;
            if (above && below) continue;

            const float pa = wa / area / a.depth;
            const float pb = wb / area / b.depth;
            const float pc = wc / area / c.depth;
            const float inv_depth = pa + pb + pc;
            if (!(inv_depth > 0.0f)) continue;
            const float depth = 1.0f / inv_depth;
            if (!(depth > kProjectionNear && depth <= view.maxDistance)) continue;
            const size_t at = row + static_cast<size_t>(px);
            if (!(depth < view.depth[at])) continue;

            float u = depth * (pa * a.u + pb * b.u + pc * c.u);
            float v = depth * (pa * a.v + pb * b.v + pc * c.v);
            u -= std::floor(u);
            v -= std::floor(v);
            const size_t texel_at = static_cast<size_t>(texel_index(v, th)) * static_cast<size_t>(tw) +
                                    static_cast<size_t>(texel_index(u, tw));
            const uint8_t* texel = tex.pixels + texel_at * 4;
            uint8_t* pixel = view.pixels + at * 4;
            if (texel[3] == 0) continue;
            if (texel[3] == 255) {
                std::memcpy(pixel, texel, 4);
                view.depth[at] = depth;
            } else {
                blend_texel(pixel, texel);
            }
        }
    }
}

// The texture a quad names, or null when it cannot be drawn with.
const GossamImage* usable_texture(int32_t k) {
    if (k < 1 || static_cast<size_t>(k) >= textures.size()) return nullptr;
    const GossamImage* tex = textures[static_cast<size_t>(k)];
    if (tex == nullptr || tex->pixels == nullptr || tex->width < 1 || tex->height < 1) return nullptr;
    return tex;
}

}  // namespace

void draw_projected_quad(const ProjectionView& view, const Vec3 (&corners)[4], int32_t texture) {
    const GossamImage* tex = usable_texture(texture);
    if (tex == nullptr) return;

    const ClipVertex camera[4] = {to_camera(view, corners[0], 0.0f, 0.0f),
                                  to_camera(view, corners[1], 1.0f, 0.0f),
                                  to_camera(view, corners[2], 1.0f, 1.0f),
                                  to_camera(view, corners[3], 0.0f, 1.0f)};
    ClipVertex clipped[kMaxClipped];
    const int n = clip_near(camera, clipped);
    if (n < 3) return;

    ScreenVertex screen[kMaxClipped];
    for (int i = 0; i < n; ++i) screen[i] = to_screen(view, clipped[i]);
    for (int i = 1; i + 1 < n; ++i) fill_triangle(view, *tex, screen[0], screen[i], screen[i + 1]);
}
