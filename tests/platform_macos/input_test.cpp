// Metal.updateInput on corveldusk-macos-standin: every key by its Apple
// virtual key code, from the system's key map and from the key monitor's
// events (which need no Input Monitoring permission), Escape among none of
// them, the mouse in points from the top left and unclamped, its buttons,
// and the state without a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bootstrap/game_cases.hpp"
#include "tests/harness/app_dir.hpp"
#include "tests/platform_macos/standin_fixture.hpp"

using namespace corvel_test;

namespace {

const std::string kInputLua = kStandinLua + R"LUA(
key_names = {'RETURN', 'UP', 'DOWN', 'LEFT', 'RIGHT'}
for c in ('ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789'):gmatch('.') do key_names[#key_names + 1] = c end
for _, n in ipairs({'0', 'BACK', 'DELETE', 'SPACE'}) do key_names[#key_names + 1] = n end
-- The key globals that are true, by name.
function keys_down()
  Metal.updateInput()
  local down = {}
  for _, n in ipairs(key_names) do
    if _G['CORVEL_KEY_' .. n] then down[#down + 1] = n end
  end
  return table.concat(down, ' ')
end
function mouse()
  Metal.forceUpdate()
  Metal.updateInput()
  return string.format('%d,%d %s %s %s', CORVEL_MOUSE_X, CORVEL_MOUSE_Y, tostring(CORVEL_MOUSE_1),
                       tostring(CORVEL_MOUSE_2), tostring(CORVEL_MOUSE_3))
end
)LUA";

// Each key global's name and its virtual key code.
const std::vector<std::pair<std::string, int>> kKeys = {
    {"RETURN", 36}, {"UP", 126}, {"DOWN", 125}, {"LEFT", 123}, {"RIGHT", 124}, {"A", 0},   {"B", 11},
    {"C", 8},       {"D", 2},    {"E", 14},     {"F", 3},      {"G", 5},       {"H", 4},   {"I", 34},
    {"J", 38},      {"K", 40},   {"L", 37},     {"M", 46},     {"N", 45},      {"O", 31},  {"P", 35},
    {"Q", 12},      {"R", 15},   {"S", 1},      {"T", 17},     {"U", 32},      {"V", 9},   {"W", 13},
    {"X", 7},       {"Y", 16},   {"Z", 6},      {"1", 18},     {"2", 19},      {"3", 20},  {"4", 21},
    {"5", 23},      {"6", 22},   {"7", 26},     {"8", 28},     {"9", 25},      {"0", 29},  {"BACK", 51},
    {"DELETE", 117}, {"SPACE", 49},
};

}  // namespace

TEST(MacInput, EachKeyIsReadByItsVirtualKeyCode) {
    AppDir app(Program::MacosStandin);
    std::vector<GameCase> cases;
    // Without a window: the keys still reflect the keyboard.
    for (const auto& [name, code] : kKeys) {
        std::string c = std::to_string(code);
        cases.push_back({then("Standin.hold(" + c + ", true) local down = keys_down() Standin.hold(" + c + ", false)",
                              "down"),
                         name});
    }
    // Escape is no key: it asks to close the window.
    cases.push_back({then("Standin.hold(53, true)", "keys_down()"), ""});
    cases.push_back({then("Standin.hold(53, false) Standin.hold(0, true) Standin.hold(49, true)", "keys_down()"),
                     "A SPACE"});
    // The state is read at the moment of the call, window or not.
    cases.push_back({then("Metal.spawnWindow(10, 10, 'w') Standin.hold(0, false)", "keys_down()"), "SPACE"});
    expect_game_cases(app, cases, kInputLua);
}

TEST(MacInput, WithoutInputMonitoringEveryKeyIsReadFromTheKeyEvents) {
    AppDir app(Program::MacosStandin);
    std::vector<GameCase> cases;
    // The system's map shows no key held without the permission.
    cases.push_back({then("Standin.set{inputMonitoring = false} Metal.spawnWindow(10, 10, 'w')"
                          " Standin.hold(0, true) Standin.hold(36, true)",
                          "keys_down()"),
                     ""});
    // Each key reads down from its key-down, across frames, until its key-up.
    for (const auto& [name, code] : kKeys) {
        std::string c = std::to_string(code);
        cases.push_back({then("Standin.hold(0, false) Standin.hold(36, false) Standin.keyDown(" + c +
                                  ") Metal.forceUpdate() local held = keys_down() .. '/' .. keys_down()"
                                  " Standin.keyUp(" + c + ") Metal.forceUpdate()",
                              "held, keys_down()"),
                         name + "/" + name + ", "});
    }
    expect_game_cases(app, cases, kInputLua);
}

TEST(MacInput, KeyEventsCountOnlyOnceDispatchedAndWhileTheApplicationIsActive) {
    AppDir app(Program::MacosStandin);
    expect_game_cases(
        app,
        {
            {then("Standin.set{inputMonitoring = false} Metal.spawnWindow(10, 10, 'w') Standin.keyDown(13)",
                  "keys_down()"),
             ""},
            {then("Metal.forceUpdate() Standin.keyDown(1) Standin.keyDown(53)", "keys_down()"), "W"},
            // Several held at once; Escape is none of the keys.
            {then("Metal.forceUpdate()", "keys_down(), Metal.checkClose()"), "S W, true"},
            // The system's map and the events' are joined.
            {then("Standin.set{inputMonitoring = true} Standin.hold(49, true)", "keys_down()"), "S W SPACE"},
            // The key-ups of keys held when the application stops being
            // active go elsewhere: they are let go then.
            {then("Standin.deactivate() Metal.forceUpdate()", "keys_down()"), "SPACE"},
            {then("Standin.hold(49, false) Standin.keyDown(0) Metal.forceUpdate() Metal.killWindow()",
                  "keys_down()"),
             ""},
            // A new window starts with no key held.
            {then("Metal.spawnWindow(10, 10, 'w')", "keys_down()"), ""},
        },
        kInputLua);
}

TEST(MacInput, TheMouseIsInPointsFromTheTopLeftAndNotClamped) {
    AppDir app(Program::MacosStandin);
    expect_game_cases(
        app,
        {
            // Without a window the position is 0, 0 (not -1 as on Linux).
            {"mouse()", "0,0 false false false"},
            {then("Metal.spawnWindow(800, 600, 'w') Standin.mouse('moved', 10.7, 20.2)", "mouse()"),
             "10,579 false false false"},
            // Events are taken in only while forceUpdate pumps them.
            {then("Standin.mouse('leftDown', 1, 1) Metal.updateInput()", "CORVEL_MOUSE_1, CORVEL_MOUSE_Y"),
             "false, 579"},
            {"mouse()", "1,599 true false false"},
            {then("Standin.mouse('leftDragged', -5.5, 700)", "mouse()"), "-5,-100 true false false"},
            {then("Standin.mouse('rightDown', 3, 4) Standin.mouse('otherDown', 3, 4, 3)", "mouse()"),
             "3,596 true true false"},
            {then("Standin.mouse('otherDown', 3, 4, 2) Standin.mouse('leftUp', 3, 4)", "mouse()"),
             "3,596 false true true"},
            {then("Standin.mouse('otherUp', 3, 4, 3) Standin.mouse('rightDragged', 5, 6)", "mouse()"),
             "5,594 false true true"},
            {then("Standin.mouse('otherUp', 5, 6, 2) Standin.mouse('rightUp', 7, 8)", "mouse()"),
             "7,592 false false false"},
            {then("Standin.mouse('leftDown', 9, 9) Metal.forceUpdate() Metal.killWindow()", "mouse()"),
             "0,0 false false false"},
        },
        kInputLua);
}
