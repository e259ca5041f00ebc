// metal_window.cpp: opening and closing the current window, and what the
// framework side's calls about it do: keys, the application's deactivation,
// the mouse, close requests, moves, Touch Bar actions and the view's draws.
#include "platform/macos/metal_window.hpp"

#include <new>

#include "lua_common/lua_numbers.hpp"

std::unique_ptr<MacWindow> win;

namespace {

bool applicationReady = false;
uint64_t lastWindowId = 0;

}  // namespace

MacWindow* window_named(uint64_t id) { return win && win->id == id ? win.get() : nullptr; }

void ensureApplication() {
    if (applicationReady) return;
    applicationReady = true;
    mac_app_setup();
}

void spawnCurrentWindow(int32_t width, int32_t height, std::string_view title) {
    // One window a process: the earlier one is closed rather than left open
    // where no Metal function reaches it any more.
    closeCurrentWindow();
    std::unique_ptr<MacWindow> window;
    try {
        window = std::make_unique<MacWindow>();
    } catch (const std::bad_alloc&) {
        return;  // no memory for the record: no window
    }
    window->id = ++lastWindowId;
    window->width = width;
    window->height = height;
    touch_bar_init(window->touchBar);
    ViewVertices full = letterbox_vertices(LetterboxScale{});
    MacWindowSetup setup;
    setup.id = window->id;
    setup.width = width;
    setup.height = height;
    setup.title = title;
    setup.vertices = full.data();
    window->object = mac_window_open(setup);
    if (window->object == nullptr) return;
    touch_bar_attach(window->touchBar, window->object);
    win = std::move(window);
}

void closeCurrentWindow() {
    if (!win) return;
    touch_bar_close_panel(win->touchBar, win->object);
    mac_window_close(win->object);
    touch_bar_release_images(win->touchBar);
    if (win->view.captured != nullptr) gossam_kill_image(win->view.captured);
    win.reset();
}

MousePosition mouse_position(double x, double y, double content_height) {
    return {corvel::saturate_int32(x), corvel::saturate_int32(content_height - y)};
}

void macos_on_key(uint64_t id, int type, uint16_t keyCode, uint64_t modifierFlags) {
    MacWindow* window = window_named(id);
    if (window == nullptr) return;
    key_map_take_event(window->keysHeld, type, keyCode, modifierFlags);
    if (type == kEventKeyDown && keyCode == kEscapeKeyCode) mac_window_perform_close(window->object);
}

void macos_on_app_deactivated(uint64_t id) {
    // The key-ups of the keys still held go to another application now.
    if (MacWindow* window = window_named(id)) window->keysHeld.fill(0);
}

void macos_on_mouse(uint64_t id, int type, int64_t buttonNumber, double x, double y, double contentHeight) {
    MacWindow* window = window_named(id);
    if (window == nullptr) return;
    MousePosition at = mouse_position(x, y, contentHeight);
    window->mouseX = at.x;
    window->mouseY = at.y;
    switch (type) {
        case kEventLeftMouseDown: window->mouseButtonLeft = true; break;
        case kEventLeftMouseUp: window->mouseButtonLeft = false; break;
        case kEventRightMouseDown: window->mouseButtonRight = true; break;
        case kEventRightMouseUp: window->mouseButtonRight = false; break;
        case kEventOtherMouseDown:
            if (buttonNumber == 2) window->mouseButtonMiddle = true;
            break;
        case kEventOtherMouseUp:
            if (buttonNumber == 2) window->mouseButtonMiddle = false;
            break;
        default: break;  // moves and drags change only the position
    }
}

bool macos_on_should_close(uint64_t id, bool isPanel) {
    if (isPanel) return false;  // the panel goes only with its window
    MacWindow* window = window_named(id);
    if (window == nullptr) return true;
    window->shouldClose = true;
    touch_bar_close_panel(window->touchBar, window->object);
    return true;
}

void macos_on_window_moved(uint64_t id) {
    if (MacWindow* window = window_named(id)) touch_bar_replace_panel(window->touchBar, window->object);
}

void macos_on_touch_bar_action(uint64_t id, int64_t tag, int currentEventType) {
    if (MacWindow* window = window_named(id)) touch_bar_action(window->touchBar, id, tag, currentEventType);
}

void macos_on_touch_bar_tap_ended(uint64_t id, int index) {
    MacWindow* window = window_named(id);
    if (window != nullptr && index >= 0 && index < kTouchBarButtonCount) window->touchBar.pressed[index] = false;
}

void macos_on_view_draw(uint64_t id) {
    if (MacWindow* window = window_named(id)) view_draw(window->view, window->object);
}
