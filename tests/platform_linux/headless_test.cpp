// The Linux backend without an X server: every Metal, Font and input call
// behaves as without a window, quietly, and the Touch Bar entries only check
// their arguments.
#include <gtest/gtest.h>

#include "tests/harness/app_dir.hpp"

using namespace corvel_test;

namespace {

// Walks through the window, drawing, input and font calls in the order a real game would use them,
// printing what each query answers. The loop over _G folds all key and Touch Bar flags into one
// value, so a single true among them changes the output.
const char* kNoWindowGame = R"(
print(Metal.getTitle())
Metal.spawnWindow(640, 480, 'nobody sees this')
print(Metal.checkClose(), Metal.getTitle())
local capture = Metal.getWindow()
print(type(capture), Gossam.checkImage(capture))
Metal.forceUpdate()
Metal.clearBuffer(1, 2, 3)
Metal.renderImage(Gossam.createImage(2, 2, 1, 2, 3, 4))
Metal.setTitle('still nobody')
print(Metal.getTitle())
Metal.updateInput()
print(CORVEL_MOUSE_X, CORVEL_MOUSE_Y, CORVEL_MOUSE_1, CORVEL_MOUSE_2, CORVEL_MOUSE_3)
local any = false
for k, v in pairs(_G) do
  if k:match('^CORVEL_KEY_') or k:match('^CORVEL_TOUCHBAR_') then any = any or v end
end
print(any)
Metal.killWindow()
print(Font.loadFont('/no/such/font.ttf', 24))
)";

TEST(Headless, NoDisplayMeansNoWindowAndNoFont) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
    } cases[] = {
        {"DISPLAY unset", {}},
        {"DISPLAY naming no server", {{"DISPLAY", ":987"}}},
    };
    for (const Case& c : cases) {
        AppDir app;
        RunOptions options;
        options.env = c.env;
        RunResult r = app.run_game(kNoWindowGame, options);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        // Before spawnWindow there is no title; afterwards the title is kept and can be changed
        // although no window exists. checkClose answers true, so a loop that runs until the window
        // closes ends at once. The capture is a userdata but not a valid image, and the mouse
        // stays at -1, -1.
        EXPECT_EQ(r.out,
                  "nil\n"
                  "true\tnobody sees this\n"
                  "userdata\tfalse\n"
                  "still nobody\n"
                  "-1\t-1\tfalse\tfalse\tfalse\n"
                  "false\n"
                  "nil\n")
            << c.what;
        EXPECT_EQ(r.err, "") << c.what;
    }
}

TEST(Headless, TouchBarEntriesCheckTheirArguments) {
    AppDir app;
    // In try, an empty string is true in Lua, so ok and '' or err gives '' on success and the
    // message on failure. A call that is accepted therefore prints "true", a tab and nothing more.
    RunResult r = app.run_game(R"(
local img = Gossam.createImage(2, 2, 0, 0, 0, 255)
local function try(f, ...)
  local ok, err = pcall(f, ...)
  print(ok, ok and '' or err)
end
try(Metal.setTouchBarButton, 1)
try(Metal.setTouchBarButton, 1, true)
try(Metal.setTouchBarButton, 1, {})
try(Metal.setTouchBarButton, 1, nil)
try(Metal.setTouchBarButton, 1, 'active', 5)
try(Metal.setTouchBarButton, 2, 'active', 'text')
try(Metal.setTouchBarButton, 2, 'active', img)
try(Metal.setTouchBarButton, 3, 'space')
try(Metal.setTouchBarButton, 5, 7)
try(Metal.setTouchBarButton, 4, img)
try(Metal.setTouchBarButton, 'x', 'label')
try(Metal.setTouchBarButton, 1.5, 'label')
try(Metal.setTouchBarButtonImage, 1, img)
try(Metal.setTouchBarButtonImage, 1, nil)
Gossam.killImage(img)
try(Metal.setTouchBarButtonImage, 1, img)
try(Metal.setTouchBarButtonImage, nil, img)
try(Metal.clearTouchBar)
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // One line for each try, in order. A missing label is an error while an explicit nil is
    // accepted, so the number of arguments counts. The number 7 passes as a label because Lua
    // converts numbers to strings. After killImage the same userdata is refused, and with a nil
    // index as well the message is about the index, which is thus checked first.
    EXPECT_EQ(r.out,
              "false\tExpected button index and label/mode\n"
              "false\tTouch Bar input must be string, image userdata, or nil\n"
              "false\tTouch Bar input must be string, image userdata, or nil\n"
              "true\t\n"
              "true\t\n"
              "true\t\n"
              "true\t\n"
              "true\t\n"
              "true\t\n"
              "true\t\n"
              "false\tbad argument #1 to '?' (number expected, got string)\n"
              "false\tbad argument #1 to '?' (number has no integer representation)\n"
              "true\t\n"
              "false\tTouch Bar image must be a valid GossamImage userdata\n"
              "false\tTouch Bar image must be a valid GossamImage userdata\n"
              "false\tbad argument #1 to '?' (number expected, got nil)\n"
              "true\t\n");
}

}  // namespace
