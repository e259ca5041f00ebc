// The ray caster's camera, cell walk and surfaces, checked to the byte on
// small scenes whose colours follow by hand from the rules.
//
// Unless a test says otherwise the camera stands at (24, 24) in cell (1, 1)
// with its eye at y = 10 (ground 16, eye height 6), looking along +x. In a
// 16 x 16 image the block at (8, 8) has ndc (0, 0): its ray is exactly
// (1, 0, 0), so it meets x = 32 at distance 8 and the point (32, 10, z).
// An opaque white texel with no light is trunc(0.25 * 255) = 63.
#include "graphics/bands.hpp"
#include "graphics/raycast.hpp"
#include "tests/graphics/raycast_fixture.hpp"

namespace raycast_test {
namespace {

// Walls round cell (1, 1) of a 3 x 3 grid, every surface texture 1.
constexpr const char* kClosedRoom = R"(
white = solid(255, 255, 255)
local all = layer(3, 3, function() return 1 end)
local zero = layer(3, 3, function() return 0 end)
G.setMap(box(3, 3, function(i, j) return i == 1 and j == 1 end), all, all, zero, zero, {nil, white}, {})
)";

const Rgba kAmbientWhite{63, 63, 63, 255};

class RaycastRender : public SceneTest {};

TEST_F(RaycastRender, ClosedWhiteRoomIsAmbientEverywhere) {
    run(kClosedRoom);
    // No fog to speak of: every fog factor rounds away against 1.
    run("G.setRenderDistance(1e12)");
    for (int s : {4, 1, 3}) {
        run("G.setAccuracy(" + std::to_string(s) + ") img = G.createImage(16, 13, 9, 9, 9, 9) G.raycast(img)");
        GossamImage* img = image("img");
        for (int y = 0; y < img->height; ++y)
            for (int x = 0; x < img->width; ++x) ASSERT_EQ(pixel(img, x, y), kAmbientWhite) << s << ": " << x << "," << y;
    }
}

TEST_F(RaycastRender, DistanceFogBlendsTwice) {
    run(kClosedRoom);
    run("img = G.createImage(16, 16, 9, 9, 9, 9) G.raycast(img)");
    // f = 8 / 160 = 0.05 at the centre; base = trunc(63 * 0.95 + fog * 0.05)
    // gives 59 and 72; the closing fog blends again: trunc(59 * 0.95) = 56
    // and trunc(72 * 0.95 + 12.75) = 81.
    EXPECT_EQ(pixel(image("img"), 8, 8), (Rgba{56, 56, 81, 255}));
    // A surface at or beyond the render distance is the fog colour.
    run("G.setRenderDistance(8) G.fog(10, 20, 30) G.raycast(img)");
    EXPECT_EQ(pixel(image("img"), 8, 8), (Rgba{10, 20, 30, 255}));
}

TEST_F(RaycastRender, QuadsInFrontAreCompositedOrSeenThrough) {
    run(kClosedRoom);
    // A quad across the view at x = 28, z from 20 to 28, y from 0 to 16.
    run(R"(
red = solid(255, 0, 0, 128)
clear = solid(0, 255, 0, 0)
G.setRenderDistance(1e12)
img = G.createImage(16, 16, 9, 9, 9, 9)
function front(texture)
  G.setQuads({quad({28, 16, 20}, {28, 16, 28}, {28, 0, 28}, {28, 0, 20}, texture)})
  G.raycast(img)
end
G.setMap(box(3, 3, function(i, j) return i == 1 and j == 1 end), layer(3, 3, function() return 1 end),
         layer(3, 3, function() return 1 end), layer(3, 3, function() return 0 end),
         layer(3, 3, function() return 0 end), {nil, white, red, clear}, {})
front(2)
)");
    GossamImage* img = image("img");
    // Weight 128/255: trunc(255 * w + (1 - w) * 63) = 159, trunc((1 - w) * 63) = 31.
    EXPECT_EQ(pixel(img, 8, 8), (Rgba{159, 31, 31, 255}));
    EXPECT_EQ(pixel(img, 12, 8), (Rgba{159, 31, 31, 255}));
    // The leftmost block's ray passes beside the quad (at z = 17.7) and sees
    // the white wall only.
    EXPECT_EQ(pixel(img, 0, 8), kAmbientWhite);
    // Texels of alpha 0 let the ray on to the wall behind, in the same cell.
    run("front(3)");
    for (int x = 0; x < 16; ++x) EXPECT_EQ(pixel(img, x, 8), kAmbientWhite) << x;
    // An opaque quad replaces the wall.
    run("front(1)");
    EXPECT_EQ(pixel(img, 8, 8), kAmbientWhite);
}

TEST_F(RaycastRender, QuadBehindTheGroundWaitsForIt) {
    // Tilted down by 45 degrees the centre ray meets the ground (y = 16) at
    // x = 30 and, in the same cell, a red quad below the ground at x = 31.
    // The ground is nearer, so the quad is not taken; once the ray has
    // passed a clear ground texel, the quad is.
    run(R"(
function scene(groundTexture)
  G.setMap(box(3, 3, function(i, j) return i == 1 and j == 1 end),
           layer(3, 3, function() return groundTexture end), {}, {}, {},
           {nil, solid(255, 255, 255), solid(255, 0, 0), solid(0, 0, 0, 0)},
           {quad({31, 0, 20}, {31, 0, 28}, {31, -4, 28}, {31, -4, 20}, 2)})
  G.raycast(img)
end
G.setTilt(math.pi / 4)
G.setRenderDistance(1e12)
img = G.createImage(16, 16, 9, 9, 9, 9)
scene(1)
)");
    EXPECT_EQ(pixel(image("img"), 8, 8), kAmbientWhite);
    run("scene(3)");
    EXPECT_EQ(pixel(image("img"), 8, 8), (Rgba{63, 0, 0, 255}));
}

TEST_F(RaycastRender, RayLeavingTheGridEndsInFog) {
    run(R"(
G.setMap({}, {}, {}, {}, {}, {nil, solid(1, 1, 1)}, {})
G.fog(12, 34, 56)
img = G.createImage(7, 5, 9, 9, 9, 9)
G.raycast(img)
)");
    GossamImage* img = image("img");
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) ASSERT_EQ(pixel(img, x, y), (Rgba{12, 34, 56, 255}));
}

