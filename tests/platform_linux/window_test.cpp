// The X11 window under a real X server: its size, what the server shows
// (letterboxed frame, clear colour, blending), close requests, a window
// destroyed from outside, resizing and reading the window back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/harness/app_dir.hpp"
#include "tests/harness/image_lua.hpp"
#include "tests/platform_linux/background_game.hpp"
#include "tests/platform_linux/x_fixture.hpp"

using namespace corvel_test;

namespace {

// The frame of the letterbox tests, made the same way in Lua and here: every
// pixel differs from its neighbours, and alpha takes the values 0, 128, 37
// and 255 so that blending shows.
struct Rgba {
    uint8_t r, g, b, a;
};

Rgba pattern(int x, int y) {
    int k = (x + 2 * y) % 7;
    uint8_t a = k == 0 ? 0 : k == 1 ? 128 : k == 2 ? 37 : 255;
    return {static_cast<uint8_t>(x % 256), static_cast<uint8_t>(y % 256),
            static_cast<uint8_t>((x * 3 + y * 5) % 256), a};
}

const char* kPatternLua = R"LUA(
function pattern_image(w, h)
  local rows = {}
  for y = 0, h - 1 do
    local row = {}
    for x = 0, w - 1 do
      local k = (x + 2 * y) % 7
      local a = k == 0 and 0 or k == 1 and 128 or k == 2 and 37 or 255
      row[#row + 1] = string.char(x % 256, y % 256, (x * 3 + y * 5) % 256, a)
    end
    rows[#rows + 1] = table.concat(row)
  end
  return image_from(w, h, table.concat(rows))
end
-- Waits without pumping the window's events.
function await_quietly(name)
  for _ = 1, 3000 do
    if heard(name) then return end
    Corvel.sleep(10)
  end
  error('the test never said ' .. name)
end
-- Presents, then waits for the server: updateInput asks it for the keyboard
-- on the window's own connection, so every request before it is done.
function show()
  Metal.forceUpdate()
  Metal.updateInput()
end
)LUA";

uint8_t blend(uint8_t s, uint8_t a, uint8_t c) { return static_cast<uint8_t>((s * a + c * (255 - a)) / 255); }

// What a window of width x height shows of a pattern frame of fw x fh drawn
// at (ox, oy) with size dw x dh over clear colour c: RGBA, alpha 255.
std::vector<Rgba> expected_window(int width, int height, int fw, int fh, int ox, int oy, int dw, int dh,
                                  Rgba c) {
    std::vector<Rgba> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (x >= ox && x < ox + dw && y >= oy && y < oy + dh) {
                Rgba s = pattern((x - ox) * fw / dw, (y - oy) * fh / dh);
                out.push_back({blend(s.r, s.a, c.r), blend(s.g, s.a, c.g), blend(s.b, s.a, c.b), 255});
            } else {
                out.push_back({c.r, c.g, c.b, 255});
            }
        }
    return out;
}

unsigned long pixel24(Rgba c) { return (unsigned long)c.r << 16 | (unsigned long)c.g << 8 | c.b; }
unsigned long pixel16(Rgba c) {
    return (unsigned long)((c.r * 31 + 127) / 255) << 11 | (unsigned long)((c.g * 63 + 127) / 255) << 5 |
           (unsigned long)((c.b * 31 + 127) / 255);
}

// The pixels and size of a raw image file written by Gossam.saveGossamImage.
std::vector<Rgba> read_gmg(const std::string& bytes, int64_t* width, int64_t* height) {
    auto int64_at = [&](size_t at) {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(bytes.at(at + i))) << (8 * i);
        return static_cast<int64_t>(v);
    };
    *width = int64_at(0);
    *height = int64_at(8);
    std::vector<Rgba> out;
    for (int64_t i = 0; i < *width * *height; ++i) {
        size_t at = 16 + static_cast<size_t>(i) * 4;
        out.push_back({static_cast<uint8_t>(bytes.at(at)), static_cast<uint8_t>(bytes.at(at + 1)),
                       static_cast<uint8_t>(bytes.at(at + 2)), static_cast<uint8_t>(bytes.at(at + 3))});
    }
    return out;
}

// Counts the pixels whose server value differs from the expected colour.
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

size_t rgba_mismatches(const std::vector<Rgba>& got, const std::vector<Rgba>& expected, std::string* first) {
    size_t bad = 0;
    for (size_t i = 0; i < expected.size() && i < got.size(); ++i) {
        const Rgba &a = got[i], &b = expected[i];
        if ((a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a) && bad++ == 0)
            *first = "pixel " + std::to_string(i) + ": got " + std::to_string(a.r) + "," + std::to_string(a.g) +
                     "," + std::to_string(a.b) + "," + std::to_string(a.a) + " expected " + std::to_string(b.r) +
                     "," + std::to_string(b.g) + "," + std::to_string(b.b) + "," + std::to_string(b.a);
    }
    return bad + (got.size() != expected.size() ? 1 : 0);
}

