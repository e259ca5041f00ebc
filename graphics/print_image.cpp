// print_image.cpp: an image as lines of block characters for a terminal
// (Gossam.printImage): centred, cells 1 unit wide and 1.5 units tall, each
// cell the nearest image pixel's brightness on a 13-step palette.
#include <algorithm>
#include <cmath>
#include <new>

#include "graphics/image_ops.hpp"
#include "graphics/pixel_math.hpp"

namespace {

// The palette " ▁▂▃▄▅▆▇▚▙▊▉█", darkest first, as UTF-8.
constexpr const char* kPalette[13] = {
    " ",
    "\xE2\x96\x81", "\xE2\x96\x82", "\xE2\x96\x83", "\xE2\x96\x84", "\xE2\x96\x85", "\xE2\x96\x86",
    "\xE2\x96\x87", "\xE2\x96\x9A", "\xE2\x96\x99", "\xE2\x96\x8A", "\xE2\x96\x89", "\xE2\x96\x88",
};

const char* glyph_of(const uint8_t* pixel) {
    const float L = gossam_luminance(pixel[0], pixel[1], pixel[2]);
    const double index = static_cast<double>(L) * 12.0 / 255.0 + 0.5;
    return kPalette[std::clamp(static_cast<int>(index), 0, 12)];
}

// The image pixel index nearest to a layout position, kept inside 0..last.
int64_t nearest(double position, double last) {
    return static_cast<int64_t>(std::round(std::max(std::min(position, last), 0.0)));
}

}  // namespace

std::string gossamImageText(const GossamImage& image, int64_t columns, int64_t rows) {
    const double W = image.width;
    const double H = image.height;
    const double s = std::min(static_cast<double>(rows) * 1.5 / H, static_cast<double>(columns) / W);
    const double left = (static_cast<double>(columns) - s * W) * 0.5;
    const double right = left + s * W;
    const double top = (static_cast<double>(rows) * 1.5 - s * H) * 0.5;
    const double bottom = top + s * H;

    // Up to three bytes a cell and a newline a row; refuse sizes that overflow.
    const uint64_t cells = static_cast<uint64_t>(columns) * static_cast<uint64_t>(rows);
    if (static_cast<uint64_t>(columns) > UINT32_MAX || static_cast<uint64_t>(rows) > UINT32_MAX ||
        cells > (SIZE_MAX - static_cast<uint64_t>(rows)) / 3)
        throw std::bad_alloc();
    std::string text;
    text.reserve(static_cast<size_t>(cells * 3 + static_cast<uint64_t>(rows)));
    const size_t row_bytes = static_cast<size_t>(image.width) * 4;
    for (int64_t r = 0; r < rows; ++r) {
        const double y = static_cast<double>(r) * 1.5 + 0.75;
        if (!(top <= y && y < bottom)) {
            text.append(static_cast<size_t>(columns), ' ');
            text += '\n';
            continue;
        }
        const uint8_t* image_row = image.pixels + static_cast<size_t>(nearest((y - top) / s, H - 1)) * row_bytes;
        for (int64_t c = 0; c < columns; ++c) {
            const double x = static_cast<double>(c) + 0.5;
            if (left <= x && x < right)
                text += glyph_of(image_row + static_cast<size_t>(nearest((x - left) / s, W - 1)) * 4);
            else
                text += ' ';
        }
        text += '\n';
    }
    return text;
}
