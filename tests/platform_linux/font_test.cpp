// Text drawn with the server's core font "fixed": image sizes, the glyph
// mask against what the server itself draws, nearest-neighbour scaling,
// colours and bad handles.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/harness/app_dir.hpp"
#include "tests/harness/image_lua.hpp"
#include "tests/platform_linux/x_fixture.hpp"

using namespace corvel_test;

namespace {

// A saved image read back into memory: rows from top to bottom without padding, four bytes a
// pixel. at() does not check its arguments, so callers keep x and y inside the image.
struct Image {
    int64_t width = 0, height = 0;
    std::string bytes;  // RGBA

    const uint8_t* at(int64_t x, int64_t y) const {
        return reinterpret_cast<const uint8_t*>(bytes.data()) + (y * width + x) * 4;
    }
};

// Decodes a .gmg file: width and height as little-endian 64-bit integers, then the pixels from
// byte 16 on. A 12 x 13 image has 624 bytes of them. data.at throws when the header is cut short.
Image read_gmg(const std::string& data) {
    auto int64_at = [&](size_t at) {
        uint64_t v = 0;
        // The inner cast to uint8_t keeps a byte of 0x80 or more from being sign-extended and
        // setting all the higher bits.
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(data.at(at + i))) << (8 * i);
        return static_cast<int64_t>(v);
    };
    Image image;
    image.width = int64_at(0);
    image.height = int64_at(8);
    image.bytes = data.substr(16, static_cast<size_t>(image.width * image.height * 4));
    return image;
}

// The text as the server draws it with "fixed", one flag a pixel: what the
// engine's alpha must follow.
struct Mask {
    int width = 0, height = 0;
    std::vector<bool> ink;
};

// Draws text in white on a black pixmap, reads it back and flags every pixel that is not black.
// Without the font the mask stays 0 x 0, which the size check on "Hi" turns into a failure.
Mask server_drawn(Display* d, const std::string& text) {
    XFontStruct* font = XLoadQueryFont(d, "fixed");
    Mask mask;
    if (font == nullptr) return mask;
    int direction, ascent, descent;
    XCharStruct overall;
    XTextExtents(font, text.data(), static_cast<int>(text.size()), &direction, &ascent, &descent, &overall);
    // Ink may start left of the origin or reach past the advance width, and the mask widens for
    // both. With lbearing -1, rbearing 7 and width 6 it is 8 wide and the text is drawn at x = 1.
    int left = overall.lbearing < 0 ? overall.lbearing : 0;
    mask.width = (overall.rbearing > overall.width ? overall.rbearing : overall.width) - left;
    // Taken from the font, not from the extents of this text, so the height is the same for every
    // string.
    mask.height = font->ascent + font->descent;
    int screen = DefaultScreen(d);
    Pixmap p = XCreatePixmap(d, RootWindow(d, screen), mask.width, mask.height, DefaultDepth(d, screen));
    GC gc = XCreateGC(d, p, 0, nullptr);
    XSetForeground(d, gc, BlackPixel(d, screen));
    // A new pixmap has undefined contents; without this fill, leftover pixels could count as ink.
    XFillRectangle(d, p, gc, 0, 0, mask.width, mask.height);
    XSetForeground(d, gc, WhitePixel(d, screen));
    XSetFont(d, gc, font->fid);
    XDrawString(d, p, gc, -left, font->ascent, text.data(), static_cast<int>(text.size()));
    XImage* image = XGetImage(d, p, 0, 0, mask.width, mask.height, AllPlanes, ZPixmap);
    // Row by row, so the flag of pixel (x, y) is ink[y * width + x], the same order as the pixels
    // of Image.
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) mask.ink.push_back(XGetPixel(image, x, y) != BlackPixel(d, screen));
    XDestroyImage(image);
    XFreeGC(d, gc);
    XFreePixmap(d, p);
    XFreeFont(d, font);
    return mask;
}

// Goes before a game script, after kImageLua. The assert ends the game with an error when saving
// fails; the printed line puts name and size into the output for the test to compare.
const char* kSaveLua = R"LUA(
function save(img, name)
  assert(Gossam.saveGossamImage(img, os.getenv('HOME') .. '/' .. name .. '.gmg'))
  print(name, Gossam.imageSize(img))
end
)LUA";

RunOptions on_display(const XServer& x) {
    RunOptions options;
    options.env["DISPLAY"] = x.display();
    return options;
}

