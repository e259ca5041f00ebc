// Whole ray-cast frames pinned to the byte, so that any drift in the walk,
// the surface tests, the shadow rays, the reflections or the fog shows.
//
// Each frame is checked against the digest of its bytes as the renderer
// drew it when the frame was pinned. The scenes reach walls, grounds and
// ceilings, step faces, quads, translucent and reflective textures, lights
// with shadow rays and fog, and the tests below also show that each of
// these changes the frames, so that no part of the renderer escapes the pin.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "tests/graphics/raycast_fixture.hpp"

namespace raycast_test {
namespace {

// Two panels hang above the eye, out of reach of every camera ray (the
// camera looks down so steeply that no ray climbs), between a light and a
// checkered ground: an opaque one and a red translucent one. Whatever they
// change in the frame is their shadow.
constexpr const char* kShadowYard = R"(
panels = {
  quad({50, 9, 40}, {54, 9, 40}, {54, 9, 48}, {50, 9, 48}, 2),
  quad({54, 9, 50}, {58, 9, 50}, {58, 9, 58}, {54, 9, 58}, 3),
}
local n = 6
G.setMap(box(n, n, function(i, j) return i > 0 and j > 0 and i < n - 1 and j < n - 1 end),
         layer(n, n, function() return 1 end), {}, {}, {},
         {nil, checker, solid(50, 50, 50), solid(255, 0, 0, 128)}, panels)
G.spawnLight(60, 48, 15, 255, 240, 200, 70)
G.setPlayerPosition(30, 48)
G.setTilt(1.0)
G.fog(40, 30, 20)
)";

class RaycastFrames : public SceneTest {
  protected:
    void checker_texture() {
        texture("checker", 4, 4, [](int x, int y) {
            return Rgba{(x * 60 + y * 20) % 256, (y * 70) % 256, ((x + y) % 2) * 200 + 30, 255};
        });
    }

    // Renders a fresh w x h image at the given block size and returns the
    // digest of its bytes. One thread, so that the frames can also be
    // checked where threads cannot start (every thread count gives the same
    // bytes; raycast_render_test.cpp shows it).
    uint64_t frame(int w, int h, int blockSize) {
        run("G.setAccuracy(" + std::to_string(blockSize) + ") G.threads(1) img = G.createImage(" + std::to_string(w) +
            ", " + std::to_string(h) + ", 9, 9, 9, 9) G.raycast(img)");
        const uint64_t digest = fnv1a(bytes(image("img")));
        run("G.killImage(img)");
        return digest;
    }

    static uint64_t fnv1a(const std::vector<uint8_t>& data) {
        uint64_t h = 14695981039346656037ull;
        for (uint8_t b : data) {
            h ^= b;
            h *= 1099511628211ull;
        }
        return h;
    }
};

struct PinnedFrame {
    const char* camera;  // Lua run on the scene before the frame
    int width, height, blockSize;
    uint64_t digest;
};

std::string hex(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, v);
    return text;
}

TEST_F(RaycastFrames, RichSceneFromSeveralCameras) {
    rich_scene();
    const PinnedFrame frames[] = {
        // The fixture's camera: into the room at an angle, tilted down.
        {"", 64, 48, 1, 0x619dbc48fbf9b11full},
        // From the far corner back toward the mirror walls, looking up at
        // the ceilings and the raised cell.
        {"G.setPlayerPosition(70, 66) G.setPlayerRotation(3.6) G.setTilt(-0.25)", 48, 40, 2, 0x8a5a8e39ac28041dull},
        // From the shiny ground toward the glass wall, in blocks cut at the
        // image's edges.
        {"G.setPlayerPosition(40, 58) G.setPlayerRotation(-0.9) G.setTilt(0.35)", 37, 29, 4, 0x9e95363d406d8d07ull},
        // Toward the quads, with deeper reflections and light levels above
        // full.
        {"G.setPlayerPosition(22, 40) G.setPlayerRotation(0.3) G.setTilt(0) G.setRaytrace(5) "
         "G.setLightLevel(0.3, 1.6)",
         64, 40, 1, 0xfc72a42d1bde6625ull},
    };
    for (const PinnedFrame& f : frames) {
        run(f.camera);
        EXPECT_EQ(hex(frame(f.width, f.height, f.blockSize)), hex(f.digest)) << f.camera;
    }
}

TEST_F(RaycastFrames, ShadowYard) {
    checker_texture();
    run(kShadowYard);
    EXPECT_EQ(hex(frame(64, 48, 1)), hex(0x8d197595faf15365ull));
    EXPECT_EQ(hex(frame(50, 38, 2)), hex(0xb236b53cace67d95ull));
}

// Every part of the renderer the pins are meant to cover changes the
// pinned frames: without it the digests would not notice its drift.
TEST_F(RaycastFrames, EachPartChangesTheFrames) {
    rich_scene();
    const uint64_t rich = frame(64, 48, 1);
    const char* changes[] = {
        "G.clearLights()",  // the lights
        "G.setRaytrace(0)",  // the reflections
        "G.fog(30, 40, 51)",  // the fog colour
        "G.setRenderDistance(400)",  // the fog's distance
    };
    for (const char* change : changes) {
        reset_scene();
        rich_scene();
        run(change);
        EXPECT_NE(frame(64, 48, 1), rich) << change;
    }

    reset_scene();
    checker_texture();
    run(kShadowYard);
    const uint64_t both = frame(64, 48, 1);
    // Without the panels the light reaches the whole ground; with only the
    // opaque one the red panel's tinted shadow is gone.
    run("G.setQuads({})");
    const uint64_t none = frame(64, 48, 1);
    run("G.setQuads({panels[1]})");
    const uint64_t opaque = frame(64, 48, 1);
    EXPECT_NE(none, both);
    EXPECT_NE(opaque, both);
    EXPECT_NE(opaque, none);
}

}  // namespace
}  // namespace raycast_test
