// Keyboard and mouse under a real X server, driven by xdotool (XTest) from
// the game script itself, so each step is done before the script polls.
#include <gtest/gtest.h>

#include "tests/harness/app_dir.hpp"
#include "tests/platform_linux/background_game.hpp"
#include "tests/platform_linux/x_fixture.hpp"

using namespace corvel_test;

namespace {

// Helpers put ahead of each game script. KEYS holds 5 + 36 + 3 = 44 names, and held() walks it in
// order, so its output follows the list and not the order of pressing: Z comes before 1, and 1
// before 0. The assert stops the script if a key global is missing or is not a boolean. mouse()
// prints a coordinate only if math.type accepts it as a number, so a missing one shows as nil.
const char* kInputLua = R"LUA(
KEYS = {'RETURN', 'UP', 'DOWN', 'LEFT', 'RIGHT'}
for c in ('ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890'):gmatch('.') do KEYS[#KEYS + 1] = c end
for _, k in ipairs({'BACK', 'DELETE', 'SPACE'}) do KEYS[#KEYS + 1] = k end
function held()
  local names = {}
  for _, k in ipairs(KEYS) do
    local v = _G['CORVEL_KEY_' .. k]
    assert(type(v) == 'boolean')
    if v then names[#names + 1] = k end
  end
  return '[' .. table.concat(names, ' ') .. ']'
end
function mouse()
  return string.format('%s %s %s %s %s', tostring(CORVEL_MOUSE_1), tostring(CORVEL_MOUSE_2),
                       tostring(CORVEL_MOUSE_3), math.type(CORVEL_MOUSE_X) and CORVEL_MOUSE_X,
                       math.type(CORVEL_MOUSE_Y) and CORVEL_MOUSE_Y)
end
function xdo(args)
  assert(os.execute('xdotool ' .. args), 'xdotool ' .. args)
end
)LUA";

// Returns void because GTEST_SKIP and ASSERT_EQ leave a function with a plain return. That return
// ends only this helper, so a test that adds statements after the call would still run them after
// a skip.
void expect_with_x(const std::string& game, const std::string& expected_out) {
    if (!on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed: the input tests need it";
    CORVEL_START_X(x, "1280x1024x24");
    AppDir app;
    RunOptions options;
    options.env["DISPLAY"] = x->display();
    options.timeout_seconds = 60;
    RunResult r = app.run_game(std::string(kSyncLua) + kInputLua + game, options);
    // The status comes first: if a Lua assert fails, the test stops here and shows the script's
    // error text instead of a diff of half an output.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected_out);
    EXPECT_EQ(r.err, "");
}

// After keydown the script waits for z because it is the last key sent, so once it reads true the
// earlier ones have arrived too. Shift is not in KEYS, which is why shift+m shows M alone. The key
// c is still down when the window is killed, so the empty list there comes from the missing window
// and not from a release.
TEST(Input, KeysHeldAtTheMomentOfTheCall) {
    expect_with_x(R"(
Metal.updateInput()
print(#KEYS, held(), CORVEL_TOUCHBAR_1)
Metal.spawnWindow(320, 200, 'corvel-keys')
Metal.forceUpdate()
xdo('keydown a Return 1 space BackSpace Delete Up 0 z')
print(poll_until(function() return CORVEL_KEY_Z end), held())
xdo('keyup a Return 1 space BackSpace Delete Up 0 z')
print(poll_until(function() return not CORVEL_KEY_A end), held())
-- a letter counts whatever the Shift state
xdo('keydown shift+m')
print(poll_until(function() return CORVEL_KEY_M end), held())
xdo('keyup shift+m')
print(poll_until(function() return not CORVEL_KEY_M end), held())
-- without a window nothing is polled: every key reads false
xdo('keydown c')
Metal.killWindow()
Metal.updateInput()
print(held())
xdo('keyup c')
print(CORVEL_TOUCHBAR_1, CORVEL_TOUCHBAR_2, CORVEL_TOUCHBAR_3, CORVEL_TOUCHBAR_4)
)",
                  "44\t[]\tfalse\n"
                  "true\t[RETURN UP A Z 1 0 BACK DELETE SPACE]\n"
                  "true\t[]\n"
                  "true\t[M]\n"
                  "true\t[]\n"
                  "[]\n"
                  "false\tfalse\tfalse\tfalse\n");
}

// Position is -1 -1 without a window and 0 0 in a new one before the pointer moves. In a 320 by
// 200 window the largest position is 319 199, which is what moving to 900 700 gives. After
// mousedown 1 the line still says false, since no forceUpdate has run; the next poll shows the
// button as true.
TEST(Input, MouseButtonsAndPositionAsOfTheLastForceUpdate) {
    expect_with_x(R"(
Metal.updateInput()
print(mouse())
Metal.spawnWindow(320, 200, 'corvel-mouse')
Metal.forceUpdate()
Metal.updateInput()
print(mouse())
-- the right button is CORVEL_MOUSE_2, the middle one CORVEL_MOUSE_3
xdo('mousemove 100 50 mousedown 3')
print(poll_until(function() return CORVEL_MOUSE_2 end), mouse())
xdo('mouseup 3 mousedown 2')
print(poll_until(function() return CORVEL_MOUSE_3 and not CORVEL_MOUSE_2 end), mouse())
xdo('mouseup 2 mousemove 120 60')
print(poll_until(function() return CORVEL_MOUSE_X == 120 and not CORVEL_MOUSE_3 end), mouse())
-- updateInput alone takes in no events
xdo('mousedown 1')
Corvel.sleep(100)
Metal.updateInput()
print(mouse())
-- dragged out of the window: clamped to its edges
xdo('mousemove 900 700')
print(poll_until(function() return CORVEL_MOUSE_X == 319 end), mouse())
xdo('mouseup 1')
print(poll_until(function() return not CORVEL_MOUSE_1 end), mouse())
-- the wheel only moves the position
xdo('mousemove 10 20 click 4')
print(poll_until(function() return CORVEL_MOUSE_X == 10 end), mouse())
Metal.killWindow()
Metal.updateInput()
print(mouse())
)",
                  "false false false -1 -1\n"
                  "false false false 0 0\n"
                  "true\tfalse true false 100 50\n"
                  "true\tfalse false true 100 50\n"
                  "true\tfalse false false 120 60\n"
                  "false false false 120 60\n"
                  "true\ttrue false false 319 199\n"
                  "true\tfalse false false 319 199\n"
                  "true\tfalse false false 10 20\n"
                  "false false false -1 -1\n");
}

}  // namespace
