// input_state.hpp: the input state that Metal.updateInput publishes on every
// backend, and the one table of the 44 keys.
//
// A backend's updateInput sets the mouse position and the key bytes from its
// own window and keyboard, then calls publish_input, which writes the input
// globals in the one order every backend keeps. The API registration reads
// the same state for the globals' initial values.
#pragma once

#include <cstdint>

#include <lua.hpp>

// The mouse position: -1 until the first Metal.updateInput.
extern int32_t mousex, mousey;

// One byte per key, false until Metal.updateInput first sets it.
extern bool keyreturn, keyup, keydown, keyleft, keyright;
extern bool keya, keyb, keyc, keyd, keye, keyf, keyg, keyh, keyi, keyj, keyk, keyl, keym,
    keyn, keyo, keyp, keyq, keyr, keys, keyt, keyu, keyv, keyw, keyx, keyy, keyz;
extern bool key1, key2, key3, key4, key5, key6, key7, key8, key9, key0;
extern bool keyback, keydelete, keyspace;

// A key: what it is called, its Lua global, its byte, and the code each
// backend polls it by. Each backend ties its column to its platform's named
// constants with static_asserts where those names exist.
struct KeyRow {
    const char* name;       // the key as a player knows it
    const char* global;     // the Lua global Metal.updateInput writes
    bool* state;            // the key byte
    uint32_t x11Keysym;     // Linux: the keysym (letters in lower case)
    uint8_t macKeyCode;     // macOS: the virtual key code of the keyboard state map
};

inline constexpr int kKeyCount = 44;

// In the order of registration, polling and publication.
inline constexpr KeyRow kKeyTable[kKeyCount] = {
    {"Return", "CORVEL_KEY_RETURN", &keyreturn, 0xff0d, 36},
    {"Up", "CORVEL_KEY_UP", &keyup, 0xff52, 126},
    {"Down", "CORVEL_KEY_DOWN", &keydown, 0xff54, 125},
    {"Left", "CORVEL_KEY_LEFT", &keyleft, 0xff51, 123},
    {"Right", "CORVEL_KEY_RIGHT", &keyright, 0xff53, 124},
    {"A", "CORVEL_KEY_A", &keya, 'a', 0},
    {"B", "CORVEL_KEY_B", &keyb, 'b', 11},
    {"C", "CORVEL_KEY_C", &keyc, 'c', 8},
    {"D", "CORVEL_KEY_D", &keyd, 'd', 2},
    {"E", "CORVEL_KEY_E", &keye, 'e', 14},
    {"F", "CORVEL_KEY_F", &keyf, 'f', 3},
    {"G", "CORVEL_KEY_G", &keyg, 'g', 5},
    {"H", "CORVEL_KEY_H", &keyh, 'h', 4},
    {"I", "CORVEL_KEY_I", &keyi, 'i', 34},
    {"J", "CORVEL_KEY_J", &keyj, 'j', 38},
    {"K", "CORVEL_KEY_K", &keyk, 'k', 40},
    {"L", "CORVEL_KEY_L", &keyl, 'l', 37},
    {"M", "CORVEL_KEY_M", &keym, 'm', 46},
    {"N", "CORVEL_KEY_N", &keyn, 'n', 45},
    {"O", "CORVEL_KEY_O", &keyo, 'o', 31},
    {"P", "CORVEL_KEY_P", &keyp, 'p', 35},
    {"Q", "CORVEL_KEY_Q", &keyq, 'q', 12},
    {"R", "CORVEL_KEY_R", &keyr, 'r', 15},
    {"S", "CORVEL_KEY_S", &keys, 's', 1},
    {"T", "CORVEL_KEY_T", &keyt, 't', 17},
    {"U", "CORVEL_KEY_U", &keyu, 'u', 32},
    {"V", "CORVEL_KEY_V", &keyv, 'v', 9},
    {"W", "CORVEL_KEY_W", &keyw, 'w', 13},
    {"X", "CORVEL_KEY_X", &keyx, 'x', 7},
    {"Y", "CORVEL_KEY_Y", &keyy, 'y', 16},
    {"Z", "CORVEL_KEY_Z", &keyz, 'z', 6},
    {"1", "CORVEL_KEY_1", &key1, '1', 18},
    {"2", "CORVEL_KEY_2", &key2, '2', 19},
    {"3", "CORVEL_KEY_3", &key3, '3', 20},
    {"4", "CORVEL_KEY_4", &key4, '4', 21},
    {"5", "CORVEL_KEY_5", &key5, '5', 23},
    {"6", "CORVEL_KEY_6", &key6, '6', 22},
    {"7", "CORVEL_KEY_7", &key7, '7', 26},
    {"8", "CORVEL_KEY_8", &key8, '8', 28},
    {"9", "CORVEL_KEY_9", &key9, '9', 25},
    {"0", "CORVEL_KEY_0", &key0, '0', 29},
    {"Backspace", "CORVEL_KEY_BACK", &keyback, 0xff08, 51},
    {"Delete", "CORVEL_KEY_DELETE", &keydelete, 0xffff, 117},
    {"Space", "CORVEL_KEY_SPACE", &keyspace, ' ', 49},
};

// What the current window took in, beside the key bytes and the position.
struct PointerAndTouchBar {
    bool mouseLeft = false, mouseRight = false, mouseMiddle = false;
    bool touchBar[4] = {false, false, false, false};
};

// Writes the input globals in their one order: CORVEL_MOUSE_1 to _3 (left,
// right, middle), CORVEL_MOUSE_X and _Y (mousex, mousey), the 44 key globals
// in table order, then CORVEL_TOUCHBAR_1 to _4.
void publish_input(lua_State* L, const PointerAndTouchBar& taken_in);
