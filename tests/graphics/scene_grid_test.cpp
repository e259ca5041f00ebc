// The scene containers as the renderers read them: the quad grid index and
// the stored form of lights and quads.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "graphics/gossam_api.hpp"
#include "graphics/scene_state.hpp"

namespace {

// Runs Lua code with the Gossam scene functions bound as globals.
void run(const char* code) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "setMap", setMap);
    lua_register(L, "setQuads", setQuads);
    lua_register(L, "spawnLight", spawnLight);
    lua_register(L, "clearLights", clearLights);
    lua_register(L, "setSize", setSize);
    lua_register(L, "createImage", createImage);
    int status = luaL_dostring(L, code);
    EXPECT_EQ(status, LUA_OK) << lua_tostring(L, -1);
    lua_close(L);
}

TEST(SceneGrid, QuadsAreListedInEveryCellTheirBoxReaches) {
    tileSize = 16;
    run(R"(
local open = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}
local function quad(x0, x1, z0, z1, tex)
  return {tl = {x0, 16, z0}, tr = {x1, 16, z0}, br = {x1, 0, z1}, bl = {x0, 0, z1}, texture = tex}
end
setMap(open, open, open, open, open, {nil, createImage(1, 1, 0, 0, 0, 0)},
       {quad(-10, -1, 1, 2, 1),     -- left of x = 0 but within a cell: column 0 by truncation
        quad(17, 40, 17, 18, 2),    -- x cells 1 and 2, z cell 1
        quad(-40, -20, 1, 2, 3),    -- wholly outside
        quad(0, 47.99, 0, 47.99, 4)})
)");
    ASSERT_EQ(quadGrid.size(), 9u);
    auto cell = [](int i, int j) { return quadGrid[static_cast<size_t>(i * 3 + j)]; };
    EXPECT_EQ(cell(0, 0), (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(cell(1, 1), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(cell(2, 1), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(cell(2, 2), (std::vector<int32_t>{3}));
    for (const auto& list : quadGrid)
        for (int32_t f : list) EXPECT_NE(f, 2);
    // setQuads rebuilds the grid from the loaded walls.
    run("setQuads({})");
    for (const auto& list : quadGrid) EXPECT_TRUE(list.empty());
}

TEST(SceneGrid, AFailedLoadKeepsTheIndexOfThePreviousGrid) {
    tileSize = 16;
    // Old walls: 2 rows of 3 cells, one quad in cell (0, 2). New walls of 3
    // rows of 2 are loaded, then the load fails at the texture table.
    run(R"(
local img = createImage(1, 1, 0, 0, 0, 0)
local old = {{0, 0, 0}, {0, 0, 0}}
setMap(old, old, old, old, old, {nil, img},
       {{tl = {1, 16, 33}, tr = {8, 16, 33}, br = {8, 0, 40}, bl = {1, 0, 40}, texture = 1}})
local new = {{0, 0}, {0, 0}, {0, 0}}
pcall(setMap, new, new, new, new, new, {}, {})
)");
    ASSERT_EQ(walls.size(), 3u);  // the new walls stayed loaded
    const std::vector<int32_t>* kept = quad_grid_cell(0, 2);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, (std::vector<int32_t>{0}));
    const std::vector<int32_t>* other = quad_grid_cell(1, 0);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->empty());            // not the old cell (0, 2) read with the new shape
    EXPECT_EQ(quad_grid_cell(2, 0), nullptr);  // a row the old index never had
    EXPECT_EQ(quad_grid_cell(0, 3), nullptr);
}

// The index lists each quad in every cell it spans: quads spanning a large
// map would take gigabytes. Such a map is refused whole, with a message of
// its own, and the previous map stays as it was; setQuads likewise.
TEST(SceneGrid, AMapWhoseIndexWouldBeTooLargeIsRefusedWhole) {
    tileSize = 16;
    run(R"(
local img = createImage(1, 1, 0, 0, 0, 0)
-- 300 x 300 cells with one quad in cell (0, 2).
local row = {}
for j = 1, 300 do row[j] = 0 end
local map = {}
for i = 1, 300 do map[i] = row end
local one = {{tl = {1, 16, 33}, tr = {8, 16, 33}, br = {8, 0, 40}, bl = {1, 0, 40}, texture = 1}}
setMap(map, map, map, map, map, {nil, img}, one)
-- 4000 quads each spanning every cell: 360 million entries.
local spanning = {}
for k = 1, 4000 do
  spanning[k] = {tl = {0, 16, 0}, tr = {4800, 16, 0}, br = {4800, 0, 4800}, bl = {0, 0, 4800}, texture = 1}
end
local limit = 'more than its limit of 16777216'
local ok, message = pcall(setQuads, spanning)
assert(not ok and message == 'Argument 1 (quads): 4000 quads over 300 x 300 cells would put 360090000 entries ' ..
       'in the quad index, ' .. limit, message)
local small = {{0, 0, 0}, {0, 0, 0}}
ok, message = pcall(setMap, map, small, small, small, small, {nil, img}, spanning)
assert(not ok and message == 'Argument 7 (quads): 4000 quads over 300 x 300 cells would put 360090000 entries ' ..
       'in the quad index, ' .. limit, message)
-- A grid of many cells and no quads at all: 5000 x 5000 lists.
local long = {}
for j = 1, 5000 do long[j] = 0 end
local tall = {long}
for i = 2, 5000 do tall[i] = {} end
ok, message = pcall(setMap, tall, small, small, small, small, {nil, img}, {})
assert(not ok and message == 'Argument 7 (quads): 0 quads over 5000 x 5000 cells would put 25000000 entries ' ..
       'in the quad index, ' .. limit, message)
)");
    ASSERT_EQ(walls.size(), 300u);
    EXPECT_EQ(roofs.size(), 300u);
    EXPECT_EQ(textures.size(), 2u);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].tl.x, 1.0f);
    ASSERT_EQ(quadGrid.size(), 90000u);
    EXPECT_EQ(*quad_grid_cell(0, 2), (std::vector<int32_t>{0}));
    EXPECT_TRUE(quad_grid_cell(1, 1)->empty());
}

