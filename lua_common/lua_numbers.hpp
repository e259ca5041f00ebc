// lua_numbers.hpp: the engine's conversions between Lua numbers and the
// fixed-width integers it keeps.
//
// Integers read with Lua's checking readers are cut to their low 32 bits, as
// a 32-bit register would hold them. Floats that must become integers go
// through saturate_int32: NaN gives 0 and out-of-range values stick to the
// nearest bound, so no conversion here is ever undefined behaviour.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include <lua.hpp>

namespace corvel {

// The low 32 bits of a Lua integer, read as a signed value (two's complement,
// well defined since C++20).
inline int32_t low_bits_int32(lua_Integer v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// Truncates toward zero and saturates at the int32 range; NaN gives 0.
inline int32_t saturate_int32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Truncates toward zero and saturates at the int64 range; NaN gives 0.
inline int64_t saturate_int64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

// A double rounded to single precision as IEEE arithmetic does it, with
// values beyond the float range going to the infinities (a plain conversion
// of such a value is undefined behaviour in C++).
inline float to_single(double v) {
    constexpr double overflow = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
    if (v >= overflow) return std::numeric_limits<float>::infinity();
    if (v <= -overflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// luaL_checkinteger cut to 32 bits: a float without an exact integer value
// raises Lua's argument error, a numeric string is accepted.
inline int32_t check_int32(lua_State* L, int arg) {
    return low_bits_int32(luaL_checkinteger(L, arg));
}

}  // namespace corvel
