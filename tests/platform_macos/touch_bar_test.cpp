// The four Touch Bar buttons on corveldusk-macos-standin: which Macs get the
// built-in strip and which the panel, what each call shows on which button,
// the panel's size and place, and how long a button reads as pressed.
#include <gtest/gtest.h>

#include <string>

#include "tests/bootstrap/game_cases.hpp"
#include "tests/harness/app_dir.hpp"
#include "tests/platform_macos/standin_fixture.hpp"

using namespace corvel_test;

namespace {

// Prelude for the cases below, appended to kStandinLua because panel() needs win(); panel()
// indexes its result, so it can only be called while a window exists. shown() tests the image
// first, then imageOnly, then falls back to the title, so '-' and '' tell an image-only button
// without a picture from a text button with an empty title, and 'none' means there is no button at
// all. pressed() must pump with forceUpdate before updateInput sets the globals; in the other
// order a tap just queued would be missed. %g prints whole coordinates without a fraction, so
// 309.0 reads as 309.
const std::string kTouchBarLua = kStandinLua + R"LUA(
-- What buttons 1 to 4 show: the title, or [WxH] for an image, '-' for an
-- empty image-only button.
function shown()
  local parts = {}
  for i = 1, 4 do
    local b = Standin.button(i)
    if not b then parts[i] = 'none'
    elseif b.image then parts[i] = '[' .. b.image .. ']'
    elseif b.imageOnly then parts[i] = '-'
    else parts[i] = "'" .. b.title .. "'" end
  end
  return table.concat(parts, ' ')
end
function panel()
  local p = win().panel
  if not p then return 'no panel' end
  return string.format('%s %gx%g at %g,%g%s', p.title, p.width, p.height, p.x, p.y, p.front and ' front' or '')
end
function pressed()
  Metal.forceUpdate()
  Metal.updateInput()
  return table.concat({tostring(CORVEL_TOUCHBAR_1), tostring(CORVEL_TOUCHBAR_2), tostring(CORVEL_TOUCHBAR_3),
                       tostring(CORVEL_TOUCHBAR_4)}, ' ')
end
)LUA";

}  // namespace

// Every case spawns a window after changing the model, and the expected answer switches between
// strip and no strip along the way, so the choice has to be made anew at each spawn, not
// remembered from the first one.
TEST(MacTouchBar, OnlyTheListedModelsGetTheBuiltInStrip) {
    AppDir app(Program::MacosStandin);
    // The model is pasted into the script as Lua source, which is why callers bring their own
    // quotes: "'Mac14,7'" becomes a string, while "false" stays the Lua boolean. "\\0" likewise
    // reaches Lua as an escape and only there turns into a NUL byte.
    auto with_model = [](const std::string& model) {
        return then("Standin.set{hwModel = " + model + "} Metal.spawnWindow(50, 50, 'w')",
                    "win().strip, win().buttons");
    };
    // The match is exact: a trailing space or lower-case letters lose the strip, and so does 14,1,
    // although it has the same form as the listed names. No panel is expected here either, since
    // win().buttons stays 0 until a button is set.
    expect_game_cases(app,
                      {
                          {with_model("'MacBookPro16,4'"), "true, 4"},
                          {with_model("'Mac14,7'"), "true, 4"},
                          {with_model("'MacBookPro13,2'"), "true, 4"},
                          // The 13-inch two-port models of 2019 and 2020.
                          {with_model("'MacBookPro15,4'"), "true, 4"},
                          {with_model("'MacBookPro16,3'"), "true, 4"},
                          {with_model("'MacBookPro14,1'"), "false, 0"},
                          {with_model("'MacBookPro16,4 '"), "false, 0"},
                          {with_model("'macbookpro16,4'"), "false, 0"},
                          {with_model("''"), "false, 0"},
                          {with_model("false"), "false, 0"},
                          // The value ends at its first NUL byte.
                          {with_model("'MacBookPro17,1\\0junk'"), "true, 4"},
                      },
                      kTouchBarLua);
}