TEST(SceneGrid, QuadsStoreDerivedFieldsInSinglePrecision) {
    tileSize = 16;
    run(R"(setQuads({{tl = {0, 4, 0}, tr = {2, 4, 0}, br = {2, 4, 3}, bl = {0, 4, 3}, texture = 7}}))");
    ASSERT_EQ(faces.size(), 1u);
    const Quad& q = faces[0];
    EXPECT_EQ(q.tl.y, 12.0f);
    EXPECT_EQ(q.texture, 7);
    EXPECT_EQ(q.edgeU.x, 2.0f);
    EXPECT_EQ(q.edgeV.z, 3.0f);
    EXPECT_EQ(q.edgeULenSq, 4.0f);
    EXPECT_EQ(q.edgeVLenSq, 9.0f);
    // (2,0,0) x (2,0,3) = (0,-6,0), normalised.
    EXPECT_EQ(q.normal.x, 0.0f);
    EXPECT_EQ(q.normal.y, -1.0f);
    EXPECT_EQ(q.minX, 0.0f - 0.0001f);
    EXPECT_EQ(q.maxZ, 3.0f + 0.0001f);
}

TEST(SceneGrid, LightsKeepTruncatedColoursAndConvertedHeights) {
    tileSize = 16;
    run("clearLights() spawnLight(1, 2, 4, 255.9, 127.5, -3, 10) setSize(8) spawnLight(0, 0, 1, 0, 0, 0, 0)");
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[0].x, 1.0f);
    EXPECT_EQ(lights[0].z, 2.0f);
    EXPECT_EQ(lights[0].y, 12.0f);
    EXPECT_EQ(lights[0].r, 1.0f);
    EXPECT_EQ(lights[0].g, 127.0f / 255.0f);
    EXPECT_EQ(lights[0].b, -3.0f / 255.0f);
    EXPECT_EQ(lights[0].radius, 10.0f);
    EXPECT_EQ(lights[1].y, 7.0f);
    run("clearLights()");
    EXPECT_TRUE(lights.empty());
}

}  // namespace