std::string game_lua(const std::string& body) { return std::string(kImageLua) + kPatternLua + body; }

RunOptions on_display(const XServer& x) {
    RunOptions options;
    options.env["DISPLAY"] = x.display();
    options.timeout_seconds = 60;
    return options;
}

TEST(Window, OpensAtItsSizeAndAtLeastOneByOne) {
    CORVEL_START_X(x, "1920x1200x24");
    AppDir app;
    BackgroundGame game(app, R"(
print(Metal.getTitle())
Metal.spawnWindow(320, 200, 'corvel-size')
Metal.forceUpdate()
print(Metal.checkClose(), Metal.getTitle())
tell('open')
await('next')
Metal.spawnWindow(0, -5, 'corvel-tiny')
Metal.forceUpdate()
tell('tiny')
await('next2')
Metal.spawnWindow(100000, 3, 'corvel-wide')
Metal.forceUpdate()
tell('wide')
await('next3')
Metal.killWindow()
print(Metal.checkClose(), Metal.getTitle())
)",
                        on_display(*x));
    XPeer peer(x->display());
    ASSERT_TRUE(game.wait_for("open"));
    Window w = peer.find("corvel-size");
    ASSERT_NE(w, None);
    int width = 0, height = 0;
    peer.size(w, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    game.tell("next");

    ASSERT_TRUE(game.wait_for("tiny"));
    Window tiny = peer.find("corvel-tiny");
    ASSERT_NE(tiny, None);
    peer.size(tiny, &width, &height);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);
    // The earlier window was closed, not left behind.
    EXPECT_EQ(peer.named_window("corvel-size"), None);
    game.tell("next2");

    ASSERT_TRUE(game.wait_for("wide"));
    Window wide = peer.find("corvel-wide");
    ASSERT_NE(wide, None);
    peer.size(wide, &width, &height);
    EXPECT_EQ(width, 32767);
    EXPECT_EQ(height, 3);
    game.tell("next3");

    RunResult r = game.finish();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "nil\nfalse\tcorvel-size\ntrue\tcorvel-wide\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(peer.named_window("corvel-wide"), None);
}

TEST(Window, LetterboxesTheFrameOverTheClearColour) {
    CORVEL_START_X(x, "1920x1200x24");
    AppDir app;
    BackgroundGame game(app, game_lua(R"(
local frame = pattern_image(960, 544)
Metal.spawnWindow(1920, 1200, 'corvel-letterbox')
Metal.clearBuffer(266, 20, 30)
show()
tell('clear')
await('go')
Metal.renderImage(frame)
Gossam.killImage(frame)  -- the window keeps its own copy
show()
local capture = Metal.getWindow()
print(Gossam.imageSize(capture))
assert(Gossam.saveGossamImage(capture, os.getenv('HOME') .. '/capture.gmg'))
tell('frame')
await('done')
)"),
                        on_display(*x));
    XPeer peer(x->display());
    ASSERT_EQ(peer.red_mask(), 0xff0000u);
    ASSERT_EQ(peer.green_mask(), 0x00ff00u);
    ASSERT_EQ(peer.blue_mask(), 0x0000ffu);
    const Rgba clear{10, 20, 30, 255};

    ASSERT_TRUE(game.wait_for("clear"));
    Window w = peer.find("corvel-letterbox");
    ASSERT_NE(w, None);
    int width = 0, height = 0;
    std::vector<unsigned long> shown = peer.pixels(w, &width, &height);
    ASSERT_EQ(width, 1920);
    ASSERT_EQ(height, 1200);
    std::string first;
    EXPECT_EQ(mismatches(shown, std::vector<Rgba>(1920 * 1200, clear), pixel24, &first), 0u) << first;
    game.tell("go");

    // 960 x 544 doubles to 1920 x 1088, 56 rows of clear colour above and below.
    ASSERT_TRUE(game.wait_for("frame"));
    std::vector<Rgba> expected = expected_window(1920, 1200, 960, 544, 0, 56, 1920, 1088, clear);
    shown = peer.pixels(w, &width, &height);
    EXPECT_EQ(mismatches(shown, expected, pixel24, &first), 0u) << first;
    // Spot checks of the bands and of blending, stated apart from the
    // reference above: (2, 56) shows frame pixel (1, 0), alpha 128.
    EXPECT_EQ(shown[55 * 1920 + 5], pixel24(clear));
    EXPECT_EQ(shown[1144 * 1920 + 5], pixel24(clear));
    EXPECT_EQ(shown[56 * 1920 + 2], pixel24({(1 * 128 + 10 * 127) / 255, (0 + 20 * 127) / 255,
                                             (3 * 128 + 30 * 127) / 255, 255}));
    EXPECT_EQ(shown[56 * 1920 + 0], pixel24(clear));  // frame pixel (0, 0) has alpha 0

    int64_t cw = 0, ch = 0;
    std::vector<Rgba> captured = read_gmg(app.read("home/capture.gmg"), &cw, &ch);
    EXPECT_EQ(cw, 1920);
    EXPECT_EQ(ch, 1200);
    EXPECT_EQ(rgba_mismatches(captured, expected, &first), 0u) << first;
    game.tell("done");

    RunResult r = game.finish();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1920\t1200\n");
}