// The cases share one running game, so each expects the buttons as the previous one left them:
// 'One' from the first case is still on button 1 in the third. A bare 42 is shown as the text
// '42', but 5 after 'active' is not converted and gives the empty text. The mode 'space' also
// shows an empty title.
TEST(MacTouchBar, TheStripShowsTextsAndImages) {
    AppDir app(Program::MacosStandin);
    expect_game_cases(
        app,
        {
            {then("Standin.set{hwModel = 'MacBookPro16,4'} Metal.spawnWindow(50, 50, 'w')"
                  " Metal.setTouchBarButton(1, 'One') Metal.setTouchBarButton(2, 'active', 'Go')"
                  " Metal.setTouchBarButton(3, 42) Metal.setTouchBarButton(4, 'space')",
                  "shown(), panel()"),
             "'One' 'Go' '42' '', no panel"},
            {then("Metal.setTouchBarButton(2, 'active', solid(10, 10, 1, 2, 3, 255))"
                  " Metal.setTouchBarButtonImage(3, solid(4, 6, 1, 2, 3, 255))",
                  "shown()"),
             "'One' [10x10] [4x6] ''"},
            // Setting a text clears the image; indices outside 1 to 4 change
            // nothing.
            {then("Metal.setTouchBarButton(2, 'Back') Metal.setTouchBarButton(5, 'x') Metal.setTouchBarButton(0, 'x')"
                  " Metal.setTouchBarButton(-1, solid(2, 2))",
                  "shown()"),
             "'One' 'Back' [4x6] ''"},
            // nil and "active" without a string or image give the empty
            // text; a userdata that is no image clears the picture.
            {then("Metal.setTouchBarButton(1, nil) Metal.setTouchBarButton(2, 'active', 5)"
                  " local freed = solid(1, 1) Gossam.killImage(freed) Metal.setTouchBarButton(3, freed)",
                  "shown()"),
             "'' '' - ''"},
            {then("Metal.setTouchBarButton(1, 'a') Metal.setTouchBarButtonImage(2, solid(3, 3))"
                  " Metal.clearTouchBar()",
                  "shown(), panel()"),
             "'' '' '' '', no panel"},
        },
        kTouchBarLua);
}

// Time moves here through Standin.advance, which makes the limit exact: after 15 ms the tap still
// reads as pressed, and 1 ms more, 16 in total, ends it. The pressed() calls inside the setup
// steps are there for their pumping: they deliver the tap, so that the press has begun before the
// window is killed or the bar cleared.
TEST(MacTouchBar, ATapOnTheStripReadsAsPressedFor16Milliseconds) {
    AppDir app(Program::MacosStandin);
    expect_game_cases(app,
                      {
                          {then("Standin.set{hwModel = 'MacBookPro16,4'} Metal.spawnWindow(50, 50, 'w')"
                                " Standin.tap(3)",
                                "pressed()"),
                           "false false true false"},
                          {then("Metal.updateInput() Standin.advance(15)", "pressed()"), "false false true false"},
                          {then("Standin.advance(1)", "pressed()"), "false false false false"},
                          // A tap whose end comes after its window is gone
                          // touches nothing.
                          {then("Standin.tap(1) pressed() Metal.killWindow() Metal.spawnWindow(50, 50, 'w')"
                                " Standin.advance(16)",
                                "pressed()"),
                           "false false false false"},
                          // clearTouchBar releases a tap at once.
                          {then("Standin.tap(2) pressed() Metal.clearTouchBar()", "pressed()"),
                           "false false false false"},
                      },
                      kTouchBarLua);
}

TEST(MacTouchBar, ThePanelIsMadeAtTheFirstSetAndPlacedNearTheBottomOfTheScreen) {
    AppDir app(Program::MacosStandin);
    expect_game_cases(
        app,
        {
            {then("Standin.set{hwModel = false, screen = {0, 25, 1440, 875}} Metal.spawnWindow(50, 50, 'w')"
                  " Metal.clearTouchBar()",
                  "panel(), win().panelsMade, shown()"),
             "no panel, 0, none none none none"},
            {then("Metal.setTouchBarButton(1, 'One')", "panel(), shown()"),
             "Touch Bar 822x84 at 309,37 front, 'One' '' '' ''"},
            // Every set places the panel again on the screen as it is now;
            // it keeps 12 points from either side.
            {then("Standin.set{screen = {100, 0, 800, 600}} Metal.setTouchBarButton(2, 'Two')",
                  "panel(), win().panelsMade"),
             "Touch Bar 822x84 at 112,12 front, 1"},
            // Moving the window places it too; the origin is rounded.
            {then("Standin.set{screen = {0.4, 10.5, 1441, 900}} Standin.moved() Metal.forceUpdate()", "panel()"),
             "Touch Bar 822x84 at 310,23 front"},
            {then("Metal.setTouchBarButtonImage(3, solid(10, 10)) Metal.setTouchBarButton(4, 'active', 'Four')",
                  "shown()"),
             "'One' 'Two' [10x10] 'Four'"},
            {then("Metal.setTouchBarButton(3, 'Three')", "shown()"), "'One' 'Two' 'Three' 'Four'"},
            {then("Metal.clearTouchBar()", "shown(), panel()"), "'' '' '' '', Touch Bar 822x84 at 310,23 front"},
            // Without a screen the panel is made but not placed.
            {then("Metal.killWindow() Standin.set{screen = false} Metal.spawnWindow(50, 50, 'w')"
                  " Metal.setTouchBarButton(1, 'x')",
                  "panel()"),
             "Touch Bar 822x84 at 0,0 front"},
        },
        kTouchBarLua);
}

