// value_rules.hpp: value conversions private to the interpreter's sources.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/variable.hpp"

namespace corvel_script {

// Ints as they are, floats truncated toward zero (saturating, NaN 0), bools
// 1 or 0; any other kind throws "Expected a numeric value".
int32_t toInt(const Variable& v);
// Ints and floats as they are, bools 1.0 or 0.0; otherwise as toInt.
double toDouble(const Variable& v);

// Throws the script error for an array that would grow past the limit.
void checkArrayLength(size_t length);

// 32-bit arithmetic with two's-complement wrap-around, never undefined.
inline int32_t wrapInt(uint32_t v) { return static_cast<int32_t>(v); }
inline int32_t wrappingAdd(int32_t a, int32_t b) {
    return wrapInt(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrappingSub(int32_t a, int32_t b) {
    return wrapInt(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrappingMul(int32_t a, int32_t b) {
    return wrapInt(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t wrappingNeg(int32_t a) { return wrapInt(0u - static_cast<uint32_t>(a)); }
// Division truncating toward zero; b is not 0. A divisor of -1 negates
// (INT_MIN stays itself) and leaves remainder 0.
inline int32_t wrappingDiv(int32_t a, int32_t b) { return b == -1 ? wrappingNeg(a) : a / b; }
inline int32_t wrappingRem(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }

}  // namespace corvel_script
