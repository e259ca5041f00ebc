// window_pixels.hpp: what the window tests show and expect: a test frame
// made the same way in Lua and here, the window it should give, the pixel
// values of the 24- and 16-bit visuals, and reading back raw image files and
// server pixels for comparison.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/harness/app_dir.hpp"
#include "tests/harness/image_lua.hpp"
#include "tests/platform_linux/x_fixture.hpp"

namespace corvel_test {

// The frame of the letterbox tests: every pixel differs from its neighbours,
// and alpha takes the values 0, 128, 37 and 255 so that blending shows (or
// is 255 everywhere in an opaque frame).
struct Rgba {
    uint8_t r, g, b, a;
};

Rgba pattern(int x, int y, bool opaque = false);

// Lua for the game scripts: pattern_image(w, h [, opaque]) makes the same
// frame; await_quietly(name) waits without pumping the window's events;
// show() presents, then waits until the server has done so.
extern const char* const kPatternLua;

// What a window of width x height shows of a pattern frame of fw x fh drawn
// at (ox, oy) with size dw x dh over clear colour c: RGBA, alpha 255.
std::vector<Rgba> expected_window(int width, int height, int fw, int fh, int ox, int oy, int dw, int dh, Rgba c,
                                  bool opaque = false);

unsigned long pixel24(Rgba c);
unsigned long pixel16(Rgba c);
unsigned long pixel30(Rgba c);  // 10 bits a channel

// The pixels and size of a raw image file written by Gossam.saveGossamImage.
std::vector<Rgba> read_gmg(const std::string& bytes, int64_t* width, int64_t* height);

// Counts the pixels whose server value differs from the expected colour;
// first describes the first of them.
template <class Pack>
size_t mismatches(const std::vector<unsigned long>& shown, const std::vector<Rgba>& expected, Pack pack,
                  std::string* first) {
    size_t bad = 0;
    for (size_t i = 0; i < expected.size() && i < shown.size(); ++i)
        if (shown[i] != pack(expected[i]) && bad++ == 0)
            *first = "pixel " + std::to_string(i) + ": shown " + std::to_string(shown[i]) + ", expected " +
                     std::to_string(pack(expected[i]));
    return bad + (shown.size() != expected.size() ? 1 : 0);
}

size_t rgba_mismatches(const std::vector<Rgba>& got, const std::vector<Rgba>& expected, std::string* first);

// kImageLua and kPatternLua before body.
std::string game_lua(const std::string& body);

// Runs the game on the display.
RunOptions on_display(const std::string& display);
inline RunOptions on_display(const XServer& x) { return on_display(x.display()); }

}  // namespace corvel_test