TEST(Window, SixteenBitVisualGetsPackedPixels) {
    CORVEL_START_X(x, "640x480x16");
    AppDir app;
    BackgroundGame game(app, game_lua(R"(
Metal.spawnWindow(64, 48, 'corvel-16')
Metal.clearBuffer(200, 100, 50)
Metal.renderImage(pattern_image(8, 3))
show()
assert(Gossam.saveGossamImage(Metal.getWindow(), os.getenv('HOME') .. '/capture.gmg'))
tell('shown')
await('done')
)"),
                        on_display(*x));
    XPeer peer(x->display());
    ASSERT_EQ(peer.depth(), 16);
    ASSERT_EQ(peer.red_mask(), 0xf800u);
    ASSERT_EQ(peer.green_mask(), 0x07e0u);
    ASSERT_EQ(peer.blue_mask(), 0x001fu);
    ASSERT_TRUE(game.wait_for("shown"));
    Window w = peer.find("corvel-16");
    ASSERT_NE(w, None);
    int width = 0, height = 0;
    std::vector<unsigned long> shown = peer.pixels(w, &width, &height);
    // 8 x 3 scaled by 8 is 64 x 24, 12 rows above and below.
    std::vector<Rgba> expected = expected_window(64, 48, 8, 3, 0, 12, 64, 24, {200, 100, 50, 255});
    std::string first;
    EXPECT_EQ(mismatches(shown, expected, pixel16, &first), 0u) << first;
    EXPECT_EQ(shown[0], (unsigned long)(24 << 11 | 25 << 5 | 6));  // 200, 100, 50 in 5-6-5 bits
    // The capture holds the 8-bit colours, not the packed ones.
    int64_t cw = 0, ch = 0;
    std::vector<Rgba> captured = read_gmg(app.read("home/capture.gmg"), &cw, &ch);
    EXPECT_EQ(cw, 64);
    EXPECT_EQ(ch, 48);
    EXPECT_EQ(rgba_mismatches(captured, expected, &first), 0u) << first;
    game.tell("done");
    RunResult r = game.finish();
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Window, ClearColourIsTheLowByteOfEachComponent) {
    CORVEL_START_X(x, "640x480x24");
    AppDir app;
    RunResult r = app.run_game(game_lua(R"(
Metal.clearBuffer(1, 2, 3)  -- no window: nothing
Metal.spawnWindow(4, 3, 'corvel-clear')
print(pixel(Metal.getWindow(), 0, 0))
for _, c in ipairs({{256 + 10, 0, 0}, {-1, 512 + 7, 20}, {255, 128, -256}}) do
  Metal.clearBuffer(c[1], c[2], c[3])
  print(pixel(Metal.getWindow(), 3, 2))
end
print(select(2, pcall(Metal.clearBuffer, 1, 'x', 3)))
print(select(2, pcall(Metal.clearBuffer, 1, 2.5, 3)))
)"),
                                on_display(*x));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "0,0,0,255\n10,0,0,255\n255,7,20,255\n255,128,0,255\n"
              "bad argument #2 to '?' (number expected, got string)\n"
              "bad argument #2 to '?' (number has no integer representation)\n");
}

