// The projection rasterizer as games use it: whole small scenes rendered and
// read back byte for byte, project and sortVertex with their messages.
#include <gtest/gtest.h>

#include "tests/harness/app_dir.hpp"
#include "tests/harness/image_lua.hpp"

using namespace corvel_test;

namespace {

// Lua helpers on top of the image helpers:
//   solid(r, g, b [, a])       a 1-by-1 texture
//   picture(img, legend)       the image as rows of legend letters ('?' for
//                              a colour the legend lacks)
constexpr const char* kSceneLua = R"LUA(
function solid(r, g, b, a) return image_from(1, 1, string.char(r, g, b, a or 255)) end
function picture(img, legend)
  local w, h, bytes = image_dump(img)
  local rows = {}
  for y = 0, h - 1 do
    local row = {}
    for x = 0, w - 1 do
      local i = (y * w + x) * 4
      row[#row + 1] = legend[string.format('%d,%d,%d,%d', bytes:byte(i + 1, i + 4))] or '?'
    end
    rows[#rows + 1] = table.concat(row)
  end
  return table.concat(rows, '\n')
end
)LUA";

RunResult run_scene(const std::string& lua) {
    AppDir app;
    return app.run_game(std::string(kImageLua) + kSceneLua + lua);
}

TEST(ProjectionScene, EmptySceneIsTheClampedFogColour) {
    RunResult r = run_scene(R"(
local G = Gossam
local img = G.createImage(5, 3, 9, 9, 9, 9)
G.projection(img)                      -- nothing loaded yet: the default fog
print(pixel(img, 0, 0), pixel(img, 4, 2))
G.fog(300, -5, 255.7)
G.projection(img)
local w, h, bytes = image_dump(img)
print(bytes == string.rep('\255\0\255\255', 15))
G.fog(0/0, 12.9, -0.5)
G.setMap({}, {}, {}, {}, {}, {nil, img}, {})  -- an empty grid draws nothing either
G.projection(img)
w, h, bytes = image_dump(img)
print(bytes == string.rep('\0\12\0\255', 15))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "0,0,255,255\t0,0,255,255\n"
              "true\n"
              "true\n");
}

TEST(ProjectionScene, BadImagesAreLeftAloneWithoutError) {
    RunResult r = run_scene(R"(
local G = Gossam
G.projection(nil)
G.projection(12)
G.projection('image')
local img = G.createImage(2, 2, 1, 2, 3, 4)
G.killImage(img)
G.projection(img)
local kept = G.createImage(2, 2, 1, 2, 3, 4)
print(select('#', G.projection(kept)), pixel(kept, 1, 1))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0\t0,0,255,255\n");
}

// A ring of wall cells around the open centre cell, seen from its middle
// along +x. Texture 1 is 2 by 2 (a b / c d), so every pixel tells which wall
// and which part of it it shows: the wall ahead spans columns 3 to 12 and
// splits at the eye's z (u = 0.5) and at y = 8 (v = 0.5); the side walls
// fill the outer columns, each showing one texture column.
constexpr const char* kRingLua = R"(
local G = Gossam
local tex = image_from(2, 2, '\200\0\0\255' .. '\0\200\0\255' .. '\0\0\200\255' .. '\200\200\0\255')
G.setMap({{1, 1, 1}, {1, 0, 1}, {1, 1, 1}}, {}, {}, {}, {}, {nil, tex}, {})
G.fog(10, 20, 30)
local legend = {['200,0,0,255'] = 'a', ['0,200,0,255'] = 'b', ['0,0,200,255'] = 'c',
                ['200,200,0,255'] = 'd', ['10,20,30,255'] = '.'}
local img = G.createImage(16, 8, 0, 0, 0, 0)
)";

TEST(ProjectionScene, RingOfWallsFromTheCentre) {
    RunResult r = run_scene(std::string(kRingLua) + R"(
G.projection(img)
print(picture(img, legend))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "bbbaaaaabbbbbaaa\n"
              "bbbaaaaabbbbbaaa\n"
              "ddbaaaaabbbbbacc\n"
              "dddcccccdddddccc\n"
              "dddcccccdddddccc\n"
              "dddcccccdddddccc\n"
              "dddcccccdddddccc\n"
              "dddcccccdddddccc\n");
}

TEST(ProjectionScene, RenderDistanceJustBelowTheWallShowsFog) {
    RunResult r = run_scene(std::string(kRingLua) + R"(
G.setRenderDistance(7.9)   -- the wall ahead is 8 away; the side walls come nearer
G.projection(img)
print(picture(img, legend))
G.setRenderDistance(8.1)
G.projection(img)
print(pixel(img, 8, 4), pixel(img, 7, 3))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "bbb..........aaa\n"
              "bbb..........aaa\n"
              "ddb..........acc\n"
              "ddd..........ccc\n"
              "ddd..........ccc\n"
              "ddd..........ccc\n"
              "ddd..........ccc\n"
              "ddd..........ccc\n"
              "200,200,0,255\t0,0,200,255\n");
}

TEST(ProjectionScene, FacesAreDrawnAfterTheMap) {
    // A translucent face in front of the wall ahead blends over it; drawn
    // before the map, the wall would have covered it.
    RunResult r = run_scene(std::string(kRingLua) + R"(
local glass = solid(0, 0, 0, 100)
G.setMap({{1, 1, 1}, {1, 0, 1}, {1, 1, 1}}, {}, {}, {}, {}, {nil, tex, glass},
         {{tl = {28, 60, -60}, tr = {28, 60, 108}, br = {28, -60, 108}, bl = {28, -60, -60}, texture = 2}})
G.projection(img)
print(pixel(img, 8, 4), pixel(img, 4, 1))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "121,121,0,255\t121,0,0,255\n");
}

TEST(ProjectionScene, OddSettingsRenderWithoutFault) {
    RunResult r = run_scene(std::string(kRingLua) + R"(
local settings = {
  function() G.setSize(0) end, function() G.setSize(-16) end, function() G.setSize(0/0) end,
  function() G.setSize(1e30) end, function() G.setSize(16) G.setRenderDistance(0/0) end,
  function() G.setRenderDistance(-1) end, function() G.setRenderDistance(1e300) end,
  function() G.setFov(0) end, function() G.setFov(-90) end, function() G.setFov(1e300) end,
  function() G.setFov(90) G.setTilt(1e30) end, function() G.setPlayerPosition(1e30, -1e30) end,
  function() G.setPlayerPosition(0/0, 24) G.setTilt(0) end,
  function() G.setPlayerHeight(-1e300) end,
}
for _, set in ipairs(settings) do
  set()
  G.projection(img)
end
print(G.checkImage(img), G.imageSize(img))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "true\t16\t8\n");
}

TEST(ProjectionScene, SharedSidesOfWallCellsAreNotDrawn) {
    // The camera stands inside wall cell (0, 0) looking along +z; its side
    // toward cell (0, 1) is 8 away, the far side of (0, 1) 24 away, beyond
    // the render distance.
    RunResult r = run_scene(R"(
local G = Gossam
local tex = solid(200, 100, 50)
G.setPlayerPosition(8, 8)
G.setPlayerRotation(math.pi / 2)
G.setRenderDistance(10)
local img = G.createImage(8, 8, 0, 0, 0, 0)
for _, row in ipairs({{1, 1}, {1, 0}}) do
  G.setMap({row}, {}, {}, {}, {}, {nil, tex}, {})
  G.projection(img)
  print(pixel(img, 4, 4))
end
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "0,0,255,255\n"
              "200,100,50,255\n");
}

TEST(ProjectionScene, RisersBetweenCellsOfDifferentLevels) {
    // Two open cells; the camera in the first looks at their shared side,
    // where a riser appears exactly when the levels differ. The centre ray
    // is level at eye height, so it meets no ground or ceiling.
    RunResult r = run_scene(R"(
local G = Gossam
local A, B = solid(200, 0, 0), solid(0, 200, 0)
local img = G.createImage(8, 8, 0, 0, 0, 0)
local legend = {['200,0,0,255'] = 'A', ['0,200,0,255'] = 'B', ['0,0,255,255'] = 'fog'}
local cases = {
  -- name, walls, roofs (grounds), floors (ceilings), roofsOff, floorsOff, x, z, yaw
  {'raised ground ahead in x', {{0}, {0}}, {{1}, {1}}, {}, {}, {{0}, {-8}}, 8, 8, 0},
  {'texture from the neighbour', {{0}, {0}}, {{0}, {2}}, {}, {}, {{0}, {-8}}, 8, 8, 0},
  {'equal grounds', {{0}, {0}}, {{1}, {1}}, {}, {}, {{0}, {0}}, 8, 8, 0},
  {'offsets without grounds', {{0}, {0}}, {{0}, {0}}, {}, {}, {{0}, {-8}}, 8, 8, 0},
  {'raised ground ahead in z', {{0, 0}}, {{1, 1}}, {}, {}, {{0, -8}}, 8, 8, math.pi / 2},
  {'lowered ceiling ahead', {{0}, {0}}, {}, {{2}, {1}}, {{0}, {-12}}, {}, 8, 8, 0},
  {'eye on the raised ground', {{0}, {0}}, {{1}, {1}}, {}, {}, {{0}, {-8}}, 24, 8, math.pi},
}
for _, c in ipairs(cases) do
  G.setMap(c[2], c[3], c[4], c[5], c[6], {nil, A, B}, {})
  G.setPlayerPosition(c[7], c[8])
  G.setPlayerRotation(c[9])
  G.projection(img)
  print(c[1], legend[pixel(img, 4, 4)] or pixel(img, 4, 4))
end
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "raised ground ahead in x\tA\n"
              "texture from the neighbour\tB\n"
              "equal grounds\tfog\n"
              "offsets without grounds\tfog\n"
              "raised ground ahead in z\tA\n"
              "lowered ceiling ahead\tB\n"
              "eye on the raised ground\tfog\n");
}

// A wall of quads 4 in front of the eye (x = 28) and 8 in front (x = 32),
// each covering the whole view.
constexpr const char* kLayersLua = R"(
local G = Gossam
local function wall_at(x, texture)
  return {tl = {x, 60, -60}, tr = {x, 60, 108}, br = {x, -60, 108}, bl = {x, -60, -60}, texture = texture}
end
local glass, green = solid(200, 10, 128, 100), solid(0, 200, 0)
local textures = {nil, glass, green}
local img = G.createImage(6, 4, 0, 0, 0, 0)
local function show(quads)
  G.setMap({}, {}, {}, {}, {}, textures, quads)
  G.projection(img)
  local w, h, bytes = image_dump(img)
  print(pixel(img, 0, 0), bytes == string.rep(bytes:sub(1, 4), w * h))
end
)";

TEST(ProjectionScene, TranslucentQuadsBlendWithoutWritingDepth) {
    RunResult r = run_scene(std::string(kLayersLua) + R"(
show({wall_at(28, 1)})                  -- over the fog (0, 0, 255)
show({wall_at(32, 2), wall_at(28, 1)})  -- over the opaque wall behind it
show({wall_at(28, 1), wall_at(32, 2)})  -- the wall behind, drawn later, replaces it
show({wall_at(28, 2), wall_at(32, 1)})  -- hidden behind an opaque wall
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "78,3,205,255\ttrue\n"
              "78,125,50,255\ttrue\n"
              "0,200,0,255\ttrue\n"
              "0,200,0,255\ttrue\n");
}

TEST(ProjectionScene, QuadsBehindTheCameraAndUnusableTexturesDrawNothing) {
    RunResult r = run_scene(std::string(kLayersLua) + R"(
show({wall_at(20, 2)})                  -- behind the eye
show({wall_at(28, 0), wall_at(28, 3), wall_at(28, -1), wall_at(28, 99)})
textures = {nil, glass, green, nil}
show({wall_at(28, 3)})                  -- a nil entry
G.killImage(green)                      -- a freed texture is forgotten
show({wall_at(28, 2)})
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "0,0,255,255\ttrue\n"
              "0,0,255,255\ttrue\n"
              "0,0,255,255\ttrue\n"
              "0,0,255,255\ttrue\n");
}

TEST(ProjectionScene, ProjectMapsPointsToScreenOffsets) {
    // Camera at (24, 24), eye height 6, no yaw, no tilt: y is the second
    // horizontal coordinate and z the height, which acts as the divisor.
    RunResult r = run_scene(R"(
local G = Gossam
local function p(...) print(G.project(...)) end
p(34, 24, 16, 100)     -- along +x
p(24, 34, 16, 100)     -- along +y
p(14, 24, 11, 50)
p(25, 24, 6, 1)        -- at eye height: divided by 0.0001
p(24, 27, 6, 1)
p(2000000, 24, 6, 2000000000)     -- held at the integer range
p(-2000000, -2000000, 6, 2000000000)
print(math.type((G.project(34, 24, 16, 100))))
G.setPlayerRotation(math.pi / 2)
p(34, 24, 16, 100)
G.setPlayerRotation(0)
G.setTilt(math.pi / 2)
p(24, 34, 16, 100)
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "100\t0\n"
              "0\t100\n"
              "-100\t0\n"
              "10000\t0\n"
              "0\t30000\n"
              "2147483647\t0\n"
              "-2147483648\t-2147483648\n"
              "integer\n"
              "0\t100\n"
              "0\t-100\n");
}

TEST(ProjectionScene, ProjectChecksItsArguments) {
    RunResult r = run_scene(R"(
local G = Gossam
for _, args in ipairs({{1.5, 0, 0, 1}, {0, 0, 0}, {0, 'x', 0, 1}, {0, 0, {}, 1}}) do
  local ok, e = pcall(function() return G.project(table.unpack(args, 1, 4)) end)
  print((e:gsub('^.-:%d+: ', '')))
end
print(G.project('34', 24.0, 16, 100))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "bad argument #1 to 'project' (number has no integer representation)\n"
              "bad argument #4 to 'project' (number expected, got nil)\n"
              "bad argument #2 to 'project' (number expected, got string)\n"
              "bad argument #3 to 'project' (number expected, got table)\n"
              "100\t0\n");
}

// Faces as scripts keep them: corners with x, y, z fields. From the origin
// with no rotation the depth is z; these face the camera when their corners
// run right to left along the top.
constexpr const char* kFacesLua = R"(
local G = Gossam
local function corner(x, y, z) return {x = x, y = y, z = z} end
local function facing(z, name)
  return {name = name, topleft = corner(1, -1, z), topright = corner(-1, -1, z),
          bottomleft = corner(1, 1, z), bottomright = corner(-1, 1, z)}
end
local function names(list)
  local t = {}
  for i, f in ipairs(list) do t[i] = f.name end
  return table.concat(t, ' ')
end
)";

