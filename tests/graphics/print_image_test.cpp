// printImage: the exact bytes of the block-character text on standard
// output, its layout, and the message for bad input on standard error.
#include <gtest/gtest.h>

#include "tests/harness/app_dir.hpp"
#include "tests/harness/image_lua.hpp"

using namespace corvel_test;

namespace {

// Runs short Lua scripts and compares standard output and standard error separately, so text on
// the wrong stream fails a test. Each cell becomes one character and each row ends in a newline,
// which lets the expected strings be read as small pictures. The scripts use tiny images whose
// bytes are written out, going from the choice of character through layout and output order to
// refused input.
TEST(PrintImage, BrightnessPicksThePaletteEntry) {
    // Alpha is ignored. White reaches only entry 10: the weights sum to about 0.8157.
    RunResult r = run_images(R"(
for _, g in ipairs({0, 10, 40, 70, 100, 130, 160, 190, 220, 240, 255}) do
  Gossam.printImage(image_from(1, 1, string.char(g, g, g, g == 255 and 0 or 255)), 1, 1)
end
Gossam.printImage(image_from(1, 1, '\255\0\0\255'), 1, 1)
Gossam.printImage(image_from(1, 1, '\128\128\128\255'), 1, 1)
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              " \n \n\u2582\n\u2583\n\u2584\n\u2585\n\u2586\n\u2587\n\u259A\n\u2599\n\u258A\n"
              "\u2582\n\u2585\n");
    EXPECT_EQ(r.err, "");
}

TEST(PrintImage, TheImageIsCentredWithTallCells) {
    RunResult r = run_images(R"(
-- 2 x 1 at 4 x 1: cells show pixels 0, 1, 1 and a space (3.5 is not left of the edge).
Gossam.printImage(image_from(2, 1, '\255\255\255\255\128\128\128\255'), 4, 1)
-- Pixels: white, grey, red / blue, green, dark grey.
local six = image_from(3, 2, string.char(255,255,255,255, 128,128,128,255, 255,0,0,255,
                                         0,0,255,255, 0,255,0,255, 40,40,40,255))
Gossam.printImage(six, 7, 3)          -- limited by height: a margin left and right
Gossam.printImage(six, 3, 5)          -- limited by width: blank rows above and below
Gossam.printImage(image_from(4, 1, string.rep('\255', 16)), 4, 3.9)
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // Cells outside the image are written as spaces, so rows keep their full width. In the last
    // call 3.9 rows count as 3: a blank one, the image, a blank one.
    EXPECT_EQ(r.out,
              "\u258A\u2585\u2585 \n"
              "\u258A\u2585\u2585\u2582\u2582\u2582\u2582\n"
              "\u2584\u2584\u2584\u2582\u2582\u2582\u2582\n"
              "\u2584\u2584\u2584\u2582\u2582\u2582\u2582\n"
              "   \n   \n\u2584\u2582\u2582\n   \n   \n"
              "    \n\u258A\u258A\u258A\u258A\n    \n");
}

TEST(PrintImage, StaysInOrderWithPrint) {
    RunResult r = run_images(R"(
local white = image_from(1, 1, '\255\255\255\255')
print('before')
Gossam.printImage(white, 2, 1)
io.write('between\n')
Gossam.printImage(white, 1, 3)
print('after')
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // Text held back in a separate buffer would land on the wrong side of the lines that print and
    // io.write produce.
    EXPECT_EQ(r.out, "before\n\u258A\u258A\nbetween\n \n\u258A\n \nafter\n");
}

TEST(PrintImage, BadInputWritesTheMessageToStandardErrorOnly) {
    // A width of 0.9 is refused like 0. The loop counts the returned values, so 0 means nothing
    // came back, not even nil. The last call asks for a size too large to hold and goes through
    // pcall because it raises an error.
    RunResult r = run_images(R"(
local img = image_from(1, 1, '\255\255\255\255')
gmg_write(os.getenv('HOME') .. '/empty.gmg', 3, 0, '')
local empty = Gossam.loadGossamImage(os.getenv('HOME') .. '/empty.gmg')
local cases = {{img, 0, 24}, {nil, 80, 24}, {img, 80, 0}, {img, -1, -1}, {img, 0.9, 5},
               {img, nil, nil}, {empty, 80, 24}, {'image', 80, 24}}
for _, c in ipairs(cases) do
  print(select('#', Gossam.printImage(c[1], c[2], c[3])))
end
print(pcall(Gossam.printImage, img, 1e12, 1e12))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0\n0\n0\n0\n0\n0\n0\n0\nfalse\tnot enough memory for the image\n");
    std::string expected;
    // One line for each of the eight refused calls. The ninth reports through its Lua error and
    // adds nothing here.
    for (int i = 0; i < 8; ++i) expected += "Invalid input parameters.\n";
    EXPECT_EQ(r.err, expected);
}

}  // namespace
