// The macOS window and its Metal view, run as a game runs them on
// corveldusk-macos-standin: the title store, the close request, the
// letterbox and clear colour on screen, unblended frames, reading the drawn
// frame back at the drawable's pixel size, when the view redraws, and the
// bounded wait of getWindow.
#include <gtest/gtest.h>

#include <string>

#include "tests/bootstrap/game_cases.hpp"
#include "tests/harness/app_dir.hpp"
#include "tests/platform_macos/standin_fixture.hpp"

using namespace corvel_test;

TEST(MacWindow, WithoutAWindowEveryFunctionBehavesAsBeforeTheFirst) {
    AppDir app(Program::MacosStandin);
    expect_game_cases(app,
                      {
                          {"Metal.checkClose()", "false"},
                          {"Metal.getTitle()", "nil"},
                          {"null(Metal.getWindow())", "true"},
                          {then("Metal.renderImage(solid(2, 2, 1, 2, 3, 4)) Metal.clearBuffer(1, 2, 3)"
                                " Metal.forceUpdate() Metal.killWindow()",
                                "win()"),
                           "nil"},
                          {then("Metal.setTitle('Later')", "Metal.getTitle()"), "Later"},
                          {"Metal.renderImage(nil)", "error: case:1: Invalid image data"},
                          {then("local freed = solid(1, 1) Gossam.killImage(freed)", "Metal.renderImage(freed)"),
                           "error: case:2: Invalid image data"},
                          {"select(2, pcall(Metal.spawnWindow, 'a', 2, 't')):match('bad argument #1') ~= nil", "true"},
                          {"select(2, pcall(Metal.spawnWindow, 2, 2)):match('bad argument #3') ~= nil", "true"},
                          {"select(2, pcall(Metal.clearBuffer, 1, 2.5, 3)):match('bad argument #2') ~= nil", "true"},
                      },
                      kStandinLua);
}

TEST(MacWindow, SpawnTitleAndKill) {
    AppDir app(Program::MacosStandin);
    expect_game_cases(
        app,
        {
            {then("Metal.spawnWindow(800, 600, 'Game')", "win().title, win().width, win().height, win().closed"),
             "Game, 800, 600, false"},
            {"Metal.getTitle(), Metal.checkClose()", "Game, false"},
            {then("Metal.setTitle('Renamed')", "win().title, Metal.getTitle()"), "Renamed, Renamed"},
            // A second window replaces the first; the application is set up
            // once; a size below 1 is 1.
            {then("Metal.spawnWindow(0, -5, 'Small')", "win().width, win().height, win().windows, win().setups"),
             "1, 1, 1, 1"},
            {then("Metal.killWindow()", "win(), Metal.checkClose(), Metal.getTitle()"), "nil, false, Small"},
            {then("Metal.killWindow()", "win()"), "nil"},
        },
        kStandinLua);
}

TEST(MacWindow, EscapeAndTheCloseButtonAskToCloseAtTheNextForceUpdate) {
    AppDir app(Program::MacosStandin);
    expect_game_cases(
        app,
        {
            {then("Metal.spawnWindow(320, 200, 'w') Standin.keyDown(0) Standin.keyDown(36) Metal.forceUpdate()",
                  "Metal.checkClose()"),
             "false"},
            {then("Standin.keyDown(53)", "Metal.checkClose()"), "false"},
            {then("Metal.forceUpdate()", "Metal.checkClose(), win().closed"), "true, true"},
            // The closed window stays current: checkClose keeps answering.
            {then("Metal.forceUpdate()", "Metal.checkClose()"), "true"},
            {then("Metal.spawnWindow(320, 200, 'w')", "Metal.checkClose()"), "false"},
            {then("Standin.closeButton() Metal.forceUpdate()", "Metal.checkClose(), win().closed"), "true, true"},
            {then("Metal.killWindow()", "Metal.checkClose()"), "false"},
        },
        kStandinLua);
}