TEST_F(RaycastRender, SurfacesWithoutUsableTexturesEndInFog) {
    run(kClosedRoom);
    run(R"(
G.setRenderDistance(1e12)
img = G.createImage(16, 16, 9, 9, 9, 9)
G.killImage(white)
G.raycast(img)
)");
    GossamImage* img = image("img");
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(pixel(img, x, y), (Rgba{0, 0, 255, 255})) << x << "," << y;
    // Texture values beyond the list, or naming nil, are missing too.
    run(R"(
G.fog(1, 2, 3)
G.setMap(box(3, 3, function(i, j) return i == 1 and j == 1 end), layer(3, 3, function() return 2 end),
         layer(3, 3, function() return 9 end), layer(3, 3, function() return 0 end),
         layer(3, 3, function() return 0 end), {nil, nil, solid(255, 255, 255)}, {})
G.raycast(img)
)");
    EXPECT_EQ(pixel(img, 8, 8), (Rgba{1, 2, 3, 255}));   // wall texture 1: nil
    EXPECT_EQ(pixel(img, 8, 15), kAmbientWhite);         // ground texture 2
    EXPECT_EQ(pixel(img, 8, 0), (Rgba{1, 2, 3, 255}));   // ceiling texture 9: beyond the list
}

TEST_F(RaycastRender, EqualBoundaryDistancesStepInZ) {
    // hFOV exactly 2: the block at x = 12 of 16 has ndcX 0.5, so its ray is
    // (1, 0, 1) normalised and reaches x = 32 and z = 32 at the same
    // distance, through the corner of cell (1, 1). Stepping in z first
    // enters cell (1, 2), the red wall; cell (2, 1) is green.
    run(R"(
local walls = layer(3, 3, function(i, j)
  if i == 1 and j == 1 then return 0 elseif i == 1 and j == 2 then return 2 elseif i == 2 and j == 1 then return 3 end
  return 1
end)
G.setMap(walls, {}, {}, {}, {}, {nil, solid(255, 255, 255), solid(255, 0, 0), solid(0, 255, 0)}, {})
G.setFov(2 / 0.0174533)
G.setRenderDistance(1e12)
img = G.createImage(16, 16, 9, 9, 9, 9)
G.raycast(img)
)");
    EXPECT_EQ(pixel(image("img"), 12, 8), (Rgba{63, 0, 0, 255}));
}

