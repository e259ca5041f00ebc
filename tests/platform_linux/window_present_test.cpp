// Presenting on every path a display can leave the engine: shared memory, a
// server without the extension, and a remote connection whose server cannot
// attach the segment. Each path must show exactly the same pixels, at 24, 16
// and 30 bits (10 a channel), for every kind of scaling, and the window's
// shared-memory segment must be marked for removal while in use and gone
// with the window. Which path a run took is read from the system's table of
// segments, by the engine's process id.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform_linux/background_game.hpp"
#include "tests/platform_linux/window_pixels.hpp"
#include "tests/platform_linux/x_fixture.hpp"

using namespace corvel_test;

namespace {

struct PresentPath {
    const char* name;
    int depth;    // of the server's screen
    std::vector<std::string> server_args;
    bool remote;  // the engine reaches the server through TCP
    bool shared;  // the engine should present through shared memory

    int bytes_per_pixel() const { return depth == 16 ? 2 : 4; }
    std::string screen(const char* size) const { return std::string(size) + "x" + std::to_string(depth); }
};

const PresentPath kPaths[] = {
    {"SharedMemory24", 24, {}, false, true},
    {"SharedMemory16", 16, {}, false, true},
    {"SharedMemory30", 30, {}, false, true},
    {"NoExtension24", 24, {"-extension", "MIT-SHM"}, false, false},
    {"NoExtension16", 16, {"-extension", "MIT-SHM"}, false, false},
    {"NoExtension30", 30, {"-extension", "MIT-SHM"}, false, false},
    // The server offers the extension but refuses to attach a segment for a
    // client that is not on its machine.
    {"RemoteDisplay24", 24, {"-listen", "tcp"}, true, false},
};

// The server's value of a colour on a screen of this depth.
unsigned long pixel_at_depth(int depth, Rgba c) {
    return depth == 16 ? pixel16(c) : depth == 30 ? pixel30(c) : pixel24(c);
}

// Frames shown in a 150 x 100 window, with their letterbox worked out by hand.
struct FrameCase {
    int fw, fh;
    bool opaque;
    int ox, oy, dw, dh;
};

const FrameCase kFrames[] = {
    {8, 3, false, 0, 22, 150, 56},   // scale 18.75: each pixel over 18 or 19 columns
    {36, 50, true, 39, 0, 72, 100},  // exactly doubled, bands left and right
    {76, 50, false, 0, 0, 150, 99},  // scale 1.97: long runs of doubled columns
    {50, 76, true, 42, 0, 66, 100},  // scale 1.32: single and doubled columns mixed
    {300, 100, false, 0, 25, 150, 50},  // drawn at half its size
};

// After a resize to 200 x 120, the last frame (300 x 100) is drawn 200 x 67 at (0, 26).
const FrameCase kResized = {300, 100, false, 0, 26, 200, 67};

const Rgba kClear{200, 100, 50, 255};

// The shared-memory segments the process pid created, from the system's
// table: size, attach count and mode (with 01000 set once marked for removal).
struct Segment {
    long long size;
    long attached;
    unsigned mode;
};

std::vector<Segment> segments_of(long pid) {
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line);
    std::istringstream header(line);
    std::vector<std::string> names;
    for (std::string name; header >> name;) names.push_back(name);
    auto column = [&](const std::string& name) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return i;
        ADD_FAILURE() << "no column " << name << " in /proc/sysvipc/shm";
        return size_t{0};
    };
    const size_t perms = column("perms"), size = column("size"), cpid = column("cpid"), nattch = column("nattch");
    std::vector<Segment> found;
    while (std::getline(table, line)) {
        std::istringstream row(line);
        std::vector<std::string> cells;
        for (std::string cell; row >> cell;) cells.push_back(cell);
        if (cells.size() < names.size() || std::stol(cells[cpid]) != pid) continue;
        found.push_back({std::stoll(cells[size]), std::stol(cells[nattch]),
                         static_cast<unsigned>(std::stoul(cells[perms], nullptr, 8))});
    }
    return found;
}

