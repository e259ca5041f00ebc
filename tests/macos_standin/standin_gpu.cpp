// standin_gpu.cpp: the stand-in's Metal view: a CPU "GPU" that clears a
// blue-green-red-alpha drawable of the content size times the backing scale
// and draws the view's two triangles of the RGBA texture into it, unblended,
// as the view's pipeline does. Presenting the drawable discards its
// contents, as the system does: a copy for getWindow must be made by the
// draw, before the present.
//
// Sampling is nearest-neighbour with clamping to the edge: every drawn pixel
// is then exactly one texel of the frame, so a test sees the frame's own
// bytes, and the Mac side binds the same sampler state.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/macos_standin/standin_world.hpp"

namespace {

uint8_t unorm8(double value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); }

struct Corner {
    double x, y, u, v;  // x, y in drawable pixels
};

double edge(const Corner& a, const Corner& b, double px, double py) {
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// Draws one triangle: every pixel whose centre lies inside (or on an edge)
// gets the texel at its interpolated texture coordinate.
void draw_triangle(MetalWindowObject& view, const Corner& a, const Corner& b, const Corner& c) {
    double area = edge(a, b, c.x, c.y);
    if (area == 0) return;
    int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
    int x1 = std::min(view.drawableWidth - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
    int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
    int y1 = std::min(view.drawableHeight - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
    for (int py = y0; py <= y1; ++py)
        for (int px = x0; px <= x1; ++px) {
            double cx = px + 0.5, cy = py + 0.5;
            double wa = edge(b, c, cx, cy) / area, wb = edge(c, a, cx, cy) / area, wc = edge(a, b, cx, cy) / area;
            if (wa < 0 || wb < 0 || wc < 0) continue;
            double u = wa * a.u + wb * b.u + wc * c.u, v = wa * a.v + wb * b.v + wc * c.v;
            int tx = std::clamp(static_cast<int>(std::floor(u * view.textureWidth)), 0, view.textureWidth - 1);
            int ty = std::clamp(static_cast<int>(std::floor(v * view.textureHeight)), 0, view.textureHeight - 1);
            const uint8_t* texel = &view.texture[(static_cast<size_t>(ty) * view.textureWidth + tx) * 4];
            uint8_t* out = &view.drawable[(static_cast<size_t>(py) * view.drawableWidth + px) * 4];
            out[0] = texel[2];
            out[1] = texel[1];
            out[2] = texel[0];
            out[3] = texel[3];
        }
}

Corner corner(const MetalWindowObject& view, int vertex) {
    const float* p = &view.vertices[vertex * 4];
    return {(p[0] + 1.0) / 2 * view.drawableWidth, (1.0 - p[1]) / 2 * view.drawableHeight, p[2], p[3]};
}

}  // namespace

MacRect mac_view_bounds(MetalWindowObject* window) { return {0, 0, double(window->width), double(window->height)}; }

bool mac_view_make_texture(MetalWindowObject* window, int32_t width, int32_t height) {
    if (width > kStandinMaxTextureSide || height > kStandinMaxTextureSide) return false;
    window->texture.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    window->textureWidth = width;
    window->textureHeight = height;
    return true;
}

void mac_view_upload_texture(MetalWindowObject* window, const uint8_t* rgba, int32_t width, int32_t height) {
    std::memcpy(window->texture.data(), rgba, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
}

void mac_view_set_vertices(MetalWindowObject* window, const float* vertices) {
    std::memcpy(window->vertices.data(), vertices, sizeof(float) * kVertexFloats);
}

void mac_view_set_needs_display(MetalWindowObject* window) { window->needsDisplay = true; }

void mac_view_display_now(MetalWindowObject* window) {
    if (!window->closed) macos_on_view_draw(window->id);
}

bool mac_view_render(MetalWindowObject* window, const MacClearColour& clear, bool drawTexture,
                     const MacDrawableCopy* copy) {
    MetalWindowObject& view = *window;
    mac_view_drawable_size(window, view.drawableWidth, view.drawableHeight);
    view.drawable.resize(static_cast<size_t>(view.drawableWidth) * static_cast<size_t>(view.drawableHeight) * 4);
    const uint8_t bgra[4] = {unorm8(clear.blue), unorm8(clear.green), unorm8(clear.red), unorm8(clear.alpha)};
    for (size_t i = 0; i < view.drawable.size(); i += 4) std::memcpy(&view.drawable[i], bgra, 4);
    if (drawTexture && view.textureWidth > 0) {
        for (int t = 0; t < 2; ++t)
            draw_triangle(view, corner(view, t * 3), corner(view, t * 3 + 1), corner(view, t * 3 + 2));
    }
    bool copied = copy == nullptr;
    if (copy != nullptr && copy->width == view.drawableWidth && copy->height == view.drawableHeight) {
        std::memcpy(copy->bgra, view.drawable.data(), view.drawable.size());
        copied = true;
    }
    // The present: what the drawable held is gone.
    std::fill(view.drawable.begin(), view.drawable.end(), kStandinPresentedByte);
    view.needsDisplay = false;
    ++view.renders;
    return copied;
}

// The drawable of a view on screen: its content size times the scale.
bool mac_view_drawable_size(MetalWindowObject* window, int32_t& width, int32_t& height) {
    width = static_cast<int32_t>(std::lround(window->width * standin().scale));
    height = static_cast<int32_t>(std::lround(window->height * standin().scale));
    return true;
}
