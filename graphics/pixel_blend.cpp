// pixel_blend.cpp: blend_span, the blending rule over many pixels at once.
//
// Eight pixels are handled as 32-bit words (red in the low byte, as the bytes
// lie in memory on a little-endian machine), two channels to a word in 16-bit
// halves: red and blue, then green and alpha. Every half computes
//   (x * m + d * (255 - a) + c) / 255
// exactly, in 16 bits: for red, green and blue x is the source channel, m = a
// and c = 0; for alpha m = 255 and c = 254, because
//   a + dA - (dA * a) / 255 = 255 - ((255 - a) * (255 - dA)) / 255
//                           = (255 * a + dA * (255 - a) + 254) / 255,
// which also never exceeds 255, so the cap is never needed. No half exceeds
// 65279. The compiler's generic vectors turn this into the machine's own
// vector instructions (two halves of 16 bytes where it has no wider ones).
#include "graphics/pixel_blend.hpp"

#include <cstring>

#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define CORVEL_VECTOR_BLEND 1
#else
#define CORVEL_VECTOR_BLEND 0
#endif

// On x86-64 Linux a second copy is built for AVX2 and picked at load time;
// the plain copy serves every other processor. ThreadSanitizer cannot run
// the code that picks it, which runs before the sanitizer is set up; clang
// before 16 gives the picked function another name than the one its callers
// in other files ask for, so they would not link.
#if defined(__SANITIZE_THREAD__)
#define CORVEL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVEL_THREAD_SANITIZER 1
#endif
#endif
#if defined(__clang__) && __clang_major__ < 16
#define CORVEL_CLONES_UNLINKABLE 1
#endif
#if CORVEL_VECTOR_BLEND && defined(__x86_64__) && defined(__linux__) && !defined(CORVEL_THREAD_SANITIZER) && \
    !defined(CORVEL_CLONES_UNLINKABLE) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define CORVEL_BLEND_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef CORVEL_BLEND_CLONES
#define CORVEL_BLEND_CLONES
#endif

#if CORVEL_VECTOR_BLEND

namespace {

constexpr size_t kVectorPixels = 8;
typedef uint32_t Words __attribute__((vector_size(4 * kVectorPixels)));
typedef uint16_t Halves __attribute__((vector_size(4 * kVectorPixels)));

}  // namespace

CORVEL_BLEND_CLONES void blend_span(uint8_t* d, const uint8_t* s, size_t count) {
    size_t k = 0;
    for (; k + kVectorPixels <= count; k += kVectorPixels) {
        Words src, dst;
        std::memcpy(&src, s + 4 * k, sizeof src);
        std::memcpy(&dst, d + 4 * k, sizeof dst);
        const Words alpha = src >> 24;
        const Words alpha_both = alpha | (alpha << 16);            // a in both halves
        const Halves keep = (Halves)(0x00FF00FFu - alpha_both);    // 255 - a in both halves
        const Halves red_blue = (Halves)(src & 0x00FF00FFu) * (Halves)alpha_both +
                                (Halves)(dst & 0x00FF00FFu) * keep;
        const Halves green_alpha = (Halves)((src >> 8) & 0x00FF00FFu) * (Halves)(alpha_both | 0x00FF0000u) +
                                   (Halves)((dst >> 8) & 0x00FF00FFu) * keep + (Halves)(Words{} + 0x00FE0000u);
        const Words out = (Words)(red_blue / 255) | ((Words)(green_alpha / 255) << 8);
        std::memcpy(d + 4 * k, &out, sizeof out);
    }
    for (; k < count; ++k) blend_pixel(d + 4 * k, s + 4 * k);
}

#else

void blend_span(uint8_t* d, const uint8_t* s, size_t count) {
    for (size_t k = 0; k < count; ++k) blend_pixel(d + 4 * k, s + 4 * k);
}

#endif
