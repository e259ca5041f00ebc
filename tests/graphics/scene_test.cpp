// Scene settings, camera and map loading as scripts see them: getters after
// setters, single precision, movement, and every message of the map loaders.
#include <gtest/gtest.h>

#include "tests/harness/app_dir.hpp"

using namespace corvel_test;

namespace {

// One script drives every setting in turn, so order matters: the first two lines pin the defaults
// of a fresh app and have to print before a setter runs.
TEST(SceneSettings, GettersReportWhatSettersStored) {
    // show() formats each value with %s, which keeps a float apart from an integer (6.0 against
    // 24). getPlayerPosition() stands last in its argument lists because Lua cuts a call anywhere
    // else to one result, which would lose z.
    RunResult r = run_in_fresh_app(R"(
local G = Gossam
local function show(...) local t = table.pack(...) for i = 1, t.n do t[i] = string.format('%s', t[i]) end print(table.concat(t, ' ')) end
show(G.getFov(), G.getAccuracy(), G.getRenderDistance(), G.getPlayerPosition())
show(G.getPlayerHeight(), G.getPlayerRotation(), G.getTilt())
G.setFov(90) show(G.getFov())
G.setFov(45) show(G.getFov())
G.setPlayerHeight(5, 6) show(G.getPlayerHeight())
G.setPlayerHeight(5) show(G.getPlayerHeight())
G.setPlayerHeight(5.1) show(string.format('%.17g', G.getPlayerHeight()))
G.setPlayerRotation(1.9) show(G.getPlayerRotation())
G.setPlayerRotation(-1.9) show(G.getPlayerRotation())
G.setTilt(-0.5) show(G.getTilt())
G.setRenderDistance(99.99) show(G.getRenderDistance())
G.setPlayerPosition(-3.7, '12.9') show(G.getPlayerPosition())
G.setAccuracy(2.9) show(G.getAccuracy(), math.type(G.getAccuracy()))
G.setAccuracy('x') show(G.getAccuracy())
G.setRenderDistance(1e300) G.setPlayerPosition(0/0, -1e300)
show(G.getRenderDistance(), G.getPlayerPosition())
print(select('#', G.setFov(1)), select('#', G.threads(3)), select('#', G.fog(1, 2, 3)))
)");
    // Asserted before the output is compared, so a script that raises an error reports its own
    // message and not a long text mismatch.
    ASSERT_EQ(r.status, 0) << r.err;
    // Whole-number getters cut towards zero, not down: -1.9 gives -1 and -0.5 gives 0. A field of
    // view set to 90 reads back as 89 and 45 as 44, although the default reads 90. Height keeps
    // its fraction, and 5.0999999046325684 is the float nearest 5.1. Values too large for an
    // integer saturate at the 64-bit limits, and NaN reads as 0. The closing zeros show that these
    // setters return no values.
    EXPECT_EQ(r.out,
              "90 4 160 24 24\n"
              "6.0 0 0\n"
              "89\n"
              "44\n"
              "5.5\n"
              "5.0\n"
              "5.0999999046325684\n"
              "1\n"
              "-1\n"
              "0\n"
              "99\n"
              "-3 12\n"
              "2 integer\n"
              "0\n"
              "9223372036854775807 0 -9223372036854775808\n"
              "0\t0\t0\n");
}

// dontMovePlayer returns where a move would end without making it, which is why the position
// printed next is still 24, 24. The movePlayer calls add up, each starting from the last result.
TEST(SceneMovement, MovesAlongTheViewOrSideways) {
    RunResult r = run_in_fresh_app(R"(
local G = Gossam
print(G.dontMovePlayer(2.9, true))
print(G.getPlayerPosition())
G.movePlayer(1, true) print(G.getPlayerPosition())
G.movePlayer(1, false) print(G.getPlayerPosition())
G.movePlayer(3) print(G.getPlayerPosition())          -- missing flag: sideways
G.movePlayer(3, 0) print(G.getPlayerPosition())       -- 0 counts as true in Lua
G.setPlayerRotation(math.pi / 2)  -- cos is a tiny negative: float sums stay at 10
G.setPlayerPosition(10, 10)
print(G.dontMovePlayer(4, true))
print(G.dontMovePlayer(4, false))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // The first line is 24 + 2.9 = 26.9, cut to 26. After the quarter turn, forward is +z (10 + 4
    // = 14) and sideways is -x (10 - 4 = 6). The 10s depend on single precision: in double the sum
    // would fall just under 10 and be cut to 9.
    EXPECT_EQ(r.out,
              "26\t24\n"
              "24\t24\n"
              "25\t24\n"
              "25\t25\n"
              "25\t28\n"
              "28\t28\n"
              "10\t14\n"
              "6\t10\n");
}

// Each failing setMap call carries one fault, so its message can be tied to one check. pcall
// catches the error and lets the script run on to the next case.
TEST(SceneMap, SetMapChecksItsArgumentsInOrder) {
    // The rows of this layer differ in length on purpose, and the one full load that succeeds uses
    // it. Cells and quad textures must be of Lua's integer subtype, so 1.0, '1' and 2.0 are
    // refused, while a coordinate given as '0' is accepted. A corner needs exactly three numbers.
    RunResult r = run_in_fresh_app(R"(
local G = Gossam
local img = G.createImage(2, 2, 0, 0, 0, 255)
local row = {{1, 1}, {1, 0, 1}}
local function try(...)
  local ok, e = pcall(G.setMap, ...)
  print(ok, e)
end
try()
try(row, row, row, row, row, {nil, img}, {}, 'extra')
try(row, row, 'x', row, row, {nil, img}, {})
try(row, row, row, row, row, {nil, img}, 5)
try({{1, 1.0}}, row, row, row, row, {nil, img}, {})
try(row, {'x'}, row, row, row, {nil, img}, {})
try(row, row, {{1}, 7}, row, row, {nil, img}, {})
try(row, row, row, {{'1'}}, row, {nil, img}, {})
try(row, row, row, row, {{true}}, {nil, img}, {})
try(row, row, row, row, row, {}, {})
try(row, row, row, row, row, {img}, {})
try(row, row, row, row, row, {nil, 'image'}, {})
try(row, row, row, row, row, {nil, io.stdout}, {})
try(row, row, row, row, row, {nil, img}, {5})
try(row, row, row, row, row, {nil, img}, {{tl = {0, 0, 0}, tr = {1, 0, 0}, br = {1, 1, 0}, bl = {0, 1}, texture = 1}})
try(row, row, row, row, row, {nil, img}, {{tl = {0, 0, 0}, tr = {1, 0, 0}, br = {1, 1, 0}, bl = {0, 1, 0, 9}, texture = 1}})
try(row, row, row, row, row, {nil, img}, {{tl = {0, 0, 0}, tr = {1, 0, 0}, br = {1, 1, 0}, bl = {0, 1, 0}, texture = 2.0}})
try(row, row, row, row, row, {nil, img, nil, img}, {{tl = {0, '0', 0}, tr = {1, 0, 0}, br = {1, 1, 0}, bl = {0, 1, 0}, texture = 1}})
try({}, {}, {}, {}, {}, {nil}, {})
print(pcall(G.setQuads, 'x'))
print(pcall(G.setQuads, {{tl = {0, 0, 0}}}))
print(pcall(G.setQuads, {}))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // A std::string, because the + signs below join it to literals, and two plain literals cannot
    // be added.
    const std::string layer = " must be a table of integer tables\n";
    // The successful setMap prints "true nil" because try() always prints two values; the last
    // setQuads prints "true" alone, as it returns nothing.
    EXPECT_EQ(r.out,
              "false\tExpected 7 arguments (walls, floors, roofs, roofsOffset, floorsOffset, "
              "textures, quads), got 0\n"
              "false\tExpected 7 arguments (walls, floors, roofs, roofsOffset, floorsOffset, "
              "textures, quads), got 8\n"
              "false\tArgument 3 must be a table\n"
              "false\tArgument 7 must be a table\n"
              "false\tArgument 1 (walls)" + layer +
              "false\tArgument 2 (roofs)" + layer +
              "false\tArgument 3 (floors)" + layer +
              "false\tArgument 4 (roofsOff)" + layer +
              "false\tArgument 5 (floorsOff)" + layer +
              "false\tArgument 6 (textures) must be a table with first element nil, followed by "
              "lightuserdata or nil\n"
              "false\tArgument 6 (textures) must be a table with first element nil, followed by "
              "lightuserdata or nil\n"
              "false\tArgument 6 (textures) must be a table with first element nil, followed by "
              "lightuserdata or nil\n"
              "false\tArgument 6 (textures) must be a table with first element nil, followed by "
              "lightuserdata or nil\n"
              "false\tArgument 7 (quads) must be a table of quad tables\n"
              "false\tArgument 7 (quads) must be a table of quad tables\n"
              "false\tArgument 7 (quads) must be a table of quad tables\n"
              "false\tArgument 7 (quads) must be a table of quad tables\n"
              "true\tnil\n"
              "false\tArgument 6 (textures) must be a table with first element nil, followed by "
              "lightuserdata or nil\n"
              "false\tArgument 1 (quads) must be a table of quad tables\n"
              "false\tArgument 1 (quads) must be a table of quad tables\n"
              "true\n");
}

}  // namespace
