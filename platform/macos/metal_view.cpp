// metal_view.cpp: the letterbox, the texture's bookkeeping, the view's draw
// and getWindow's one-shot read-back of the drawn frame.
#include "platform/macos/metal_view.hpp"

#include <chrono>
#include <new>
#include <utility>

// The image's height must not be 0. A 200 x 100 image in a 100 x 100 view has a = 2 and v = 1,
// giving (1, 0.5): full width, half the height, bars above and below.
LetterboxScale letterbox_scale(int32_t imageWidth, int32_t imageHeight, double viewWidth, double viewHeight) {
    float a = static_cast<float>(imageWidth) / static_cast<float>(imageHeight);
    float v = static_cast<float>(viewWidth) / static_cast<float>(viewHeight);
    if (a > v) return {1.0f, v / a};
    return {a / v, 1.0f};
}

// Texture row 0 is the image's top while clip space has y upwards, so v = 0 goes with +sy;
// swapping them would draw the frame upside down.
ViewVertices letterbox_vertices(LetterboxScale s) {
    return {
        -s.sx, s.sy,  0, 0,  // top left
        -s.sx, -s.sy, 0, 1,  // bottom left
        s.sx,  -s.sy, 1, 1,  // bottom right
        -s.sx, s.sy,  0, 0,  // top left
        s.sx,  -s.sy, 1, 1,  // bottom right
        s.sx,  s.sy,  1, 0,  // top right
    };
}

namespace {

void ask_for_redraw(MetalViewState& view, MetalWindowObject* object) {
    view.needsRedraw = true;
    mac_view_set_needs_display(object);
}

// A buffer for the drawable's pixels, or null when its size cannot be had
// or there is no memory for it.
uint8_t* drawable_buffer(MetalWindowObject* object, MacDrawableCopy& copy) {
    if (!mac_view_drawable_size(object, copy.width, copy.height) || copy.width < 1 || copy.height < 1) return nullptr;
    try {
        copy.bgra = gossam_alloc_bytes(gossam_buffer_size(copy.width, copy.height));
    } catch (const std::bad_alloc&) {
        copy.bgra = nullptr;
    }
    return copy.bgra;
}

// The copied drawable as a new image in RGBA order (it takes the pixels),
// or null.
GossamImage* captured_image(const MacDrawableCopy& copy) {
    bgra_to_rgba(copy.bgra, static_cast<size_t>(copy.width) * static_cast<size_t>(copy.height));
    try {
        return gossam_adopt_image(copy.width, copy.height, copy.bgra);  // frees the pixels when it fails
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

void view_show_image(MetalViewState& view, MetalWindowObject* object, const GossamImage& image) {
    if (image.pixels == nullptr || image.width < 1 || image.height < 1) {
        mac_log(kLogInvalidImage);
        return;
    }
    // The size is recorded only after the texture was made, so after a failure the next frame of
    // the new size tries again. Frames of an unchanged size skip to the upload and reuse texture
    // and vertices.
    if (view.textureWidth != image.width || view.textureHeight != image.height) {
        if (!mac_view_make_texture(object, image.width, image.height)) {
            mac_log(kLogTextureFailed);
            return;
        }
        view.textureWidth = image.width;
        view.textureHeight = image.height;
        // The window cannot be resized, so the letterbox changes only with
        // the frame's size.
        MacRect bounds = mac_view_bounds(object);
        ViewVertices vertices = letterbox_vertices(letterbox_scale(image.width, image.height, bounds.width,
                                                                   bounds.height));
        mac_view_set_vertices(object, vertices.data());
    }
    mac_view_upload_texture(object, image.pixels, image.width, image.height);
    ask_for_redraw(view, object);
}

void view_set_clear_colour(MetalViewState& view, MetalWindowObject* object, float red, float green, float blue) {
    view.clear = {red, green, blue, 1.0};
    ask_for_redraw(view, object);
}

void view_draw(MetalViewState& view, MetalWindowObject* object) {
    if (!view.needsRedraw) return;
    // A capture is copied by the draw itself, before the drawable is
    // presented: after that its contents are gone.
    const bool capturing = view.capturePending;
    MacDrawableCopy copy;
    const bool copying = capturing && drawable_buffer(object, copy) != nullptr;
    const bool copied = mac_view_render(object, view.clear, view.textureWidth > 0, copying ? &copy : nullptr);
    if (copying) {
        if (copied)
            view.captured = captured_image(copy);
        else
            gossam_free_bytes(copy.bgra);
    }
    view.needsRedraw = false;
    if (!capturing) return;
    view.capturePending = false;
    view.captureDone = true;
}

void bgra_to_rgba(uint8_t* pixels, size_t pixel_count) {
    for (size_t i = 0; i < pixel_count; ++i) std::swap(pixels[i * 4], pixels[i * 4 + 2]);
}

CaptureWait wait_for_capture(const std::function<bool()>& done, const std::function<bool(double)>& run_loop,
                             const std::function<double()>& seconds_now, double limit_seconds) {
    double start = seconds_now();
    // done() is asked before the clock, so a capture already served by the immediate display
    // counts as Done without a turn. The limit is checked only between turns, so a wait can
    // overrun it by the length of the last turn.
    while (!done()) {
        if (seconds_now() - start >= limit_seconds) return CaptureWait::TimedOut;
        // The last turn may have served the capture even though the loop reports nothing to run,
        // hence one more look at done().
        if (!run_loop(kCaptureTurnSeconds)) return done() ? CaptureWait::Done : CaptureWait::NothingToRun;
    }
    return CaptureWait::Done;
}

GossamImage* view_capture(MetalViewState& view, MetalWindowObject* object) {
    // The request must stand before the display call, since the draw it causes may come at once
    // and takes a capture only when one is pending.
    view.capturePending = true;  // replaces any request still pending
    view.captureDone = false;
    view.captured = nullptr;
    ask_for_redraw(view, object);
    mac_view_display_now(object);
    // A steady clock keeps the limit true when the system time is changed during the wait.
    auto steady_seconds = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    wait_for_capture([&] { return view.captureDone; }, mac_run_loop_run, steady_seconds, kCaptureWaitSeconds);
    // A request that was not served is withdrawn, so no later draw makes an
    // image nobody receives.
    view.capturePending = false;
    view.captureDone = false;
    // Ownership passes to the caller. The field must be null afterwards, because closing the
    // window frees an image still held there.
    return std::exchange(view.captured, nullptr);
}
