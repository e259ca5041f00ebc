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
#include "tests/platform_linux/window_pixels.hpp"
#include "tests/platform_linux/x_fixture.hpp"

using namespace corvel_test;

namespace {

// The script and the test take turns through tell and await, so each window is still open while
// the peer measures it. The script never kills a window before spawning the next one, which makes
// spawnWindow itself responsible for closing the earlier one.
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
    // A second connection to the same server, so sizes come from the server and not from the
    // engine's own record.
    XPeer peer(x->display());
    ASSERT_TRUE(game.wait_for("open"));
    Window w = peer.find("corvel-size");
    ASSERT_NE(w, None);
    int width = 0, height = 0;
    peer.size(w, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    game.tell("next");

    // Width 0 and height -5 are both raised to 1, since X allows no window with an empty side.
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
    // 100000 is cut to 32767, the largest signed 16-bit value, while the height of 3 passes
    // through unchanged.
    EXPECT_EQ(width, 32767);
    EXPECT_EQ(height, 3);
    game.tell("next3");

    RunResult r = game.finish();
    ASSERT_EQ(r.status, 0) << r.err;
    // There is no title before the first window. After killWindow, checkClose turns true but the
    // title of the last window is still given.
    EXPECT_EQ(r.out, "nil\nfalse\tcorvel-size\ntrue\tcorvel-wide\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(peer.named_window("corvel-wide"), None);
}

// Checks the window in two stages, first the clear colour alone and then the frame over it, so
// that a wrong background is not mistaken for a blending error.
TEST(Window, LetterboxesTheFrameOverTheClearColour) {
    // The screen is as large as the window because XGetImage fails for a window that reaches past
    // the screen's edge.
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
    // The comparisons below rely on pixel24, so a server with another channel layout must stop the
    // test here rather than report every pixel as wrong.
    ASSERT_EQ(peer.red_mask(), 0xff0000u);
    ASSERT_EQ(peer.green_mask(), 0x00ff00u);
    ASSERT_EQ(peer.blue_mask(), 0x0000ffu);
    // The script clears with red 266, whose low byte is 266 - 256 = 10.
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
    // The script waits for this before drawing the frame, so the pixels read above cannot already
    // contain it.
    game.tell("go");

    // 960 x 544 doubles to 1920 x 1088, 56 rows of clear colour above and below.
    ASSERT_TRUE(game.wait_for("frame"));
    // The width limits the scale: 1920 / 960 is 2, while 1200 / 544 would allow about 2.2.
    std::vector<Rgba> expected = expected_window(1920, 1200, 960, 544, 0, 56, 1920, 1088, clear);
    shown = peer.pixels(w, &width, &height);
    EXPECT_EQ(mismatches(shown, expected, pixel24, &first), 0u) << first;
    // Spot checks of the bands and of blending, stated apart from the
    // reference above: (2, 56) shows frame pixel (1, 0), alpha 128.
    EXPECT_EQ(shown[55 * 1920 + 5], pixel24(clear));
    // Row 55 is the last of the upper band, and row 1144 = 56 + 1088 is the first of the lower
    // one, so an image one row too tall or misplaced would show here.
    EXPECT_EQ(shown[1144 * 1920 + 5], pixel24(clear));
    // Integer division cuts the fractions: red 1398 / 255 gives 5, green 2540 / 255 gives 9 and
    // blue 4194 / 255 gives 16.
    EXPECT_EQ(shown[56 * 1920 + 2], pixel24({(1 * 128 + 10 * 127) / 255, (0 + 20 * 127) / 255,
                                             (3 * 128 + 30 * 127) / 255, 255}));
    EXPECT_EQ(shown[56 * 1920 + 0], pixel24(clear));  // frame pixel (0, 0) has alpha 0

    int64_t cw = 0, ch = 0;
    // The script saves the capture before it tells 'frame', so the file is complete by now. It
    // must match the same reference as the server's pixels.
    std::vector<Rgba> captured = read_gmg(app.read("home/capture.gmg"), &cw, &ch);
    EXPECT_EQ(cw, 1920);
    EXPECT_EQ(ch, 1200);
    EXPECT_EQ(rgba_mismatches(captured, expected, &first), 0u) << first;
    // Until this arrives the script stays in await, which keeps the window open for the reads
    // above.
    game.tell("done");

    RunResult r = game.finish();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1920\t1200\n");
}

// Compares a 16-bit screen with the reference in packed form, and the engine's own capture with
// the same reference in full 8-bit colour.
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
    // Five bits of red, six of green and five of blue, the layout that the hand-packed value
    // further down assumes.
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
    // Channels are scaled and rounded, not shifted: 200 * 31 / 255 is 24.3 and gives 24, where 200
    // >> 3 would give 25. Green 100 * 63 / 255 is 24.7 and gives 25, and blue 50 * 31 / 255 gives
    // 6.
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

// Needs no peer and no turn-taking, because the script reads each colour back through getWindow
// and runs straight to its end.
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
    // The first line is black, so the clearBuffer call made before the window existed left nothing
    // behind. Then 266 gives 10, -1 gives 255, 519 gives 7 and -256 gives 0. A string or a
    // fraction is an argument error instead of being converted.
    EXPECT_EQ(r.out,
              "0,0,0,255\n10,0,0,255\n255,7,20,255\n255,128,0,255\n"
              "bad argument #2 to '?' (number expected, got string)\n"
              "bad argument #2 to '?' (number has no integer representation)\n");
}

// A close request only sets a flag for the script to read; taking the window down is left to
// killWindow.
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
    // The script is held at await('checked') and has not called killWindow yet, so a missing
    // window here would mean that the request itself had closed it.
    EXPECT_TRUE(peer.exists(w));
    game.tell("checked");
    RunResult r = game.finish();
    ASSERT_EQ(r.status, 0) << r.err;
    // In order: before the request, the result of polling for it, after one more update, and after
    // killWindow, when no window is left.
    EXPECT_EQ(r.out, "false\ntrue\ntrue\ntrue\n");
    EXPECT_FALSE(peer.exists(w));
}

