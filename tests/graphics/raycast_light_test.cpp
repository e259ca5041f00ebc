// Lighting, shadow rays and the light level limits of the ray caster.
//
// The camera stands at (24, 24), eye y = 10, looking along +x; the centre
// block (8, 8) of a 16 x 16 image meets the first wall ahead at y = 10 on
// its ray (1, 0, 0). With no fog to speak of a white texel lit by level L
// comes out as trunc(L * 255).
#include <cmath>

#include "graphics/raycast.hpp"
#include "tests/graphics/raycast_fixture.hpp"

namespace raycast_test {
namespace {

class RaycastLight : public SceneTest {
  protected:
    // The closed room of cell (1, 1), white everywhere, no fog to speak of.
    void closed_room() {
        run(R"(
white = solid(255, 255, 255)
G.setMap(box(3, 3, function(i, j) return i == 1 and j == 1 end), layer(3, 3, function() return 1 end),
         layer(3, 3, function() return 1 end), {}, {}, {nil, white, solid(0, 0, 0)}, {})
G.setRenderDistance(1e12)
img = G.createImage(16, 16, 9, 9, 9, 9)
)");
    }
    Rgba centre() {
        run("G.raycast(img)");
        return pixel(image("img"), 8, 8);
    }
};

TEST_F(RaycastLight, LightAtHalfItsRadiusAddsHalf) {
    closed_room();
    // The hit point is (32, 10, 24); a white light 4 away with radius 8
    // adds 1 - 4/8: level 0.75, trunc(0.75 * 255) = 191.
    run("G.spawnLight(28, 24, 6, 255, 255, 255, 8)");
    EXPECT_EQ(centre(), (Rgba{191, 191, 191, 255}));
    // A coloured light adds per channel: red 0.5, green 0, blue 0.5 * 102/255.
    run("G.clearLights() G.spawnLight(28, 24, 6, 255, 0, 102, 8)");
    EXPECT_EQ(centre(), (Rgba{191, 63, 114, 255}));
    // Out of range: the radius is below the distance.
    run("G.clearLights() G.spawnLight(28, 24, 6, 255, 255, 255, 3.9)");
    EXPECT_EQ(centre(), (Rgba{63, 63, 63, 255}));
    // Lights add up; the level is capped by maxBright (1 by default).
    run("G.clearLights() for k = 1, 3 do G.spawnLight(28, 24, 6, 255, 255, 255, 8) end");
    EXPECT_EQ(centre(), (Rgba{255, 255, 255, 255}));
    run("G.setLightLevel(0.25, 0.5)");
    EXPECT_EQ(centre(), (Rgba{127, 127, 127, 255}));
}

TEST_F(RaycastLight, OpaqueQuadCastsAShadow) {
    closed_room();
    // Light at (29, 10, 28), 5 from the hit point (32, 10, 24): with radius
    // 10 it adds 0.5. A small quad at z = 26 lies on the segment (which
    // crosses it at x = 30.5) but not on the camera ray at z = 24.
    run("G.spawnLight(29, 28, 6, 255, 255, 255, 10)");
    EXPECT_EQ(centre(), (Rgba{191, 191, 191, 255}));
    run("G.setQuads({quad({30, 8, 26}, {31.5, 8, 26}, {31.5, 4, 26}, {30, 4, 26}, 2)})");
    EXPECT_EQ(centre(), (Rgba{63, 63, 63, 255}));
    // A quad without a usable texture blocks the light as well.
    run("G.setQuads({quad({30, 8, 26}, {31.5, 8, 26}, {31.5, 4, 26}, {30, 4, 26}, 7)})");
    EXPECT_EQ(centre(), (Rgba{63, 63, 63, 255}));
    // A quad texel of alpha 0 lets the light through.
    run(R"(
G.setMap(box(3, 3, function(i, j) return i == 1 and j == 1 end), layer(3, 3, function() return 1 end),
         layer(3, 3, function() return 1 end), {}, {}, {nil, white, solid(9, 9, 9, 0)},
         {quad({30, 8, 26}, {31.5, 8, 26}, {31.5, 4, 26}, {30, 4, 26}, 2)})
)");
    EXPECT_EQ(centre(), (Rgba{191, 191, 191, 255}));
}

TEST_F(RaycastLight, StepFaceCastsAShadowWhateverItsTexture) {
    // Cells (1..2, 1..3) are open; the centre ray meets the wall at x = 48 in
    // (48, 10, 24.000024). The light stands at (40, 10, 56) in cell (2, 3),
    // 32.9848 away, radius 40: level 0.25 + (1 - 32.9848 / 40) = 0.4254,
    // trunc(0.4254 * 255) = 108. Raising the ground of cell (2, 2) between
    // them to y = 4 makes a low block whose step faces on z = 32 and z = 48
    // span y 4 to 16; the level segment at y = 10 passes through them and
    // never crosses the block's top.
    run(R"(
G.setRenderDistance(1e12)
img = G.createImage(16, 16, 9, 9, 9, 9)
G.spawnLight(40, 56, 6, 255, 255, 255, 40)
function room(raise, groundTexture)
  local open = function(i, j) return (i == 1 or i == 2) and j >= 1 and j <= 3 end
  local grounds = layer(4, 5, function(i, j) return (i == 2 and j == 2) and groundTexture or 1 end)
  local lowered = layer(4, 5, function(i, j) return (i == 2 and j == 2) and -raise or 0 end)
  G.setMap(box(4, 5, open), grounds, layer(4, 5, function() return 1 end), {}, lowered,
           {nil, solid(255, 255, 255)}, {})
end
)");
    run("room(0, 1)");
    EXPECT_EQ(centre(), (Rgba{108, 108, 108, 255}));
    run("room(12, 1)");
    EXPECT_EQ(centre(), (Rgba{63, 63, 63, 255}));
    run("room(12, 5)");  // the raised cell's texture is missing: still a shadow
    EXPECT_EQ(centre(), (Rgba{63, 63, 63, 255}));
    // Raised only to y = 11, the faces span y 11 to 16 and the segment passes above them.
    run("room(5, 1)");
    EXPECT_EQ(centre(), (Rgba{108, 108, 108, 255}));
}

TEST_F(RaycastLight, BrighterThanFullSaturatesInsteadOfWrapping) {
    // Fully lit with maxBright 2, a channel of 200 is lit to 400: it is
    // stored as 255, not as 400 mod 256 = 144. Channels below stay exact.
    run(R"(
G.setMap(box(3, 3, function(i, j) return i == 1 and j == 1 end), {}, {}, {}, {}, {nil, solid(200, 100, 50)}, {})
G.setRenderDistance(1e12)
G.setLightLevel(3, 2)
img = G.createImage(16, 16, 9, 9, 9, 9)
)");
    EXPECT_EQ(centre(), (Rgba{255, 200, 100, 255}));
    // A negative ambient level gives black rather than a wrapped channel.
    run("G.setLightLevel(-1, 1)");
    EXPECT_EQ(centre(), (Rgba{0, 0, 0, 255}));
}

// isObstructed on its own, over the snapshot of a scene.
class ShadowRay : public SceneTest {
  protected:
    RaycastScene scene;
    void snapshot() {
        run("snap = G.createImage(4, 4, 0, 0, 0, 0)");
        ASSERT_TRUE(prepareRaycastScene(scene, image("snap")));
    }
    void open_room_with_quad(int texture) {
        run("G.setMap(layer(3, 3, function() return 0 end), {}, {}, {}, {}, {nil, solid(255, 0, 0, 128), "
            "solid(255, 255, 255, 255), solid(1, 2, 3, 0)}, {quad({30, 8, 20}, {30, 8, 28}, {30, 4, 28}, "
            "{30, 4, 20}, " +
            std::to_string(texture) + ")})");
        snapshot();
    }
};

TEST_F(ShadowRay, TranslucentTexelTintsTheLight) {
    open_room_with_quad(1);
    float tint[3] = {1.0f, 1.0f, 1.0f};
    EXPECT_FALSE(isObstructed(scene, Vec3{32, 10, 24}, Vec3{28, 10, 24}, tint));
    // Red passes whole, green and blue keep 1 - 128/255.
    EXPECT_NEAR(tint[0], 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(tint[1], 1.0f - 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(tint[2], 1.0f - 128.0f / 255.0f);
    // From the other side, a light that is blue only loses the same share.
    float blue[3] = {0.0f, 0.0f, 1.0f};
    EXPECT_FALSE(isObstructed(scene, Vec3{28, 10, 24}, Vec3{32, 10, 24}, blue));
    EXPECT_FLOAT_EQ(blue[2], 1.0f - 128.0f / 255.0f);
    // A tint that has gone dark counts as blocked.
    float dark[3] = {0.0f, 0.00005f, 0.0f};
    EXPECT_TRUE(isObstructed(scene, Vec3{32, 10, 24}, Vec3{28, 10, 24}, dark));
}

TEST_F(ShadowRay, OpaqueAndClearTexels) {
    open_room_with_quad(2);
    float tint[3] = {1.0f, 1.0f, 1.0f};
    EXPECT_TRUE(isObstructed(scene, Vec3{32, 10, 24}, Vec3{28, 10, 24}, tint));
    // Passing beside the quad (below it) is clear.
    float below[3] = {1.0f, 1.0f, 1.0f};
    EXPECT_FALSE(isObstructed(scene, Vec3{32, 14, 24}, Vec3{28, 14, 24}, below));
    EXPECT_EQ(below[0], 1.0f);
    open_room_with_quad(3);
    float clear[3] = {1.0f, 0.5f, 0.25f};
    EXPECT_FALSE(isObstructed(scene, Vec3{32, 10, 24}, Vec3{28, 10, 24}, clear));
    EXPECT_EQ(clear[1], 0.5f);
    // Segments too short to test, or starting outside the grid, are clear.
    open_room_with_quad(2);
    float t[3] = {1.0f, 1.0f, 1.0f};
    EXPECT_FALSE(isObstructed(scene, Vec3{30, 10, 24}, Vec3{30.00005f, 10, 24}, t));
    EXPECT_FALSE(isObstructed(scene, Vec3{-20, 10, 24}, Vec3{40, 10, 24}, t));
}

TEST_F(ShadowRay, WallsAndPlanesBlockByTheirTexels) {
    // A wall cell (1, 1) between x 16 and 32; a ceiling in cell (2, 1) at y = 0.
    run(R"(
G.setMap(layer(3, 3, function(i, j) return (i == 1 and j == 1) and 1 or 0 end), {},
         layer(3, 3, function(i, j) return (i == 2 and j == 1) and 2 or 0 end), {}, {},
         {nil, solid(255, 255, 255), solid(0, 0, 255, 128)}, {})
)");
    snapshot();
    float t[3] = {1.0f, 1.0f, 1.0f};
    EXPECT_TRUE(isObstructed(scene, Vec3{8, 10, 24}, Vec3{40, 10, 24}, t));
    // Over the wall (y below 0) the segment is clear.
    float over[3] = {1.0f, 1.0f, 1.0f};
    EXPECT_FALSE(isObstructed(scene, Vec3{8, -2, 24}, Vec3{40, -2, 24}, over));
    // Through the translucent blue ceiling: red and green filtered.
    float up[3] = {1.0f, 1.0f, 1.0f};
    EXPECT_FALSE(isObstructed(scene, Vec3{40, 10, 24}, Vec3{40, -10, 24}, up));
    EXPECT_FLOAT_EQ(up[0], 1.0f - 128.0f / 255.0f);
    EXPECT_NEAR(up[2], 1.0f, 1e-6f);
}

}  // namespace
}  // namespace raycast_test
