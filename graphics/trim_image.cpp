// trim_image.cpp: cropping an image to its top-left corner (Gossam.trimImage).
#include <algorithm>
#include <cstring>

#include "graphics/even_bands.hpp"
#include "graphics/image_ops.hpp"

namespace {

// One band of destination rows: each is the start of the same source row.
void trimGossamImageThreaded(const GossamImage& image, uint8_t* destination, int64_t new_width,
                             int64_t new_height, int64_t first_row, int64_t end_row) {
    // Pixels take 4 bytes, so trimming a 100-pixel-wide image to 30 copies 120 bytes per row while
    // source rows stay 400 bytes apart: row 2 moves from offset 800 to 240.
    const size_t row_bytes = static_cast<size_t>(new_width) * 4;
    const size_t source_row_bytes = static_cast<size_t>(image.width) * 4;
    for (int64_t i = first_row; i < end_row && i < new_height; ++i)
        std::memcpy(destination + static_cast<size_t>(i) * row_bytes,
                    image.pixels + static_cast<size_t>(i) * source_row_bytes, row_bytes);
}

}  // namespace

void trimGossamImage(GossamImage& image, int64_t width, int64_t height, int64_t allowed_threads) {
    if (image.pixels == nullptr) return;
    // Trimming only shrinks: an out-of-range size leaves the image untouched, which keeps every
    // row copy inside the source and lets the later narrowing to int32_t lose nothing.
    if (width < 1 || width > image.width || height < 1 || height > image.height) return;
    if (width == image.width && height == image.height) return;
    uint8_t* destination = gossam_alloc_bytes(gossam_buffer_size(width, height));
    // Capping at height avoids asking for more bands than rows.
    run_in_even_bands(height, std::min(height, allowed_threads), [&](int64_t first, int64_t end) {
        trimGossamImageThreaded(image, destination, width, height, first, end);
    });
    // Comes last because the bands read the old pixels through image.
    gossam_replace_pixels(&image, static_cast<int32_t>(width), static_cast<int32_t>(height), destination);
}
