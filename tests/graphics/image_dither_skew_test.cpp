// dither's noise and doubling, and skew's mapping onto quadrilaterals,
// byte for byte through raw image files.
#include <gtest/gtest.h>

#include "tests/harness/app_dir.hpp"
#include "tests/harness/image_lua.hpp"

using namespace corvel_test;

namespace {

// Starting from a flat grey of 100 lets each printed value be read as 100 plus the noise at that
// position, and the four equal channels show that one offset serves the whole pixel.
TEST(ImageDither, NoiseIsTheHashOfRowAndColumnOnEveryChannel) {
    RunResult r = run_images(R"(
local img = image_from(2, 2, string.rep('\100\100\100\100', 4))
Gossam.dither(img, 10)
print(pixel(img, 0, 0), pixel(img, 1, 0), pixel(img, 0, 1), pixel(img, 1, 1))
-- The same pattern again: the noise depends on position and amount only.
Gossam.dither(img, 10.7)
print(pixel(img, 0, 0), pixel(img, 1, 0), pixel(img, 0, 1), pixel(img, 1, 1))
-- Channels clamp at 0 and 255; a transparent pixel gains alpha.
local edges = image_from(2, 2, string.char(0,0,0,0, 250,3,128,0, 5,255,9,1, 1,255,255,0))
Gossam.dither(edges, 10)
print(pixel(edges, 0, 0), pixel(edges, 1, 0), pixel(edges, 0, 1), pixel(edges, 1, 1))
)");
    // A fatal check, so that when the script fails the test stops here with its stderr instead of
    // going on to compare partial output.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "100,100,100,100\t110,110,110,110\t92,92,92,92\t98,98,98,98\n"
              "100,100,100,100\t120,120,120,120\t84,84,84,84\t96,96,96,96\n"
              "0,0,0,0\t255,13,138,10\t0,247,1,0\t0,253,253,0\n");
}

