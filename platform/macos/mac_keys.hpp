// mac_keys.hpp: the macOS key map. GetKeys gives 128 bits, one per virtual
// key code: key code k is bit (k AND 7) of byte (k >> 3).
#pragma once

#include <cstdint>

#include "platform/input_state.hpp"
#include "platform/macos/mac_frameworks.hpp"

inline bool key_code_down(const uint8_t map[16], uint8_t code) {
    return code < 128 && ((map[code >> 3] >> (code & 7)) & 1) != 0;
}

constexpr bool escape_is_no_key() {
    for (const KeyRow& key : kKeyTable)
        if (key.macKeyCode == kEscapeKeyCode || key.macKeyCode >= 128) return false;
    return true;
}
static_assert(escape_is_no_key(), "every key is in the 128-bit map, and Escape is none of them");