// The colour has to come back unchanged. Premultiplied by its alpha of 128 it would read about
// 100,50,25,128 instead.
TEST(MacTouchBar, TouchBarImagesKeepTheirStraightAlpha) {
    AppDir app(Program::MacosStandin);
    expect_game_cases(app,
                      {
                          {then("Standin.set{hwModel = 'MacBookPro16,4'} Metal.spawnWindow(50, 50, 'w')"
                                " Metal.setTouchBarButtonImage(1, image_from(1, 1, string.char(200, 100, 50, 128)))",
                                "Standin.button(1).pixel"),
                           "200,100,50,128"},
                      },
                      kTouchBarLua);
}

// The content is 822 = 2 * 12 + 4 * 192 + 3 * 10 points wide, so button 1 ends at 204 and button 4
// spans 618 to 810. That puts x 210 in the gap before button 2, y 5 below the row, and 805,71 just
// inside the top right corner of button 4. Unlike a tap on the strip, a held button has no time
// limit: it outlasts 1000 ms, and reading it twice does not use it up.
TEST(MacTouchBar, AHeldPanelButtonStaysPressedUntilReleased) {
    AppDir app(Program::MacosStandin);
    // Button 2 spans x 214 to 406 and y 12 to 72 of the panel's content.
    expect_game_cases(app,
                      {
                          {then("Standin.set{hwModel = false} Metal.spawnWindow(50, 50, 'w')"
                                " Metal.setTouchBarButton(2, 'Hold') Standin.panel('down', 220, 40)",
                                "pressed()"),
                           "false true false false"},
                          {then("Metal.updateInput() Standin.advance(1000)", "pressed(), pressed()"),
                           "false true false false, false true false false"},
                          {then("Standin.panel('up', 220, 40)", "pressed()"), "false false false false"},
                          // Presses between the buttons reach none.
                          {then("Standin.panel('down', 210, 40) Standin.panel('down', 300, 5)", "pressed()"),
                           "false false false false"},
                          {then("Standin.panel('down', 805, 71)", "pressed()"), "false false false true"},
                      },
                      kTouchBarLua);
}

// The close button takes away the panel and its buttons once the event is pumped, yet win() still
// answers until killWindow. A set in between must be harmless.
TEST(MacTouchBar, ThePanelClosesWithItsWindow) {
    AppDir app(Program::MacosStandin);
    expect_game_cases(app,
                      {
                          {then("Standin.set{hwModel = false} Metal.spawnWindow(50, 50, 'w')"
                                " Metal.setTouchBarButton(1, 'x') Standin.closeButton() Metal.forceUpdate()",
                                "Metal.checkClose(), panel(), win().buttons"),
                           "true, no panel, 0"},
                          {then("Metal.setTouchBarButton(1, 'x') Metal.killWindow()", "win()"), "nil"},
                      },
                      kTouchBarLua);
}

TEST(MacTouchBar, ArgumentsAreCheckedWithAndWithoutAWindow) {
    AppDir app(Program::MacosStandin);
    // Whole messages are compared where the text is fixed; for the others pcall and match pick out
    // just the argument number. Leaving out the second argument is an error, whereas an explicit
    // nil is a valid empty text, so the arguments given are what counts. 1.5 fails because an
    // index must be an integer.
    std::vector<GameCase> checks = {
        {"Metal.setTouchBarButton(1)", "error: case:1: Expected button index and label/mode"},
        {"Metal.setTouchBarButton(1, true)", "error: case:1: Touch Bar input must be string, image userdata, or nil"},
        {"Metal.setTouchBarButtonImage(1, nil)", "error: case:1: Touch Bar image must be a valid GossamImage userdata"},
        {"select(2, pcall(Metal.setTouchBarButton, 'x', 'y')):match('bad argument #1') ~= nil", "true"},
        {"select(2, pcall(Metal.setTouchBarButtonImage, 1.5, solid(1, 1))):match('bad argument #1') ~= nil", "true"},
    };
    // A copy, because the same checks are appended again once a window is open.
    std::vector<GameCase> cases = checks;
    // Well-formed calls without a window are accepted silently and must not create one.
    cases.push_back({then("Metal.setTouchBarButton(1, 'x') Metal.setTouchBarButtonImage(1, solid(1, 1))"
                          " Metal.clearTouchBar()",
                          "win()"),
                     "nil"});
    cases.push_back({then("Standin.set{hwModel = false} Metal.spawnWindow(50, 50, 'w')", "panel()"), "no panel"});
    cases.insert(cases.end(), checks.begin(), checks.end());
    // A panel is made at the first successful set, so its absence here shows that the rejected
    // calls stopped before making one.
    cases.push_back({"panel()", "no panel"});
    expect_game_cases(app, cases, kTouchBarLua);
}