TEST(Window, CloseRequestIsReportedAndTheWindowStaysUntilKilled) {
    CORVEL_START_X(x, "640x480x24");
    AppDir app;
    BackgroundGame game(app, game_lua(R"(
Metal.spawnWindow(100, 80, 'corvel-close')
show()
print(Metal.checkClose())
tell('open')
print(poll_until(Metal.checkClose))
Metal.forceUpdate()
print(Metal.checkClose())  -- never cleared
tell('seen')
await('checked')
Metal.killWindow()
print(Metal.checkClose())
)"),
                        on_display(*x));
    XPeer peer(x->display());
    ASSERT_TRUE(game.wait_for("open"));
    Window w = peer.find("corvel-close");
    ASSERT_NE(w, None);
    peer.request_close(w);
    ASSERT_TRUE(game.wait_for("seen"));
    EXPECT_TRUE(peer.exists(w));
    game.tell("checked");
    RunResult r = game.finish();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "false\ntrue\ntrue\ntrue\n");
    EXPECT_FALSE(peer.exists(w));
}

// A window destroyed by another client: the requests still on their way to
// it fail, and the engine must carry on rather than die in Xlib's default
// error handler.
TEST(Window, WindowDestroyedFromOutsideIsAClosedWindow) {
    CORVEL_START_X(x, "640x480x24");
    AppDir app;
    BackgroundGame game(app, game_lua(R"(
Metal.spawnWindow(100, 80, 'corvel-doomed')
show()
tell('open')
await_quietly('destroyed')
Metal.setTitle('renamed too late')
Metal.renderImage(pattern_image(4, 4))
Metal.forceUpdate()
print(Metal.checkClose(), Metal.getTitle())
Metal.clearBuffer(9, 9, 9)
Metal.forceUpdate()
print(Gossam.imageSize(Metal.getWindow()))
print(pixel(Metal.getWindow(), 0, 0))
Metal.killWindow()
print(Metal.checkClose())
Metal.spawnWindow(30, 20, 'corvel-after')
show()
print(Metal.checkClose())
)"),
                        on_display(*x));
    XPeer peer(x->display());
    ASSERT_TRUE(game.wait_for("open"));
    Window w = peer.find("corvel-doomed");
    ASSERT_NE(w, None);
    peer.destroy(w);
    game.tell("destroyed");
    RunResult r = game.finish();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "true\trenamed too late\n100\t80\n9,9,9,255\ntrue\nfalse\n");
    EXPECT_EQ(r.err, "");
}

TEST(Window, ResizedWindowIsDrawnAtItsNewSize) {
    CORVEL_START_X(x, "640x480x24");
    AppDir app;
    BackgroundGame game(app, game_lua(R"(
Metal.spawnWindow(200, 100, 'corvel-resize')
Metal.clearBuffer(5, 6, 7)
Metal.renderImage(pattern_image(2, 1))
show()
tell('open')
local resized = poll_until(function()
  local capture = Metal.getWindow()
  local w, h = Gossam.imageSize(capture)
  Gossam.killImage(capture)
  return w == 400 and h == 300
end)
print(resized)
show()
tell('resized')
await('done')
)"),
                        on_display(*x));
    XPeer peer(x->display());
    ASSERT_TRUE(game.wait_for("open"));
    Window w = peer.find("corvel-resize");
    ASSERT_NE(w, None);
    peer.resize(w, 400, 300);
    ASSERT_TRUE(game.wait_for("resized"));
    int width = 0, height = 0;
    std::vector<unsigned long> shown = peer.pixels(w, &width, &height);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);
    // 2 x 1 scaled by 200: 400 x 200 at (0, 50).
    std::string first;
    EXPECT_EQ(mismatches(shown, expected_window(400, 300, 2, 1, 0, 50, 400, 200, {5, 6, 7, 255}), pixel24, &first),
              0u)
        << first;
    game.tell("done");
    RunResult r = game.finish();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "true\n");
}

TEST(Window, RenderImageCopiesTheFrameAndRefusesBadImages) {
    CORVEL_START_X(x, "640x480x24");
    AppDir app;
    RunResult r = app.run_game(game_lua(R"(
print(pcall(Metal.renderImage, nil))
Metal.spawnWindow(2, 2, 'corvel-render')
print(pcall(Metal.renderImage, nil))
print(pcall(Metal.renderImage, 'not an image'))
local gone = Gossam.createImage(1, 1, 1, 2, 3, 255)
Gossam.killImage(gone)
print(pcall(Metal.renderImage, gone))
print(pcall(Metal.renderImage, image_from(0, 0, '')))  -- an empty image: nothing to show
local img = Gossam.createImage(1, 1, 200, 100, 50, 255)
Metal.renderImage(img)
Gossam.killImage(img)
print(pixel(Metal.getWindow(), 1, 1))
)"),
                                on_display(*x));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "false\tInvalid image data\n"
              "false\tInvalid image data\n"
              "false\tInvalid image data\n"
              "false\tInvalid image data\n"
              "true\n"
              "200,100,50,255\n");
}

}  // namespace
