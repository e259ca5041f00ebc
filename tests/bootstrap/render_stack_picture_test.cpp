// The render stack with pictures: image items and their fallbacks, the
// passes and their order, character portraits, the parallax planes, the
// textual framebuffer and the debug counts, drawn by the real program into
// its framebuffer from PNG files the game writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/bootstrap/game_cases.hpp"
#include "tests/bootstrap/render_fixture.hpp"
#include "tests/harness/app_dir.hpp"

using namespace corvel_test;

namespace {

TEST(RenderStack, EmptyQueueLeavesTheFramebufferAndLogsTheCounts) {
    AppDir app;
    RunResult r = app.run_game(kRenderLua + R"(
debugger = true
CORVEL_PROCESSOR_NAME, CORVEL_OS_PLATFORM, CORVEL_OS_VERSION = 'P', 'O', 'V'
fresh_frame(1, 2, 3, 255)
local before = select(3, image_dump(CORVEL_FRAMEBUFFER))
Corvel.renderStack()
print(select(3, image_dump(CORVEL_FRAMEBUFFER)) == before, layer, #purgeList, CORVEL_RENDER_TMP)
io.write(debuglog)
debugger, debuglog = false, ''
Corvel.renderStack()
print(debuglog == '')
)");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "true\t5\t0\t0\n"
              "LOG: P:O:V\n1: Removing 0 render tasks\n2: 0 render tasks in stack\n"
              "true\n");
}

// draw(text, text2): one image item at (10, 20) on a fresh framebuffer;
// shows where the red (4 by 3), blue (2 by 5) and "no" (green, 3 by 3)
// pictures landed, the item's w and h, and the state of the probe handle.
const char* kPicturePrelude = R"(
red = png(home('red.png'), 4, 3, 200, 0, 0)
blue = png(home('blue.png'), 2, 5, 0, 0, 200)
png(nobmp, 3, 3, 0, 200, 0)
missing = home('missing.png')
notpng = home('not.png')
local f = assert(io.open(notpng, 'w')) f:write('hello') f:close()
function draw(text, text2)
  fresh_frame()
  local item = {type = CORVEL_IMAGE, layer = 2, x = 10, y = 20, scale = 1, rotation = 0, text = text, text2 = text2}
  renderQueue = {item}
  Corvel.renderStack()
  return box(200, 0, 0), box(0, 0, 200), box(0, 200, 0), item.w, item.h, io.type(file)
end
)";

TEST(RenderStack, PictureFallsBackToTheSecondPathThenTheNoImage) {
    AppDir app;
    expect_game_cases(
        app,
        {
            {"draw(red, blue)", "10,20 4x3 12, none, none, 4, 3, closed file"},
            {"draw(red, nil)", "10,20 4x3 12, none, none, 4, 3, closed file"},
            {"draw(missing, blue)", "none, 10,20 2x5 10, none, 2, 5, closed file"},
            {"draw(missing, missing)", "none, none, 10,20 3x3 9, 3, 3, nil"},
            {"draw(missing, nil)", "error: bad argument #1 to 'open' (string expected, got nil)"},
            {"draw(nil, blue)", "error: bad argument #1 to 'open' (string expected, got nil)"},
            // A file that opens is decoded; one that is no PNG raises.
            {"(function() local ok, m = pcall(draw, notpng, blue) return ok, m == 'Failed to load image: ' .. notpng end)()",
             "false, true"},
            {"(function() os.remove(nobmp) local ok, m = pcall(draw, missing, missing)"
             " png(nobmp, 3, 3, 0, 200, 0) return ok, m == 'Failed to load image: ' .. nobmp end)()",
             "false, true"},
        },
        kRenderLua + kPicturePrelude);
}

