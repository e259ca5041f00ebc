// Image records as scripts hold them: sizes, checks, double frees, foreign
// handles and reflection maps.
#include <gtest/gtest.h>

#include "tests/harness/app_dir.hpp"

using namespace corvel_test;

namespace {

// Sizes are cut towards zero and then raised to at least 1, so 3.9 by 2.1 gives 3 by 2, while a
// negative, NaN or nil size gives 1. Numeric strings are converted.
TEST(ImageLifetime, CreateImageRaisesSizesToOne) {
    RunResult r = run_in_fresh_app(R"(
local G = Gossam
for _, s in ipairs({{0, -5}, {1, 1}, {3.9, 2.1}, {-1e300, 0/0}, {"4", "2"}, {nil, nil}}) do
  local img = G.createImage(s[1], s[2], 10, 20, 30, 40)
  local w, h = G.imageSize(img)
  io.write(math.type(w), ' ', w, 'x', h, ' ', tostring(G.checkImage(img)), '\n')
  G.killImage(img)
end
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // The word integer matters to scripts: a float size would print as 3.0 rather than 3.
    EXPECT_EQ(r.out,
              "integer 1x1 true\n"
              "integer 1x1 true\n"
              "integer 3x2 true\n"
              "integer 1x1 true\n"
              "integer 4x2 true\n"
              "integer 1x1 true\n");
}

// A freed handle stays in the script's hands, so each use must check it again. killImage ignores a
// dead or foreign value, checkImage answers false, and imageSize raises an error that pcall can
// catch.
TEST(ImageLifetime, KillImageTwiceAndNullHandlesDoNothing) {
    RunResult r = run_in_fresh_app(R"(
local G = Gossam
local a = G.createImage(4, 4, 1, 2, 3, 4)
G.killImage(a)
G.killImage(a)
G.killImage(nil)
G.killImage(12)
print(G.checkImage(a), G.checkImage(nil), G.checkImage("x"))
print(pcall(G.imageSize, a))
print(pcall(G.imageSize, nil))
-- Many images made after frees may get released addresses back; each can be freed.
for i = 1, 2000 do local img = G.createImage(8, 8, i, 0, 0, 255) G.killImage(img) G.killImage(img) end
print('cycles done')
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "false\tfalse\tfalse\n"
              "false\tInvalid GossamImage userdata (image)\n"
              "false\tInvalid GossamImage userdata (image)\n"
              "cycles done\n");
}

// A full userdata of another type must not be taken for an image record merely because it is
// userdata; io.stdout serves as such a value here.
TEST(ImageLifetime, ForeignHandlesAreReadAsNull) {
    RunResult r = run_in_fresh_app(R"(
local G = Gossam
local stray = debug.getregistry()  -- not an image in any way
local model = io.stdout            -- a full userdata of another kind
print(G.checkImage(model), pcall(G.imageSize, model))
local img = G.createImage(2, 3, 0, 0, 0, 0)
print(pcall(G.insertReflection, img, model))
print(pcall(G.insertReflection, model, img))
G.killImage(model)
print(G.imageSize(img))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // The name in parentheses tells which argument was refused: reflectmap for the second argument
    // of insertReflection, image for the first.
    EXPECT_EQ(r.out,
              "false\tfalse\tInvalid GossamImage userdata (image)\n"
              "false\tInvalid GossamImage userdata (reflectmap)\n"
              "false\tInvalid GossamImage userdata (image)\n"
              "2\t3\n");
}

// The map is 7 by 2 and the image 4 by 4, so the printed size also shows that inserting a map
// leaves the image's own size alone.
TEST(ImageLifetime, InsertReflectionCopiesTheMap) {
    RunResult r = run_in_fresh_app(R"(
local G = Gossam
local a = G.createImage(4, 4, 0, 0, 0, 255)
local b = G.createImage(7, 2, 255, 255, 255, 255)
print(select('#', G.insertReflection(a, b)))
G.insertReflection(a, b)        -- replaces the first map
G.killImage(b)                  -- the copy stays with a
print(G.imageSize(a))
print(G.checkImage(a))
print(pcall(G.insertReflection, nil, a))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "0\n"
              "4\t4\n"
              "true\n"
              "false\tInvalid GossamImage userdata (image)\n");
}

// At four bytes a pixel this size needs about 1.8e19 bytes, more than a signed 64-bit count can
// hold. The failure has to reach the script as an ordinary Lua error, with the process still
// running.
TEST(ImageLifetime, ImpossibleSizesRaiseAnErrorInsteadOfCrashing) {
    RunResult r = run_in_fresh_app(R"(
local ok, e = pcall(Gossam.createImage, 2147483647, 2147483647, 0, 0, 0, 0)
print(ok, e)
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "false\tnot enough memory for the image\n");
}

}  // namespace