TEST(ProjectionScene, SortVertexCullsAndOrdersFarToNear) {
    RunResult r = run_scene(std::string(kFacesLua) + R"(
local near, far, mid = facing(5, 'near'), facing(10, 'far'), facing(7.5, 'mid')
local back = {name = 'back', topleft = corner(-1, -1, 7), topright = corner(1, -1, 7),
              bottomleft = corner(-1, 1, 7), bottomright = corner(1, 1, 7)}
local behind = facing(5, 'behind')
behind.bottomright = corner(-1, 1, -1)
-- no bottomright: it keeps the bottomright of the face read before it (mid's,
-- at depth 7.5), so its mean depth is 4.125 and it sorts last
local partial = facing(3, 'partial')
partial.bottomright = nil
local faces = {near, 'junk', far, back, behind, mid, partial}
local sorted = G.sortVertex(faces, 0, 0, 0, 0, 0, 0)
print(names(sorted), #sorted)
print(rawequal(sorted[1], far), rawequal(sorted[2], mid), rawequal(sorted[3], near), sorted ~= faces)
-- the same faces seen from behind them are all back faces
print(#G.sortVertex({near, far, mid}, 0, 0, 20, 0, 0, 0))
-- a face in the plane x = 5, facing the origin when the camera turns to +x
local side = {name = 'side', topleft = corner(5, -1, -1), topright = corner(5, -1, 1),
              bottomleft = corner(5, 1, -1), bottomright = corner(5, 1, 1)}
print(names(G.sortVertex({side}, 0, 0, 0, math.pi / 2, 0, 0)), #G.sortVertex({side}, 0, 0, 0, 0, 0, 0))
-- the length operator decides how many faces are read
local counted = setmetatable({far, near, mid}, {__len = function() return 2 end})
print(names(G.sortVertex(counted, 0, 0, 0, 0, 0, 0)))
-- 8 arguments work; numeric strings are numbers
print(names(G.sortVertex({near, far}, '0', 0, 0, 0, 0, 0, 'extra')))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "far mid near partial\t4\n"
              "true\ttrue\ttrue\ttrue\n"
              "0\n"
              "side\t0\n"
              "far near\n"
              "far near\n");
}

TEST(ProjectionScene, SortVertexMessages) {
    RunResult r = run_scene(std::string(kFacesLua) + R"(
local function try(...)
  local args = table.pack(...)
  local ok, e = pcall(function() return G.sortVertex(table.unpack(args, 1, args.n)) end)
  print((e:gsub('^.-:%d+: ', '')))
end
try({}, 0, 0, 0, 0, 0)
try()
try('faces', 0, 0, 0, 0, 0, 0)
try({}, 0, 'x', 0, 0, 0, 0)
try({}, 0, 0, 0, 0, 0, nil)
print(#G.sortVertex({}, 0, 0, 0, 0, 0, 0))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Expected 7 arguments: faces, camX, camY, camZ, yaw, tilt, roll\n"
              "Expected 7 arguments: faces, camX, camY, camZ, yaw, tilt, roll\n"
              "First argument must be a table\n"
              "bad argument #3 to 'sortVertex' (number expected, got string)\n"
              "bad argument #7 to 'sortVertex' (number expected, got nil)\n"
              "0\n");
}

}  // namespace
