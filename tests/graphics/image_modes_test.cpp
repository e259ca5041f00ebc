// The colour modes of modifyImage and mirrorImage, byte for byte, with their
// errors and the "Invalid image" line.
#include <gtest/gtest.h>

#include "tests/harness/app_dir.hpp"
#include "tests/harness/image_lua.hpp"

using namespace corvel_test;

namespace {

// The fixture is loaded anew for each mode because modifyImage changes the image in place. The
// last three modes, 9, 0 and -1, match no operation and must leave the bytes as they are.
TEST(ImageModes, EveryModeGivesTheSinglePrecisionBytes) {
    // Columns: opaque white, transparent white, an opaque colour, a transparent
    // colour, and two half-transparent pixels. Fill colour 12, 250, 300.
    RunResult r = run_images(R"(
local fixture = string.char(255,255,255,255, 255,255,255,0, 200,100,50,255,
                            10,20,30,0, 65,0,130,77, 64,32,16,128)
for _, mode in ipairs({CORVEL_GREYSCALE, CORVEL_INACTIVE, CORVEL_AETHER_INVERT, CORVEL_COLOUR_INVERT,
                       CORVEL_COLOUR_FILL, CORVEL_AETHER_CLEANUP, CORVEL_AETHER_FILL, CORVEL_AETHER_SET,
                       9, 0, -1}) do
  local img = image_from(6, 1, fixture)
  Gossam.modifyImage(img, mode, 12, 250, 300, 99)
  local t = {}
  for x = 0, 5 do t[#t + 1] = pixel(img, x, 0) end
  io.write(mode, ' ', table.concat(t, ' '), '\n')
end
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // Mode 2 lies halfway between the colour and its mode 1 grey: (200 + 84) / 2 = 142. Modes 3
    // and 4 pin the truncation of the float arithmetic, so alpha 77 inverts to 177 where integer
    // subtraction would give 178. Mode 8 divides colour by alpha: 65 * 255 / 77 gives 215, 130
    // sticks to 255, and pixels with alpha 0 are left alone.
    EXPECT_EQ(r.out,
              "1 207,207,207,255 255,255,255,0 84,84,84,255 10,20,30,0 53,53,53,77 26,26,26,128\n"
              "2 231,231,231,255 255,255,255,0 142,92,67,255 10,20,30,0 59,26,91,77 45,29,21,128\n"
              "3 0,0,0,0 0,0,0,255 0,0,0,0 0,0,0,255 0,0,0,177 0,0,0,126\n"
              "4 0,0,0,255 0,0,0,0 54,155,205,255 245,235,225,0 189,255,124,77 191,223,239,128\n"
              "5 12,250,255,255 12,250,255,0 12,250,255,255 12,250,255,0 12,250,255,77 12,250,255,128\n"
              "6 255,255,255,255 255,255,255,255 200,100,50,255 10,20,30,255 65,0,130,255 64,32,16,255\n"
              "7 255,255,255,255 12,250,255,255 200,100,50,255 12,250,255,255 65,0,130,255 64,32,16,255\n"
              "8 255,255,255,255 255,255,255,0 200,100,50,255 10,20,30,0 215,0,255,77 127,63,31,128\n"
              "9 255,255,255,255 255,255,255,0 200,100,50,255 10,20,30,0 65,0,130,77 64,32,16,128\n"
              "0 255,255,255,255 255,255,255,0 200,100,50,255 10,20,30,0 65,0,130,77 64,32,16,128\n"
              "-1 255,255,255,255 255,255,255,0 200,100,50,255 10,20,30,0 65,0,130,77 64,32,16,128\n");
}

// All 256 values are tried because a trip through floats with truncation can lose one step for
// some values and not for others. A channel the mode does not change must not pay that price.
TEST(ImageModes, ChannelsAModeLeavesAloneComeBackExactly) {
    // Every byte value in every channel: fill keeps alpha, clean-up keeps colour,
    // and the reflection map is never touched.
    RunResult r = run_images(R"(
local t = {}
for v = 0, 255 do t[#t + 1] = string.char(v, v, v, v) end
local all = table.concat(t)
local fill = image_from(256, 1, all, 1, 1, '\1\2\3\4')
Gossam.modifyImage(fill, CORVEL_COLOUR_FILL, 0, 0, 0)
local cleanup = image_from(256, 1, all)
Gossam.modifyImage(cleanup, CORVEL_AETHER_CLEANUP)
local _, _, fbytes, rw, rh, rbytes = image_dump(fill)
local _, _, cbytes = image_dump(cleanup)
local alpha_kept, colour_kept = true, true
for v = 0, 255 do
  alpha_kept = alpha_kept and fbytes:byte(v * 4 + 4) == v and fbytes:byte(v * 4 + 1) == 0
  colour_kept = colour_kept and cbytes:sub(v * 4 + 1, v * 4 + 3) == string.char(v, v, v)
                and cbytes:byte(v * 4 + 4) == 255
end
print(alpha_kept, colour_kept, rw, rh, hex(rbytes))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "true\ttrue\t1\t1\t01020304\n");
}

// Fill colours clamp, unlike the colours of createImage, which keep their low byte: -20 gives 0
// here and 1e300 gives 255. A numeric string is converted, 254.9 is cut to 254 and nil counts as
// 0. Alpha stays 4 through both fills.
TEST(ImageModes, FillColoursOutOfRangeAreClampedAndNaNIsZero) {
    RunResult r = run_images(R"(
local img = image_from(1, 1, '\1\2\3\4')
Gossam.modifyImage(img, CORVEL_COLOUR_FILL, -20, 1e300, 0/0)
print(pixel(img, 0, 0))
Gossam.modifyImage(img, CORVEL_COLOUR_FILL, '128', 254.9, nil)
print(pixel(img, 0, 0))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0,255,0,4\n128,254,0,4\n");
}

// Two kinds of bad input are kept apart. A value that is no image raises an error, while a valid
// handle to an image without pixels raises nothing and keeps its size.
TEST(ImageModes, BadImagesRaiseOrReportInvalidImage) {
    RunResult r = run_images(R"(
print(pcall(Gossam.modifyImage, nil, 1))
print(pcall(Gossam.modifyImage, {}, 1))
print(pcall(Gossam.mirrorImage, nil, true))
-- A 0-by-0 image read from a file has a buffer but no pixels.
gmg_write(os.getenv('HOME') .. '/empty.gmg', 0, 0, '')
local empty = Gossam.loadGossamImage(os.getenv('HOME') .. '/empty.gmg')
io.stderr:write('[')
Gossam.modifyImage(empty, CORVEL_GREYSCALE)
io.stderr:write(']')
Gossam.mirrorImage(empty, true)
Gossam.mirrorImage(empty, false)
print(Gossam.imageSize(empty))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "false\tInvalid GossamImage userdata (image)\n"
              "false\tInvalid GossamImage userdata (image)\n"
              "false\tInvalid GossamImage userdata (image)\n"
              "0\t0\n");
    // The brackets enclose just the modifyImage call, so the message must come from it. Since
    // nothing may follow the closing bracket, the two mirrorImage calls on the empty image have to
    // be silent.
    EXPECT_EQ(r.err, "[Invalid image\n]");
}

// The bytes 1 to 12 are all different, so a reversal that worked on bytes instead of pixels would
// show up as 12,11,10,9. The width and height of 3 also cover a middle pixel that must stay where
// it is.
TEST(ImageMirror, RowsReverseOrSwapWithPixelsKeptWhole) {
    RunResult r = run_images(R"(
local function rows(img)
  local w, h = Gossam.imageSize(img)
  local out = {}
  for y = 0, h - 1 do
    local t = {}
    for x = 0, w - 1 do t[#t + 1] = pixel(img, x, y) end
    out[#out + 1] = table.concat(t, ' ')
  end
  return table.concat(out, ' / ')
end
local a = image_from(3, 1, string.char(1,2,3,4, 5,6,7,8, 9,10,11,12))
Gossam.mirrorImage(a, true)
print(rows(a))
local b = image_from(1, 3, string.char(1,2,3,4, 5,6,7,8, 9,10,11,12))
Gossam.mirrorImage(b, false)
print(rows(b))
local c = image_from(2, 2, string.char(1,1,1,1, 2,2,2,2, 3,3,3,3, 4,4,4,4))
Gossam.mirrorImage(c, 0)       -- 0 is true in Lua
print(rows(c))
Gossam.mirrorImage(c)          -- nil: top to bottom
print(rows(c))
local one = image_from(1, 1, '\7\7\7\7')
Gossam.mirrorImage(one, true)
Gossam.mirrorImage(one, false)
print(rows(one))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // The two lines for the 2 by 2 image build on each other: the first call reverses each row,
    // and the second swaps the rows of that result, which leaves the image turned by half a turn.
    EXPECT_EQ(r.out,
              "9,10,11,12 5,6,7,8 1,2,3,4\n"
              "9,10,11,12 / 5,6,7,8 / 1,2,3,4\n"
              "2,2,2,2 1,1,1,1 / 4,4,4,4 3,3,3,3\n"
              "4,4,4,4 3,3,3,3 / 2,2,2,2 1,1,1,1\n"
              "7,7,7,7\n");
}

}  // namespace
