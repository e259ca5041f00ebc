// pixel_blend.hpp: the blending rule of a blit, source alpha a over target d:
//   red, green, blue: (s * a + d * (255 - a)) / 255, truncated
//   alpha:            a + dA - (dA * a) / 255, capped at 255
// With a = 0 the formula leaves d as it is and with a = 255 it gives s
// exactly, so one branch-free formula serves every alpha.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/vector_clones.hpp"

inline void blend_pixel(uint8_t* d, const uint8_t* s) {
    const uint32_t a = s[3];
    const uint32_t keep = 255 - a;
    const uint32_t d_alpha = d[3];
    d[0] = static_cast<uint8_t>((s[0] * a + d[0] * keep) / 255);
    d[1] = static_cast<uint8_t>((s[1] * a + d[1] * keep) / 255);
    d[2] = static_cast<uint8_t>((s[2] * a + d[2] * keep) / 255);
    const uint32_t alpha = a + d_alpha - (d_alpha * a) / 255;
    d[3] = static_cast<uint8_t>(alpha > 255 ? 255 : alpha);
}

// Blends count pixels of s over count pixels of d (the two do not overlap).
// Gives exactly blend_pixel's bytes, several pixels at a time.
void blend_span(uint8_t* d, const uint8_t* s, size_t count);

// blend_span takes its pixels in blocks of this many: a block whose alphas
// are all 0 (left as it is) or all 255 (copied) costs little, any other is
// blended whole.
constexpr size_t kBlendBlockPixels = 32;

// Whether the count source pixels at s (a block, or what a row leaves of
// one) hold an alpha other than 0 and 255: the blocks that cost a blend.
inline bool block_needs_blend(const uint8_t* s, size_t count) {
    uint32_t any = 0, all = 255;
    for (size_t k = 0; k < count; ++k) {
        any |= s[4 * k + 3];
        all &= s[4 * k + 3];
    }
    return any != 0 && all != 255;
}
