// text_layout.hpp: how Font.renderText lays a text out on macOS: lines split
// at newlines, drawn top to bottom and left-aligned into an image just large
// enough for them, one pixel per point.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/macos/mac_frameworks.hpp"

// The lines of a text: split at every newline (a text ending in a newline
// ends with an empty line), one carriage return at the end of a line dropped.
std::vector<std::string_view> split_text_lines(std::string_view text);

// The height of a line whose metrics are empty: max(ceil(size * 1.2), 1).
double fallback_line_height(double point_size);

// The image of the laid-out lines and where each line's baseline goes, in
// the bitmap's coordinates (y up from the bottom edge).
struct TextLayout {
    int32_t width = 1, height = 1;
    std::vector<double> baselines;
};

// Each line is ascent + descent + leading high (the fallback height when
// that is not above 0); the image is the widest line wide and the lines'
// sum high, each rounded up and at least 1. False when that size cannot be
// an image.
bool layout_text_lines(const std::vector<MacLineMetrics>& lines, double point_size, TextLayout& layout);
