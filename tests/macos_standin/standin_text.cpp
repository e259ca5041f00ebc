// standin_text.cpp: the stand-in's fonts and text shaper. A font file is any
// readable file that starts like one (a TrueType or OpenType header); its
// glyphs all have the fixed metrics of standin_world.hpp (of one of two
// faces), and each glyph but the space draws as a solid box from its
// descent to its ascent, one advance wide, in the run's colour,
// premultiplied as a bitmap context of bitmap info 16385 holds it. Sizes
// are CoreText's: a font made at size 0 has size 12, a copy made at size 0
// keeps the font's size.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>

#include "platform/macos/mac_strings.hpp"
#include "tests/macos_standin/standin_world.hpp"

namespace {

// The face of the font file at the path: its advance, or none when the file
// is not a font.
std::optional<double> font_face(std::string_view path) {
    std::ifstream in(std::string(path), std::ios::binary);
    char head[8] = {};
    in.read(head, sizeof head);
    if (in.gcount() < 4) return std::nullopt;
    if (std::memcmp(head, "\0\1\0\0", 4) != 0 && std::memcmp(head, "OTTO", 4) != 0) return std::nullopt;
    return in.gcount() == 8 && std::memcmp(head + 4, "wide", 4) == 0 ? kStandinWideAdvance : kStandinAdvance;
}

SystemFont* new_font(float size, double advance) {
    auto font = std::make_unique<SystemFont>();
    font->size = size;
    font->advance = advance;
    SystemFont* made = font.get();
    standin().fonts.push_back(std::move(font));
    return made;
}

// The glyphs of a line, one a character: whether each draws (a space does
// not); false for bytes that are not UTF-8, which a CFString refuses.
bool glyphs_of(std::string_view text, std::vector<bool>& draws) {
    if (!valid_utf8(text)) return false;
    draws.clear();
    for (char c : text)
        if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) draws.push_back(c != ' ');
    return true;
}

uint8_t unorm8(double value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); }

}  // namespace

SystemFont* mac_font_load(std::string_view path, float size) {
    std::optional<double> advance = font_face(path);
    if (!advance) return nullptr;
    return new_font(size == 0 ? kStandinDefaultFontSize : size, *advance);
}

// A copy of the font itself: the same face.
SystemFont* mac_font_resized(SystemFont* font, float size) {
    return new_font(size == 0 ? font->size : size, font->advance);
}

double mac_font_point_size(SystemFont* font) { return font->size; }

void mac_font_release(SystemFont* font) { standin_erase(standin().fonts, font); }

SystemTextRun* mac_text_begin(SystemFont* font, const MacTextColour& colour) {
    auto run = std::make_unique<SystemTextRun>();
    run->size = font->size;
    run->advance = font->advance;
    run->colour = colour;
    SystemTextRun* made = run.get();
    standin().runs.push_back(std::move(run));
    return made;
}

bool mac_text_add_line(SystemTextRun* run, std::string_view utf8, MacLineMetrics& metrics) {
    std::vector<bool> line;
    if (!glyphs_of(utf8, line)) return false;
    double size = run->size;
    metrics = {};
    if (!line.empty())
        metrics = {run->advance * size * static_cast<double>(line.size()), kStandinAscent * size,
                   kStandinDescent * size, kStandinLeading * size};
    run->lines.push_back(std::move(line));
    return true;
}

bool mac_text_draw(SystemTextRun* run, uint8_t* rgba, int32_t width, int32_t height, const double* baselines,
                   uint32_t bitmapInfo, MacColourSpace) {
    if (bitmapInfo != kPremultipliedRgbaBitmapInfo) return false;  // a bitmap context is premultiplied
    double alpha = std::clamp(run->colour.alpha, 0.0, 1.0);
    const uint8_t pixel[4] = {unorm8(run->colour.red * alpha), unorm8(run->colour.green * alpha),
                              unorm8(run->colour.blue * alpha), unorm8(alpha)};
    double advance = run->advance * run->size;
    for (size_t i = 0; i < run->lines.size(); ++i) {
        // The context's y axis points up from the bottom edge; its first
        // row in memory is the top one.
        double top = height - (baselines[i] + kStandinAscent * run->size);
        double bottom = height - (baselines[i] - kStandinDescent * run->size);
        for (size_t k = 0; k < run->lines[i].size(); ++k) {
            if (!run->lines[i][k]) continue;
            double left = advance * static_cast<double>(k), right = left + advance;
            for (int32_t y = 0; y < height; ++y) {
                if (y + 0.5 < top || y + 0.5 >= bottom) continue;
                for (int32_t x = 0; x < width; ++x)
                    if (x + 0.5 >= left && x + 0.5 < right)
                        std::memcpy(rgba + (static_cast<size_t>(y) * width + x) * 4, pixel, 4);
            }
        }
    }
    return true;
}

void mac_text_end(SystemTextRun* run) { standin_erase(standin().runs, run); }
