// text_layout.cpp: line splitting and the layout of rendered text.
#include "platform/macos/text_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

// The lines are views into text, so its bytes must outlive them. "a\r\nb\n" gives "a", "b" and an
// empty line; an empty text gives one empty line.
std::vector<std::string_view> split_text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (;;) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) return lines;
        text.remove_prefix(end + 1);
    }
}

double fallback_line_height(double point_size) { return std::max(std::ceil(point_size * 1.2), 1.0); }

namespace {

// ceil(extent), at least 1; false when it does not fit a side of an image.
bool image_side(double extent, int32_t& side) {
    double rounded = std::ceil(extent);
    // NaN passes no comparison, so it needs its own test before the cast, which would be undefined
    // for it.
    if (std::isnan(rounded) || rounded < 1) rounded = 1;
    if (rounded > std::numeric_limits<int32_t>::max()) return false;
    side = static_cast<int32_t>(rounded);
    return true;
}

}  // namespace

bool layout_text_lines(const std::vector<MacLineMetrics>& lines, double point_size, TextLayout& layout) {
    double fallback = fallback_line_height(point_size);
    std::vector<double> heights;
    heights.reserve(lines.size());
    double widest = 0, total = 0;
    for (const MacLineMetrics& line : lines) {
        double height = line.ascent + line.descent + line.leading;
        // Written as a negation so that a NaN height also takes the fallback.
        if (!(height > 0)) height = fallback;
        heights.push_back(height);
        widest = std::max(widest, line.width);
        total += height;
    }
    if (!image_side(widest, layout.width) || !image_side(total, layout.height)) return false;
    layout.baselines.clear();
    // Baselines count down from the rounded height, so the rounding slack ends up at the bottom.
    // Two lines with ascent 10 and height 13.2 total 26.4, making the image 27 high with baselines
    // at 17 and 3.8.
    double top = layout.height;
    for (size_t i = 0; i < lines.size(); ++i) {
        layout.baselines.push_back(top - lines[i].ascent);
        top -= heights[i];
    }
    return true;
}
