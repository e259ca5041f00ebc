// Font on corveldusk-macos-standin: loading, the layout of rendered text
// (lines, carriage returns, the fallback height, rounding, baselines from
// the top), premultiplied colour, the empty text, font handles that are not
// live, the face and size of a resized font, and a render-stack text item
// whose text is empty.
//
// The stand-in's glyphs all advance 0.55 of the point size; a non-empty
// line has ascent 0.8, descent 0.2 and leading 0.1 of it, an empty line no
// metrics at all. At 15 points a glyph is 8.25 wide and a line 16.5 high;
// an empty line takes the fallback height ceil(15 * 1.2) = 18.
#include <gtest/gtest.h>

#include <string>

#include "tests/bootstrap/game_cases.hpp"
#include "tests/harness/app_dir.hpp"
#include "tests/platform_macos/standin_fixture.hpp"

using namespace corvel_test;

namespace {

const std::string kTextLua = kStandinLua + R"LUA(
local fontfile = assert(io.open(home('font.ttf'), 'wb'))
fontfile:write('\0\1\0\0 a font')
fontfile:close()
font15 = Font.loadFont(home('font.ttf'), 15)
function size(text, r, g, b, a)
  local img = Font.renderText(text, font15, r, g, b, a)
  if img == nil then return 'nil' end
  local w, h = Gossam.imageSize(img)
  return w .. 'x' .. h
end
-- The runs of rows of column x that hold any colour, as "first-last".
function rows(img, x)
  local w, h, bytes = image_dump(img)
  local runs, start = {}, nil
  for y = 0, h do
    local a = y < h and bytes:byte((y * w + x) * 4 + 4) or 0
    if a > 0 and not start then start = y end
    if a == 0 and start then runs[#runs + 1] = start .. '-' .. (y - 1) start = nil end
  end
  return table.concat(runs, ' ')
end
)LUA";

}  // namespace

TEST(MacText, FontsLoadFromReadableFontFilesOnly) {
    AppDir app(Program::MacosStandin);
    app.write("home/plain.txt", "not a font");
    expect_game_cases(app,
                      {
                          {"type(font15)", "userdata"},
                          {"Font.loadFont(home('missing.ttf'), 15)", "nil"},
                          {"Font.loadFont(home('plain.txt'), 15)", "nil"},
                          {"Font.loadFont(home('font.ttf') .. '\\0.txt', 15)", "nil"},
                          {"select(2, pcall(Font.loadFont, home('font.ttf'))):match('bad argument #2') ~= nil", "true"},
                          {"select(2, pcall(Font.loadFont, {}, 15)):match('bad argument #1') ~= nil", "true"},
                      },
                      kTextLua);
}

TEST(MacText, LinesAreLaidOutTopToBottomAndRoundedUp) {
    AppDir app(Program::MacosStandin);
    expect_game_cases(app,
                      {
                          {"size('abc')", "25x17"},
                          {"size('ab\\nabc')", "25x33"},
                          // One carriage return at a line's end is dropped.
                          {"size('a\\r\\nb')", "9x33"},
                          {"size('a\\r\\r\\nb')", "17x33"},
                          // Empty lines take the fallback height.
                          {"size('a\\n\\nb')", "9x51"},
                          {"size('a\\n')", "9x35"},
                          {"size('\\r')", "1x18"},
                          {"size('\\n')", "1x36"},
                          {"size(12)", "17x17"},
                          {"size('\\xff')", "nil"},
                      },
                      kTextLua);
}

TEST(MacText, TheImageIsPremultipliedAndEachLineSitsOnItsBaseline) {
    AppDir app(Program::MacosStandin);
    expect_game_cases(app,
                      {
                          // No alpha: the right size, every pixel transparent.
                          {then("local img = Font.renderText('Hi', font15, 255, 0, 0)"
                                " local w, h, bytes = image_dump(img)",
                                "w, h, bytes == string.rep('\\0', w * h * 4)"),
                           "17, 17, true"},
                          {then("local img = Font.renderText('a', font15, 255, 0, 0, 128)", "pixel(img, 0, 0)"),
                           "128,0,0,128"},
                          // Each component's integer part over 255.
                          {then("local img = Font.renderText('a', font15, 12.9, 0, '200', 255)", "pixel(img, 0, 0)"),
                           "12,0,200,255"},
                          // Glyphs reach from their ascent down to their descent:
                          // line 1 fills rows 0 to 14; the empty line 18 rows;
                          // line 3 rows 34 to 48 of 51.
                          {then("local img = Font.renderText('a\\n\\nb', font15, 1, 1, 1, 255)", "rows(img, 0)"),
                           "0-14 34-48"},
                      },
                      kTextLua);
}

