// dither.cpp: position-hashed noise over every channel of an image, with an
// optional nearest-neighbour doubling first (Gossam.dither).
//
// The noise is a pure function of row, column and amount, so dithering is
// reproducible and the same on every thread count. An image without pixels
// (one side 0, the other possibly huge) does no row work.
#include <algorithm>
#include <limits>
#include <new>

#include "graphics/bands.hpp"
#include "graphics/image_ops.hpp"
#include "lua_common/lua_numbers.hpp"

namespace {

// Doubles the image by nearest neighbour; false (image unchanged) when the
// doubled size cannot be had.
bool double_image(GossamImage& image) {
    const int64_t width = int64_t{image.width} * 2;
    const int64_t height = int64_t{image.height} * 2;
    if (width > std::numeric_limits<int32_t>::max() || height > std::numeric_limits<int32_t>::max())
        return false;
    uint8_t* destination = nullptr;
    try {
        destination = gossam_alloc_bytes(gossam_buffer_size(width, height));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const size_t source_row = static_cast<size_t>(image.width) * 4;
    const size_t row_bytes = static_cast<size_t>(width) * 4;
    for (int64_t i = 0; width > 0 && i < height; ++i) {
        const uint8_t* in = image.pixels + static_cast<size_t>(i / 2) * source_row;
        uint8_t* out = destination + static_cast<size_t>(i) * row_bytes;
        for (int64_t j = 0; j < width; ++j)
            std::copy_n(in + (j / 2) * 4, 4, out + j * 4);
    }
    gossam_replace_pixels(&image, static_cast<int32_t>(width), static_cast<int32_t>(height), destination);
    return true;
}

// Adds the noise to rows first_row..end_row-1. amount is 1..2^31-1, so the
// modulus 2 * amount + 1 fits in 32 unsigned bits.
void ditherRows(int64_t amount, int64_t first_row, int64_t end_row, GossamImage& image) {
    const uint32_t modulus = static_cast<uint32_t>(amount) * 2u + 1u;
    const size_t row_bytes = static_cast<size_t>(image.width) * 4;
    for (int64_t i = first_row; i < end_row; ++i) {
        uint8_t* p = image.pixels + static_cast<size_t>(i) * row_bytes;
        const uint32_t row_hash = static_cast<uint32_t>(i) * 689287499u;
        for (int64_t j = 0; j < image.width; ++j, p += 4) {
            const uint32_t h = (row_hash ^ (static_cast<uint32_t>(j) * 92837111u)) * 1664525u + 1013904223u;
            const int64_t n = static_cast<int64_t>(h % modulus) - amount;
            for (int c = 0; c < 4; ++c)
                p[c] = static_cast<uint8_t>(std::clamp<int64_t>(p[c] + n, 0, 255));
        }
    }
}

}  // namespace

void ditherImage(GossamImage& image, float amount, bool doubled, int64_t allowed_threads) {
    // A huge amount sticks to the int32 range rather than wrapping.
    const int64_t a = corvel::saturate_int32(amount);
    if (doubled) {
        // A cleared record has nothing to double and stays 0 by 0.
        if (image.pixels == nullptr || !double_image(image)) return;
        if (a < 1) return;
    } else if (a < 1 || image.pixels == nullptr) {
        return;
    }
    if (image.width <= 0 || image.height <= 0) return;
    const int64_t rows = image.height;
    const int64_t bounded = std::min(rows, allowed_threads);
    const int64_t threads = (allowed_threads < 1 || bounded < 2) ? 1 : bounded;
    run_in_bands(rows, threads, [&](int64_t first, int64_t end) { ditherRows(a, first, end, image); });
}
