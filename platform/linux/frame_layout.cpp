// frame_layout.cpp: letterbox geometry and channel packing.
#include "platform/linux/frame_layout.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// lround of a value known to be finite and far inside the long range,
// clamped to lo .. hi.
int32_t rounded_within(double v, int32_t lo, int32_t hi) {
    double r = std::round(v);
    // The negated test also sends NaN to lo, and the cast below sees only values already inside
    // the range.
    if (!(r >= lo)) return lo;
    if (r > hi) return hi;
    return static_cast<int32_t>(r);
}

}  // namespace

Letterbox fit_frame(int32_t width, int32_t height, int32_t frameWidth, int32_t frameHeight) {
    Letterbox box;
    if (frameWidth < 1 || frameHeight < 1 || width < 1 || height < 1) return box;
    // The tighter axis sets the scale: a 400x400 frame in an 800x600 window takes min(1.5, 2),
    // giving 600x600 at ox 100, oy 0.
    double scale = std::min(static_cast<double>(height) / frameHeight,
                            static_cast<double>(width) / frameWidth);
    scale = std::max(scale, 0.0001);
    box.draws = true;
    // The lower bound of 1 keeps a very thin frame from rounding away to nothing.
    box.dw = rounded_within(scale * frameWidth, 1, width);
    box.dh = rounded_within(scale * frameHeight, 1, height);
    box.ox = (width - box.dw) / 2;
    box.oy = (height - box.dh) / 2;
    return box;
}

ChannelFormat channel_format(uint64_t mask) {
    ChannelFormat f;
    f.mask = mask;
    f.shift = mask == 0 ? 0 : std::countr_zero(mask);
    f.bits = std::popcount(mask);
    return f;
}

uint64_t pack_channel(uint32_t c, const ChannelFormat& format) {
    if (format.mask == 0 || format.bits < 1) return 0;
    // Capped at 31 bits so that c * maxv stays within 64 bits.
    uint64_t maxv = format.bits < 31 ? (uint64_t{1} << format.bits) - 1 : 2147483647u;
    // Adding 127 rounds to nearest: c 128 in 5 bits is 3968 / 255, about 15.56, so 16 rather than
    // 15.
    uint64_t scaled = (c * maxv + 127) / 255;
    return (scaled << format.shift) & format.mask;
}
