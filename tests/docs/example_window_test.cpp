// The example of the README under a real X server: a copy of examples/app
// with the program in its bin/, as tools/run-example.sh lays it out, opens
// its window titled "CorvelDusk example" and shows in it, pixel for pixel,
// the frame it saved.
#include <gtest/gtest.h>

#include <lodepng.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "tests/docs/shell_run.hpp"
#include "tests/harness/app_dir.hpp"
#include "tests/platform_linux/x_fixture.hpp"

using namespace corvel_test;
namespace fs = std::filesystem;

namespace {

const char* kTitle = "CorvelDusk example";

// Every file of examples/app, into the application directory.
void copy_example(const AppDir& app) {
    fs::path example = source_path("examples/app");
    for (const auto& entry : fs::recursive_directory_iterator(example)) {
        if (!entry.is_regular_file()) continue;
        fs::path rel = fs::relative(entry.path(), example);
        if (rel.begin()->string() == "bin") continue;  // a program left by run-example.sh
        fs::create_directories(fs::path(app.file(rel.string())).parent_path());
        fs::copy_file(entry.path(), app.file(rel.string()), fs::copy_options::overwrite_existing);
    }
}

// The channel of a raw pixel value under a mask, as 8 bits.
uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    unsigned long max = mask >> shift;
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

// How many pixels of the window differ from the RGB of the frame; -1 when
// the sizes differ.
long differing_pixels(XPeer& peer, Window window, const std::vector<unsigned char>& frame, unsigned fw, unsigned fh) {
    int w = 0, h = 0;
    std::vector<unsigned long> shown = peer.pixels(window, &w, &h);
    if (w != static_cast<int>(fw) || h != static_cast<int>(fh) || shown.size() != size_t(w) * size_t(h)) return -1;
    long differing = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        const unsigned char* p = &frame[i * 4];
        if (channel(shown[i], peer.red_mask()) != p[0] || channel(shown[i], peer.green_mask()) != p[1] ||
            channel(shown[i], peer.blue_mask()) != p[2])
            ++differing;
    }
    return differing;
}

TEST(ExampleWindow, ShowsTheSavedFrameInItsWindow) {
    CORVEL_START_X(x, "1280x800x24");
    AppDir app;
    copy_example(app);
    std::map<std::string, std::string> env = terminal_environment(app.file("home"));
    env["DISPLAY"] = x->display();
    ShellRun game(app.root(), "bin/corveldusk-linux", env);

    XPeer peer(x->display());
    Window window = None;
    for (int i = 0; i < 1200 && window == None && game.running(); ++i) window = peer.find(kTitle, 50);
    ASSERT_NE(window, None) << "no window titled " << kTitle << "\n" << game.finish().err;
    // The frame is saved before the window opens.
    std::vector<unsigned char> frame;
    unsigned fw = 0, fh = 0;
    ASSERT_EQ(lodepng::decode(frame, fw, fh, app.file("Resources/volatile/example-frame.png")), 0u);
    ASSERT_EQ(fw, 960u);
    ASSERT_EQ(fh, 544u);
    // The window shows the frame from its first present on, for two
    // seconds; look until it does.
    long differing = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && peer.exists(window)) {
        differing = differing_pixels(peer, window, frame, fw, fh);
        if (differing == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(differing, 0) << "the window never showed the saved frame";

    RunResult r = game.finish();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("showing the frame in a window for two seconds\n"), std::string::npos) << r.out;
    EXPECT_EQ(peer.named_window(kTitle), static_cast<Window>(None)) << "the window outlived the game";
}

// Without an X server at DISPLAY the example says so and still ends well.
TEST(ExampleWindow, SaysSoWhenTheDisplayCannotBeOpened) {
    AppDir app;
    copy_example(app);
    std::map<std::string, std::string> env = terminal_environment(app.file("home"));
    env["DISPLAY"] = ":not-a-display";
    ShellRun game(app.root(), "bin/corveldusk-linux", env);
    RunResult r = game.finish();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("no window: cannot open the display :not-a-display\n"), std::string::npos) << r.out;
}

}  // namespace