TEST(MacText, TheEmptyTextIsAnImageOfNoSize) {
    AppDir app(Program::MacosStandin);
    expect_game_cases(app,
                      {
                          {then("local img = Font.renderText('', font15, 1, 2, 3, 255)",
                                "Gossam.checkImage(img), pcall(Gossam.imageSize, img)"),
                           "true, false, Invalid GossamImage userdata (image)"},
                          {"Font.renderText('x', nil, 1, 2, 3, 255)", "nil"},
                          {"select(2, pcall(Font.renderText, true, font15)):match('bad argument #1') ~= nil", "true"},
                      },
                      kTextLua);
}

TEST(MacText, ResizeAndKillOnlyTouchLiveFonts) {
    AppDir app(Program::MacosStandin);
    expect_game_cases(app,
                      {
                          {then("Font.resizeFont(font15, 30)", "size('a')"), "17x33"},
                          {then("Font.resizeFont(nil, 10) Font.resizeFont(solid(1, 1), 10)", "size('a')"), "17x33"},
                          {"select(2, pcall(Font.resizeFont, font15)):match('bad argument #2') ~= nil", "true"},
                          // A second kill, or a kill of an image handle, does
                          // nothing: the image stays usable.
                          {then("local img = solid(3, 2) Font.killFont(font15) Font.killFont(font15)"
                                " Font.killFont(img) Font.killFont(nil)",
                                "Gossam.imageSize(img)"),
                           "3, 2"},
                          {"size('a'), Font.resizeFont(font15, 12)", "nil"},
                      },
                      kTextLua);
}

TEST(MacText, AResizedFontKeepsTheFaceLoadedFromItsFile) {
    AppDir app(Program::MacosStandin);
    // A font of another face (wider glyphs) than the one of font15: a
    // resized copy must keep it, whatever the system has under its name.
    app.write("home/wide.ttf", std::string("\0\1\0\0wide font", 13));
    expect_game_cases(
        app,
        {
            {then("wide = Font.loadFont(home('wide.ttf'), 10)", "Gossam.imageSize(Font.renderText('ab', wide, 1, 1, 1))"),
             "15, 11"},
            {then("Font.resizeFont(wide, 20)", "Gossam.imageSize(Font.renderText('ab', wide, 1, 1, 1))"), "30, 22"},
            {then("Font.resizeFont(font15, 20)", "size('ab')"), "22x22"},
            // Size 0: a copy keeps the font's size; a font loaded at 0 is
            // CoreText's 12 points.
            {then("Font.resizeFont(wide, 0)", "Gossam.imageSize(Font.renderText('ab', wide, 1, 1, 1))"), "30, 22"},
            {"Gossam.imageSize(Font.renderText('ab', Font.loadFont(home('wide.ttf'), 0), 1, 1, 1))", "18, 14"},
        },
        kTextLua);
}

TEST(MacText, ARenderStackTextItemWithAnEmptyTextDoesNotStopTheGame) {
    AppDir app(Program::MacosStandin);
    expect_game_cases(
        app,
        {
            {then("local item = {type = CORVEL_TEXT, layer = 1, text = '', x = 5, y = 9, fw = 11,"
                  " font = {font15, 2}, colour = {1, 2, 3, 255}, scale = 1, rotation = 0}"
                  " renderQueue = {item} Corvel.renderStack() Corvel.renderStack()",
                  "item.type == CORVEL_IMAGE, item.w, item.h, item.x, item.y"),
             "true, 1, 1, 10.0, 7"},
            {then("local item = {type = CORVEL_TEXT_SLIDE_RIGHT, layer = 1, text = '', text2 = '', x = 0, y = 0,"
                  " font = {font15, 0}, colour = {1, 2, 3, 255}, scale = 1, rotation = 0}"
                  " renderQueue = {item} Corvel.renderStack()",
                  "item.type == CORVEL_TEXT, item.w, item.h"),
             "true, 1, 1"},
        },
        kTextLua);
}
