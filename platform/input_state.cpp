// input_state.cpp: the input state every backend fills and publishes.
#include "platform/input_state.hpp"

// Holds the process-wide mouse position and key bytes and copies them into Lua globals. These
// variables must be filled before publish_input runs, since it reads them directly and receives
// only the mouse buttons and Touch Bar flags as an argument. Nothing is reset here, so a byte left
// unset is published again with its last value.
int32_t mousex = -1, mousey = -1;
bool keyreturn, keyup, keydown, keyleft, keyright;
bool keya, keyb, keyc, keyd, keye, keyf, keyg, keyh, keyi, keyj, keyk, keyl, keym, keyn, keyo,
    keyp, keyq, keyr, keys, keyt, keyu, keyv, keyw, keyx, keyy, keyz;
bool key1, key2, key3, key4, key5, key6, key7, key8, key9, key0;
bool keyback, keydelete, keyspace;

namespace {

void publish(lua_State* L, const char* name, bool value) {
    lua_pushboolean(L, value);
    lua_setglobal(L, name);
}

}  // namespace

void publish_input(lua_State* L, const PointerAndTouchBar& taken_in) {
    publish(L, "CORVEL_MOUSE_1", taken_in.mouseLeft);
    publish(L, "CORVEL_MOUSE_2", taken_in.mouseRight);
    publish(L, "CORVEL_MOUSE_3", taken_in.mouseMiddle);
    lua_pushinteger(L, mousex);
    lua_setglobal(L, "CORVEL_MOUSE_X");
    lua_pushinteger(L, mousey);
    lua_setglobal(L, "CORVEL_MOUSE_Y");
    // Each row points at one of the bytes above, so a byte without a row would not reach Lua.
    for (const KeyRow& key : kKeyTable) publish(L, key.global, *key.state);
    static const char* const kTouchBarGlobals[4] = {"CORVEL_TOUCHBAR_1", "CORVEL_TOUCHBAR_2", "CORVEL_TOUCHBAR_3",
                                                    "CORVEL_TOUCHBAR_4"};
    for (int i = 0; i < 4; ++i) publish(L, kTouchBarGlobals[i], taken_in.touchBar[i]);
}
