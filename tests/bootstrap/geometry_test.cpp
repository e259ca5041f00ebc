// The geometry and colour helpers: orbit, map-cell placement and tests,
// boxes of quads, moving and rotating quads, the black-body colour,
// rounding to a step and the two-result comparison.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "tests/bootstrap/game_cases.hpp"

using namespace corvel_test;

namespace {

// Lua that writes numbers with every bit, and corner-list quads.
const char* kFormat =
    "function g17(...) local t = {} for i, v in ipairs({...}) do t[i] = string.format('%.17g', v) end"
    " return table.concat(t, ' ') end\n"
    "function corners(q) local t = {} for _, n in ipairs({'tl', 'tr', 'bl', 'br'}) do"
    " t[#t + 1] = n .. '=' .. table.concat(q[n], ',') end return table.concat(t, ' ') end\n"
    "function quad(x) return {tl = {x, 0, 0}, tr = {x + 1, 0, 0}, bl = {x, 1, 0}, br = {x + 1, 1, 0}} end\n";

TEST(Geometry, OrbitUsesItsOwnDegreeConstant) {
    AppDir app;
    // The constant is pi / 180 rounded up, so 90 degrees comes out slightly past a right angle.
    // That is why the third case expects a cosine of -6.7e-07. Using an exact pi here would break
    // the comparison, which covers all 17 digits.
    const double a = 90 * 0.0174533;
    const double b = -30 * 0.0174533;
    // The arguments are the point, the centre and the angle in degrees. The second case turns the
    // offset (5 - 2, 3 - 1) = (3, 2) and adds the centre back; a point on its own centre stays
    // put.
    expect_game_cases(app, {
        {"g17(Corvel.orbit(1, 0, 0, 0, 90))", g17(std::cos(a)) + " " + g17(std::sin(a))},
        {"g17(Corvel.orbit(5, 3, 2, 1, -30))",
         g17(3 * std::cos(b) - 2 * std::sin(b) + 2) + " " + g17(3 * std::sin(b) + 2 * std::cos(b) + 1)},
        {"string.format('%.2g %.14f', Corvel.orbit(1, 0, 0, 0, 90))", "-6.7e-07 0.99999999999977"},
        {"g17(Corvel.orbit(4, 4, 4, 4, 123))", "4 4"},
    }, kFormat);
}

TEST(Geometry, CentreOnAndTranslateMoveCornerListQuads) {
    AppDir app;
    // Both functions change the quads in place. centreOn also returns the table it was given,
    // while translate returns nothing, which select('#') shows as 0. One offset applies to all
    // corners: centreOn takes the corner at the origin to (40, 5, 24), and the others keep their
    // distance from it. A quad that lacks a corner is an error.
    expect_game_cases(app, {
        {"(function() local q = {quad(0)} local r = Corvel.centreOn(q, 2, 3, 5) return r == q, corners(q[1]) end)()",
         "true, tl=40,5,24 tr=41,5,24 bl=40,6,24 br=41,6,24"},
        {"(function() local q = {quad(0), quad(10)} local n = select('#', Gossam.translate(q, 1, -2, 0.5))"
         " return n, corners(q[1]), corners(q[2]) end)()",
         "0, tl=1,-2,0.5 tr=2,-2,0.5 bl=1,-1,0.5 br=2,-1,0.5, tl=11,-2,0.5 tr=12,-2,0.5 bl=11,-1,0.5 br=12,-1,0.5"},
        {"Gossam.translate({{tl = {0, 0, 0}}}, 1, 1, 1)", "error: ?:-1: attempt to index a nil value (field '?')"},
    }, kFormat);
}

TEST(Geometry, RotateTurnsAboutEachAxisInOrder) {
    AppDir app;
    // The second case fixes the order of the turns. Relative to the centre (1, 1, 1) the point is
    // (0, 1, 2); 90 degrees about x gives (0, -2, 1), then 90 about y gives (1, -2, 0), and adding
    // the centre gives (2, -1, 1). Turning about y first would end at (3, 1, 2). Three decimals
    // hide the tiny remainder of cos 90, and even a turn by zero leaves the coordinates as floats.
    expect_game_cases(app, {
        {"(function() local q = {{tl = {1, 0, 0}, tr = {0, 1, 0}, bl = {0, 0, 1}, br = {2, 3, 4}}}"
         " Gossam.rotate(q, 0, 0, 0, 0, 0, 90)"
         " local r = {} for _, n in ipairs({'tl', 'tr', 'bl', 'br'}) do"
         " r[#r + 1] = string.format('%.3f,%.3f,%.3f', q[1][n][1], q[1][n][2], q[1][n][3]) end"
         " return table.concat(r, ' ') end)()",
         "0.000,1.000,0.000 -1.000,0.000,0.000 0.000,0.000,1.000 -3.000,2.000,4.000"},
        // About x first, then y, then z, around the given centre.
        {"(function() local q = {{tl = {1, 2, 3}, tr = {1, 2, 3}, bl = {1, 2, 3}, br = {1, 2, 3}}}"
         " Gossam.rotate(q, 1, 1, 1, 90, 90, 0)"
         " return string.format('%.3f,%.3f,%.3f', q[1].tl[1], q[1].tl[2], q[1].tl[3]) end)()",
         "2.000,-1.000,1.000"},
        {"(function() local q = {quad(0)} Gossam.rotate(q, 0, 0, 0, 0, 0, 0) return corners(q[1]) end)()",
         "tl=0.0,0.0,0.0 tr=1.0,0.0,0.0 bl=0.0,1.0,0.0 br=1.0,1.0,0.0"},
    }, kFormat);
}

TEST(Geometry, CheckWallRoundsToTheSixteenUnitCell) {
    AppDir app;
    // Row 0 exists so that the position (0, 0) finds a cell. The check helper also returns the
    // globals tileX, tileY and collide, which checkWall sets besides its two results.
    const std::string map =
        "map = {{1, 0}, {12, 3}, [0] = {[0] = 0}}\n"
        "function check(x, z) local blocked, value = Gossam.checkWall(x, z, map)"
        " return blocked, value, tileX, tileY, collide end\n";
    // The tile is the coordinate plus 8, divided by 16 and rounded, and the map is indexed by
    // tileX first. For (24, 8) that is 32 / 16 = 2 and 16 / 16 = 1, so map[2][1] = 12, which
    // blocks because it is not 0. A missing cell blocks, but a missing row is an error. In the
    // debug text the X stands where the tested cell, map[1][2], would be.
    expect_game_cases(app, {
        {"check(24, 8)", "true, 12, 2, 1, true"},
        {"check(8, 24)", "false, 0, 1, 2, false"},
        {"check(0, 0)", "false, 0, 0, 0, false"},
        // An absent cell counts as blocked.
        {"check(23.9, 40)", "true, nil, 2, 3, true"},
        // Ties round to even: 56 / 16 = 3.5 gives 4, a row the map lacks.
        {"check(48, 8)", "error: ?:-1: attempt to index a nil value (field '?')"},
        {"Gossam.checkWall(0, 0, {{1}})", "error: ?:-1: attempt to index a nil value (field '?')"},
        {"(function() debuggerdeep = true debugger = true Gossam.checkWall(8, 24, map)"
         " return mapstring, debuglog:match('1: (Worldmap:.*)\\n$') end)()",
         "\n   1  X \n   12 3 , Worldmap:\n   1  X \n   12 3 "},
    }, map + "CORVEL_PROCESSOR_NAME, CORVEL_OS_PLATFORM, CORVEL_OS_VERSION = 'P', 'O', 'V'\n");
}

TEST(Geometry, CreateCubeBuildsSixBoxQuads) {
    AppDir app;
    const char* cube_text =
        "function cube_text(c) local t = {} for i, q in ipairs(c) do local s = {}"
        " for _, n in ipairs({'topleft', 'topright', 'bottomleft', 'bottomright'}) do"
        " s[#s + 1] = string.format('%g,%g,%g', q[n].x, q[n].y, q[n].z) end t[i] = table.concat(s, ' ') end"
        " return #c .. ': ' .. table.concat(t, ' | ') end\n";
    // The first two arguments are grid positions scaled by the third, the side length; the fourth
    // is the height above the fifth. So (1, 2, 10, 4, 0) spans 10 - 5 to 10 + 5 in x, 20 - 5 to 20
    // + 5 in y and 0 to 4 in z. Six quads with four corners each make the 24 separate tables, so
    // moving one corner leaves the other quads alone.
    expect_game_cases(app, {
        {"cube_text(Gossam.createCube(1, 2, 10, 4, 0))",
         "6: 5,25,4 15,25,4 5,25,0 15,25,0 | 15,15,4 5,15,4 15,15,0 5,15,0 | "
         "15,25,4 15,15,4 15,25,0 15,15,0 | 5,15,4 5,25,4 5,15,0 5,25,0 | "
         "5,15,4 15,15,4 5,25,4 15,25,4 | 5,25,0 15,25,0 5,15,0 15,15,0"},
        {"cube_text(Gossam.createCube(0, 0, 2, 3, -1))",
         "6: -1,1,2 1,1,2 -1,1,-1 1,1,-1 | 1,-1,2 -1,-1,2 1,-1,-1 -1,-1,-1 | "
         "1,1,2 1,-1,2 1,1,-1 1,-1,-1 | -1,-1,2 -1,1,2 -1,-1,-1 -1,1,-1 | "
         "-1,-1,2 1,-1,2 -1,1,2 1,1,2 | -1,1,-1 1,1,-1 -1,-1,-1 1,-1,-1"},
        // Every corner is a table of its own.
        {"(function() local seen, n = {}, 0 for _, q in ipairs(Gossam.createCube(1, 1, 1, 1, 1)) do"
         " for _, c in pairs(q) do if not seen[c] then seen[c] = true n = n + 1 end end end return n end)()",
         "24"},
    }, cube_text);
}

TEST(Geometry, BlackBodyColourStaysWithinTheChannelRange) {
    AppDir app;
    // With true as second argument the temperature is first held between 1000 and 40000, so 500
    // gives the colour of 1000 and 100000 that of 40000. Without it the formula runs on outside
    // that range and only the channels are limited, so 500 loses its green.
    expect_game_cases(app, {
        {"Gossam.KsRGB(6600)", "255, 255, 255"},
        {"Gossam.KsRGB(1000, true)", "255, 68, 0"},
        {"Gossam.KsRGB(500, true)", "255, 68, 0"},
        {"Gossam.KsRGB(500)", "255, 0, 0"},
        {"Gossam.KsRGB(2700)", "255, 167, 87"},
        {"Gossam.KsRGB(40000)", "152, 186, 255"},
        {"Gossam.KsRGB(100000, true)", "152, 186, 255"},
        {"Gossam.KsRGB(1900)", "255, 132, 0"},
        // Below the formula's range: no channel is left not-a-number.
        {"Gossam.KsRGB(-100)", "255, 0, 0"},
        {"Gossam.KsRGB(0)", "255, 0, 0"},
        {"Gossam.KsRGB(0/0)", "0, 0, 0"},
        {"Gossam.KsRGB(math.huge)", "0, 0, 255"},
        {"Gossam.KsRGB(-math.huge, true)", "255, 68, 0"},
        {"(function() local all = true for k = -5000, 60000, 37 do for _, v in ipairs({Gossam.KsRGB(k)}) do"
         " all = all and math.type(v) == 'integer' and v >= 0 and v <= 255 end end return all end)()",
         "true"},
    });
}

TEST(Geometry, Round90AndWithin) {
    AppDir app;
    // A value halfway between two steps goes to the higher one, so 45 gives 90 and -45 gives 0.
    // The globals lower and higher hold the multiples on either side. An integer step of 0 raises
    // Lua's modulo error, while a float 0.0 gives not-a-number, recognised here by being unequal
    // to itself.
    expect_game_cases(app, {
        {"Corvel.round90(45, 90), lower, higher", "90, 0, 90"},
        {"Corvel.round90(44, 90), lower, higher", "0, 0, 90"},
        {"Corvel.round90(180, 90)", "180"},
        {"Corvel.round90(-45, 90), lower, higher", "0, -90, 0"},
        {"Corvel.round90(100, 15)", "105"},
        {"Corvel.round90(7.5, 2.5)", "7.5"},
        {"Corvel.round90(5, 0)", "error: ?:-1: attempt to perform 'n%0'"},
        {"Corvel.round90(5.0, 0.0) ~= Corvel.round90(5.0, 0.0)", "true"},
        {"Corvel.within(5, 1, 5)", "true, false"},
        {"Corvel.within(5, 1, 5.5)", "false, false"},
        {"Corvel.within(4, 100, 5)", "false, false"},
    });
}

}  // namespace
