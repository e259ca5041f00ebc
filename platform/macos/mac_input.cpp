// mac_input.cpp: Metal.updateInput on macOS: the keyboard as the system's
// key map holds it at the moment of the call, joined by the keys the current
// window's key monitor saw held, and the mouse and Touch Bar state the
// window took in while events were dispatched. Escape is not among the
// keys: it asks to close the window instead.
#include "platform/backend.hpp"
#include "platform/input_state.hpp"
#include "platform/macos/mac_keys.hpp"
#include "platform/macos/metal_window.hpp"

namespace {

void set_key(KeyBits& held, uint8_t code, bool down) {
    if (code >= 128) return;
    uint8_t bit = static_cast<uint8_t>(1u << (code & 7));
    uint8_t& byte = held[code >> 3];
    byte = down ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

}  // namespace

void key_map_take_event(KeyBits& held, int type, uint16_t code, uint64_t modifierFlags) {
    if (code >= 128) return;
    uint8_t key = static_cast<uint8_t>(code);
    if (type == kEventKeyDown || type == kEventKeyUp) {
        set_key(held, key, type == kEventKeyDown);
        return;
    }
    if (type != kEventFlagsChanged) return;
    for (const ModifierKey& modifier : kModifierKeys) {
        if (modifier.code != key) continue;
        if ((modifierFlags & modifier.flag) != 0) {
            set_key(held, key, !key_code_down(held.data(), key));
        } else {
            set_key(held, key, false);
            set_key(held, modifier.otherSide, false);
        }
        return;
    }
}

int updateInput(lua_State* L) {
    mousex = win ? win->mouseX : 0;
    mousey = win ? win->mouseY : 0;
    uint8_t map[16] = {};
    mac_keyboard_state(map);
    if (win)
        for (size_t i = 0; i < win->keysHeld.size(); ++i) map[i] |= win->keysHeld[i];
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
