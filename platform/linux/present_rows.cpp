// present_rows.cpp: mixing, packing and spreading the rows of a presented
// frame.
//
// Most frames are opaque, and an opaque pixel mixes to itself, so a row is
// first packed as if opaque while the AND of its alpha bytes is taken; only
// a row with some other alpha is then mixed and packed again. With the
// compiler's generic vectors on a little-endian machine, eight pixels are
// packed at a time as 32-bit words (red in the low byte, as the bytes lie in
// memory) and source words are doubled eight at a time; every other machine
// takes the plain loops, which give the same words.
#include "platform/linux/present_rows.hpp"

#include <algorithm>
#include <cstring>

#include "graphics/vector_clones.hpp"
#include "platform/linux/frame_layout.hpp"

#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define CORVEL_VECTOR_ROWS 1
#else
#define CORVEL_VECTOR_ROWS 0
#endif

// The row functions get an AVX2 copy where CORVEL_VECTOR_CLONES builds one.
#if CORVEL_VECTOR_ROWS
#define CORVEL_ROW_CLONES CORVEL_VECTOR_CLONES
#else
#define CORVEL_ROW_CLONES
#endif

namespace {

// The plain rule for one pixel.
inline uint32_t mix_pixel(const uint8_t* s, const ClearColour& clear, const WordFormat& f) {
    const uint32_t a = s[3];
    return pack_word(blend_over(s[0], a, clear.rgba[0]), blend_over(s[1], a, clear.rgba[1]),
                     blend_over(s[2], a, clear.rgba[2]), f);
}

#if CORVEL_VECTOR_ROWS

constexpr size_t kLanes = 8;
typedef uint32_t Words __attribute__((vector_size(4 * kLanes)));
typedef uint16_t Halves __attribute__((vector_size(4 * kLanes)));

#if defined(__clang__)
#define CORVEL_SPREAD(v, a, b, c, d) __builtin_shufflevector(v, v, a, a, b, b, c, c, d, d)
#else
#define CORVEL_SPREAD(v, a, b, c, d) __builtin_shuffle(v, Words{a, a, b, b, c, c, d, d})
#endif

// The helpers are folded into each copy of the row functions.
#define CORVEL_ROW_HELPER inline __attribute__((always_inline))

// (Vectors go by reference: passing a 32-byte vector by value would differ
// between the two copies.)
CORVEL_ROW_HELPER void store_packed(const Words& m, uint32_t rs, uint32_t gs, uint32_t bs, uint32_t constant,
                                    uint32_t* out) {
    const Words packed = ((m & 0xff) << rs) | (((m >> 8) & 0xff) << gs) | (((m >> 16) & 0xff) << bs) | constant;
    std::memcpy(out, &packed, sizeof packed);
}

// Packs count pixels as though each were opaque (the alpha byte is not
// read into the word) and answers the AND of their alpha bytes.
CORVEL_ROW_HELPER uint32_t pack_span(const uint8_t* src, size_t count, const WordFormat& f, uint32_t* out) {
    const uint32_t rs = f.redShift, gs = f.greenShift, bs = f.blueShift, constant = f.constant;
    Words alphas = Words{} + 0xffffffffu;
    size_t k = 0;
    for (; k + kLanes <= count; k += kLanes) {
        Words m;
        std::memcpy(&m, src + 4 * k, sizeof m);
        alphas &= m;
        store_packed(m, rs, gs, bs, constant, out + k);
    }
    uint32_t alpha = 0xff;
    for (size_t lane = 0; lane < kLanes; ++lane) alpha &= alphas[lane] >> 24;
    for (; k < count; ++k) {
        const uint8_t* s = src + 4 * k;
        alpha &= s[3];
        out[k] = pack_word(s[0], s[1], s[2], f);
    }
    return alpha;
}

// Mixes count pixels over the clear colour and packs them. Each channel is
// worked out in a 16-bit half of a word, red and blue together, then green:
// (s * a + c * (255 - a)) / 255, at most 65025, exactly blend_over.
CORVEL_ROW_HELPER void mix_span(const uint8_t* src, size_t count, const ClearColour& clear, const WordFormat& f,
                                uint32_t* out) {
    const uint32_t rs = f.redShift, gs = f.greenShift, bs = f.blueShift, constant = f.constant;
    const Words clearRedBlue = Words{} + (uint32_t{clear.rgba[0]} | uint32_t{clear.rgba[2]} << 16);
    const Words clearGreen = Words{} + uint32_t{clear.rgba[1]};
    size_t k = 0;
    for (; k + kLanes <= count; k += kLanes) {
        Words m;
        std::memcpy(&m, src + 4 * k, sizeof m);
        const Words alpha = m >> 24;
        const Words alphaBoth = alpha | alpha << 16;
        const Halves keep = (Halves)(0x00ff00ffu - alphaBoth);
        const Halves redBlue = (Halves)(m & 0x00ff00ffu) * (Halves)alphaBoth + (Halves)clearRedBlue * keep;
        const Halves green = (Halves)((m >> 8) & 0xffu) * (Halves)alpha + (Halves)clearGreen * keep;
        const Words mixed = (Words)(redBlue / 255) | ((Words)(green / 255) << 8);
        store_packed(mixed, rs, gs, bs, constant, out + k);
    }
    for (; k < count; ++k) out[k] = mix_pixel(src + 4 * k, clear, f);
}

CORVEL_ROW_HELPER void double_words(const uint32_t* in, size_t count, uint32_t* out) {
    size_t k = 0;
    for (; k + kLanes <= count; k += kLanes) {
        Words v;
        std::memcpy(&v, in + k, sizeof v);
        const Words low = CORVEL_SPREAD(v, 0, 1, 2, 3);
        const Words high = CORVEL_SPREAD(v, 4, 5, 6, 7);
        std::memcpy(out + 2 * k, &low, sizeof low);
        std::memcpy(out + 2 * k + kLanes, &high, sizeof high);
    }
    for (; k < count; ++k) out[2 * k] = out[2 * k + 1] = in[k];
}

#else

uint32_t pack_span(const uint8_t* src, size_t count, const WordFormat& f, uint32_t* out) {
    uint32_t alpha = 0xff;
    for (size_t k = 0; k < count; ++k) {
        const uint8_t* s = src + 4 * k;
        alpha &= s[3];
        out[k] = pack_word(s[0], s[1], s[2], f);
    }
    return alpha;
}

void mix_span(const uint8_t* src, size_t count, const ClearColour& clear, const WordFormat& f, uint32_t* out) {
    for (size_t k = 0; k < count; ++k) out[k] = mix_pixel(src + 4 * k, clear, f);
}

void double_words(const uint32_t* in, size_t count, uint32_t* out) {
    for (size_t k = 0; k < count; ++k) out[2 * k] = out[2 * k + 1] = in[k];
}

#endif

}  // namespace

