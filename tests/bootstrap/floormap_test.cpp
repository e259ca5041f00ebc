// Floormap: the seeded maps cell by cell, the generator's defaults and
// guarantees, the path test and the wall rules.
#include <gtest/gtest.h>

#include <string>

#include "tests/bootstrap/game_cases.hpp"

using namespace corvel_test;

namespace {

// Lua that prints a grid as one line of digits a row and a blank line.
const char* kShowGrid =
    "function print_grid(g) for _, row in ipairs(g) do io.write(table.concat(row), '\\n') end io.write('\\n') end\n"
    "function text(g) local rows = {} for i, row in ipairs(g) do rows[i] = table.concat(row) end"
    " return table.concat(rows, '/') end\n";

// genFloor(30, 20, 4, true) twice after the start-up's seed, and
// genFloor(25, 18, 6, 3, nil, 3, 4, 22, 15, true) after seeding again.
const char* kSeededFirst =
    "111111111111111111111111111111\n"
    "100000000000000000000000000001\n"
    "100101001111111111111111111101\n"
    "100101001111111111111111111101\n"
    "100000001111111111111111111101\n"
    "100000001111111111111111111101\n"
    "100000000000001110000000111101\n"
    "100000001111101110000000111101\n"
    "111101111110000000000101111101\n"
    "111101111110101100000001111101\n"
    "111100000000000000000111111101\n"
    "111111111110001100000000111101\n"
    "111111111110000000000000111101\n"
    "111111111110001100011111111101\n"
    "111111111110000000011111111101\n"
    "111111111110000000011111111101\n"
    "111111111111000000011111111101\n"
    "111111111111000000011111111101\n"
    "111111111111111111111111111101\n"
    "111111111111111111111111111111\n";

// The arguments are those of the first map, but the generator is not seeded in between. This map
// therefore also depends on how many draws the first call took: one draw more or less there
// changes the cells here.
const char* kSeededSecond =
    "111111111111111111111111111111\n"
    "100000000000000000000000000001\n"
    "100000000001111111111100000001\n"
    "100000000000000000000000000001\n"
    "100000000001111111000000000001\n"
    "101110000000000000000000101001\n"
    "111110000100000000000100101001\n"
    "111110000111111111001100101001\n"
    "110000000111111111001110001101\n"
    "110000000111111111000000001101\n"
    "111111111111111111000000001101\n"
    "111111111111111111111111111101\n"
    "111111111111111111111111111101\n"
    "111111111111111111111111111101\n"
    "111111111111111111111111111101\n"
    "111111111111111111111111111101\n"
    "111111111111111111111111111101\n"
    "111111111111111111111111111101\n"
    "111111111111111111111111111101\n"
    "111111111111111111111111111111\n";

// The start (3, 4) and the end (22, 15) count from 1, column first. The corridor can be followed
// in the digits: along row 4 to column 22, then down that column to row 15.
const char* kSeededCounted =
    "1111111111111111111111111\n"
    "1001100000000001111111111\n"
    "1001110011111101111111111\n"
    "1000000000000000000000111\n"
    "1000000000111101111110111\n"
    "1000000000111101111110111\n"
    "1000000000111101100010111\n"
    "1000011100111101100010111\n"
    "1110011100000000100010111\n"
    "1100011100000000000010111\n"
    "1100011111100000100010111\n"
    "1100011111100000000010111\n"
    "1100011111100000000010111\n"
    "1100000000000000000110111\n"
    "1100000000000000000110111\n"
    "1100011111100000000111111\n"
    "1111111111111111111111111\n"
    "1111111111111111111111111\n";

TEST(Floormap, SeededMapsAreExactCellByCell) {
    // Both programs are held to the same text, so a seed must give the same maps in either.
    for (Program p : {Program::Earlier, Program::Later}) {
        AppDir app(p);
        // No reseeding: the start-up seeded the generator and nothing drew since.
        RunResult r = app.run_game(std::string(kShowGrid) +
                                   "print_grid(Floormap.genFloor(30, 20, 4, true))\n"
                                   "print_grid(Floormap.genFloor(30, 20, 4, true))\n"
                                   "math.random(100) math.random(100)\n"
                                   "math.randomseed(543486374)\n"
                                   "print_grid(Floormap.genFloor(25, 18, 6, 3, nil, 3, 4, 22, 15, true))\n"
                                   "print(math.random(1000), math.random(1000), math.random(1000))\n");
        EXPECT_EQ(r.status, 0) << r.err;
        // The draws after the map show that it took exactly its own draws.
        EXPECT_EQ(r.out, std::string(kSeededFirst) + "\n" + kSeededSecond + "\n" + kSeededCounted + "\n" +
                             "123\t187\t631\n");
    }
}

// Checks properties instead of exact cells, over twenty maps of random size. Every cell must be 0
// or 1, the border solid, and the end reachable from (2, 2). The calls leave start and end nil, so
// check is given the expected defaults, (2, 2) and (w - 1, h - 1); on a 3 x 3 map the two are the
// same cell. The flags vary with i % 2 and i % 3 so that their combinations all occur. A failing
// map prints its size, which breaks the comparison with the single line expected.
TEST(Floormap, SeededMapsKeepTheGuarantees) {
    AppDir app;
    RunResult r = app.run_game(R"(
local function check(g, w, h, ex, ey)
  local ok = #g == h
  for y = 1, h do
    ok = ok and #g[y] == w
    for x = 1, w do
      local v = g[y][x]
      ok = ok and (v == 0 or v == 1)
      local border = x == 1 or y == 1 or x == w or y == h
      if border and not ((x == 2 and y == 2) or (x == ex and y == ey)) then ok = ok and v == 1 end
    end
  end
  return ok and g[2][2] == 0 and g[ey][ex] == 0 and Floormap.checkPath(2, 2, ex, ey, g)
end
for i = 1, 20 do
  local w, h = math.random(3, 40), math.random(3, 30)
  if not check(Floormap.genFloor(w, h, math.random(0, 8), i % 2 == 0, nil, nil, nil, nil, nil, i % 3 == 0), w, h, w - 1, h - 1) then
    print('broken', i, w, h)
  end
end
print('checked')
)");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "checked\n");
}

TEST(Floormap, DefaultsAndSmallMaps) {
    AppDir app;
    // Sizes that are missing, not numbers or below 3 give the smallest map, 3 x 3 with one open
    // cell. Numeric strings count as numbers and lose their fraction: '7' and '6.9' make 6 rows of
    // 7 cells. In the 4 x 4 map the start is (2, 2) and the end (3, 3), so the corridor goes along
    // row 2 to column 3 and then down.
    expect_game_cases(app, {
        {"text(Floormap.genFloor())", "111/101/111"},
        {"text(Floormap.genFloor(nil, 'x', {}, nil, nil, nil, nil, nil, nil, nil))", "111/101/111"},
        {"text(Floormap.genFloor(1, -4))", "111/101/111"},
        {"#Floormap.genFloor('7', '6.9'), #Floormap.genFloor('7', '6.9')[1]", "6, 7"},
        // Only the 3 x 3 template fits: picks repeat until it comes up.
        {"(function() local all = true for seed = 1, 30 do math.randomseed(seed)"
         " all = all and text(Floormap.genFloor(5, 5)) == '11111/10001/10001/10001/11111' end return all end)()",
         "true"},
        // No template fits a 4 x 4 map: start and end are joined alone.
        {"text(Floormap.genFloor(4, 4))", "1111/1001/1101/1111"},
    }, kShowGrid);
}

TEST(Floormap, FirstRoomIsCentredOnTheStartWithinTheBorder) {
    AppDir app;
    // One 5 x 5 template with one solid cell; the end lies inside the
    // room, so no corridor is carved and the room shows as placed.
    const std::string marked = "{{{0,0,0,0,0},{0,1,0,0,0},{0,0,0,0,0},{0,0,0,0,0},{0,0,0,0,0}}}";
    std::string at_corner, centred;
    for (int y = 1; y <= 15; ++y) {
        std::string row_corner, row_centred;
        for (int x = 1; x <= 20; ++x) {
            // A start at (2, 2) would put the 5 x 5 room's corner at 2 - 2 = 0, so it is held at
            // (2, 2) and covers 2 to 6 both ways. The template's solid cell lands on (3, 3).
            bool in_corner = x >= 2 && x <= 6 && y >= 2 && y <= 6 && !(x == 3 && y == 3);
            // Here nothing is held back: the start (10, 8) less 2 each way puts the corner at (8,
            // 6), so the room covers columns 8 to 12 and rows 6 to 10, with the solid cell on (9,
            // 7).
            bool in_centred = x >= 8 && x <= 12 && y >= 6 && y <= 10 && !(x == 9 && y == 7);
            row_corner += in_corner ? '0' : '1';
            row_centred += in_centred ? '0' : '1';
        }
        // Joins rows with a slash between them, the same form that text gives in the script.
        at_corner += (y > 1 ? "/" : "") + row_corner;
        centred += (y > 1 ? "/" : "") + row_centred;
    }
    // The sub(1, 42) in the second case keeps two rows of 20 cells with their slashes, enough to
    // show the corridor on row 1 and the top of the room below it.
    expect_game_cases(app, {
        {"text(Floormap.genFloor(20, 15, 0, nil, " + marked + ", 2, 2, 6, 6))", at_corner},
        // A start on the border: the room still sits at (2, 2), and the
        // corridor from the start runs along row 1 to the end's column.
        {"text(Floormap.genFloor(20, 15, 0, nil, " + marked + ", 1, 1, 6, 6)):sub(1, 42)",
         "00000011111111111111/10000011111111111111/"},
        {"text(Floormap.genFloor(20, 15, 0, nil, " + marked + ", 10, 8, 12, 10))", centred},
    }, kShowGrid);
}

TEST(Floormap, EndlessArgumentsTakeDefaultsAndEveryCallEnds) {
    AppDir app;
    RunOptions quick;
    // A generator that loops without end is stopped by this limit and shows as timed_out instead
    // of hanging the test run.
    quick.timeout_seconds = 30;
    // Start and end points far outside the map are pulled to its edge: an end of 1e12 on a 10 x 10
    // map opens all of row 1 on the way to column 10, and the points at -1e300 and 1e300 open row
    // 5 across all 12 columns. Seeding with 7 before each map makes pairs comparable, so an
    // infinite fourth argument must act like 0, and an empty template list like none given.
    app.game(std::string(kShowGrid) + R"(
print(text(Floormap.genFloor(math.huge, 0/0, math.huge, math.huge, nil, -math.huge, 0/0, math.huge, 0/0, true)))
local g = Floormap.genFloor(10, 10, 0, nil, nil, 1, 1, 1e12, 1e12)
print(table.concat(g[1]), #g, #g[10])
g = Floormap.genFloor(12, 9, 2, nil, nil, -1e300, 5, 1e300, 5)
print(table.concat(g[5]))
math.randomseed(7)
local counted = text(Floormap.genFloor(30, 20, 3, 0))
math.randomseed(7)
print(text(Floormap.genFloor(30, 20, 3, math.huge)) == counted)
math.randomseed(7)
local default_shapes = text(Floormap.genFloor(30, 20, 3, 2))
math.randomseed(7)
print(text(Floormap.genFloor(30, 20, 3, 2, {})) == default_shapes)
)");
    RunResult r = app.run(quick);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "111/101/111\n"
              "0000000000\t10\t10\n"
              "000000000000\n"
              "true\n"
              "true\n");
}

TEST(Floormap, CheckPathFollowsOpenCellsFourWays) {
    AppDir app;
    // Arguments are the start's x and y, the end's x and y, then the grid, counted from 1. Only 0
    // is open, so the 2 in the last case blocks, and a start that is also the end must still be
    // open. The fifth case reaches the cell two rows below by going round through column 3. Points
    // off the grid and values that are not grids give false, not an error.
    expect_game_cases(app, {
        {"Floormap.checkPath(2, 2, 2, 2, {{1,1,1},{1,0,1},{1,1,1}})", "true"},
        {"Floormap.checkPath(2, 2, 2, 2, {{1,1,1},{1,1,1},{1,1,1}})", "false"},
        {"Floormap.checkPath(1, 1, 3, 3, {{0,0,0},{1,1,0},{0,0,0}})", "true"},
        {"Floormap.checkPath(1, 1, 3, 3, {{0,1,0},{1,0,1},{0,1,0}})", "false"},
        {"Floormap.checkPath(1, 1, 1, 3, {{0,0,0},{1,1,0},{0,0,0}})", "true"},
        {"Floormap.checkPath(1, 1, 4, 1, {{0,0,0}})", "false"},
        {"Floormap.checkPath(1, 1, 1, 5, {{0}})", "false"},
        {"Floormap.checkPath(1, 1, 1, 1, nil)", "false"},
        {"Floormap.checkPath(1, 1, 1, 1, 'grid')", "false"},
        {"Floormap.checkPath(1, 1, 2, 1, {{0, 2}})", "false"},
    });
}

TEST(Floormap, WallRulesLookAtTheNeighbours) {
    AppDir app;
    // A rule is a 3 x 3 neighbourhood read row by row: entry 2 is above, 4 left, 6 right, 8 below,
    // and 5 is the value written to a matching solid cell. A nil entry accepts anything, and a
    // neighbour outside the grid matches neither 0 nor a solid value. A wanted value other than 0
    // means solid of whatever number: in the case giving 31/06, the 3 wanted above is met by a 1.
    // Rules that are not tables are skipped.
    expect_game_cases(app, {
        // A solid cell under an open one becomes 5; row 1 has nothing above.
        {"text(Floormap.applyWallRules({{1,0,1},{1,1,1},{0,1,0},{1,1,1}}, {{nil, 0, nil, nil, 5}}))",
         "101/151/010/515"},
        {"text(Floormap.applyWallRules({{1,0},{1,1}}, {{nil, 0}}))", "10/11"},
        {"text(Floormap.applyWallRules({{1,0},{1,1}}, {'rule', 7, {nil, 0, nil, nil, 4}}))", "10/14"},
        // Solid neighbours wanted on all eight sides: only the middle cell.
        {"text(Floormap.applyWallRules({{1,1,1},{1,1,1},{1,1,1}}, {{1, 1, 1, 1, 9, 1, 1, 1, 1}}))",
         "111/191/111"},
        // Cells change in place: an opened cell opens the next one in the pass.
        {"text(Floormap.applyWallRules({{0,1,1,1}}, {{nil, nil, nil, 0, 0}}))", "0000"},
        {"text(Floormap.applyWallRules({{1,1},{0,1}}, {{nil, nil, nil, nil, 3, nil, nil, 0}, {nil, 3, nil, nil, 6}}))",
         "31/06"},
        {"Floormap.applyWallRules('grid', {{nil, 0, nil, nil, 5}})", "grid"},
        {"text(Floormap.applyWallRules({{1}}, nil))", "1"},
    }, kShowGrid);
}

TEST(Floormap, RoomShapesAreTheNineTemplates) {
    AppDir app;
    // The order of the templates is compared as well as their cells. Entry [3][3][3] is a solid
    // cell of the hollow square in the third one, and its type is checked because a float would be
    // written as 1.0 when a map is joined into text.
    expect_game_cases(app, {
        {"(function() local t = {} for i, s in ipairs(Floormap.roomshapes) do t[i] = text(s) end"
         " return table.concat(t, ' ') end)()",
         "00000/00000/00000/00000/00000 000/000/000 "
         "0000000/0000000/0011100/0010100/0011100/0000000/0000000 "
         "0000000/0000000/0011100/0011100/0011100/0000000/0000000 "
         "0011100/0011100/0011100/0000000/0000000/0000000/0000000 "
         "0000000/0000000/0000000/0000000/0011100/0011100/0011100 "
         "0000000/0000000/1110000/1110000/1110000/0000000/0000000 "
         "0000000/0000000/0000111/0000111/0000111/0000000/0000000 "
         "000/000/000/000/000/000/000"},
        {"math.type(Floormap.roomshapes[3][3][3])", "integer"},
    }, kShowGrid);
}

}  // namespace