TEST_F(RaycastRender, GroundStepFaceIsTexturedFromTheHigherCell) {
    // Cell (2, 1) ahead has its ground raised by 8 (y = 8): the face on
    // x = 32 spans y 8 to 16 and the centre ray, at y = 10, meets it. The
    // face takes the raised cell's ground texture (red); the far wall is
    // green. Lowered by 8 instead, the face spans y 16 to 24, below the ray.
    run(R"(
G.setRenderDistance(1e12)
img = G.createImage(16, 16, 9, 9, 9, 9)
function ground(offset)
  local walls = layer(4, 3, function(i, j) return (j == 1 and (i == 1 or i == 2)) and 0 or (i == 3 and 3 or 1) end)
  local grounds = layer(4, 3, function(i, j) return (i == 2 and j == 1) and 2 or 1 end)
  local lowered = layer(4, 3, function(i, j) return (i == 2 and j == 1) and offset or 0 end)
  G.setMap(walls, grounds, {}, {}, lowered, {nil, solid(255, 255, 255), solid(255, 0, 0), solid(0, 255, 0)}, {})
  G.raycast(img)
end
ground(-8)
)");
    GossamImage* img = image("img");
    EXPECT_EQ(pixel(img, 8, 8), (Rgba{63, 0, 0, 255}));
    run("ground(8)");
    EXPECT_EQ(pixel(img, 8, 8), (Rgba{0, 63, 0, 255}));
    run("ground(0)");
    EXPECT_EQ(pixel(img, 8, 8), (Rgba{0, 63, 0, 255}));
}

TEST_F(RaycastRender, StepFaceBelowAClearGroundIsFoundInTheSecondPass) {
    // Tilted down by atan(1.625), the centre ray goes from the eye (24, 10)
    // through the ground of cell (1, 1) at x = 27.69 and reaches x = 32 at
    // y = 23, on the face down to the ground of cell (2, 1), lowered to
    // y = 24. The ground texel it passes is clear (alpha 0), which marks the
    // ground: the face is found in the second pass, with v = (23 - 16) / 8
    // over the face's own height (texel row 3, green) rather than over the
    // tile size, 7 / 16 (row 1, red). The face takes the texture of (1, 1),
    // whose ground is higher.
    texture("holed", 2, 4, [](int x, int y) {
        if (x == 1 && y == 2) return Rgba{0, 0, 255, 0};
        if (x == 1 && y == 1) return Rgba{255, 0, 0, 255};
        if (x == 1 && y == 3) return Rgba{0, 255, 0, 255};
        return Rgba{255, 255, 255, 255};
    });
    run(R"(
local walls = layer(4, 3, function(i, j) return (j == 1 and (i == 1 or i == 2)) and 0 or 1 end)
local grounds = layer(4, 3, function(i, j) if j ~= 1 then return 0 end return i == 1 and 2 or 1 end)
local lowered = layer(4, 3, function(i, j) return (i == 2 and j == 1) and 8 or 0 end)
G.setMap(walls, grounds, {}, {}, lowered, {nil, solid(255, 255, 255), holed}, {})
G.setTilt(math.atan(1.625))
G.setRenderDistance(1e12)
img = G.createImage(16, 16, 9, 9, 9, 9)
G.raycast(img)
)");
    EXPECT_EQ(pixel(image("img"), 8, 8), (Rgba{0, 63, 0, 255}));
}