CORVEL_ROW_CLONES void mix_row(const uint8_t* src, size_t count, const ClearColour& clear, const WordFormat& f,
                               uint32_t* out) {
    if (pack_span(src, count, f, out) != 0xff) mix_span(src, count, clear, f, out);  // else all opaque
}

void mix_columns(const uint8_t* src, const int32_t* columns, size_t count, const ClearColour& clear,
                 const WordFormat& f, uint32_t* out) {
    for (size_t i = 0; i < count; ++i) out[i] = mix_pixel(src + static_cast<size_t>(columns[i]) * 4, clear, f);
}

void plan_columns(ColumnSpread& spread, int32_t frameWidth, int32_t drawn) {
    if (spread.frameWidth == frameWidth && spread.drawn == drawn) return;
    spread.frameWidth = spread.drawn = 0;
    spread.columns.clear();
    spread.stretches.clear();
    spread.columns.resize(static_cast<size_t>(drawn));
    for (int32_t i = 0; i < drawn; ++i) spread.columns[static_cast<size_t>(i)] = source_index(i, frameWidth, drawn);
    if (drawn >= frameWidth) {
        // Every source column is shown, in order, over one or more columns.
        for (int32_t i = 0; i < drawn;) {
            const int32_t start = i, column = spread.columns[static_cast<size_t>(i)];
            while (i < drawn && spread.columns[static_cast<size_t>(i)] == column) ++i;
            const int32_t repeat = i - start;
            if (!spread.stretches.empty() && spread.stretches.back().repeat == repeat)
                ++spread.stretches.back().pixels;
            else
                spread.stretches.push_back({1, repeat});
        }
    }
    spread.frameWidth = frameWidth;
    spread.drawn = drawn;
}

CORVEL_ROW_CLONES void spread_row(const ColumnSpread& spread, const uint32_t* mixed, uint32_t* out) {
    // Many short stretches (a scale such as 1.5 alternates 1 and 2): one
    // look-up a column is quicker then.
    if (spread.stretches.size() * 16 > static_cast<size_t>(spread.drawn)) {
        const int32_t* columns = spread.columns.data();
        for (int32_t i = 0, n = spread.drawn; i < n; ++i) out[i] = mixed[columns[i]];
        return;
    }
    for (const ColumnSpread::Stretch& s : spread.stretches) {
        const size_t pixels = static_cast<size_t>(s.pixels), repeat = static_cast<size_t>(s.repeat);
        if (repeat == 1) {
            std::memcpy(out, mixed, pixels * 4);
        } else if (repeat == 2) {
            double_words(mixed, pixels, out);
        } else {
            for (size_t p = 0; p < pixels; ++p) std::fill_n(out + p * repeat, repeat, mixed[p]);
        }
        mixed += pixels;
        out += pixels * repeat;
    }
}
