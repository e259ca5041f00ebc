// metal_view.hpp: what the window's Metal view decides. The frame is a
// texture drawn by the GPU over the clear colour, letterboxed by six
// vertices; a redraw is pending after a new frame, a new clear colour,
// creation and each getWindow, and is done by the view's own display timing
// (macos_on_view_draw); getWindow reads the next drawn frame back once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "graphics/gossam_image.hpp"
#include "platform/macos/mac_frameworks.hpp"

// The half-extents of the drawn frame in clip space: 1, 1 fills the view.
struct LetterboxScale {
    float sx = 1, sy = 1;
};

// Fits an image of imageWidth x imageHeight into a view of viewWidth x
// viewHeight points, aspect kept, in single precision: with image aspect a
// and view aspect v, (1, v / a) when a > v, else (a / v, 1).
LetterboxScale letterbox_scale(int32_t imageWidth, int32_t imageHeight, double viewWidth, double viewHeight);

// The six vertices (x, y, u, v) of the two triangles that draw the frame.
using ViewVertices = std::array<float, kVertexFloats>;
ViewVertices letterbox_vertices(LetterboxScale scale);

// The view's side of the window record.
struct MetalViewState {
    bool needsRedraw = true;                    // a new frame or clear colour waits to be drawn
    int32_t textureWidth = 0, textureHeight = 0;  // 0, 0 while there is no texture
    MacClearColour clear;                       // (0, 0, 0, 1) at creation
    // getWindow's capture: asked for, and what the draw that took it made.
    bool capturePending = false;
    bool captureDone = false;
    GossamImage* captured = nullptr;
};

// The frame's pixels become the view's texture (a copy: the script may
// change or free its image afterwards). An image without pixels or with a
// side below 1 logs "Invalid image data" and changes nothing; a texture that
// cannot be made logs "Failed to create texture".
void view_show_image(MetalViewState& view, MetalWindowObject* object, const GossamImage& image);

// The clear colour (red, green, blue, 1), with a redraw.
void view_set_clear_colour(MetalViewState& view, MetalWindowObject* object, float red, float green, float blue);

// The view's draw: nothing without a pending redraw; otherwise the clear
// colour and the frame, and the capture when one is pending, copied by the
// same draw before the drawable is presented.
void view_draw(MetalViewState& view, MetalWindowObject* object);

// Swaps bytes 0 and 2 of each of the pixel_count pixels: the drawable's
// blue-green-red-alpha order becomes red-green-blue-alpha.
void bgra_to_rgba(uint8_t* pixels, size_t pixel_count);

// How the wait for a capture ended.
enum class CaptureWait { Done, NothingToRun, TimedOut };

// The longest getWindow waits for a view that does not draw (a window that
// is closed or off screen), and the run loop's turn.
inline constexpr double kCaptureWaitSeconds = 2.0;
inline constexpr double kCaptureTurnSeconds = 0.1;

// Runs turns of the run loop (run_loop(kCaptureTurnSeconds), false when it
// had nothing to run) until done(), or until seconds_now() has passed
// limit_seconds since the start.
CaptureWait wait_for_capture(const std::function<bool()>& done, const std::function<bool(double)>& run_loop,
                             const std::function<double()>& seconds_now, double limit_seconds);

// getWindow on the view: asks for the next drawn frame, waits for it within
// the bound, withdraws the request when it does not come. Answers the new
// image of the drawable's pixel size in RGBA order, or null.
GossamImage* view_capture(MetalViewState& view, MetalWindowObject* object);
