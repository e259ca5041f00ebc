// input_poll.cpp: Metal.updateInput on Linux: the whole keyboard as the X
// server holds it at the moment of the call, and the mouse state the current
// window took in at its last Metal.forceUpdate.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "platform/linux/asahi_mixer.hpp"
#include "platform/platform_api.hpp"

namespace {

struct PolledKey {
    const char* global;
    bool* byte;
    KeySym keysym;
};

// In the order of polling and publication. Letters are tested by their
// lower-case keysym, so Shift and Caps Lock do not matter.
const PolledKey kKeys[] = {
    {"CORVEL_KEY_RETURN", &keyreturn, XK_Return}, {"CORVEL_KEY_UP", &keyup, XK_Up},
    {"CORVEL_KEY_DOWN", &keydown, XK_Down},       {"CORVEL_KEY_LEFT", &keyleft, XK_Left},
    {"CORVEL_KEY_RIGHT", &keyright, XK_Right},
    {"CORVEL_KEY_A", &keya, XK_a}, {"CORVEL_KEY_B", &keyb, XK_b}, {"CORVEL_KEY_C", &keyc, XK_c},
    {"CORVEL_KEY_D", &keyd, XK_d}, {"CORVEL_KEY_E", &keye, XK_e}, {"CORVEL_KEY_F", &keyf, XK_f},
    {"CORVEL_KEY_G", &keyg, XK_g}, {"CORVEL_KEY_H", &keyh, XK_h}, {"CORVEL_KEY_I", &keyi, XK_i},
    {"CORVEL_KEY_J", &keyj, XK_j}, {"CORVEL_KEY_K", &keyk, XK_k}, {"CORVEL_KEY_L", &keyl, XK_l},
    {"CORVEL_KEY_M", &keym, XK_m}, {"CORVEL_KEY_N", &keyn, XK_n}, {"CORVEL_KEY_O", &keyo, XK_o},
    {"CORVEL_KEY_P", &keyp, XK_p}, {"CORVEL_KEY_Q", &keyq, XK_q}, {"CORVEL_KEY_R", &keyr, XK_r},
    {"CORVEL_KEY_S", &keys, XK_s}, {"CORVEL_KEY_T", &keyt, XK_t}, {"CORVEL_KEY_U", &keyu, XK_u},
    {"CORVEL_KEY_V", &keyv, XK_v}, {"CORVEL_KEY_W", &keyw, XK_w}, {"CORVEL_KEY_X", &keyx, XK_x},
    {"CORVEL_KEY_Y", &keyy, XK_y}, {"CORVEL_KEY_Z", &keyz, XK_z},
    {"CORVEL_KEY_1", &key1, XK_1}, {"CORVEL_KEY_2", &key2, XK_2}, {"CORVEL_KEY_3", &key3, XK_3},
    {"CORVEL_KEY_4", &key4, XK_4}, {"CORVEL_KEY_5", &key5, XK_5}, {"CORVEL_KEY_6", &key6, XK_6},
    {"CORVEL_KEY_7", &key7, XK_7}, {"CORVEL_KEY_8", &key8, XK_8}, {"CORVEL_KEY_9", &key9, XK_9},
    {"CORVEL_KEY_0", &key0, XK_0},
    {"CORVEL_KEY_BACK", &keyback, XK_BackSpace}, {"CORVEL_KEY_DELETE", &keydelete, XK_Delete},
    {"CORVEL_KEY_SPACE", &keyspace, XK_space},
};
static_assert(sizeof(kKeys) / sizeof(kKeys[0]) == 44);

void pollKeyboard() {
    Display* display = gActiveWindow != nullptr ? gActiveWindow->display : nullptr;
    if (display == nullptr) {
        for (const PolledKey& k : kKeys) *k.byte = false;
        return;
    }
    char state[32] = {};
    XQueryKeymap(display, state);
    for (const PolledKey& k : kKeys) {
        unsigned int code = XKeysymToKeycode(display, k.keysym);
        unsigned int bits = static_cast<unsigned char>(state[(code >> 3) & 31]);
        *k.byte = code != 0 && ((bits >> (code & 7)) & 1) != 0;
    }
}

void publish(lua_State* L, const char* name, bool value) {
    lua_pushboolean(L, value);
    lua_setglobal(L, name);
}

}  // namespace

int updateInput(lua_State* L) {
    mousex = win ? win->mouseX : -1;
    mousey = win ? win->mouseY : -1;
    pollKeyboard();

    publish(L, "CORVEL_MOUSE_1", win && win->mouseLeft);
    publish(L, "CORVEL_MOUSE_2", win && win->mouseRight);
    publish(L, "CORVEL_MOUSE_3", win && win->mouseMiddle);
    lua_pushinteger(L, mousex);
    lua_setglobal(L, "CORVEL_MOUSE_X");
    lua_pushinteger(L, mousey);
    lua_setglobal(L, "CORVEL_MOUSE_Y");
    for (const PolledKey& k : kKeys) publish(L, k.global, *k.byte);
    for (const char* name : {"CORVEL_TOUCHBAR_1", "CORVEL_TOUCHBAR_2", "CORVEL_TOUCHBAR_3", "CORVEL_TOUCHBAR_4"})
        publish(L, name, false);
    return 0;
}
