// present_rows.hpp: the row kernels of presenting a frame. A frame row is
// mixed over the clear colour and packed into 32-bit words once per source
// pixel; the words are then spread over the window columns that show them.
// Each kernel gives exactly the words of the plain per-pixel rule
// (blend_over, then the shifts of the format); the vector paths only do
// several pixels at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

// How a mixed colour becomes a word: r << redShift | g << greenShift |
// b << blueShift | constant. Serves every visual whose channels hold 8 bits
// each (an 8-bit level packs to itself) and RGBA bytes.
struct WordFormat {
    uint32_t redShift, greenShift, blueShift, constant;
};

inline uint32_t pack_word(uint32_t r, uint32_t g, uint32_t b, const WordFormat& f) {
    return r << f.redShift | g << f.greenShift | b << f.blueShift | f.constant;
}

// The bytes R, G, B, 255 in memory order, read as one native word.
inline constexpr WordFormat kRgbaWords = std::endian::native == std::endian::little
                                             ? WordFormat{0, 8, 16, 0xff000000u}
                                             : WordFormat{24, 16, 8, 0xffu};

// r | g << 8 | b << 16: the channels as numbers, for packing through tables.
inline constexpr WordFormat kChannelWords{0, 8, 16, 0};

// The clear colour as RGBA bytes, alpha 255.
struct ClearColour {
    uint8_t rgba[4];
};

// Mixes count frame pixels (RGBA bytes) over the clear colour and packs them
// into out[0 .. count). src and out do not overlap.
void mix_row(const uint8_t* src, size_t count, const ClearColour& clear, const WordFormat& f, uint32_t* out);

// Mixes and packs only the frame pixels that count drawn columns show,
// columns[i] for out[i]: for a frame drawn smaller than it is.
void mix_columns(const uint8_t* src, const int32_t* columns, size_t count, const ClearColour& clear,
                 const WordFormat& f, uint32_t* out);

// The drawn columns of a frame of frameWidth pixels shown over drawn
// columns: the source column of each, and for a frame drawn at least at its
// size, the stretches of source pixels each shown over the same number of
// columns.
struct ColumnSpread {
    int32_t frameWidth = 0, drawn = 0;  // what it was made for
    std::vector<int32_t> columns;       // drawn entries

    struct Stretch {
        int32_t pixels;   // source pixels in the stretch
        int32_t repeat;   // columns each of them covers
    };
    std::vector<Stretch> stretches;  // in column order; empty when drawn < frameWidth
};

// Makes spread for the sizes (nothing when it already holds them). Throws
// std::bad_alloc; spread is then empty.
void plan_columns(ColumnSpread& spread, int32_t frameWidth, int32_t drawn);

// Spreads the words of one mixed source row (frameWidth words) over the
// drawn columns: out[i] = mixed[columns[i]] for i < drawn. Needs a spread of
// a frame drawn at least at its size.
void spread_row(const ColumnSpread& spread, const uint32_t* mixed, uint32_t* out);
