// Gossam.blitImage as a game calls it, checked to the byte through raw image
// files: argument checks, the copy path with clipping, the pixel rule,
// scaling and rotation, coordinates that are not finite or far too large,
// drawing an image onto itself, and the same result on any thread count.
#include <gtest/gtest.h>

#include "tests/harness/app_dir.hpp"
#include "tests/harness/image_lua.hpp"

using namespace corvel_test;

namespace {

// grid(img): the image's rows, one byte of red per pixel in hex and ".." for
// the fill colour 238, joined by "/". fill(w, h): an image of that colour.
// src(w, h): an opaque image whose pixel (j, i) has red 16 * i + j.
const char* kBlitLua = R"LUA(
function grid(img)
  local w, h, bytes = image_dump(img)
  local rows = {}
  for i = 0, h - 1 do
    local row = {}
    for j = 0, w - 1 do
      local at = (i * w + j) * 4
      local r, g, b, a = bytes:byte(at + 1, at + 4)
      row[#row + 1] = (r == 238 and g == 238 and b == 238 and a == 238) and '..' or string.format('%02x', r)
    end
    rows[#rows + 1] = table.concat(row)
  end
  return table.concat(rows, '/')
end
function fill(w, h) return Gossam.createImage(w, h, 238, 238, 238, 238) end
function src(w, h)
  local t = {}
  for i = 0, h - 1 do for j = 0, w - 1 do t[#t + 1] = string.char(16 * i + j, 0, 0, 255) end end
  return image_from(w, h, table.concat(t))
end
)LUA";

// Runs one script as a game and returns its status and output. The helpers are joined in front
// because the scripts call grid, fill and src at top level, where they must already be defined.
// Results come back as printed text, which the tests compare whole.
RunResult run_blit(const std::string& lua) {
    AppDir app;
    return app.run_game(std::string(kImageLua) + kBlitLua + lua);
}

// The expected order is the number of arguments, then the target, then the source. Calls with
// several faults show it: two nils among four arguments report the count, and two nils among seven
// report the target.
TEST(Blit, ArgumentsAreCheckedInOrder) {
    // A killed image, another kind of userdata (io.stdout) and a string are each tried as an
    // image. pcall turns the error into a printed false and message, so the script goes on to the
    // next call.
    RunResult r = run_blit(R"(
local t = Gossam.createImage(2, 2, 1, 2, 3, 255)
local s = Gossam.createImage(1, 1, 9, 9, 9, 255)
local dead = Gossam.createImage(1, 1, 0, 0, 0, 0)
Gossam.killImage(dead)
local function try(...) print(pcall(Gossam.blitImage, ...)) end
try(t, s, 0, 0, false, 1)
try(t, s, 0, 0, false, 1, 0, 0)
try(nil, nil, 0, 0)
try(nil, s, 0, 0, false, 1, 0)
try(t, nil, 0, 0, false, 1, 0)
try(nil, nil, 0, 0, false, 1, 0)
try(t, dead, 0, 0, false, 1, 0)
try(io.stdout, s, 0, 0, false, 1, 0)
try(t, 'image', 0, 0, false, 1, 0)
try(t, s, 0, 0, false, nil, 0)
print(hex(select(3, image_dump(t))))
try(t, s, 1, 0, false, 1, nil)
print(hex(select(3, image_dump(t))))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // A nil still counts as an argument, so the last two calls pass the count. A nil scale reads
    // as 0 and leaves all four pixels as they were; a nil rotation reads as 0 degrees, and the
    // source's pixel lands in column 1 of the top row.
    EXPECT_EQ(r.out,
              "false\tExpected 7 arguments (target, image, x,y-coords, blend, scale, rotation)\n"
              "false\tExpected 7 arguments (target, image, x,y-coords, blend, scale, rotation)\n"
              "false\tExpected 7 arguments (target, image, x,y-coords, blend, scale, rotation)\n"
              "false\tInvalid GossamImage userdata (target)\n"
              "false\tInvalid GossamImage userdata (source)\n"
              "false\tInvalid GossamImage userdata (target)\n"
              "false\tInvalid GossamImage userdata (source)\n"
              "false\tInvalid GossamImage userdata (target)\n"
              "false\tInvalid GossamImage userdata (source)\n"
              "true\n"
              "010203ff010203ff010203ff010203ff\n"
              "true\n"
              "010203ff090909ff010203ff010203ff\n");
}

// A 2x2 source with pixels 00 01 over 10 11 goes onto a 3x3 target, so the digits left in the grid
// tell which part survived the clipping.
TEST(Blit, CopyPathPlacesAndClips) {
    // The positions cut the source at a corner or a side, or put it exactly one step outside, as
    // with -2 in x or 3 in either direction, where an off-by-one in the clipping would leave a
    // stray column or row.
    RunResult r = run_blit(R"(
for _, at in ipairs({{0, 0}, {-1, -1}, {2, 2}, {1, 0}, {-2, 0}, {0, 3}, {3, 0}, {-1, 1}}) do
  local t = fill(3, 3)
  Gossam.blitImage(t, src(2, 2), at[1], at[2], false, 1, 0)
  print(at[1], at[2], grid(t))
end
-- Without blending every byte is copied, alpha 0 included.
local t = fill(2, 1)
Gossam.blitImage(t, image_from(1, 1, '\1\2\3\0'), 1, 0, nil, 1, 0)
print(hex(select(3, image_dump(t))))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // At (-1, -1) the single pixel 11 is left, in the top left corner; at (2, 2) it is 00, in the
    // bottom right. The last line shows nil taken as no blending: the fill stays as eeeeeeee, 238
    // in hex, and the pixel beside it takes 01020300 with its zero alpha.
    EXPECT_EQ(r.out,
              "0\t0\t0001../1011../......\n"
              "-1\t-1\t11..../....../......\n"
              "2\t2\t....../....../....00\n"
              "1\t0\t..0001/..1011/......\n"
              "-2\t0\t....../....../......\n"
              "0\t3\t....../....../......\n"
              "3\t0\t....../....../......\n"
              "-1\t1\t....../01..../11....\n"
              "eeeeeeee01020300\n");
}

// Each case is drawn twice, unscaled onto one pixel and at scale 3 onto two, because the rule has
// to hold on the scaled path as well. At scale 3, target columns 0 and 1 map to 0 and 0.33, which
// both round to the one source pixel, so the second result must be the first one doubled.
TEST(Blit, PixelRule) {
    // Blend follows Lua's truth rules: 0 and 'yes' turn it on, false and nil turn it off.
    RunResult r = run_blit(R"(
local cases = {
  {'\255\0\0\128', '\0\0\0\255', true},
  {'\255\0\0\128', '\0\0\0\255', 0},
  {'\255\0\0\128', '\0\0\0\255', false},
  {'\255\0\0\128', '\0\0\0\255', nil},
  {'\9\9\9\0', '\1\2\3\4', true},
  {'\9\8\7\255', '\1\2\3\4', true},
  {'\200\100\50\100', '\10\20\30\40', true},
  {'\255\255\255\1', '\0\0\0\0', true},
  {'\0\0\0\254', '\255\255\255\255', true},
  {'\0\0\0\128', '\0\0\0\200', 'yes'},
}
for _, c in ipairs(cases) do
  local t = image_from(1, 1, c[2])
  Gossam.blitImage(t, image_from(1, 1, c[1]), 0, 0, c[3], 1, 0)
  local scaled = image_from(2, 1, c[2] .. c[2])
  Gossam.blitImage(scaled, image_from(1, 1, c[1]), 0, 0, c[3], 3, 0)
  local _, _, one = image_dump(t)
  local _, _, two = image_dump(scaled)
  print(pixel(t, 0, 0), two == one .. one)
end
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // Worked for 200,100,50 at alpha 100 over 10,20,30 at alpha 40: red is (20000 + 1550) / 255 =
    // 84, green 13100 / 255 = 51, blue 9650 / 255 = 37, and alpha is 100 + 40 - 4000 / 255 = 125,
    // with fractions dropped at each division. Alpha 254 over white still leaves 1 of the target's
    // 255.
    EXPECT_EQ(r.out,
              "128,0,0,255\ttrue\n"
              "128,0,0,255\ttrue\n"
              "255,0,0,128\ttrue\n"
              "255,0,0,128\ttrue\n"
              "1,2,3,4\ttrue\n"
              "9,8,7,255\ttrue\n"
              "84,51,37,125\ttrue\n"
              "1,1,1,1\ttrue\n"
              "1,1,1,255\ttrue\n"
              "0,0,0,228\ttrue\n");
}

// Source pixels carry their own row and column as hex digits, so the grids can be read as maps of
// where each target pixel was sampled.
TEST(Blit, ScalingAndRotation) {
    // The pairs belong together: a turn of 360 must match the same blit without one, at scale 2
    // and at scale 1, and -360 and 720 must match 360.
    RunResult r = run_blit(R"(
local cases = {
  {'scale 2', 2, 1, 0, 0, 2, 0},
  {'scale 2, turned 360', 2, 1, 0, 0, 2, 360},
  {'scale 0.5', 4, 4, 0, 0, 0.5, 0},
  {'scale -1', 3, 2, 4, 4, -1, 0},
  {'scale -1, turned 180', 3, 2, 4, 4, -1, 180},
  {'turned 90', 5, 3, 2, 1, 1, 90},
  {'turned -90', 4, 2, 1, 1, 1, -90},
  {'turned 45, scale 2', 3, 3, 1, 1, 2, 45},
  {'turned 360', 2, 2, 1, 1, 1, 360},
  {'turned -360', 2, 2, 1, 1, 1, -360},
  {'turned 720', 2, 2, 1, 1, 1, 720},
}
for _, c in ipairs(cases) do
  local t = fill(8, 8)
  Gossam.blitImage(t, src(c[2], c[3]), c[4], c[5], false, c[6], c[7])
  print(c[1], grid(t))
end
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // At scale 2, columns 0 to 3 map to 0, 0.5, 1 and 1.5; halves round up, so they read 0, 1, 1
    // and nothing. At scale 0.5, columns 0 and 1 read 0 and 2. Scale -1 draws nothing unless
    // turned: with 180 degrees the two reversals cancel and the image stands upright at column 1,
    // row 2. Turned 90, the 5x3 image has its centre at (4.5, 2.5) and covers columns 3 to 5,
    // which map to source rows 3, 2 and 1; row 3 is off the image, leaving 20 and 10 in the top
    // row.
    EXPECT_EQ(r.out,
              "scale 2\t000101........../................/................/................/................/"
              "................/................/................\n"
              "scale 2, turned 360\t000101........../................/................/................/"
              "................/................/................/................\n"
              "scale 0.5\t0002............/2022............/................/................/................/"
              "................/................/................\n"
              "scale -1\t................/................/................/................/................/"
              "................/................/................\n"
              "scale -1, turned 180\t................/................/..000102......../..101112......../"
              "................/................/................/................\n"
              "turned 90\t........2010..../........2111..../........2212..../........2313..../"
              "........2414..../................/................/................\n"
              "turned -90\t................/....0313......../....0212......../....0111......../"
              "................/................/................/................\n"
              "turned 45, scale 2\t......000000..../....1010000101../..20201011010202/..20202111120202/"
              "....2121221212../......222222..../........22....../................\n"
              "turned 360\t................/..0001........../..1011........../................/"
              "................/................/................/................\n"
              "turned -360\t................/..0001........../..1011........../................/"
              "................/................/................/................\n"
              "turned 720\t................/..0001........../..1011........../................/"
              "................/................/................/................\n");
}

// A single pixel is drawn onto a row of four, so each output shows the column the position came
// to, or that nothing was drawn. No call may raise an error, since the script runs without pcall.
TEST(Blit, CoordinatesScalesAndAnglesOutOfRange) {
    // Each case gives x, y, scale and rotation. 1e300 is finite in Lua but too large for a float,
    // and 1e-50 is too small for one and becomes 0, so they stand with the values that are not
    // finite. 2^63 is the first whole number beyond the signed 64-bit range.
    RunResult r = run_blit(R"(
local nan, inf = 0/0, 1/0
local cases = {
  {nan, 0, 1, 0}, {inf, 0, 1, 0}, {-inf, 0, 1, 0}, {0, nan, 1, 0}, {0, -inf, 1, 0},
  {0, 0, nan, 0}, {0, 0, inf, 0}, {0, 0, -inf, 0}, {0, 0, 1e300, 0}, {0, 0, 1e-50, 0},
  {0, 0, 1, nan}, {0, 0, 1, inf}, {0, 0, 1, 1e300}, {0, 0, 2, nan}, {nan, 0, 2, 0}, {0, nan, 2, 30},
  {1e19, 0, 1, 0}, {-1e19, 0, 1, 0}, {2^63, 0, 1, 0}, {0, 2^63, 2, 45}, {1e300, 0, 1, 0},
  {2147483647, 0, 1, 0}, {-2147483648, 0, 1, 0}, {2147483647, 0, 2, 0}, {-2147483648, 0, 3, 10},
  {3e9, 0, 1, 0}, {2^32 + 1, 0, 1, 0}, {-2^32 + 2, 0, 1, 0}, {2^40 + 3, 0, 1, 0},
  {1.9, 0, 1, 0}, {-0.9, 0, 1, 0}, {'2', 0, 1, 0}, {{}, 0, 1, 0},
}
for _, c in ipairs(cases) do
  local t = fill(4, 1)
  Gossam.blitImage(t, src(1, 1), c[1], c[2], false, c[3], c[4])
  io.write(grid(t), ' ')
end
print()
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // For positions inside the 64-bit range the low 32 bits count: 2^32 + 1 lands in column 1,
    // -2^32 + 2 in column 2 and 2^40 + 3 in column 3, while 3e9 becomes -1294967296 and misses.
    // Clamping instead of wrapping would lose those three pixels.
    EXPECT_EQ(r.out,
              // not finite in any of the four
              "........ ........ ........ ........ ........ "
              "........ ........ ........ ........ ........ "
              "........ ........ ........ ........ ........ ........ "
              // beyond the 64-bit range
              "........ ........ ........ ........ ........ "
              // at the edges of the 32-bit range
              "........ ........ ........ ........ "
              // low 32 bits of the 64-bit value: 3e9 wraps to a negative column
              "........ ..00.... ....00.. ......00 "
              // truncated toward zero; a numeric string counts, a table reads as 0
              "..00.... 00...... ....00.. 00...... \n");
}

// Shifts in both directions are needed, because reading and writing in place goes wrong in one or
// the other, depending on which end the loop starts from.
TEST(Blit, ImageOntoItselfReadsTheImageAsItWas) {
    // In the large image each row holds its own number in the first two bytes, so a row moved,
    // repeated or lost is noticed. A shift down by one makes the first row of a band depend on the
    // last row of the band above, which another thread may already have overwritten.
    RunResult r = run_blit(R"(
local function row(...) local t = {} for _, v in ipairs({...}) do t[#t + 1] = string.char(v, 0, 0, 255) end return table.concat(t) end
local img = image_from(4, 1, row(0xa, 0xb, 0xc, 0xd))
Gossam.blitImage(img, img, 1, 0, false, 1, 0)
print(grid(img))
img = image_from(4, 1, row(0xa, 0xb, 0xc, 0xd))
Gossam.blitImage(img, img, -1, 0, true, 1, 0)
print(grid(img))
img = image_from(4, 1, row(0xa, 0xb, 0xc, 0xd))
Gossam.blitImage(img, img, 0, 0, false, 2, 0)
print(grid(img))
-- Large enough for worker threads: every band must read the rows as they were.
Gossam.threads(6)
local w, h = 600, 400
local rows = {}
for i = 0, h - 1 do rows[#rows + 1] = string.rep(string.char(i % 256, i // 256, 7, 255), w) end
local big = image_from(w, h, table.concat(rows))
Gossam.blitImage(big, big, 0, 1, false, 1, 0)
local _, _, bytes = image_dump(big)
local stride = w * 4
print(bytes:sub(1, stride) == rows[1], bytes:sub(stride + 1) == table.concat(rows, '', 1, h - 1))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // Moved right by one, a forward loop in place would smear 0a over the whole row. At scale 2
    // the columns read 0, 1, 1 and 2; the final 0c proves that column 2 was read before 0b was
    // written there. In the large image the top row stays and rows 0 to 398 follow it unchanged.
    EXPECT_EQ(r.out,
              "0a0a0b0c\n"
              "0b0c0d0d\n"
              "0a0b0b0c\n"
              "true\ttrue\n");
}

// The four blits go into one target in turn, so a difference in an early one carries into the
// bytes compared at the end. Alpha varies from pixel to pixel in both patterns, which makes the
// blended blits run through many alpha values.
TEST(Blit, SameBytesOnAnyThreadCount) {
    // The target is rebuilt from the same string for each thread count, while the layer is shared,
    // since it is only read.
    RunResult r = run_blit(R"(
local function pattern(w, h, seed)
  local rows = {}
  for y = 0, h - 1 do
    local row = {}
    for x = 0, w - 1 do
      row[x + 1] = string.char((x * 7 + y * 13 + seed) % 256, (x * y + seed) % 256,
                               (x + 3 * y) % 256, (x * 5 + y * 11 + seed * 3) % 256)
    end
    rows[y + 1] = table.concat(row)
  end
  return table.concat(rows)
end
local frame = pattern(960, 544, 1)
local layer = image_from(700, 400, pattern(700, 400, 2))
local results = {}
for _, n in ipairs({1, 6, 64}) do
  Gossam.threads(n)
  local t = image_from(960, 544, frame)
  Gossam.blitImage(t, layer, 130, 77, true, 1, 0)      -- copy path, blended
  Gossam.blitImage(t, layer, -40, 20, true, 1.37, 0)   -- scaled
  Gossam.blitImage(t, layer, 100, 50, false, 1.2, 33)  -- rotated
  Gossam.blitImage(t, t, 3, 5, true, 1, 0)             -- onto itself
  results[#results + 1] = select(3, image_dump(t))
end
print(#results[1], results[1] ~= frame, results[1] == results[2], results[1] == results[3])
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // 2088960 is 960 * 544 * 4, the full size of the image. The second value guards the other two:
    // if no blit drew anything, the results would still agree with each other, but they would
    // equal the starting frame.
    EXPECT_EQ(r.out, "2088960\ttrue\ttrue\ttrue\n");
}

}  // namespace
