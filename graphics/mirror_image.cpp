// mirror_image.cpp: mirroring an image left to right or top to bottom
// (Gossam.mirrorImage), in place.
#include <algorithm>
#include <cstring>

#include "graphics/image_ops.hpp"

void mirrorGossamImage(GossamImage& image, bool horizontal) {
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0) return;
    const size_t width = static_cast<size_t>(image.width);
    const size_t height = static_cast<size_t>(image.height);
    const size_t row_bytes = width * 4;
    if (horizontal) {
        // The four bytes of a pixel travel together.
        for (size_t i = 0; i < height; ++i) {
            uint8_t* row = image.pixels + i * row_bytes;
            for (size_t left = 0, right = width - 1; left < right; ++left, --right)
                std::swap_ranges(row + left * 4, row + left * 4 + 4, row + right * 4);
        }
        return;
    }
    for (size_t i = 0; i < height / 2; ++i) {
        uint8_t* top = image.pixels + i * row_bytes;
        uint8_t* bottom = image.pixels + (height - 1 - i) * row_bytes;
        std::swap_ranges(top, top + row_bytes, bottom);
    }
}