TEST(Text, ServerGlyphsBecomeAlphaAtTheFontsOwnSize) {
    CORVEL_START_X(server, "640x480x24");
    XPeer peer(server->display());
    Mask hi = server_drawn(peer.display(), "Hi");
    // Stops here if the server's "fixed" has another size, since the sizes expected below all
    // build on 6 x 13 cells.
    ASSERT_EQ(hi.width, 12);  // "fixed" is 6 x 13
    ASSERT_EQ(hi.height, 13);
    AppDir app;
    RunResult r = app.run_game(std::string(kImageLua) + kSaveLua + R"(
local font = Font.loadFont('/no/such/font.ttf', 13)  -- the path is never opened
save(Font.renderText('Hi', font, 255, 0, 0, 255), 'hi')
save(Font.renderText('Hi', font, 300, -5, 12.9, 128), 'clamped')
save(Font.renderText('Hi', font, 255, 0, 0), 'invisible')
save(Font.renderText('Hi\0there', font, 1, 2, 3, 4), 'nul')
save(Font.renderText('a\nb', font, 1, 2, 3, 4), 'newline')
save(Font.renderText(42, font, 1, 2, 3, 4), 'number')
)",
                               on_display(*server));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "hi\t12\t13\nclamped\t12\t13\ninvisible\t12\t13\nnul\t12\t13\nnewline\t18\t13\nnumber\t12\t13\n");
    EXPECT_EQ(r.err, "");

    // Only the outputs that show the glyphs of "Hi". In 'clamped' 300 becomes 255, -5 becomes 0
    // and 12.9 is cut to 12; in 'invisible' the missing alpha counts as 0; in 'nul' the text ends
    // at the zero byte.
    struct Case {
        const char* name;
        uint8_t r, g, b, ink_alpha;
    } cases[] = {
        {"hi", 255, 0, 0, 255},
        {"clamped", 255, 0, 12, 128},
        {"invisible", 255, 0, 0, 0},
        {"nul", 1, 2, 3, 4},
    };
    int ink = 0;
    for (const Case& c : cases) {
        Image image = read_gmg(app.read(std::string("home/") + c.name + ".gmg"));
        // Must hold before the loop, which indexes hi.ink with positions of the image.
        ASSERT_EQ(image.width * image.height, static_cast<int64_t>(hi.ink.size())) << c.name;
        for (int64_t y = 0; y < image.height; ++y)
            for (int64_t x = 0; x < image.width; ++x) {
                const uint8_t* p = image.at(x, y);
                bool inked = hi.ink[static_cast<size_t>(y * image.width + x)];
                ink += inked;
                // The colour is expected in every pixel, also where there is no ink; only alpha
                // tells glyph from background.
                ASSERT_EQ(p[0], c.r) << c.name;
                ASSERT_EQ(p[1], c.g) << c.name;
                ASSERT_EQ(p[2], c.b) << c.name;
                ASSERT_EQ(p[3], inked ? c.ink_alpha : 0) << c.name << " at " << x << "," << y;
            }
    }
    // The same mask is counted four times, so this asks for at least 11 inked pixels in "Hi". It
    // keeps an empty mask from agreeing with an empty image.
    EXPECT_GT(ink, 40);  // the glyphs are really there

    // A newline is one more character on the same line.
    Mask anb = server_drawn(peer.display(), "a\nb");
    Image newline = read_gmg(app.read("home/newline.gmg"));
    ASSERT_EQ(newline.width, anb.width);
    for (int64_t i = 0; i < newline.width * newline.height; ++i)
        ASSERT_EQ(newline.bytes[static_cast<size_t>(i) * 4 + 3] != 0, anb.ink[static_cast<size_t>(i)]) << i;
}

