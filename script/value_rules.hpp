// value_rules.hpp: value conversions private to the interpreter's sources.
#pragma once

#include <cmath>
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

// Single-precision arithmetic, the same for the evaluator and the stack
// machine. Which NaN an operation gives is the processor's choice, and the
// text form shows its sign ("nan" or "-nan"): x86-64 keeps the NaN of the
// instruction's first source and aarch64 that of its first operand, but the
// compiler may put either operand of + and * first, and an invalid operation
// (inf - inf, 0 * inf, inf % 1) gives x86-64's default NaN, which is
// negative, and aarch64's, which is positive. So the NaN is chosen here: the
// left operand's when it is one, else the right operand's, else the negative
// quiet NaN, each with its quiet bit set.
float chosenNaN(float x, float y);
inline float withChosenNaN(float result, float x, float y) {
    if (std::isnan(result)) [[unlikely]]
        return chosenNaN(x, y);
    return result;
}
inline float floatSum(float x, float y) { return withChosenNaN(x + y, x, y); }
inline float floatDifference(float x, float y) { return withChosenNaN(x - y, x, y); }
inline float floatProduct(float x, float y) { return withChosenNaN(x * y, x, y); }
// y is not 0 (the callers raise "Division by zero").
inline float floatQuotient(float x, float y) { return withChosenNaN(x / y, x, y); }
// The remainder of x / y truncated toward zero (fmod): the sign of x.
inline float floatRemainder(float x, float y) { return withChosenNaN(std::fmod(x, y), x, y); }

}  // namespace corvel_script