// Segments may outlive a closed window until the server has handled its
// detach; waits up to five seconds for the process to hold none.
bool segments_released(long pid) {
    for (int i = 0; i < 250; ++i) {
        if (segments_of(pid).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// One segment holds the window's two images, drawn into in turn.
void expect_one_segment(long pid, long long image_bytes) {
    std::vector<Segment> segments = segments_of(pid);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].size, 2 * image_bytes);
    EXPECT_EQ(segments[0].attached, 2);               // the engine and the server
    EXPECT_EQ(segments[0].mode & 0777, 0600u);        // no one else may read the window
    EXPECT_EQ(segments[0].mode & 01000, 01000u);      // freed with the last detach
}

// Test names and failure reports name the path.
void PrintTo(const PresentPath& path, std::ostream* out) { *out << path.name; }

class WindowPresent : public testing::TestWithParam<PresentPath> {};

// What the server shows and what getWindow gives after the frame of c.
void expect_frame_shown(XPeer& peer, Window w, const AppDir& app, const std::string& capture, int width,
                        int height, const FrameCase& c, int depth) {
    SCOPED_TRACE("frame " + std::to_string(c.fw) + "x" + std::to_string(c.fh) + " in " + std::to_string(width) +
                 "x" + std::to_string(height));
    std::vector<Rgba> expected =
        expected_window(width, height, c.fw, c.fh, c.ox, c.oy, c.dw, c.dh, kClear, c.opaque);
    int shown_width = 0, shown_height = 0;
    std::vector<unsigned long> shown = peer.pixels(w, &shown_width, &shown_height);
    EXPECT_EQ(shown_width, width);
    EXPECT_EQ(shown_height, height);
    std::string first;
    EXPECT_EQ(mismatches(shown, expected, [depth](Rgba p) { return pixel_at_depth(depth, p); }, &first), 0u)
        << first;
    int64_t cw = 0, ch = 0;
    std::vector<Rgba> captured = read_gmg(app.read("home/" + capture), &cw, &ch);
    EXPECT_EQ(cw, width);
    EXPECT_EQ(ch, height);
    EXPECT_EQ(rgba_mismatches(captured, expected, &first), 0u) << first;
}

TEST_P(WindowPresent, ShowsExactPixelsAndReleasesItsSegment) {
    const PresentPath& path = GetParam();
    CORVEL_START_X_WITH(x, path.screen("640x480"), path.server_args);
    std::string frames = "frames = {";
    for (const FrameCase& c : kFrames)
        frames += "{" + std::to_string(c.fw) + ", " + std::to_string(c.fh) + ", " + (c.opaque ? "true" : "false") +
                  "}, ";
    frames += "}\n";
    AppDir app;
    BackgroundGame game(app, game_lua(frames + R"(
local function capture(name)
  local image = Metal.getWindow()
  assert(Gossam.saveGossamImage(image, os.getenv('HOME') .. '/' .. name))
  Gossam.killImage(image)
end
local pid = assert(io.open('/proc/self/stat')):read('n')
Metal.spawnWindow(150, 100, 'corvel-paths')
Metal.clearBuffer(200, 100, 50)
show()
tell('open', tostring(pid))
for i, f in ipairs(frames) do
  await('frame' .. i)
  local image = pattern_image(f[1], f[2], f[3])
  Metal.renderImage(image)
  Gossam.killImage(image)
  show()
  capture('frame' .. i .. '.gmg')
  tell('shown' .. i)
end
print(poll_until(function()
  local image = Metal.getWindow()
  local w, h = Gossam.imageSize(image)
  Gossam.killImage(image)
  return w == 200 and h == 120
end))
show()
capture('resized.gmg')
tell('resized')
await('kill')
Metal.killWindow()
tell('killed')
await_quietly('bye')
)"),
                        on_display(path.remote ? x->tcp_display() : x->display()));
    XPeer peer(x->display());
    ASSERT_TRUE(game.wait_for("open"));
    const long pid = std::stol(game.heard("open"));
    Window w = peer.find("corvel-paths");
    ASSERT_NE(w, None);
    ASSERT_EQ(peer.depth(), path.depth);
    if (path.shared)
        expect_one_segment(pid, 150LL * 100 * path.bytes_per_pixel());
    else
        EXPECT_TRUE(segments_of(pid).empty());

    for (size_t i = 0; i < std::size(kFrames); ++i) {
        const std::string n = std::to_string(i + 1);
        game.tell("frame" + n);
        ASSERT_TRUE(game.wait_for("shown" + n));
        expect_frame_shown(peer, w, app, "frame" + n + ".gmg", 150, 100, kFrames[i], path.depth);
    }

    peer.resize(w, 200, 120);
    ASSERT_TRUE(game.wait_for("resized"));
    expect_frame_shown(peer, w, app, "resized.gmg", 200, 120, kResized, path.depth);
    if (path.shared)
        expect_one_segment(pid, 200LL * 120 * path.bytes_per_pixel());  // the old one is gone
    else
        EXPECT_TRUE(segments_of(pid).empty());

    game.tell("kill");
    ASSERT_TRUE(game.wait_for("killed"));
    EXPECT_TRUE(segments_released(pid));
    game.tell("bye");
    RunResult r = game.finish();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "true\n");
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Paths, WindowPresent, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<PresentPath>& path_info) { return path_info.param.name; });

