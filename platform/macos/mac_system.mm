// mac_system.mm: the keyboard state map (Carbon's GetKeys) and the system
// values read with sysctl (Mac-only). The engine's key codes are tied here
// to Carbon's virtual key codes.
#import <Carbon/Carbon.h>

#include <sys/sysctl.h>

#include <cstring>
#include <iterator>

#include "platform/input_state.hpp"
#include "platform/macos/mac_frameworks.hpp"
#include "platform/macos/mac_keys.hpp"

namespace {

// Carbon's code of each key of the key table, in the table's order.
constexpr int kCarbonKeyCodes[kKeyCount] = {
    kVK_Return, kVK_UpArrow, kVK_DownArrow, kVK_LeftArrow, kVK_RightArrow,
    kVK_ANSI_A, kVK_ANSI_B, kVK_ANSI_C, kVK_ANSI_D, kVK_ANSI_E, kVK_ANSI_F, kVK_ANSI_G,
    kVK_ANSI_H, kVK_ANSI_I, kVK_ANSI_J, kVK_ANSI_K, kVK_ANSI_L, kVK_ANSI_M, kVK_ANSI_N,
    kVK_ANSI_O, kVK_ANSI_P, kVK_ANSI_Q, kVK_ANSI_R, kVK_ANSI_S, kVK_ANSI_T, kVK_ANSI_U,
    kVK_ANSI_V, kVK_ANSI_W, kVK_ANSI_X, kVK_ANSI_Y, kVK_ANSI_Z,
    kVK_ANSI_1, kVK_ANSI_2, kVK_ANSI_3, kVK_ANSI_4, kVK_ANSI_5,
    kVK_ANSI_6, kVK_ANSI_7, kVK_ANSI_8, kVK_ANSI_9, kVK_ANSI_0,
    kVK_Delete,         // backspace: the Delete key above Return
    kVK_ForwardDelete,
    kVK_Space,
};

constexpr bool key_table_matches_carbon() {
    for (int i = 0; i < kKeyCount; ++i)
        if (kKeyTable[i].macKeyCode != kCarbonKeyCodes[i]) return false;
    return true;
}
static_assert(key_table_matches_carbon(), "the key table's macOS codes are Carbon's virtual key codes");
static_assert(kEscapeKeyCode == kVK_Escape);

// The modifier keys of flags-changed events, in the order of kModifierKeys.
constexpr int kCarbonModifierCodes[][2] = {
    {kVK_Shift, kVK_RightShift},     {kVK_RightShift, kVK_Shift},     {kVK_Control, kVK_RightControl},
    {kVK_RightControl, kVK_Control}, {kVK_Option, kVK_RightOption},   {kVK_RightOption, kVK_Option},
    {kVK_Command, kVK_RightCommand}, {kVK_RightCommand, kVK_Command}, {kVK_Function, kVK_Function},
};
constexpr bool modifier_keys_match_carbon() {
    static_assert(std::size(kCarbonModifierCodes) == std::size(kModifierKeys));
    for (size_t i = 0; i < std::size(kModifierKeys); ++i)
        if (kModifierKeys[i].code != kCarbonModifierCodes[i][0] || kModifierKeys[i].otherSide != kCarbonModifierCodes[i][1])
            return false;
    return true;
}
static_assert(modifier_keys_match_carbon(), "the modifier keys are Carbon's virtual key codes");
static_assert(sizeof(KeyMap) == 16, "GetKeys fills 128 bits, one per virtual key code");

}  // namespace

void mac_keyboard_state(uint8_t map[16]) {
    KeyMap keys;
    GetKeys(keys);
    // Big-endian words: byte k >> 3 holds key code k at bit k & 7.
    std::memcpy(map, &keys, sizeof keys);
}

bool mac_sysctl_length(const char* name, size_t& length) {
    return sysctlbyname(name, nullptr, &length, nullptr, 0) == 0;
}

bool mac_sysctl_read(const char* name, char* buffer, size_t& length) {
    return sysctlbyname(name, buffer, &length, nullptr, 0) == 0;
}
