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
