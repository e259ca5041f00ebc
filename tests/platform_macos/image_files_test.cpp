// Gossam.saveImage and Gossam.loadPNG on corveldusk-macos-standin: the
// results' order, the premultiplied decode undone, transparent pixels,
// files written with the image's own straight alpha, and the failures.
// Fixture files are written and read with lodepng here, beside the engine.
#include <lodepng.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/bootstrap/game_cases.hpp"
#include "tests/harness/app_dir.hpp"
#include "tests/platform_macos/standin_fixture.hpp"

using namespace corvel_test;

namespace {

void write_png(const AppDir& app, const std::string& rel, unsigned w, unsigned h, const std::vector<uint8_t>& rgba) {
    ASSERT_EQ(lodepng_encode32_file(app.file(rel).c_str(), rgba.data(), w, h), 0u);
}

// The RGBA bytes of a PNG file, or empty when it cannot be read.
std::vector<uint8_t> read_png(const AppDir& app, const std::string& rel, unsigned& w, unsigned& h) {
    unsigned char* pixels = nullptr;
    if (lodepng_decode32_file(&pixels, &w, &h, app.file(rel).c_str()) != 0) {
        std::free(pixels);
        return {};
    }
    std::vector<uint8_t> out(pixels, pixels + static_cast<size_t>(w) * h * 4);
    std::free(pixels);
    return out;
}

}  // namespace

TEST(MacImageFiles, LoadGivesImageHeightWidthWithStraightAlpha) {
    AppDir app(Program::MacosStandin);
    std::vector<uint8_t> wide(300 * 200 * 4, 255);
    write_png(app, "home/wide.png", 300, 200, wide);
    // Opaque, translucent, and transparent with a colour stored anyway.
    write_png(app, "home/alpha.png", 3, 1, {10, 20, 30, 255, 200, 100, 50, 128, 200, 100, 50, 0});
    app.write("home/text.png", "not a picture");
    // Only a regular file reaches the system's reader, which would wait on
    // a FIFO for a writer and read a device without end.
    ASSERT_EQ(mkfifo(app.file("home/pipe.png").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", app.file("home/zero.png").c_str()), 0);
    expect_game_cases(
        app,
        {
            {then("local img, h, w = Gossam.loadPNG(home('wide.png'))", "h, w, Gossam.imageSize(img)"),
             "200, 300, 300, 200"},
            // The decoder premultiplies; the colours are divided by alpha again.
            {then("local img = Gossam.loadPNG(home('alpha.png'))",
                  "pixel(img, 0, 0), pixel(img, 1, 0), pixel(img, 2, 0)"),
             "10,20,30,255, 199,99,49,128, 0,0,0,0"},
            {"Gossam.loadPNG(home('missing.png'))", "error: Failed to load image: " + app.file("home/missing.png")},
            {"Gossam.loadPNG(home('text.png'))", "error: Failed to load image: " + app.file("home/text.png")},
            {"Gossam.loadPNG(home('pipe.png'))", "error: Failed to load image: " + app.file("home/pipe.png")},
            {"Gossam.loadPNG(home('zero.png'))", "error: Failed to load image: " + app.file("home/zero.png")},
            {"select(2, pcall(Gossam.loadPNG, home('wide.png') .. '\\0')):match('^Failed to load image: ') ~= nil",
             "true"},
            {"select(2, pcall(Gossam.loadPNG, {})):match('bad argument #1') ~= nil", "true"},
        },
        kStandinLua);
}

TEST(MacImageFiles, SaveWritesThePixelsAsTheyAre) {
    AppDir app(Program::MacosStandin);
    app.write("home/font.ttf", std::string("\0\1\0\0", 4));
    expect_game_cases(
        app,
        {
            {"Gossam.saveImage(home('out.png'), image_from(2, 1, string.char(200, 100, 50, 128, 1, 2, 3, 0)))", ""},
            {then("Gossam.saveImage(home('no/such/folder/out.png'), solid(1, 1)) gmg_write(home('empty.gmg'), 0, 0, '')"
                  " Gossam.saveImage(home('empty.png'), Gossam.loadGossamImage(home('empty.gmg')))",
                  "io.open(home('empty.png')) == nil"),
             "true"},
            // The empty text renders as an image of 0 x 0 without pixels.
            {"Gossam.saveImage(home('x.png'), Font.renderText('', Font.loadFont(home('font.ttf'), 10), 1, 1, 1, 1))",
             "error: case:1: Invalid GossamImage userdata (image)"},
            {"Gossam.saveImage(nil, nil)", "error: case:1: Invalid GossamImage userdata (image)"},
            {"select(2, pcall(Gossam.saveImage, nil, solid(1, 1))):match('bad argument #1') ~= nil", "true"},
        },
        kStandinLua);
    unsigned w = 0, h = 0;
    std::vector<uint8_t> saved = read_png(app, "home/out.png", w, h);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 1u);
    EXPECT_EQ(saved, (std::vector<uint8_t>{200, 100, 50, 128, 1, 2, 3, 0}));
    EXPECT_FALSE(app.exists("home/no"));
    EXPECT_FALSE(app.exists("home/x.png"));
}