// Amounts 0.9, -5 and NaN must add no noise, and a nil handle is ignored even when doubling is
// asked for. All three calls go to the same image, so a change made by one of them would still
// show in the dump.
TEST(ImageDither, SmallAmountsAndDoubling) {
    RunResult r = run_images(R"(
local function dump(img) local w, h, b, rw, rh = image_dump(img) return w .. 'x' .. h .. ' ' .. hex(b) .. ' ' .. rw .. 'x' .. rh end
local base = string.char(10,20,30,40, 50,60,70,80)
local a = image_from(2, 1, base)
Gossam.dither(a, 0.9)
Gossam.dither(a, -5)
Gossam.dither(a, 0/0)
Gossam.dither(nil, 5, true)
print(dump(a))
local b = image_from(2, 1, base, 1, 1, '\1\2\3\4')
Gossam.dither(b, 0.9, true)   -- doubled, no noise, reflection map kept
print(dump(b))
local c = image_from(1, 1, '\100\100\100\100')
Gossam.dither(c, 5, true)     -- four noisy copies
print(pixel(c, 0, 0), pixel(c, 1, 0), pixel(c, 0, 1), pixel(c, 1, 1))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // Doubling turns each pixel into a 2 by 2 block: 0a141e28 appears twice in each of two rows.
    // In the last line the copies of 100 differ (-3, +3, +3, -1), so the noise follows positions
    // in the doubled image; noise added before doubling would give four equal pixels.
    EXPECT_EQ(r.out,
              "2x1 0a141e28323c4650 0x0\n"
              "4x2 0a141e280a141e28323c4650323c46500a141e280a141e28323c4650323c4650 1x1\n"
              "97,97,97,97\t103,103,103,103\t103,103,103,103\t99,99,99,99\n");
}

TEST(ImageDither, SevenRowsInBandsOfTwoOnSixThreads) {
    // Bands 0-1, 2-3, 4-5 and 6: every row gets its noise once, none past row 6.
    RunResult r = run_images(R"(
Gossam.threads(6)
local img = image_from(3, 7, string.rep('\50\50\50\50', 21))
Gossam.dither(img, 3)
local w, h, bytes = image_dump(img)
local rows = {}
for y = 0, h - 1 do
  local t = {}
  for x = 0, w - 1 do t[#t + 1] = bytes:byte((y * w + x) * 4 + 1) - 50 end
  rows[#rows + 1] = table.concat(t, ',')
end
print(w, h, table.concat(rows, ' '))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // Each group is one row of red bytes minus 50. A row handled by two bands would show doubled
    // offsets, such as 0,6,-2 instead of 0,3,-1, and a skipped row would read 0,0,0.
    EXPECT_EQ(r.out, "3\t7\t0,3,-1 -1,-2,-1 -2,2,-1 -3,-1,-1 3,-3,1 2,1,2 1,3,-2\n");
}

TEST(ImageDither, HugeAmountsSaturateInsteadOfWrapping) {
    // 1e12 sticks to the largest 32-bit amount: the noise then far exceeds a
    // byte, so every channel lands on 0 or 255 by the sign of its noise.
    RunResult r = run_images(R"(
local img = image_from(3, 2, string.rep('\100\100\100\100', 6))
Gossam.dither(img, 1e12)
local t = {}
for y = 0, 1 do for x = 0, 2 do t[#t + 1] = pixel(img, x, y) end end
print(table.concat(t, ' '))
local same = image_from(1, 1, '\100\100\100\100')
Gossam.dither(same, -1e12)
print(pixel(same, 0, 0))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // Pixels are listed row by row, so the noise is negative at (0,0), (1,0) and (0,1) and
    // positive at the other three. The second image shows that a hugely negative amount adds
    // nothing, just as -5 does.
    EXPECT_EQ(r.out,
              "0,0,0,0 0,0,0,0 255,255,255,255 0,0,0,0 255,255,255,255 255,255,255,255\n"
              "100,100,100,100\n");
}

// Lua: a source whose pixel (x, y) is (x, y, 7, 255), a target filled with a
// marker, and the target drawn as the source coordinates each pixel took.
constexpr const char* kSkewLua = R"(
function coords_image(w, h)
  local t = {}
  for y = 0, h - 1 do for x = 0, w - 1 do t[#t + 1] = string.char(x, y, 7, 255) end end
  return image_from(w, h, table.concat(t))
end
function marked(w, h) return image_from(w, h, string.rep('\200\200\200\200', w * h)) end
function taken(img)
  local w, h, bytes = image_dump(img)
  local rows = {}
  for y = 0, h - 1 do
    local t = {}
    for x = 0, w - 1 do
      local i = (y * w + x) * 4
      local r, g, b, a = bytes:byte(i + 1, i + 4)
      if r == 200 and g == 200 and b == 200 and a == 200 then t[#t + 1] = '..'
      else assert(b == 7 and a == 255) t[#t + 1] = r .. g end
    end
    rows[#rows + 1] = table.concat(t, ' ')
  end
  return table.concat(rows, '\n')
end
function skewed(sw, sh, tw, th, ...)
  local target = marked(tw, th)
  Gossam.skew(coords_image(sw, sh), target, ...)
  return taken(target)
end
)";

// The four points are where the source's top left, top right, bottom left and bottom right corners
// land, in that order. Swapping the left and right points therefore mirrors the picture, and both
// triangles then change the sign of their area together.
TEST(ImageSkew, CornersMapThroughTwoTriangles) {
    RunResult r = run_images(std::string(kSkewLua) + R"(
print(skewed(3, 3, 3, 3, 0, 0, 2, 0, 0, 2, 2, 2)) print()
-- Both areas negative: still mapped, mirrored left to right.
print(skewed(3, 3, 3, 3, 2, 0, 0, 0, 2, 2, 0, 2)) print()
-- 0.5 rounds up; pixels outside the quadrilateral keep their marker.
print(skewed(2, 2, 5, 5, 1, 1, 3, 1, 1, 3, 3, 3)) print()
-- The reciprocal of 9 leaves one coefficient a little below 0 at four border pixels.
print(skewed(4, 4, 4, 4, 0, 0, 3, 0, 0, 3, 3, 3)) print()
-- A quadrilateral folded over its diagonal: the first triangle owns the shared pixels.
print(skewed(3, 2, 6, 4, 5, 0, 0, 1, 5, 3, 0, 3))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // Each cell is source x followed by source y. In the third block the 2 by 2 source is spread
    // over target columns 1 to 3: column 1 reads 0, column 2 lies at 0.5 and reads 1, and column 3
    // reads 1.
    EXPECT_EQ(r.out,
              "00 10 20\n01 11 21\n02 12 22\n\n"
              "20 10 00\n21 11 01\n22 12 02\n\n"
              ".. .. .. .. ..\n.. 00 10 10 ..\n.. 01 11 11 ..\n.. 01 11 11 ..\n.. .. .. .. ..\n\n"
              "00 .. .. 30\n01 11 21 ..\n02 12 22 ..\n03 13 23 33\n\n"
              ".. .. .. .. .. 00\n20 20 10 10 00 00\n21 21 11 11 01 01\n21 21 11 11 01 01\n");
}

// The quadrilateral is drawn as triangles p1-p2-p3 and p2-p3-p4, and a triangle without area must
// be skipped by itself without stopping the other one.
TEST(ImageSkew, DegenerateTrianglesAndTruncatedCoordinates) {
    RunResult r = run_images(std::string(kSkewLua) + R"(
-- p1, p2 and p3 on one line: only the second triangle draws.
print(skewed(3, 3, 4, 4, 0, 0, 1, 1, 2, 2, 3, 0)) print()
-- All four on one line: nothing.
print(skewed(3, 3, 4, 4, 0, 0, 1, 1, 2, 2, 3, 3)) print()
-- 10.9 is used as 10 and -0.9 as 0.
print(skewed(3, 3, 3, 3, 0.9, -0.9, 2.9, 0.5, -0.9, 2.99, 2.2, 2.7) == skewed(3, 3, 3, 3, 0, 0, 2, 0, 0, 2, 2, 2))
print(skewed(2, 1, 13, 2, 10.9, 0, 11.9, 0, 10.9, 1.9, 11.9, 1.9))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // The second triangle has corners (1,1), (2,2) and (3,0), which take source pixels 20, 02 and
    // 22. Target (2,1) is its centre, so its source position is 4/3, 4/3, which rounds to 11. In
    // the last block the source is one row high, so both target rows read source row 0.
    EXPECT_EQ(r.out,
              ".. .. .. 22\n.. 20 11 ..\n.. .. 02 ..\n.. .. .. ..\n\n"
              ".. .. .. ..\n.. .. .. ..\n.. .. .. ..\n.. .. .. ..\n\n"
              "true\n"
              ".. .. .. .. .. .. .. .. .. .. 00 10 ..\n"
              ".. .. .. .. .. .. .. .. .. .. 00 10 ..\n");
}

// Skewing an image onto itself needs the source pixels as they were before the first write. Read
// in place, the first row would become 20 10 20, because column 0 is already overwritten when
// column 2 asks for it.
TEST(ImageSkew, BadHandlesDoNothingAndAnImageCanBeSkewedOntoItself) {
    RunResult r = run_images(std::string(kSkewLua) + R"(
local img = coords_image(3, 2)
-- Mirrored onto itself: every pixel reads the unchanged source.
Gossam.skew(img, img, 2, 0, 0, 0, 2, 1, 0, 1)
print(taken(img)) print()
local target = marked(2, 2)
Gossam.skew(nil, target, 0, 0, 1, 0, 0, 1, 1, 1)
Gossam.skew(img, nil, 0, 0, 1, 0, 0, 1, 1, 1)
Gossam.skew(img, 'no', 0, 0, 1, 0, 0, 1, 1, 1)
gmg_write(os.getenv('HOME') .. '/empty.gmg', 0, 0, '')
local empty = Gossam.loadGossamImage(os.getenv('HOME') .. '/empty.gmg')
Gossam.skew(empty, target, 0, 0, 1, 0, 0, 1, 1, 1)
Gossam.skew(img, empty, 0, 0, 1, 0, 0, 1, 1, 1)
print(taken(target), Gossam.imageSize(empty))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // The target still shows markers after the calls with a nil source and an empty source, and
    // the empty image keeps its 0 by 0 size when used as the target.
    EXPECT_EQ(r.out,
              "20 10 00\n21 11 01\n\n"
              ".. ..\n.. ..\t0\t0\n");
}

}  // namespace
