// Enlargement, block smoothing and cropping, checked byte for byte through
// raw image files.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/harness/app_dir.hpp"
#include "tests/harness/image_lua.hpp"

using namespace corvel_test;

namespace {

// Lua: an image of w x h opaque pixels whose red bytes are given, row by row.
constexpr const char* kRedRow = R"(
function red_image(w, h, reds)
  local t = {}
  for k = 1, w * h do t[k] = string.char(reds[k], 0, 0, 255) end
  return image_from(w, h, table.concat(t))
end
function reds(img)
  local w, h, bytes = image_dump(img)
  local t = {}
  for k = 1, w * h do t[k] = bytes:byte(k * 4 - 3) end
  return w .. 'x' .. h .. ':' .. table.concat(t, ',')
end
)";

// Factors up to 1, NaN, both infinities and a string that is no number are ignored without an
// error. One image goes through the whole loop, so a change made by any factor would also show in
// the lines after it.
TEST(ImageResample, BilinearFactorsThatDoNotEnlargeChangeNothing) {
    RunResult r = run_images(std::string(kRedRow) + R"(
local img = red_image(3, 2, {1, 2, 3, 4, 5, 6})
for k, f in ipairs({1, 0.5, 0, -3, 0/0, math.huge, -math.huge, 'x'}) do
  Gossam.bilinear(img, f)
  io.write(k, ' ', reds(img), '\n')
end
Gossam.bilinear(nil, 2)
print(Gossam.checkImage(img))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "1 3x2:1,2,3,4,5,6\n"
              "2 3x2:1,2,3,4,5,6\n"
              "3 3x2:1,2,3,4,5,6\n"
              "4 3x2:1,2,3,4,5,6\n"
              "5 3x2:1,2,3,4,5,6\n"
              "6 3x2:1,2,3,4,5,6\n"
              "7 3x2:1,2,3,4,5,6\n"
              "8 3x2:1,2,3,4,5,6\n"
              "true\n");
}