TEST(MacWindow, TheFrameIsLetterboxedOverTheClearColour) {
    AppDir app(Program::MacosStandin);
    expect_game_cases(
        app,
        {
            {then("Metal.spawnWindow(800, 600, 'w') Metal.clearBuffer(300, 0, 0)"
                  " Metal.renderImage(solid(960, 544, 10, 200, 30, 255)) Metal.forceUpdate()",
                  "string.format('%.4f %.4f', win().vertices[1], win().vertices[2]), win().texture"),
             "-1.0000 0.7556, 960x544"},
            // Image aspect 1.7647 above view aspect 1.3333: bands of 73 1/3
            // rows above and below show the clear colour, red 300 AND 255.
            {then("local img, w, h = capture()",
                  "w, h, pixel(img, 0, 0), pixel(img, 400, 72), pixel(img, 0, 73), pixel(img, 799, 526),"
                  " pixel(img, 400, 527), pixel(img, 799, 599)"),
             "800, 600, 44,0,0,255, 44,0,0,255, 10,200,30,255, 10,200,30,255, 44,0,0,255, 44,0,0,255"},
            // A frame taller than the view is pillarboxed.
            {then("Metal.renderImage(solid(300, 600, 1, 2, 3, 255)) local img = capture()",
                  "pixel(img, 249, 300), pixel(img, 250, 300), pixel(img, 549, 300), pixel(img, 550, 300)"),
             "44,0,0,255, 1,2,3,255, 1,2,3,255, 44,0,0,255"},
            {then("Metal.clearBuffer(-1, 256 + 7, 1)", "pixel(capture(), 0, 0)"), "255,7,1,255"},
        },
        kStandinLua);
}

TEST(MacWindow, TheReadBackHasTheDrawablesPixelSizeInRgbaOrderAndAlphaIsNotBlended) {
    AppDir app(Program::MacosStandin);
    expect_game_cases(
        app,
        {
            // The frame is copied: the script frees its image at once.
            {then("Standin.set{scale = 2} Metal.spawnWindow(100, 50, 'w') Metal.clearBuffer(9, 9, 9)"
                  " local frame = image_from(2, 1, string.char(255, 0, 0, 255, 0, 0, 255, 0))"
                  " Metal.renderImage(frame) Gossam.killImage(frame)",
                  "win().texture"),
             "2x1"},
            // Red stays red (not blue), and the pixel of alpha 0 is drawn
            // with its colour, not the clear colour. Each call draws anew.
            {then("local before = win().renders local a, w, h = capture() local b, w2, h2 = capture()",
                  "w, h, w2, h2, a ~= b, win().renders - before, pixel(a, 0, 0), pixel(a, 99, 99),"
                  " pixel(a, 100, 0), pixel(b, 199, 99)"),
             "200, 100, 200, 100, true, 2, 255,0,0,255, 255,0,0,255, 0,0,255,0, 0,0,255,0"},
        },
        kStandinLua);
}

TEST(MacWindow, TheViewDrawsOnlyWhenARedrawIsPending) {
    AppDir app(Program::MacosStandin);
    expect_game_cases(
        app,
        {
            {then("Metal.spawnWindow(40, 30, 'w') Metal.forceUpdate() Metal.forceUpdate()", "win().renders"), "1"},
            {then("Metal.clearBuffer(1, 2, 3) Metal.forceUpdate() Metal.forceUpdate()", "win().renders"), "2"},
            {then("present(solid(4, 3, 1, 1, 1, 255)) Metal.forceUpdate()", "win().renders"), "3"},
            {then("Metal.renderImage(solid(4, 3, 1, 1, 1, 255))", "win().renders"), "3"},
        },
        kStandinLua);
}

TEST(MacWindow, TheTextureIsMadeAgainOnlyWhenTheFrameSizeChanges) {
    AppDir app(Program::MacosStandin);
    RunResult r = app.run_game(kStandinLua + R"(
Metal.spawnWindow(200, 100, 'w')
local function state() local w = win() return w.texture .. ' ' .. string.format('%.3f', w.vertices[1]) end
present(solid(4, 2, 1, 2, 3, 255))
print(state())
present(solid(2, 2, 1, 2, 3, 255))
print(state())
-- Too large for the GPU: logged, and the last texture stays.
present(solid(16385, 1, 1, 2, 3, 255))
print(state(), pixel(capture(), 100, 50))
-- An image with pixels but no size is logged by the view.
gmg_write(home('empty.gmg'), 0, 0, '')
present(Gossam.loadGossamImage(home('empty.gmg')))
print(state())
)",
                               {});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "4x2 -1.000\n2x2 -0.500\n2x2 -0.500\t1,2,3,255\n2x2 -0.500\n");
    EXPECT_NE(r.err.find("\nFailed to create texture\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nInvalid image data\n"), std::string::npos) << r.err;
}

TEST(MacWindow, GetWindowGivesUpOnAViewThatNoLongerDraws) {
    AppDir app(Program::MacosStandin);
    // After Escape the window is closed and its view draws no more: the
    // capture is withdrawn after about two seconds.
    expect_game_cases(app,
                      {
                          {then("Metal.spawnWindow(30, 20, 'w') Standin.keyDown(53) Metal.forceUpdate()",
                                "win().closed, null(Metal.getWindow())"),
                           "true, true"},
                      },
                      kStandinLua);
}