TEST_F(RaycastRender, MirrorWallReflectsTheWallBehindTheCamera) {
    // The wall ahead (cell (2, 1)) is white with a white reflection map;
    // every other wall is black. The centre ray is lit 63 at the mirror,
    // pushes a layer (63, 63, 63) of weight 1 - 0.15 = 0.85 and reflects to
    // the black wall at x = 16: trunc(63 * 0.85 + 0.15 * 0) = 53.
    GossamImage* mirror = texture("mirror", 1, 1, [](int, int) { return Rgba{255, 255, 255, 255}; });
    reflection(mirror, 1, 1, [](int, int) { return Rgba{255, 255, 255, 255}; });
    run(R"(
plain = solid(255, 255, 255)
G.setRenderDistance(1e12)
G.fog(0, 0, 0)
function scene(texture)
  local walls = layer(3, 3, function(i, j)
    if i == 1 and j == 1 then return 0 elseif i == 2 and j == 1 then return 1 end
    return 2
  end)
  G.setMap(walls, {}, {}, {}, {}, {nil, texture, solid(0, 0, 0)}, {})
  local img = G.createImage(16, 16, 9, 9, 9, 9)
  G.raycast(img)
  return img
end
img = scene(mirror)
)");
    EXPECT_EQ(pixel(image("img"), 8, 8), (Rgba{53, 53, 53, 255}));
    run("G.setReflection(0.5) img = scene(mirror)");
    EXPECT_EQ(pixel(image("img"), 8, 8), (Rgba{31, 31, 31, 255}));
    // Without bounces a reflective surface is an ordinary opaque one.
    run("G.setRaytrace(0) img = scene(mirror) plainimg = scene(plain)");
    EXPECT_EQ(bytes(image("img")), bytes(image("plainimg")));
    EXPECT_EQ(pixel(image("img"), 8, 8), kAmbientWhite);
}

TEST_F(RaycastRender, RaytraceZeroEqualsNoReflectionMap) {
    rich_scene();
    run(R"(
G.setRaytrace(0)
img = G.createImage(40, 30, 9, 9, 9, 9)
G.raycast(img)
)");
    std::vector<uint8_t> no_bounces = bytes(image("img"));
    // The same scene with the reflection map removed.
    GossamImage* shiny = image("shiny");
    gossam_replace_reflection(shiny, 0, 0, nullptr);
    run("G.setRaytrace(2) G.raycast(img)");
    EXPECT_EQ(bytes(image("img")), no_bounces);
}

TEST_F(RaycastRender, BlocksTakeTheirTopLeftRayAndAreCutAtTheEdge) {
    rich_scene();
    run(R"(
fine = G.createImage(10, 7, 9, 9, 9, 9)
coarse = G.createImage(10, 7, 9, 9, 9, 9)
G.setAccuracy(1) G.raycast(fine)
G.setAccuracy(4) G.raycast(coarse)
)");
    GossamImage* fine = image("fine");
    GossamImage* coarse = image("coarse");
    // Rays at x = 0, 4, 8 and y = 0, 4; the blocks at x = 8 and y = 4 are cut.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(pixel(coarse, x, y), pixel(fine, x - x % 4, y - y % 4)) << x << "," << y;
    // The scene is not uniform, so the comparison above has something to see.
    EXPECT_NE(pixel(fine, 0, 0), pixel(fine, 9, 6));
}

TEST_F(RaycastRender, EveryThreadCountGivesTheSameBytes) {
    // The rich scene reaches walls, planes, step faces, quads, translucent
    // and reflective textures, lights with shadow rays and fog; its rows of
    // blocks differ in cost, so the threads take them in varying turns.
    rich_scene();
    const int hardware = static_cast<int>(hardware_threads());
    for (const char* size : {"37, 29", "64, 48"}) {
        for (int s : {1, 2, 4}) {
            std::vector<uint8_t> first;
            for (int threads : {1, 2, 3, 4, 5, 6, 7, 8, hardware, 200, 2147483647, 0, -4}) {
                run("G.threads(" + std::to_string(threads) + ") G.setAccuracy(" + std::to_string(s) +
                    ") img = G.createImage(" + size + ", 9, 9, 9, 9) G.raycast(img)");
                std::vector<uint8_t> got = bytes(image("img"));
                if (first.empty())
                    first = got;
                else
                    ASSERT_EQ(got, first) << size << " step " << s << " threads " << threads;
                run("G.killImage(img)");
            }
        }
    }
}

}  // namespace
}  // namespace raycast_test
