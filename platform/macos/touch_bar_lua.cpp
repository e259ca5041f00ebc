// touch_bar_lua.cpp: the Touch Bar functions of the Metal table on macOS.
// The arguments are checked by the rules every backend shares; a valid call
// reaches the current window's buttons (indices 1 to 4; others change
// nothing), and without a window it only checks its arguments.
#include "platform/backend.hpp"
#include "platform/macos/metal_window.hpp"
#include "platform/touch_bar_args.hpp"

namespace {

bool button_index(lua_Integer index) { return index >= 1 && index <= kTouchBarButtonCount; }

// Turns the image into a system image and hands it to the window's button:
// an image with pixels and both sides at least 1 is copied as it is
// (straight alpha); anything else, or a copy that cannot be made, gives no
// image, which clears the button's picture and title.
void kx_setTouchBarButtonImage(MacWindow* window, lua_Integer index, const GossamImage* image) {
    if (window == nullptr || !button_index(index)) return;
    SystemImage* shown = nullptr;
    if (image != nullptr && image->pixels != nullptr && image->width >= 1 && image->height >= 1)
        shown = mac_image_make(image->pixels, image->width, image->height, kStraightRgbaBitmapInfo,
                               MacColourSpace::sRGB);
    touch_bar_set_image(window->touchBar, window->object, static_cast<int>(index - 1), shown);
}

}  // namespace

int clearTouchBarButtons(lua_State*) {
    if (win) touch_bar_clear(win->touchBar, win->object);
    return 0;
}

int setTouchBarButton(lua_State* L) {
    TouchBarButtonRequest request = read_touch_bar_button(L);
    if (request.isImage) {
        kx_setTouchBarButtonImage(win.get(), request.index, request.image);
        return 0;
    }
    if (win && button_index(request.index))
        touch_bar_set_text(win->touchBar, win->object, static_cast<int>(request.index - 1), request.text);
    return 0;
}

int setTouchBarButtonImage(lua_State* L) {
    TouchBarImageRequest request = read_touch_bar_image(L);
    kx_setTouchBarButtonImage(win.get(), request.index, request.image);
    return 0;
}
