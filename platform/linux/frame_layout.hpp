// frame_layout.hpp: the arithmetic of presenting a frame in a window: where
// the letterboxed frame lands, which source pixel each window pixel shows,
// how a frame pixel mixes with the clear colour, and how an 8-bit channel is
// packed into a pixel of a TrueColor visual.
#pragma once

#include <cstdint>

// The drawn rectangle of a frame inside a window. Empty (draws false) when
// there is no frame: the window then shows only the clear colour.
struct Letterbox {
    bool draws = false;
    int32_t ox = 0, oy = 0;  // top-left corner of the drawn frame
    int32_t dw = 0, dh = 0;  // drawn size, 1 .. window size
};

// Fits a frame of frameWidth x frameHeight into width x height, aspect kept,
// centred. Both window sizes must be at least 1.
Letterbox fit_frame(int32_t width, int32_t height, int32_t frameWidth, int32_t frameHeight);

// The source index that drawn index i (0 .. drawn - 1) shows, for a frame of
// `size` pixels drawn over `drawn` pixels: i * size / drawn, kept inside the
// frame. Computed in 64 bits, so no frame size can overflow it.
inline int32_t source_index(int32_t i, int32_t size, int32_t drawn) {
    int64_t s = static_cast<int64_t>(i) * size / drawn;
    if (s < 0) return 0;
    if (s >= size) return size - 1;
    return static_cast<int32_t>(s);
}

// A frame channel with alpha a over a clear-colour channel.
inline uint8_t blend_over(uint32_t source, uint32_t alpha, uint32_t clear) {
    return static_cast<uint8_t>((source * alpha + clear * (255 - alpha)) / 255);
}

// One channel of a visual: its mask, the mask's trailing zero bits and its
// set bits.
struct ChannelFormat {
    uint64_t mask = 0;
    int32_t shift = 0;
    int32_t bits = 0;
};

ChannelFormat channel_format(uint64_t mask);

// The part of a pixel value that channel value c (0 .. 255) contributes.
uint64_t pack_channel(uint32_t c, const ChannelFormat& format);
