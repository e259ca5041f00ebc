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

#if CORVEL_VECTOR_BLEND

namespace {

constexpr size_t kVectorPixels = 8;
typedef uint32_t Words __attribute__((vector_size(4 * kVectorPixels)));
typedef uint16_t Halves __attribute__((vector_size(4 * kVectorPixels)));

constexpr uint32_t kAlpha = 0xFF000000u;

// True when every lane of w is 0; written so that the compiler folds the
// lanes with a few vector instructions.
inline bool all_zero(const Words& w) {
    uint64_t q[sizeof w / 8];
    std::memcpy(q, &w, sizeof w);
    uint64_t any = 0;
    for (uint64_t word : q) any |= word;
    return any == 0;
}

// kVectorPixels pixels by the formula above.
inline void blend_group(uint8_t* d, const uint8_t* s) {
    Words src, dst;
    std::memcpy(&src, s, sizeof src);
    std::memcpy(&dst, d, sizeof dst);
    const Words alpha = src >> 24;
    const Words alpha_both = alpha | (alpha << 16);            // a in both halves
    const Halves keep = (Halves)(0x00FF00FFu - alpha_both);    // 255 - a in both halves
    const Halves red_blue = (Halves)(src & 0x00FF00FFu) * (Halves)alpha_both +
                            (Halves)(dst & 0x00FF00FFu) * keep;
    const Halves green_alpha = (Halves)((src >> 8) & 0x00FF00FFu) * (Halves)(alpha_both | 0x00FF0000u) +
                               (Halves)((dst >> 8) & 0x00FF00FFu) * keep + (Halves)(Words{} + 0x00FE0000u);
    const Words out = (Words)(red_blue / 255) | ((Words)(green_alpha / 255) << 8);
    std::memcpy(d, &out, sizeof out);
}

// Pixels tested together: a stretch of this many whose alphas are all 0 or
// all 255 costs one test; any other is blended whole, which gives the same
// bytes, as the formula leaves a target under alpha 0 as it is and puts a
// source of alpha 255 exactly.
constexpr size_t kBlockGroups = kBlendBlockPixels / kVectorPixels;
constexpr size_t kBlockPixels = kBlockGroups * kVectorPixels;
static_assert(kBlockPixels == kBlendBlockPixels);

}  // namespace

CORVEL_VECTOR_CLONES void blend_span(uint8_t* d, const uint8_t* s, size_t count) {
    size_t k = 0;
    for (; k + kBlockPixels <= count; k += kBlockPixels) {
        const uint8_t* block = s + 4 * k;
        Words any, all;
        std::memcpy(&any, block, sizeof any);
        all = any;
        for (size_t g = 1; g < kBlockGroups; ++g) {
            Words src;
            std::memcpy(&src, block + 4 * g * kVectorPixels, sizeof src);
            any |= src;
            all &= src;
        }
        any &= kAlpha;
        if (all_zero(any)) continue;
        all = ~all & kAlpha;
        if (all_zero(all)) {
            std::memcpy(d + 4 * k, block, 4 * kBlockPixels);
            continue;
        }
        for (size_t g = 0; g < kBlockGroups; ++g)
            blend_group(d + 4 * (k + g * kVectorPixels), block + 4 * g * kVectorPixels);
    }
    for (; k + kVectorPixels <= count; k += kVectorPixels) blend_group(d + 4 * k, s + 4 * k);
    for (; k < count; ++k) blend_pixel(d + 4 * k, s + 4 * k);
}

#else

void blend_span(uint8_t* d, const uint8_t* s, size_t count) {
    for (size_t k = 0; k < count; ++k) blend_pixel(d + 4 * k, s + 4 * k);
}

#endif