TEST(ImageResample, BilinearEnlargesWithTruncatedSizesAndSaturatedEdges) {
    RunResult r = run_images(std::string(kRedRow) + R"(
-- The first column extrapolates to 318.75: it sticks to 255 instead of wrapping.
local a = red_image(2, 1, {255, 0})
Gossam.bilinear(a, 2)
print(reds(a))
-- Extrapolating below 0 sticks to 0 (the mirror case).
local b = red_image(2, 1, {0, 255})
Gossam.bilinear(b, 2)
print(reds(b))
-- 4.5 truncates to 4. The edges of a white image stay white; single-precision
-- weights that sum a little below 1 truncate one pixel to 254.
local c = image_from(3, 3, string.rep('\255\255\255\255', 9))
Gossam.bilinear(c, 1.5)
local w, h, bytes = image_dump(c)
print(w, h, select(2, bytes:gsub('[^\255]', '')), pixel(c, 0, 2))
-- All four channels are filtered alike.
local d = image_from(2, 1, '\255\0\10\200' .. '\0\255\20\100')
Gossam.bilinear(d, 2)
print(pixel(d, 0, 0), pixel(d, 1, 0), pixel(d, 2, 0), pixel(d, 3, 1))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // Output column x samples the source at (x + 0.5) / 2 - 0.5, that is -0.25, 0.25, 0.75 and so
    // on. For 255 and 0 this gives 318.75, 191.25 and 63.75, stored as 255, 191 and 63. The left
    // edge extrapolates, so blue 10 and 20 start at 7.5, cut to 7, but the right edge repeats the
    // last pixel, hence 20,100 at the end.
    EXPECT_EQ(r.out,
              "4x2:255,191,63,0,255,191,63,0\n"
              "4x2:0,63,191,255,0,63,191,255\n"
              "4\t4\t4\t254,254,254,254\n"
              "255,0,7,225\t191,63,12,175\t63,191,17,125\t0,255,20,100\n");
}

// The reflection map belongs to the image but is not scaled with it: its 1 by 3 pixels come
// through a threefold enlargement unchanged.
TEST(ImageResample, BilinearKeepsTheReflectionMapAndRefusesImpossibleSizes) {
    RunResult r = run_images(std::string(kRedRow) + R"(
local img = image_from(2, 2, string.rep('\1\2\3\4', 4), 1, 3, string.rep('\9\8\7\6', 3))
Gossam.bilinear(img, 3)
local w, h, _, rw, rh, rbytes = image_dump(img)
print(w, h, rw, rh, rbytes == string.rep('\9\8\7\6', 3))
-- 2 * 2^30 rows do not fit a 32-bit size: a clear error, the image unchanged.
print(pcall(Gossam.bilinear, img, 2^30))
print(Gossam.imageSize(img))
-- A cleared record (no pixel buffer) stays 0 by 0.
local empty = Gossam.loadGossamImage(os.getenv('HOME') .. '/none.gmg')
gmg_write(os.getenv('HOME') .. '/bad.gmg', 0, 0, '')
local zero = Gossam.loadGossamImage(os.getenv('HOME') .. '/bad.gmg')
Gossam.bilinear(zero, 4)
local zw, zh = image_dump(zero)
print(Gossam.checkImage(empty), zw, zh)
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // The image is already 6 by 6 when the factor 2^30 arrives, so a side would need 6442450944
    // pixels, above the 32-bit limit of 2147483647. The size printed afterwards shows that the
    // refusal came before the image was altered.
    EXPECT_EQ(r.out,
              "6\t6\t1\t3\ttrue\n"
              "false\tnot enough memory for the image\n"
              "6\t6\n"
              "false\t0\t0\n");
}

// Sizes from a file or a factor are untrusted. An image without pixels
// needs no column table and no row work, whatever its other side; a
// destination that cannot be had is refused before anything else is made.
TEST(ImageResample, BilinearAndDitherOfImpossibleOrEmptyResults) {
    // These settings go to the game process that the test starts, not to the test itself.
    RunOptions options;
    // As on a machine without that much memory, under the sanitizers too.
    for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
        // getenv returns null for an unset variable, and building a std::string from null is
        // undefined, hence the fallback to an empty text below.
        const char* set = std::getenv(name);
        // Settings already in the environment are kept, and the new one is appended after a colon,
        // the separator of sanitizer options. With it a failed allocation returns null to the
        // program instead of ending the process, so the script can see the error.
        options.env[name] = std::string(set ? set : "") + ":allocator_may_return_null=1";
    }
    AppDir app;
    RunResult r = app.run_game(std::string(kImageLua) + R"(
local home = os.getenv('HOME') .. '/'
gmg_write(home .. 'wide.gmg', 536936450, 0, '')
local wide = Gossam.loadGossamImage(home .. 'wide.gmg')
Gossam.bilinear(wide, 1.5)
print(Gossam.imageSize(wide))
Gossam.dither(wide, 5, true)
Gossam.dither(wide, 5)
print(Gossam.imageSize(wide))
gmg_write(home .. 'tall.gmg', 0, 1000000000, '')
local tall = Gossam.loadGossamImage(home .. 'tall.gmg')
Gossam.bilinear(tall, 2)
Gossam.dither(tall, 3)
print(Gossam.imageSize(tall))
print(pcall(Gossam.bilinear, Gossam.createImage(1, 1), 1e8))
)",
                               options);
    ASSERT_EQ(r.status, 0) << r.err;
    // 536936450 * 1.5 is 805404675, but single-precision values of that size lie 64 apart, so the
    // width becomes 805404672, and doubling gives 1610809344. In the last case a side of 1e8 fits
    // 32 bits; it is the total of 4e16 bytes that cannot be had.
    EXPECT_EQ(r.out,
              "805404672\t0\n"
              "1610809344\t0\n"
              "0\t2000000000\n"
              "false\tnot enough memory for the image\n");
}