// Two distinct frames in a 1024 x 768 window, large enough that the server
// takes a while to read each: one fills it, the other is letterboxed.
const FrameCase kFrameA = {64, 48, false, 0, 0, 1024, 768};
const FrameCase kFrameB = {48, 64, true, 224, 0, 576, 768};

// Reads of the window while the game shows frames as fast as it can.
constexpr int kRaceReads = 24;

class FrameIntegrity : public testing::TestWithParam<PresentPath> {};

// The frames alternate A, B, B, A, so that each of the window's images is
// drawn with both. First each is read back, from the server and through
// Metal.getWindow; then the game shows them as fast as it can while the
// test reads the window over and over: every read must be exactly one of
// the two frames, never part of one over part of the other (a frame put in
// several pieces, or drawn into an image the server is still reading).
TEST_P(FrameIntegrity, NeverShowsAFrameHalfDrawn) {
    const PresentPath& path = GetParam();
    std::vector<std::string> server_args = path.server_args;
    CORVEL_START_X_WITH(x, path.screen("1280x1024"), server_args);
    AppDir app;
    BackgroundGame game(app, game_lua(R"(
local a = pattern_image(64, 48, false)
local b = pattern_image(48, 64, true)
local order = {a, b, b, a}
Metal.spawnWindow(1024, 768, 'corvel-integrity')
Metal.clearBuffer(200, 100, 50)
show()
tell('open')
for i, frame in ipairs(order) do
  await('frame' .. i)
  Metal.renderImage(frame)
  show()
  local image = Metal.getWindow()
  assert(Gossam.saveGossamImage(image, os.getenv('HOME') .. '/frame' .. i .. '.gmg'))
  Gossam.killImage(image)
  tell('shown' .. i)
end
await('race')
local i = 0
while not heard('stop') and i < 200000 do
  for _ = 1, 16 do
    i = i + 1
    Metal.renderImage(order[i % 4 + 1])
    Metal.forceUpdate()
  end
end
Metal.renderImage(a)
show()
tell('raced', tostring(i))
await_quietly('bye')
)"),
                        on_display(path.remote ? x->tcp_display() : x->display()));
    XPeer peer(x->display());
    ASSERT_TRUE(game.wait_for("open"));
    Window w = peer.find("corvel-integrity");
    ASSERT_NE(w, None);
    ASSERT_EQ(peer.depth(), path.depth);
    const FrameCase order[] = {kFrameA, kFrameB, kFrameB, kFrameA};
    for (size_t i = 0; i < std::size(order); ++i) {
        const std::string n = std::to_string(i + 1);
        game.tell("frame" + n);
        ASSERT_TRUE(game.wait_for("shown" + n));
        expect_frame_shown(peer, w, app, "frame" + n + ".gmg", 1024, 768, order[i], path.depth);
    }

    auto packed = [&](const FrameCase& c) {
        std::vector<unsigned long> out;
        for (const Rgba& p : expected_window(1024, 768, c.fw, c.fh, c.ox, c.oy, c.dw, c.dh, kClear, c.opaque))
            out.push_back(pixel_at_depth(path.depth, p));
        return out;
    };
    const std::vector<unsigned long> a = packed(kFrameA), b = packed(kFrameB);
    game.tell("race");
    int reads = 0, torn = 0;
    for (; reads < kRaceReads && !app.exists("home/raced"); ++reads) {
        // Held off for a moment, as a busy server holds a client off, the
        // game's puts queue up: a game that draws into an image before the
        // server has read its last put then draws over a frame still to be
        // shown.
        XGrabServer(peer.display());
        XSync(peer.display(), False);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        XUngrabServer(peer.display());
        int width = 0, height = 0;
        const std::vector<unsigned long> shown = peer.pixels(w, &width, &height);
        if (shown != a && shown != b && ++torn == 1) {
            size_t from_a = 0;
            for (size_t i = 0; i < shown.size() && i < a.size(); ++i) from_a += shown[i] == a[i];
            ADD_FAILURE() << "read " << reads << " is neither frame: " << from_a << " of " << shown.size()
                          << " pixels as in frame A";
        }
    }
    game.tell("stop");
    ASSERT_TRUE(game.wait_for("raced"));
    EXPECT_EQ(reads, kRaceReads) << "the game stopped showing frames early";
    EXPECT_EQ(torn, 0) << "of " << reads << " reads, over " << game.heard("raced") << " frames";
    int width = 0, height = 0;
    EXPECT_TRUE(peer.pixels(w, &width, &height) == a) << "the frame shown last";
    game.tell("bye");
    RunResult r = game.finish();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Paths, FrameIntegrity, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<PresentPath>& path_info) { return path_info.param.name; });

}  // namespace
