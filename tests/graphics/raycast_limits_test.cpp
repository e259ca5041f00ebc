// The ray caster at the edges of its input: calls that draw nothing, huge
// block sizes and thread counts, settings outside their ranges, and values
// that are not numbers. Run under the sanitizers these also show that no
// float reaches an undefined integer conversion.
#include "tests/graphics/raycast_fixture.hpp"

namespace raycast_test {
namespace {

class RaycastLimits : public SceneTest {};

constexpr const char* kRoom = R"(
G.setMap(box(3, 3, function(i, j) return i == 1 and j == 1 end), layer(3, 3, function() return 1 end),
         layer(3, 3, function() return 1 end), {}, {}, {nil, solid(255, 255, 255)}, {})
img = G.createImage(12, 9, 9, 8, 7, 6)
)";

TEST_F(RaycastLimits, CallsThatDrawNothing) {
    run(kRoom);
    const std::vector<uint8_t> untouched = bytes(image("img"));
    const char* cases[] = {
        "G.raycast(nil)",
        "G.raycast()",
        "G.raycast(12)",
        "G.raycast({})",
        "local gone = G.createImage(4, 4, 0, 0, 0, 0) G.killImage(gone) G.raycast(gone)",
        "G.setAccuracy(0) G.raycast(img)",
        "G.setAccuracy(-3) G.raycast(img)",
        "G.setSize(0) G.raycast(img)",
        "G.setSize(-16) G.raycast(img)",
        "G.setSize(0/0) G.raycast(img)",
        "G.setSize(math.huge) G.raycast(img)",
        "G.setPlayerPosition(0/0, 24) G.raycast(img)",
        "G.setPlayerPosition(24, -math.huge) G.raycast(img)",
        "G.setPlayerHeight(0/0) G.raycast(img)",
        "G.setPlayerRotation(0/0) G.raycast(img)",
        "G.setTilt(math.huge) G.raycast(img)",
        "G.setFov(0/0) G.raycast(img)",
    };
    for (const char* code : cases) {
        reset_scene();
        run(kRoom);
        run(std::string("img = G.createImage(12, 9, 9, 8, 7, 6) ") + code);
        EXPECT_EQ(bytes(image("img")), untouched) << code;
    }
}

TEST_F(RaycastLimits, HugeStepIsOneBlock) {
    rich_scene();
    run(R"(
fine = G.createImage(23, 17, 9, 9, 9, 9)
G.setAccuracy(1) G.raycast(fine)
img = G.createImage(23, 17, 9, 9, 9, 9)
G.setAccuracy(2147483647) G.raycast(img)
)");
    GossamImage* fine = image("fine");
    GossamImage* img = image("img");
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x) ASSERT_EQ(pixel(img, x, y), pixel(fine, 0, 0)) << x << "," << y;
    // Odd steps and more threads than block rows.
    run("G.setAccuracy(1) G.threads(1) G.raycast(fine) G.setAccuracy(3) G.threads(100) G.raycast(img)");
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x) ASSERT_EQ(pixel(img, x, y), pixel(fine, x - x % 3, y - y % 3)) << x << "," << y;
}

TEST_F(RaycastLimits, FogOutsideItsRangeSaturates) {
    // Rays that never meet the grid take the fog colour itself: 300 and -20
    // are kept as 255 and 0 rather than wrapping to 44 and 236.
    run(R"(
G.setMap({}, {}, {}, {}, {}, {nil, solid(1, 1, 1)}, {})
G.fog(300, -20, 128.9)
img = G.createImage(5, 5, 9, 9, 9, 9)
G.raycast(img)
)");
    GossamImage* img = image("img");
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) ASSERT_EQ(pixel(img, x, y), (Rgba{255, 0, 128, 255}));
    // Blended into a surface: at the centre (distance 8, f = 0.05) red is
    // trunc(63 * 0.95 + 1000 * 0.05) = 109, then trunc(109 * 0.95 + 50) = 153,
    // in range; green goes 9, then trunc(9 * 0.95 - 50) = -41, kept as 0
    // instead of wrapping to 215; a fog that is not a number gives 0.
    run(kRoom);
    run("G.fog(1000, -1000, 0/0) img = G.createImage(16, 16, 9, 9, 9, 9) G.raycast(img)");
    EXPECT_EQ(pixel(image("img"), 8, 8), (Rgba{153, 0, 0, 255}));
}

