// float_arithmetic.hpp: single-precision arithmetic as the script language
// does it, shared by the evaluator, the stack machine and the engine's own
// native script functions, so that every result, NaN included, is the same
// on both paths and on every processor.
//
// Which NaN an operation gives is the processor's choice, and the text form
// shows its sign ("nan" or "-nan"): x86-64 keeps the NaN of the
// instruction's first source and aarch64 that of its first operand, but the
// compiler may put either operand of + and * first, and an invalid
// operation (inf - inf, 0 * inf, inf % 1) gives x86-64's default NaN, which
// is negative, and aarch64's, which is positive. So the NaN is chosen here:
// the left operand's when it is one, else the right operand's, else the
// negative quiet NaN, each with its quiet bit set.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace corvel_script {

inline float chosenNaN(float x, float y) {
    constexpr uint32_t kQuietBit = 0x00400000u;
    constexpr uint32_t kNegativeQuietNaN = 0xFFC00000u;
    if (std::isnan(x)) return std::bit_cast<float>(std::bit_cast<uint32_t>(x) | kQuietBit);
    if (std::isnan(y)) return std::bit_cast<float>(std::bit_cast<uint32_t>(y) | kQuietBit);
    return std::bit_cast<float>(kNegativeQuietNaN);
}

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
