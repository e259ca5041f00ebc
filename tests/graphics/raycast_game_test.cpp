// Gossam.raycast as a game calls it, in the real program: a closed room,
// thread counts, and the calls that draw nothing.
#include <gtest/gtest.h>

#include "tests/harness/app_dir.hpp"
#include "tests/harness/image_lua.hpp"

using namespace corvel_test;

namespace {

RunResult run_lua(const std::string& lua) {
    AppDir app;
    return app.run_game(std::string(kImageLua) + lua);
}

// Walls round cell (1, 1) of a 3 x 3 grid; the camera in it sees white
// walls, ceiling and ground, lit by the ambient level 0.25 only.
constexpr const char* kRoom = R"(
local G = Gossam
white = G.createImage(2, 2, 255, 255, 255, 255)
local function layer(f) local t = {} for i = 1, 3 do t[i] = {} for j = 1, 3 do t[i][j] = f(i - 1, j - 1) end end return t end
G.setMap(layer(function(i, j) return (i == 1 and j == 1) and 0 or 1 end), layer(function() return 1 end),
         layer(function() return 1 end), layer(function() return 0 end), layer(function() return 0 end),
         {nil, white}, {})
G.setPlayerPosition(24, 24) G.setPlayerRotation(0) G.setTilt(0) G.setPlayerHeight(6)
G.setAccuracy(4) G.setRenderDistance(1e12)
)";

TEST(RaycastGame, ClosedRoomIsTheSameOnEveryThreadCount) {
    RunResult r = run_lua(std::string(kRoom) + R"(
local G = Gossam
local first
for _, n in ipairs({1, 6, 7, 200}) do
  G.threads(n)
  local img = G.createImage(30, 17, 1, 2, 3, 4)
  print(select('#', G.raycast(img)))
  local w, h, bytes = image_dump(img)
  if first == nil then first = bytes end
  print(n, bytes == first, bytes == string.rep('\63\63\63\255', w * h))
  G.killImage(img)
end
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "0\n1\ttrue\ttrue\n"
              "0\n6\ttrue\ttrue\n"
              "0\n7\ttrue\ttrue\n"
              "0\n200\ttrue\ttrue\n");
}

TEST(RaycastGame, CallsThatDrawNothing) {
    RunResult r = run_lua(std::string(kRoom) + R"(
local G = Gossam
local img = G.createImage(8, 8, 1, 2, 3, 4)
local before = select(3, image_dump(img))
print(pcall(G.raycast, nil))
print(pcall(G.raycast))
print(pcall(G.raycast, 'image'))
G.setAccuracy(0)
G.raycast(img)
print(select(3, image_dump(img)) == before)
G.setAccuracy(4)
G.raycast(img)
print(pixel(img, 7, 7))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "true\ntrue\ntrue\ntrue\n63,63,63,255\n");
}

TEST(RaycastGame, FreedTextureIsMissing) {
    // Every surface's texture was freed: each ray ends on it in the fog colour.
    RunResult r = run_lua(std::string(kRoom) + R"(
local G = Gossam
G.killImage(white)
G.fog(10, 200, 30)
local img = G.createImage(8, 8, 1, 2, 3, 4)
G.raycast(img)
print(pixel(img, 0, 0), pixel(img, 4, 4), pixel(img, 7, 7))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "10,200,30,255\t10,200,30,255\t10,200,30,255\n");
}

}  // namespace
