// mac_keys.hpp: the macOS key maps. GetKeys gives 128 bits, one per virtual
// key code: key code k is bit (k AND 7) of byte (k >> 3). The window keeps a
// map of the same shape from its key monitor's events, which Metal.updateInput
// joins to the system's: since macOS 10.15 the system's map shows letter
// keys as up unless the process has the Input Monitoring permission, while
// an active application's own key events need none.
#pragma once

#include <array>
#include <cstdint>

#include "platform/input_state.hpp"
#include "platform/macos/mac_frameworks.hpp"

// A map of 128 keys, in the layout of GetKeys.
using KeyBits = std::array<uint8_t, 16>;

inline bool key_code_down(const uint8_t map[16], uint8_t code) {
    return code < 128 && ((map[code >> 3] >> (code & 7)) & 1) != 0;
}

constexpr bool escape_is_no_key() {
    for (const KeyRow& key : kKeyTable)
        if (key.macKeyCode == kEscapeKeyCode || key.macKeyCode >= 128) return false;
    return true;
}
static_assert(escape_is_no_key(), "every key is in the 128-bit map, and Escape is none of them");

// The modifier keys a flags-changed event reports, by virtual key code
// (kVK_Shift and so on), each with the one on the other side and the flag
// they share. Caps Lock is not among them: its flag is the lock, not the key.
struct ModifierKey {
    uint8_t code, otherSide;
    MacModifierFlag flag;
};
inline constexpr ModifierKey kModifierKeys[] = {
    {56, 60, kModifierShift},   {60, 56, kModifierShift},   {59, 62, kModifierControl},
    {62, 59, kModifierControl}, {58, 61, kModifierOption},  {61, 58, kModifierOption},
    {55, 54, kModifierCommand}, {54, 55, kModifierCommand}, {63, 63, kModifierFunction},
};

// What a key event of the key monitor (its type, key code and modifier
// flags) changes in the map of keys held: a key-down sets the key, a key-up
// clears it; a flags-changed event of a modifier key turns it over while
// its flag stays set (the other side may still be held) and clears both
// sides once the flag is gone. Other events and codes change nothing.
void key_map_take_event(KeyBits& held, int type, uint16_t code, uint64_t modifierFlags);
