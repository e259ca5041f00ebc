// pixel_math.hpp: small single-precision helpers shared by the image
// operations. All of them give the same bits on every target.
#pragma once

#include <cstdint>

// Rounds to nearest with halves away from zero, as std::round does, for
// 0 <= v < 2^31, without a library call or a branch in the pixel loops
// (noisy images would mispredict one). Subtracting the truncated value is
// exact, so the half test sees the true fraction.
inline int64_t round_half_up_nonnegative(float v) {
    const int64_t whole = static_cast<int64_t>(v);
    return whole + static_cast<int64_t>(v - static_cast<float>(whole) >= 0.5f);
}

// v kept inside lo..hi, written to compile to min and max instructions; a
// NaN gives lo, so the result always converts to an integer safely.
inline float clamp_float(float v, float lo, float hi) {
    const float above = v > lo ? v : lo;
    return above < hi ? above : hi;
}

// The engine's luminance weighting, multiplied in this order; on fractions
// 0..1 (colour modes) or on byte values (terminal printing).
inline float gossam_luminance(float red, float green, float blue) {
    return (red * 0.55f + (green * 0.65f) * 1.457f + (blue * 0.475f) * 2.0f) / 3.0f;
}
