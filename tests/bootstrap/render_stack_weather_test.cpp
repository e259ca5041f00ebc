// The render stack's weather particles, the removal of departed items from
// the queue, and Corvel.cleanup, run by the real program. The drift draws
// from Lua's generator, which the start-up seeds once: a test replays the
// same seed to know every step.
#include <gtest/gtest.h>

#include <string>

#include "tests/bootstrap/game_cases.hpp"
#include "tests/bootstrap/render_fixture.hpp"
#include "tests/harness/app_dir.hpp"

using namespace corvel_test;

namespace {

// One call is compared with a replay of its draws. Reseeding after the call and drawing in the
// order vertical, horizontal, rotation gives the same numbers only if nothing took a random number
// between the start-up seeding and this render, so an extra draw anywhere on that path breaks the
// test. The leaf is 5 by 7, so the horizontal step comes from 1 to 5 and the turn from 1 to 7.
TEST(RenderStackWeather, FirstDriftDrawsFromTheStartUpSeed) {
    const Program versions[] = {Program::Earlier, Program::Later};
    for (Program p : versions) {
        AppDir app(p);
        // The field font is the sway limit and stays 10 here, because one step of at most 5 cannot
        // bring colour, the sway so far, up to it. The upward step of at most 3 from 300 also
        // stays inside the band 0 to 544, so the item is still queued.
        RunResult r = app.run_game(kRenderLua + R"(
local path = png(home('leaf.png'), 5, 7, 0, 200, 0)
weatherStart, weatherEnd = 0, 544
local item = {type = CORVEL_WEATHER, layer = 3, text = path, x = 100, y = 300, fw = 3, font = 10, colour = 0,
              rotation = 0, scale = 1}
renderQueue = {item}
Corvel.renderStack()
print(item.y, item.x, item.colour, item.rotation, item.text2, item.font, item.w, item.h, #renderQueue)
-- The same seed again: vertical step, horizontal step, rotation step.
math.randomseed(543486374)
local s = math.random(3)
local d = math.random(5)
local turn = math.random(7)
print(300 - s, 100 + Corvel.round(d / 2), d, turn, s, 10, 5, 7, 1)
)");
        EXPECT_EQ(r.status, 0) << r.err;
        size_t line = r.out.find('\n');
        // Without a newline, line + 1 would wrap to 0, and for empty output both halves below
        // would be empty and compare equal. The assertion stops that false pass.
        ASSERT_NE(line, std::string::npos) << r.out;
        // The script prints the particle's state as its first line and the replayed values as its
        // second, so equal halves mean an exact match, and any further output fails too.
        EXPECT_EQ(r.out.substr(0, line + 1), r.out.substr(line + 1)) << r.out;
    }
}

// The sign of font gives the direction of the sway and its size the limit. With font 4 and colour
// 0, a draw of 3 moves x right by the rounded half and makes colour 3; a next draw of 2 makes it
// 5, which reaches 4, so font becomes -4 and later draws move x left by their full size until
// colour is -4 or less. A negative fw draws from its positive size and negates the step, so y
// grows and the particle falls.
TEST(RenderStackWeather, ParticlesDriftAndSwayStepByStep) {
    // The queue holds the rising particle first, but layer 2 is drawn before layer 4, so the
    // falling one must take its random numbers first. Twenty steps of at most 3 move a particle no
    // more than 60 pixels, which keeps both well inside the band for the whole run.
    AppDir app;
    // Two particles on two passes, twenty calls; the replay walks the same
    // draws in pass order, each particle vertical, horizontal, rotation.
    RunResult r = app.run_game(kRenderLua + R"(
weatherStart, weatherEnd = -1000, 1000
watch_calls()
local rising = {type = CORVEL_WEATHER, layer = 4, text = png(home('a.png'), 5, 3, 1, 1, 1), x = 400, y = 300,
                fw = 3, font = 4, colour = 0, rotation = 0, scale = 1}
local falling = {type = CORVEL_WEATHER, layer = 2, text = png(home('b.png'), 4, 6, 2, 2, 2), x = 200, y = 100,
                 fw = -3, font = -5, colour = 0, rotation = 10, scale = 1}
renderQueue = {rising, falling}
math.randomseed(2024)
local got, blitted = {}, {}
for call = 1, 20 do
  Corvel.renderStack()
  for _, p in ipairs({falling, rising}) do
    got[#got + 1] = table.concat({p.x, p.y, p.colour, p.font, p.rotation, p.text2}, ',')
  end
end
for k, b in ipairs(blits) do blitted[k] = b.x .. ',' .. b.y end

math.randomseed(2024)
local want, expected_blits = {}, {}
local sim = {
  {x = 200, y = 100, fw = -3, font = -5, colour = 0, rotation = 10, w = 4, h = 6},
  {x = 400, y = 300, fw = 3, font = 4, colour = 0, rotation = 0, w = 5, h = 3},
}
local flips, steps_ok = 0, true
for call = 1, 20 do
  for _, p in ipairs(sim) do
    local s
    if p.fw < 0 then s = -math.random(-p.fw) else s = math.random(p.fw) end
    if math.abs(s) < 1 or math.abs(s) > 3 or (s > 0) ~= (p.fw > 0) then steps_ok = false end
    p.y = p.y - s
    local d = math.random(p.w)
    local sign = p.font > 0
    if p.font > 0 then
      p.x = p.x + Corvel.round(d / 2)
      p.colour = p.colour + d
      p.rotation = p.rotation + math.random(p.h)
      if p.font <= p.colour then p.font = -p.font end
    else
      p.x = p.x - d
      p.colour = p.colour - d
      p.rotation = p.rotation - math.random(p.h)
      if p.colour <= p.font then p.font = -p.font end
    end
    if (p.font > 0) ~= sign then flips = flips + 1 end
    want[#want + 1] = table.concat({p.x, p.y, p.colour, p.font, p.rotation, s}, ',')
    expected_blits[#expected_blits + 1] = p.x .. ',' .. p.y
  end
end
print(table.concat(got, ' ') == table.concat(want, ' '), #got)
print(table.concat(blitted, ' ') == table.concat(expected_blits, ' '), #blitted)
print(steps_ok, flips > 4, falling.y > 100, rising.y < 300, #renderQueue)
if table.concat(got, ' ') ~= table.concat(want, ' ') then
  print(table.concat(got, ' '))
  print(table.concat(want, ' '))
end
)");
    EXPECT_EQ(r.status, 0) << r.err;
    // Forty is two particles times twenty calls. The second line shows that a particle is blitted
    // once a call at its position after the step, not before it. On a mismatch the script also
    // prints both walks, so the failure shows where they part.
    EXPECT_EQ(r.out,
              "true\t40\n"
              "true\t40\n"
              "true\ttrue\ttrue\ttrue\t2\n");
}

// drift(y, fw, start, finish): one 1-by-1 particle (every random step is 1)
// at y in the band from start to finish; shows its y after one call and
// whether it is still queued.
const char* kDriftPrelude = R"(
dot = png(home('dot.png'), 1, 1, 9, 9, 9)
function drift(y, fw, start, finish)
  weatherStart, weatherEnd = start, finish
  local item = {type = CORVEL_WEATHER, layer = 1, text = dot, x = 50, y = y, fw = fw, font = 3, colour = 0,
                rotation = 0, scale = 1}
  renderQueue = {item}
  Corvel.renderStack()
  return item.y, #renderQueue, CORVEL_RENDER_TMP
end
)";

// Both ends of the band are inclusive and are tested after the step: with 100 to 400, a particle
// moved to 100 stays and one moved to 99 goes. The two ends may be given in either order. The
// third value of a result is the number of items removed in that call.
TEST(RenderStackWeather, ParticleLeavesTheQueueWhenItLeavesItsBand) {
    AppDir app;
    // The zero-range case looks only at the queue length, since the new y is unpredictable and all
    // but certain to be far outside the band. In the last case the item brings its own surface, so
    // its w of 2.5 is used as it stands: the vertical draw succeeds and the horizontal one raises.
    expect_game_cases(
        app,
        {
            {"drift(101, 1, 100, 400)", "100, 1, 0"},
            {"drift(100, 1, 100, 400)", "99, 0, 1"},
            {"drift(399, -1, 100, 400)", "400, 1, 0"},
            {"drift(400, -1, 100, 400)", "401, 0, 1"},
            {"drift(101, 1, 400, 100)", "100, 1, 0"},
            {"drift(100, 1, 400, 100)", "99, 0, 1"},
            // The screen band, from -50 to 50 below the screen.
            {"drift(593, -1, -1000, 1000)", "594, 1, 0"},
            {"drift(594, -1, -1000, 1000)", "595, 0, 1"},
            {"drift(-49, 1, -1000, 1000)", "-50, 1, 0"},
            {"drift(-50, 1, -1000, 1000)", "-51, 0, 1"},
            // A zero range draws from the whole integer range.
            {"(select(2, drift(300, 0, -1000, 1000)))", "0"},
            {"(function() local item = {type = CORVEL_WEATHER, layer = 1, x = 0, y = 0, fw = 3, font = 1, colour = 0,"
             " rotation = 0, scale = 1, w = 2.5, h = 1, surface = Gossam.createImage(1, 1, 0, 0, 0, 0)}"
             " renderQueue = {item} Corvel.renderStack() end)()",
             "error: bad argument #1 to 'random' (number has no integer representation)"},
        },
        kRenderLua + kDriftPrelude);
}

// Departures are noted as queue positions in drawing order, which need not be ascending, and
// removing one item shifts those behind it. With positions 2 and 4, taking out 2 first moves w4 to
// position 3, so removing position 4 next would drop w5 instead. The two runs swap the leaving
// particles so that both orders are covered.
TEST(RenderStackWeather, DepartedParticlesAreRemovedWhateverTheirOrder) {
    AppDir app;
    // A particle at 100 with fw 1 steps to 99 and leaves the band, while w5 only moves from 300 to
    // 299. The log and its entry count are reset for each run, so the header and the numbering
    // start again.
    RunResult r = app.run_game(kRenderLua + R"(
debugger = true
CORVEL_PROCESSOR_NAME, CORVEL_OS_PLATFORM, CORVEL_OS_VERSION = 'P', 'O', 'V'
weatherStart, weatherEnd = 100, 400
local dot = png(home('dot.png'), 1, 1, 9, 9, 9)
watch_calls()
local function still(name, layer)
  return {name = name, type = CORVEL_IMAGE, layer = layer, x = 0, y = 0, scale = 1, rotation = 0,
          surface = Gossam.createImage(1, 1, 0, 0, 0, 0)}
end
local function particle(name, layer, y)
  return {name = name, type = CORVEL_WEATHER, layer = layer, text = dot, x = 0, y = y, fw = 1, font = 3,
          colour = 0, rotation = 0, scale = 1}
end
local function run(queue)
  renderQueue = queue
  debuglog, debugentries = '', 0
  Corvel.renderStack()
  local names = {}
  for k, item in ipairs(renderQueue) do names[k] = item.name end
  io.write(table.concat(names, ','), ' [', table.concat(purgeList, ','), '] ', CORVEL_RENDER_TMP, '\n', debuglog)
end
-- Leaving: w2 (layer 2) and w4 (layer 4); staying: w5.
run({still('a', 1), particle('w2', 2, 100), still('b', 3), particle('w4', 4, 100), particle('w5', 5, 300), still('d', 2)})
run({still('a', 1), particle('w4', 4, 100), still('b', 3), particle('w2', 2, 100), particle('w5', 5, 300), still('d', 2)})
-- Weather images belong to the game: nothing was freed.
print(#kills)
)");
    EXPECT_EQ(r.status, 0) << r.err;
    // In the second run w2 sits at position 4 but is on the lower layer, so it is noted first and
    // the list reads 4,2. The survivors keep their relative order, and the log counts the four
    // left after the removal.
    EXPECT_EQ(r.out,
              "a,b,w5,d [2,4] 2\n"
              "LOG: P:O:V\n1: Removing 2 render tasks\n2: 4 render tasks in stack\n"
              "a,b,w5,d [4,2] 2\n"
              "LOG: P:O:V\n1: Removing 2 render tasks\n2: 4 render tasks in stack\n"
              "0\n");
}

// The particle starts on the edge of its band, so a single step would remove it and could not go
// unnoticed. The generator is checked too: after seeding with 77 and rendering, the next number
// must be the first of that seed, which proves that the skipped particle drew none.
TEST(RenderStackWeather, NothingHappensToParticlesInTheSaveMenu) {
    AppDir app;
    RunResult r = app.run_game(kRenderLua + R"(
weatherStart, weatherEnd = 100, 400
watch_calls()
local item = {type = CORVEL_WEATHER, layer = 1, text = png(home('dot.png'), 1, 1, 9, 9, 9), x = 0, y = 100, fw = 1,
              font = 3, colour = 0, rotation = 0, scale = 1}
renderQueue = {item}
mode = CORVEL_MENU_SAVE
math.randomseed(77)
Corvel.renderStack()
local next_draw = math.random(1000000)
math.randomseed(77)
print(#loads, #blits, item.surface, item.y, item.x, item.rotation, #renderQueue, next_draw == math.random(1000000))
mode = CORVEL_GAME_VISUAL_NOVEL
Corvel.renderStack()
print(#loads, #blits, item.y, #renderQueue)
)");
    EXPECT_EQ(r.status, 0) << r.err;
    // Once the mode changes, the same item loads its image and moves to 99. It is still blitted in
    // the call that takes it out of the queue.
    EXPECT_EQ(r.out,
              "0\t0\tnil\t100\t0\t0\t1\ttrue\n"
              "1\t1\t99\t0\n");
}

// The argument decides what happens to prevBuffer: left out or true keeps it, while an explicit
// false frees it and sets it to nil, so a second such call has nothing to free. A nil argument is
// therefore not the same as false here.
TEST(RenderStackCleanup, FreesTheQueuesImagesAndStartsAfresh) {
    AppDir app;
    // The parallax item has no surface3, so one recorded kill has no handle; the loop over kills
    // skips it because nil or false cannot serve as a useful key. The old queue and mouse position
    // tables are kept in locals to tell a new table from one emptied in place.
    RunResult r = app.run_game(kRenderLua + R"(
local function img() return Gossam.createImage(1, 1, 0, 0, 0, 0) end
local image = {type = CORVEL_IMAGE, layer = 1, surface = img()}
local text = {type = CORVEL_TEXT, layer = 1, surface = img()}
local character = {type = CORVEL_CHARACTER3, layer = 3, surface = img()}
local parallax = {type = CORVEL_PARALLAX, surface1 = img(), surface2 = img(), surface4 = img()}
local leaf = img()
local weather = {type = CORVEL_WEATHER, layer = 2, surface = leaf}
local slide = {type = CORVEL_TEXT_SLIDE_LEFT, layer = 4}
local owned = {image.surface, text.surface, character.surface, parallax.surface1, parallax.surface2,
               parallax.surface4}
renderQueue = {image, text, character, parallax, weather, slide}
local queue, key, position = renderQueue, input.key, input.mouse.position
local buffer = img()
prevBuffer = buffer
drawFrame = true
Corvel.pushButton(0, 10, 0, 10, 7)
print(Corvel.checkButton(5, 5))
watch_calls()
Corvel.cleanup()
local freed = {}
for _, h in ipairs(kills) do if h then freed[h] = true end end
local all_owned = true
for _, h in ipairs(owned) do all_owned = all_owned and freed[h] == true end
print(all_owned, freed[leaf], freed[buffer], prevBuffer == buffer, #kills)
print(image.surface, text.surface, character.surface, parallax.surface1, parallax.surface2, parallax.surface4,
      weather.surface == leaf)
print(Corvel.checkButton(5, 5), drawFrame, renderQueue ~= queue, next(renderQueue), input.key == key,
      input.mouse.position ~= position, next(input.mouse.position), type(input.keyboard), next(input.keyboard))
kills = {}
Corvel.cleanup(true)
print(#kills, prevBuffer == buffer)
Corvel.cleanup(false)
print(#kills, kills[1] == buffer, prevBuffer)
Corvel.cleanup(false)
print(#kills)
)");
    EXPECT_EQ(r.status, 0) << r.err;
    // The button area answers 7 before the cleanup and 0 after it. The queue and the mouse
    // position become new empty tables, but input.key must remain the same table. Freed surfaces
    // are cleared on their items, so an item used again does not hold a dead handle.
    EXPECT_EQ(r.out,
              "7\n"
              "true\tnil\tnil\ttrue\t7\n"  // six images and the absent plane (a null handle)
              "nil\tnil\tnil\tnil\tnil\tnil\ttrue\n"
              "0\tfalse\ttrue\tnil\ttrue\ttrue\tnil\ttable\tnil\n"
              "0\ttrue\n"
              "1\ttrue\tnil\n"
              "1\n");
}

// The same item tables are queued twice, which works only because cleanup clears their surface
// fields and the next render then loads from the paths in text again.
TEST(RenderStackCleanup, ItemsQueuedAgainAfterCleanupLoadTheirImagesAnew) {
    AppDir app;
    RunResult r = app.run_game(kRenderLua + R"(
local path = png(home('p.png'), 3, 2, 200, 0, 0)
local planes = {foreground = path, characterlayer = path, background = path, skybox = path}
parallaxPoints = {0, 0, 0, 0, 0, -10}
yOffset, CORVEL_PARALLAX_UIFG = 0, false
local parallax = {type = CORVEL_PARALLAX, x = 20, scale = 1, rotation = 0, text = planes}
local image = {type = CORVEL_IMAGE, layer = 1, x = 0, y = 0, scale = 1, rotation = 0, text = path}
watch_calls()
renderQueue = {parallax, image}
Corvel.renderStack()
Corvel.cleanup()
renderQueue = {parallax, image}
fresh_frame()
Corvel.renderStack()
print(#loads, box(200, 0, 0))
)");
    EXPECT_EQ(r.status, 0) << r.err;
    // Ten loads are four planes and one image in each of two renders. The box spans 23 pixels
    // because the image starts at 0 and the 3-pixel-wide planes at 20; the planes cover one
    // another, so the count is 6 plus 6.
    EXPECT_EQ(r.out, "10\t0,0 23x2 12\n");
}

}  // namespace