TEST(RenderStack, PictureIsLoadedOnceAndBlitBlendedAsTheItemSays) {
    AppDir app;
    RunResult r = app.run_game(kRenderLua + R"(
watch_calls()
local path = png(home('p.png'), 4, 3, 200, 0, 0)
fresh_frame()
local item = {type = CORVEL_IMAGE, layer = 1, x = 7, y = 9, scale = 2, rotation = 0, text = path}
renderQueue = {item}
Corvel.renderStack()
local first = item.surface
print(#loads, box(200, 0, 0))
os.remove(path)
fresh_frame()
Corvel.renderStack()
print(#loads, item.surface == first, box(200, 0, 0))
local b = blits[2]
print(#blits, b.framebuffer, b.blend, b.scale, b.rotation, b.x, b.y, b.image == first)
item.scale, item.rotation = 1, 90
Corvel.renderStack()
print(blits[3].scale, blits[3].rotation)
-- A surface the game supplies is drawn as it is.
local own = Gossam.createImage(2, 2, 0, 0, 200, 255)
fresh_frame()
renderQueue = {{type = CORVEL_IMAGE, layer = 3, x = 1, y = 1, scale = 1, rotation = 0, surface = own}}
Corvel.renderStack()
print(#loads, box(0, 0, 200), renderQueue[1].surface == own)
-- Blending is on: half-transparent red over opaque black.
fresh_frame(0, 0, 0, 255)
local half = Gossam.createImage(2, 1, 255, 0, 0, 128)
renderQueue = {{type = CORVEL_IMAGE, layer = 1, x = 0, y = 0, scale = 1, rotation = 0, surface = half}}
Corvel.renderStack()
print(pixel(CORVEL_FRAMEBUFFER, 0, 0), pixel(CORVEL_FRAMEBUFFER, 1, 0), pixel(CORVEL_FRAMEBUFFER, 2, 0))
)");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              // Scaled by 2 through the mapping path: the last column and row
              // sample past the source and stay empty.
              "1\t7,9 7x5 35\n"
              "1\ttrue\t7,9 7x5 35\n"
              "2\ttrue\ttrue\t2\t0\t7\t9\ttrue\n"
              "1\t90\n"
              "1\t1,1 2x2 4\ttrue\n"
              "128,0,0,255\t128,0,0,255\t0,0,0,255\n");
}

TEST(RenderStack, PassesDrawInLayerOrderAndQueueOrderWithinAPass) {
    AppDir app;
    RunResult r = app.run_game(kRenderLua + R"(
watch_calls()
local function solid(r, g, b) return Gossam.createImage(4, 4, r, g, b, 255) end
local function item(layer, kind, at, img)
  return {type = kind, layer = layer, x = at, y = at, scale = 1, rotation = 0, surface = img}
end
local red, green, blue, yellow = solid(200, 0, 0), solid(0, 200, 0), solid(0, 0, 200), solid(200, 200, 0)
fresh_frame()
renderQueue = {
  item(4, CORVEL_IMAGE, 10, red),
  item(2, CORVEL_IMAGE, 12, green),
  item(4, CORVEL_IMAGE, 13, blue),
  item(9, CORVEL_IMAGE, 30, yellow),
  item(nil, CORVEL_IMAGE, 40, yellow),
  item(1, 99, 50, yellow),
  item(1, nil, 60, yellow),
  item(2.0, CORVEL_IMAGE, 70, green),
}
Corvel.renderStack()
print(all_blits(), layer)
print(pixel(CORVEL_FRAMEBUFFER, 12, 12), pixel(CORVEL_FRAMEBUFFER, 13, 13), pixel(CORVEL_FRAMEBUFFER, 12, 15),
      box(200, 200, 0), #renderQueue)
-- A game with fewer passes draws nothing of the higher layers.
blits = {}
layers = 3
Corvel.renderStack()
print(all_blits(), layer)
)");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "2:12,12,4 2:70,70,4 4:10,10,4 4:13,13,4\t5\n"
              "200,0,0,255\t0,0,200,255\t0,200,0,255\tnone\t8\n"
              "2:12,12,4 2:70,70,4\t3\n");
}

// A 200 by 600 portrait whose left half is red and right half blue, drawn
// as each of the four characters; shows the blit, what lies at the left
// and the right of the drawn portrait and the character's greyed flag.
const char* kCharacterPrelude = R"(
local img = Gossam.createImage(200, 600, 200, 0, 0, 255)
Gossam.blitImage(img, Gossam.createImage(100, 600, 0, 0, 200, 255), 100, 0, false, 1, 0)
portrait = png_of(home('portrait.png'), img)
local function greyed(r, g, b)
  local one = Gossam.createImage(1, 1, r, g, b, 255)
  Gossam.modifyImage(one, CORVEL_INACTIVE, 0.0, 0.0, 0.0, 0.0)
  return pixel(one, 0, 0)
end
local names = {['200,0,0,255'] = 'red', ['0,0,200,255'] = 'blue',
               [greyed(200, 0, 0)] = 'grey red', [greyed(0, 0, 200)] = 'grey blue'}
pages = {{active1 = false, active2 = false, active3 = true}}
pagenum = 1
watch_calls()
function character(n, y_offset, item)
  yOffset = y_offset or -488
  item = item or {type = CORVEL_CHARACTER1 + n - 1, layer = 3, text = portrait, scale = 1, rotation = 0}
  fresh_frame()
  renderQueue = {item}
  Corvel.renderStack()
  local b = blits[#blits]
  local left, right = names[pixel(CORVEL_FRAMEBUFFER, b.x + 10, 10)], names[pixel(CORVEL_FRAMEBUFFER, b.x + 190, 10)]
  return blit_text(#blits), left, right, _G['CORVEL_INACTIVE_' .. n]
end
function twice(n)
  local item = {type = CORVEL_CHARACTER1 + n - 1, layer = 3, text = portrait, scale = 1, rotation = 0}
  local first = table.pack(character(n, nil, item))
  local loaded = #loads
  local second = table.pack(character(n, nil, item))
  return first[2] == second[2] and first[3] == second[3], #loads - loaded
end
)";

TEST(RenderStack, CharactersAreMirroredGreyedOnceAndPlacedByTheirCentre) {
    AppDir app;
    expect_game_cases(
        app,
        {
            {"character(1)", "3:58,0,200, grey blue, grey red, true"},
            {"character(2)", "3:225,0,200, grey blue, grey red, true"},
            {"character(3)", "3:481,0,200, red, blue, false"},
            {"character(4)", "3:702,0,200, red, blue, false"},
            // Mirroring and greying happen at the first load only.
            {"twice(2)", "true, 0"},
            {"twice(3)", "true, 0"},
            // The bottom edge follows yOffset from 1088.
            {"(character(2, 0))", "3:225,488,200"},
            {"(character(2, -400))", "3:225,88,200"},
            // round(w / 2) rounds halves to even.
            {"(function() png(home('odd.png'), 201, 1, 1, 1, 1) png(home('odd3.png'), 203, 1, 1, 1, 1)"
             " local a = character(2, 0, {type = CORVEL_CHARACTER2, layer = 3, text = home('odd.png'), scale = 1, rotation = 0})"
             " local b = character(2, 0, {type = CORVEL_CHARACTER2, layer = 3, text = home('odd3.png'), scale = 1, rotation = 0})"
             " return a, b end)()",
             "3:225,1087,201, 3:223,1087,203"},
            {"(function() pagenum = 7 local ok, m = pcall(character, 3) pagenum = 1"
             " return ok, m:find('attempt to index a nil value', 1, true) ~= nil end)()",
             "false, true"},
        },
        kRenderLua + kCharacterPrelude);
}

// A parallax item whose four planes are 11, 12, 13 and 14 pixels wide
// (foreground, character layer, background, sky box) and 2 high.
const char* kParallaxPrelude = R"(
planes = {
  foreground = png(home('fg.png'), 11, 2, 10, 0, 0),
  characterlayer = png(home('ch.png'), 12, 2, 20, 0, 0),
  background = png(home('bg.png'), 13, 2, 30, 0, 0),
  skybox = png(home('sky.png'), 14, 2, 40, 0, 0),
}
png(nobmp, 15, 2, 50, 0, 0)
parallaxPoints = {-100, 0.5, 1, 1.5, 2, -300}
watch_calls()
function short(path)
  return path == nobmp and 'no' or path:match('([^/]+)%.png$')
end
function parallax(y_offset, uifg, item)
  yOffset, CORVEL_PARALLAX_UIFG = y_offset, uifg
  item = item or {type = CORVEL_PARALLAX, x = 5, scale = 1, rotation = 0, text = planes, text2 = planes}
  blits, loads = {}, {}
  fresh_frame()
  renderQueue = {item}
  Corvel.renderStack()
  local loaded = {}
  for k, path in ipairs(loads) do loaded[k] = short(path) end
  return all_blits(), table.concat(loaded, ','), item.w, item.h
end
)";

TEST(RenderStack, ParallaxDrawsOnePlaneAPassMovedByYOffset) {
    AppDir app;
    expect_game_cases(
        app,
        {
            {"parallax(40, false)", "1:5,-80,14 2:5,-60,13 3:5,-40,12 4:5,-20,11, fg,ch,bg,sky, 14, 2"},
            {"parallax(40, true)", "1:5,-80,14 2:5,-60,13 3:5,-40,12 5:5,-20,11, fg,ch,bg,sky, 14, 2"},
            // Neither true nor the registered false: no foreground.
            {"parallax(40, nil)", "1:5,-80,14 2:5,-60,13 3:5,-40,12, fg,ch,bg,sky, 14, 2"},
            {"parallax(-400, false)", "1:5,-300,14 2:5,-300,13 3:5,-300,12 4:5,-300,11, fg,ch,bg,sky, 14, 2"},
            {"parallax(200, false)", "1:5,0,14 2:5,0,13 3:5,0,12 4:5,0,11, fg,ch,bg,sky, 14, 2"},
            // Drawn back to front: the sky shows only where the wider plane
            // reaches past the others.
            {"(function() parallax(200, false) return box(10, 0, 0), box(40, 0, 0), box(30, 0, 0) end)()",
             "5,0 11x2 22, 18,0 1x2 2, 17,0 1x2 2"},
            // Loaded once; a layer field does not confine the item.
            {"(function() local item = {type = CORVEL_PARALLAX, layer = 2, x = 5, scale = 1, rotation = 0, text = planes}"
             " parallax(40, false, item) return parallax(40, false, item) end)()",
             "1:5,-80,14 2:5,-60,13 3:5,-40,12 4:5,-20,11, , 14, 2"},
            // Each plane falls back to its path in text2, then to the "no"
            // image; text2 is read only for a plane whose first file is missing.
            {"parallax(40, false, {type = CORVEL_PARALLAX, x = 5, scale = 1, rotation = 0,"
             " text = {foreground = home('gone.png'), characterlayer = planes.characterlayer,"
             "         background = home('gone.png'), skybox = planes.skybox},"
             " text2 = {foreground = planes.foreground, background = home('gone2.png')}})",
             "1:5,-80,14 2:5,-60,15 3:5,-40,12 4:5,-20,11, fg,ch,no,sky, 14, 2"},
        },
        kRenderLua + kParallaxPrelude);
}

TEST(RenderStack, TextFramebufferPrintsTheFrameAfterComposing) {
    AppDir app;
    // Each frame the render stack prints is followed by the same frame
    // printed directly, so the two must be equal.
    RunResult r = app.run_game(kRenderLua + R"(
renderQueue = {{type = CORVEL_IMAGE, layer = 5, x = 0, y = 0, scale = 1, rotation = 0,
                surface = Gossam.createImage(960, 544, 255, 255, 255, 255)}}
textframebuffer = true
Corvel.renderStack()
Gossam.printImage(CORVEL_FRAMEBUFFER, 80, 24)
renderQueue = {}
fresh_frame()
textframebuffer = 1
Corvel.renderStack()
Gossam.printImage(CORVEL_FRAMEBUFFER, 80, 24)
textframebuffer = false
Corvel.renderStack()
)");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string blank;
    for (int i = 0; i < 24; ++i) blank += std::string(80, ' ') + "\n";
    ASSERT_EQ(r.out.size() % 2, 0u);
    size_t white_size = r.out.size() - 2 * blank.size();
    ASSERT_EQ(white_size % 2, 0u) << r.out;
    std::string white = r.out.substr(0, white_size / 2);
    EXPECT_EQ(r.out, white + white + blank + blank);
    EXPECT_NE(white.find("\u258A"), std::string::npos);
    EXPECT_EQ(std::count(white.begin(), white.end(), '\n'), 24);
}

}  // namespace