// Pixels off the grid are replaced and have no influence on the result, which is why they hold
// fillers such as 9 and 7. setAccuracy sets the grid step and stays in force for later calls, so
// each case sets its own after the first.
TEST(ImageResample, BilinearSolidInterpolatesBetweenGridSamples) {
    RunResult r = run_images(std::string(kRedRow) + R"(
-- step 4: 63.75, 127.5 and 191.25 round half away from zero; pixel 4 is a sample.
local a = red_image(5, 1, {0, 9, 9, 9, 255})
Gossam.bilinearSolid(a)
print(reds(a))
-- step 2 on 5 x 3: samples at columns 0, 2, 4 and rows 0, 2. The last column
-- has no sample to its right and copies; rows interpolate between rows 0 and 2.
Gossam.setAccuracy(2)
local b = red_image(5, 3, {10, 0, 30, 0, 101,   7, 7, 7, 7, 7,   50, 0, 70, 0, 200})
Gossam.bilinearSolid(b)
print(reds(b))
-- step 3 on 4 x 1: column 3 is the right-hand sample of columns 1 and 2.
Gossam.setAccuracy(3)
local c = red_image(4, 1, {0, 1, 1, 200})
Gossam.bilinearSolid(c)
print(reds(c))
-- A step wider than the image: only pixel (0, 0) is a sample; all copy it.
Gossam.setAccuracy(1000)
local d = red_image(3, 2, {42, 1, 2, 3, 4, 5})
Gossam.bilinearSolid(d)
print(reds(d))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // Rounding happens once, at the end. In the middle row of the second image, column 3 averages
    // 65.5 and 135 to 100.25 and gives 100; starting from the already rounded 66 would give 100.5
    // and then 101.
    EXPECT_EQ(r.out,
              "5x1:0,64,128,191,255\n"
              "5x3:10,20,30,66,101,30,40,50,100,151,50,60,70,135,200\n"
              "4x1:0,67,133,200\n"
              "3x2:42,42,42,42,42,42\n");
}

// A step or thread count below 1 turns the call into a no-op, which the surviving 9s reveal. A nil
// or foreign handle is ignored too, so pcall returns true, where modifyImage would raise an error.
TEST(ImageResample, BilinearSolidNeedsAPositiveStepAndThreadCount) {
    RunResult r = run_images(std::string(kRedRow) + R"(
local function try(accuracy, threads)
  Gossam.setAccuracy(accuracy)
  Gossam.threads(threads)
  local img = red_image(5, 1, {0, 9, 9, 9, 255})
  Gossam.bilinearSolid(img)
  io.write(accuracy, ' ', threads, ' ', reds(img), '\n')
end
try(0, 6)
try(-4, 6)
try(4, 0)
try(4, -2)
try(4, 1)
Gossam.bilinearSolid(nil)
print(pcall(Gossam.bilinearSolid, 'not an image'))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "0 6 5x1:0,9,9,9,255\n"
              "-4 6 5x1:0,9,9,9,255\n"
              "4 0 5x1:0,9,9,9,255\n"
              "4 -2 5x1:0,9,9,9,255\n"
              "4 1 5x1:0,64,128,191,255\n"
              "true\n");
}

// Both requested sides must be at least 1 and no larger than the image; one side too large refuses
// the whole call, even if the other would shrink. Fractions are cut first, so 2.9 by 1.9 means 2
// by 1.
TEST(ImageResample, TrimKeepsTheTopLeftCornerOnlyWhenItShrinks) {
    RunResult r = run_images(std::string(kRedRow) + R"(
local sizes = {{3, 2}, {4, 2}, {3, 3}, {0, 1}, {2, 0}, {-1, 1}, {2.9, 1.9}, {nil, nil}, {2, 2}, {1, 1}}
for _, s in ipairs(sizes) do
  local img = red_image(3, 2, {1, 2, 3, 4, 5, 6})
  Gossam.trimImage(img, s[1], s[2])
  io.write(tostring(s[1]), ' ', tostring(s[2]), ' ', reds(img), '\n')
end
local img = image_from(3, 2, string.rep('\1\2\3\4', 6), 1, 1, '\9\9\9\9')
Gossam.trimImage(img, 2, 1)
local w, h, bytes, rw, rh = image_dump(img)
print(w, h, hex(bytes), rw, rh)
Gossam.trimImage(nil, 1, 1)
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // The 2 by 2 result 1,2,4,5 shows that the second row is taken from the start of the old row
    // of 3 pixels; copying the first four pixels in sequence would give 1,2,3,4. The last line
    // shows that the reflection map survives the trim.
    EXPECT_EQ(r.out,
              "3 2 3x2:1,2,3,4,5,6\n"
              "4 2 3x2:1,2,3,4,5,6\n"
              "3 3 3x2:1,2,3,4,5,6\n"
              "0 1 3x2:1,2,3,4,5,6\n"
              "2 0 3x2:1,2,3,4,5,6\n"
              "-1 1 3x2:1,2,3,4,5,6\n"
              "2.9 1.9 2x1:1,2\n"
              "nil nil 3x2:1,2,3,4,5,6\n"
              "2 2 2x2:1,2,4,5\n"
              "1 1 1x1:1\n"
              "2\t1\t0102030401020304\t1\t1\n");
}

}  // namespace