// A window destroyed by another client: the requests still on their way to
// it fail, and the engine must carry on rather than die in Xlib's default
// error handler.
TEST(Window, WindowDestroyedFromOutsideIsAClosedWindow) {
    // The script waits with await_quietly, which pumps no window events. The engine therefore
    // still takes the window for open when it sends the new title and the frame, and those
    // requests reach a window that no longer exists.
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
    // destroy returns only after the server has handled it, so the window is surely gone before
    // the script is told to go on.
    peer.destroy(w);
    game.tell("destroyed");
    RunResult r = game.finish();
    ASSERT_EQ(r.status, 0) << r.err;
    // The dead window keeps its title, its size of 100 x 80 and a buffer that can be cleared and
    // read. A newly spawned window starts with the closed state reset, hence the last false.
    EXPECT_EQ(r.out, "true\trenamed too late\n100\t80\n9,9,9,255\ntrue\nfalse\n");
    EXPECT_EQ(r.err, "");
}

// The script draws its frame once, before the resize, and afterwards only presents again.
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
    // This changes the window on the server alone. The engine learns of it from an event, so the
    // script polls getWindow until the new size appears.
    peer.resize(w, 400, 300);
    ASSERT_TRUE(game.wait_for("resized"));
    int width = 0, height = 0;
    std::vector<unsigned long> shown = peer.pixels(w, &width, &height);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);
    // 2 x 1 scaled by 200: 400 x 200 at (0, 50).
    std::string first;
    // The height would allow a scale of 300, but the width allows only 400 / 2 = 200. Since
    // renderImage is not called again, a match shows that the frame is scaled anew from the kept
    // copy.
    EXPECT_EQ(mismatches(shown, expected_window(400, 300, 2, 1, 0, 50, 400, 200, {5, 6, 7, 255}), pixel24, &first),
              0u)
        << first;
    game.tell("done");
    RunResult r = game.finish();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "true\n");
}

// Each refused call goes through pcall, so one script can collect all the errors and still draw a
// good image at the end.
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
    // The four refusals are nil without a window, nil with one, a string, and an image already
    // killed; the first shows that the argument is checked even when there is no window. An empty
    // image is accepted. The last line is read after its 1 x 1 source was killed, so it comes from
    // a copy, scaled to fill the 2 x 2 window.
    EXPECT_EQ(r.out,
              "false\tInvalid image data\n"
              "false\tInvalid image data\n"
              "false\tInvalid image data\n"
              "false\tInvalid image data\n"
              "true\n"
              "200,100,50,255\n");
}

}  // namespace
