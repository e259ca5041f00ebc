// x11_limits.hpp: the sizes the backend asks of X, cut to what X accepts.
// A window or pixmap side is a 16-bit quantity in the protocol, and servers
// refuse anything above 32767.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

inline constexpr int32_t kMaxWindowSide = 32767;

// A requested window side, 1 .. kMaxWindowSide.
inline int32_t window_side(int32_t requested) { return std::clamp<int32_t>(requested, 1, kMaxWindowSide); }

// The pixel height of a font for a requested size: the size rounded as a
// single-precision float, at least 1 and at most kMaxWindowSide (NaN is 1).
inline int32_t font_pixel_size(double size) {
    float f = static_cast<float>(size);
    if (!(f >= 1.0f)) return 1;
    if (f >= static_cast<float>(kMaxWindowSide)) return kMaxWindowSide;
    return std::max<int32_t>(1, static_cast<int32_t>(std::lroundf(f)));
}