TEST_F(RaycastLimits, ReflectionWeightStaysBetweenZeroAndOne) {
    // The mirror of cell (2, 1) in front, black walls elsewhere: with an
    // intensity of 2 the layer's weight 1 - 2 is held at 0, so the pixel is
    // the reflected black wall (0), not trunc(63 * -1) wrapped to 193.
    GossamImage* mirror = texture("mirror", 1, 1, [](int, int) { return Rgba{255, 255, 255, 255}; });
    reflection(mirror, 1, 1, [](int, int) { return Rgba{255, 255, 255, 255}; });
    run(R"(
local walls = layer(3, 3, function(i, j)
  if i == 1 and j == 1 then return 0 elseif i == 2 and j == 1 then return 1 end
  return 2
end)
G.setMap(walls, {}, {}, {}, {}, {nil, mirror, solid(0, 0, 0)}, {})
G.setRenderDistance(1e12)
G.fog(0, 0, 0)
img = G.createImage(16, 16, 9, 9, 9, 9)
G.setReflection(2) G.raycast(img)
)");
    EXPECT_EQ(pixel(image("img"), 8, 8), (Rgba{0, 0, 0, 255}));
    // A negative intensity holds the weight at 1: the mirror's own colour.
    run("G.setReflection(-3) G.raycast(img)");
    EXPECT_EQ(pixel(image("img"), 8, 8), (Rgba{63, 63, 63, 255}));
}

TEST_F(RaycastLimits, OddSettingsRenderWithoutFault) {
    // No particular image is asked of these; the render must finish and
    // fill every pixel.
    const char* cases[] = {
        "G.setRenderDistance(0)",
        "G.setRenderDistance(-5)",
        "G.setRenderDistance(0/0)",
        "G.setRenderDistance(math.huge)",
        "G.setTilt(math.pi / 2)",
        "G.setFov(0)",
        "G.setFov(1e30)",
        "G.setPlayerPosition(-1e30, 1e30)",
        "G.setPlayerPosition(-8, 24)",
        "G.setLightLevel(0/0, 0/0)",
        "G.setLightLevel(1e30, 1e30)",
        "G.spawnLight(0/0, 24, 4, 255, 255, 255, 100)",
        "G.spawnLight(24, 24, 4, 255, 255, 255, 0/0)",
        "G.spawnLight(30, 24, 4, 1e30, -1e30, 255, 1e30)",
        "G.spawnLight(24, 24, 10, 255, 255, 255, 0)",
        "G.spawnLight(31, 24, 4, 255, 255, 255, -40)",
        "G.setRaytrace(2147483647)",
        "G.setReflection(0/0)",
        "G.setSize(1e-30)",
        "G.setSize(3e38)",
        "G.setPlayerHeight(1e30)",
    };
    for (const char* code : cases) {
        reset_scene();
        rich_scene();
        run(std::string(code) + " img = G.createImage(24, 18, 9, 9, 9, 9) G.setAccuracy(2) G.raycast(img)");
        GossamImage* img = image("img");
        bool filled = true;
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 24; ++x) filled = filled && pixel(img, x, y)[3] == 255;
        EXPECT_TRUE(filled) << code;
    }
}

TEST_F(RaycastLimits, LoadsThatFailedHalfwayDoNotConfuseTheGrid) {
    // A quad load that fails leaves the grid listing faces that are gone; a
    // map load that fails after the walls leaves the quad grid of the old,
    // smaller map. Both render.
    rich_scene();
    run(R"(
img = G.createImage(20, 15, 9, 9, 9, 9)
assert(not pcall(G.setQuads, {1}))
G.raycast(img)
)");
    ASSERT_FALSE(quadGrid.empty());
    EXPECT_TRUE(faces.empty());
    EXPECT_EQ(pixel(image("img"), 10, 7)[3], 255);
    run(R"(
assert(G.setQuads({quad({30, 12, 30}, {40, 12, 30}, {40, 2, 30}, {30, 2, 30}, 1)}) == nil)
assert(not pcall(G.setMap, layer(9, 9, function(i, j) return (i == 0 or j == 0 or i == 8 or j == 8) and 1 or 0 end),
                 {}, {}, {}, {}, {1}, {}))
img2 = G.createImage(20, 15, 9, 9, 9, 9)
G.raycast(img2)
)");
    EXPECT_EQ(walls.size(), 9u);
    EXPECT_EQ(quadGrid.size(), 36u);
    EXPECT_EQ(pixel(image("img2"), 10, 7)[3], 255);
}

}  // namespace
}  // namespace raycast_test