TEST(Text, ScaledToThePixelSizeByNearestNeighbour) {
    CORVEL_START_X(server, "640x480x24");
    AppDir app;
    RunResult r = app.run_game(std::string(kImageLua) + kSaveLua + R"(
local font = Font.loadFont('', 13)
save(Font.renderText('Hi', font, 9, 8, 7, 255), 'base')
for _, size in ipairs({26, 24, 6.5, 40}) do
  Font.resizeFont(font, size)
  save(Font.renderText('Hi', font, 9, 8, 7, 255), 'size' .. size)
end
Font.resizeFont(font, 0.4)
save(Font.renderText('Hi', font, 9, 8, 7, 255), 'tiny')
Font.resizeFont(font, 24)
save(Font.renderText('', font, 9, 8, 7, 255), 'empty')
)",
                               on_display(*server));
    ASSERT_EQ(r.status, 0) << r.err;
    // W = lround(12 * H / 13): 24, 22, 6 (6.5 rounds to 7 rows), 37; at least 1.
    EXPECT_EQ(r.out,
              "base\t12\t13\nsize26\t24\t26\nsize24\t22\t24\nsize6.5\t6\t7\nsize40\t37\t40\n"
              "tiny\t1\t1\nempty\t2\t24\n");
    Image base = read_gmg(app.read("home/base.gmg"));
    for (const char* name : {"size26", "size24", "size6.5", "size40", "tiny"}) {
        Image scaled = read_gmg(app.read(std::string("home/") + name + ".gmg"));
        for (int64_t y = 0; y < scaled.height; ++y)
            for (int64_t x = 0; x < scaled.width; ++x) {
                // Rounds down to the source pixel: in the 22 wide image column 21 maps to 21 * 12
                // / 22 = 11, the last column of the base.
                int64_t sx = std::min(x * base.width / scaled.width, base.width - 1);
                int64_t sy = std::min(y * base.height / scaled.height, base.height - 1);
                // Compares the four bytes of a pixel at once. The explicit length matters because
                // alpha is 0 outside the glyphs and would end a C string.
                ASSERT_EQ(std::string(reinterpret_cast<const char*>(scaled.at(x, y)), 4),
                          std::string(reinterpret_cast<const char*>(base.at(sx, sy)), 4))
                    << name << " at " << x << "," << y;
            }
    }
    // The width of 2 fits a base image one pixel wide for empty text: 1 * 24 / 13 = 1.85 rounds to
    // 2. No pixel of it may be inked.
    Image empty = read_gmg(app.read("home/empty.gmg"));
    for (int64_t i = 0; i < empty.width * empty.height; ++i) EXPECT_EQ(empty.bytes[i * 4 + 3], 0);
}

TEST(Text, BadHandlesAndArguments) {
    CORVEL_START_X(server, "640x480x24");
    AppDir app;
    RunResult r = app.run_game(R"(
local font = Font.loadFont('f.ttf', 13)
local img = Font.renderText('ok', font, 1, 1, 1, 255)
print(Gossam.checkImage(img), Gossam.imageSize(img))
print(Font.renderText('ok', nil, 1, 1, 1, 255))
print(Font.renderText('ok', img, 1, 1, 1, 255))   -- an image is no font
Font.killFont(img)                                 -- ignored
print(Gossam.checkImage(img))
Gossam.killImage(img)
print(Font.renderText(string.rep('x', 6000), font, 1, 1, 1, 255))  -- wider than X allows
print(Gossam.imageSize(Font.renderText(string.rep('x', 5461), font, 1, 1, 1, 255)))
print(select(2, pcall(Font.renderText, {}, font)))
print(select(2, pcall(Font.loadFont, {}, 12)))
print(select(2, pcall(Font.loadFont, 'f.ttf')))
print(select(2, pcall(Font.resizeFont, font)))
Font.resizeFont(nil, 20)
Font.killFont(font)
Font.killFont(font)                                -- twice: ignored
Font.killFont(nil)
print(Font.renderText('ok', font, 1, 1, 1, 255))  -- killed
Font.resizeFont(font, 20)
)",
                               on_display(*server));
    ASSERT_EQ(r.status, 0) << r.err;
    // At 6 pixels a character, 6000 characters need 36000 pixels and give nil, while 5461 need
    // 32766 and still fit below 32767. The '?' stands where Lua finds no function name, as the
    // calls go through pcall. After killFont(img) the image is still valid, so a handle of the
    // wrong kind is left alone.
    EXPECT_EQ(r.out,
              "true\t12\t13\n"
              "nil\n"
              "nil\n"
              "true\n"
              "nil\n"
              "32766\t13\n"
              "bad argument #1 to '?' (string expected, got table)\n"
              "bad argument #1 to '?' (string expected, got table)\n"
              "bad argument #2 to '?' (number expected, got no value)\n"
              "bad argument #2 to '?' (number expected, got no value)\n"
              "nil\n");
    EXPECT_EQ(r.err, "");
}

}  // namespace
