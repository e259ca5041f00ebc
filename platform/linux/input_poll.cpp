// input_poll.cpp: Metal.updateInput on Linux: the whole keyboard as the X
// server holds it at the moment of the call, and the mouse state the current
// window took in at its last Metal.forceUpdate.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "platform/backend.hpp"
#include "platform/input_state.hpp"
#include "platform/linux/asahi_mixer.hpp"

namespace {

// The shared key table holds the keysyms as numbers; tie them to X's names.
// Letters are polled by their lower-case keysym, so Shift and Caps Lock do
// not matter.
constexpr KeySym kNamedKeysyms[kKeyCount] = {
    XK_Return, XK_Up, XK_Down, XK_Left, XK_Right,
    XK_a, XK_b, XK_c, XK_d, XK_e, XK_f, XK_g, XK_h, XK_i, XK_j, XK_k, XK_l, XK_m,
    XK_n, XK_o, XK_p, XK_q, XK_r, XK_s, XK_t, XK_u, XK_v, XK_w, XK_x, XK_y, XK_z,
    XK_1, XK_2, XK_3, XK_4, XK_5, XK_6, XK_7, XK_8, XK_9, XK_0,
    XK_BackSpace, XK_Delete, XK_space,
};

constexpr bool keysyms_match() {
    for (int i = 0; i < kKeyCount; ++i)
        if (kKeyTable[i].x11Keysym != kNamedKeysyms[i]) return false;
    return true;
}
static_assert(keysyms_match(), "the key table's keysym column must match X's names");

void pollKeyboard() {
    Display* display = gActiveWindow != nullptr ? gActiveWindow->display : nullptr;
    if (display == nullptr) {
        for (const KeyRow& k : kKeyTable) *k.state = false;
        return;
    }
    char state[32] = {};
    XQueryKeymap(display, state);
    for (const KeyRow& k : kKeyTable) {
        unsigned int code = XKeysymToKeycode(display, k.x11Keysym);
        unsigned int bits = static_cast<unsigned char>(state[(code >> 3) & 31]);
        *k.state = code != 0 && ((bits >> (code & 7)) & 1) != 0;
    }
}

}  // namespace

int updateInput(lua_State* L) {
    mousex = win ? win->mouseX : -1;
    mousey = win ? win->mouseY : -1;
    pollKeyboard();

    PointerAndTouchBar taken_in;  // Linux has no Touch Bar: its globals stay false
    if (win) {
        taken_in.mouseLeft = win->mouseLeft;
        taken_in.mouseRight = win->mouseRight;
        taken_in.mouseMiddle = win->mouseMiddle;
    }
    publish_input(L, taken_in);
    return 0;
}
