// mac_input.cpp: Metal.updateInput on macOS: the keyboard as the system's
// key map holds it at the moment of the call, and the mouse and Touch Bar
// state the current window took in while events were dispatched. Escape is
// not among the keys: it asks to close the window instead.
#include "platform/backend.hpp"
#include "platform/input_state.hpp"
#include "platform/macos/mac_keys.hpp"
#include "platform/macos/metal_window.hpp"

int updateInput(lua_State* L) {
    mousex = win ? win->mouseX : 0;
    mousey = win ? win->mouseY : 0;
    uint8_t map[16] = {};
    mac_keyboard_state(map);
    for (const KeyRow& key : kKeyTable) *key.state = key_code_down(map, key.macKeyCode);

    PointerAndTouchBar taken_in;
    if (win) {
        taken_in.mouseLeft = win->mouseButtonLeft;
        taken_in.mouseRight = win->mouseButtonRight;
        taken_in.mouseMiddle = win->mouseButtonMiddle;
        for (int i = 0; i < kTouchBarButtonCount; ++i) taken_in.touchBar[i] = touch_bar_pressed(win->touchBar, i);
    }
    publish_input(L, taken_in);
    return 0;
}
