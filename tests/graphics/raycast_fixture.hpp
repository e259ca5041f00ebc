// raycast_fixture.hpp: scenes for the ray caster's tests. Lua code runs
// in-process against the Gossam table, on a scene reset to its start-up
// state, and the tests read the rendered bytes directly.
//
// The Lua prelude defines:
//   G                       the Gossam table
//   solid(r, g, b [, a])    a 1 x 1 texture (alpha 255 when missing)
//   layer(rows, cols, f)    a map layer whose cell (i, j), from 0, is f(i, j)
//   quad(tl, tr, br, bl, t) a quad table; corners are {x, height, z}
//   box(rows, cols, open)   walls round a grid: cell (i, j) is open when
//                           open(i, j) is true, else wall texture 1
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <lua.hpp>

#include "graphics/gossam_api.hpp"
#include "graphics/gossam_image.hpp"
#include "graphics/scene_state.hpp"

namespace raycast_test {

// Every scene setting at its start-up value and every container empty.
inline void reset_scene() {
    AllowedThreads = 6;
    step = 4;
    tileSize = 16.0f;
    maxDistance = 160.0f;
    playerx = 24.0f;
    playery = 24.0f;
    cameraHeightOffset = 6.0f;
    hFOV = 1.5708f;
    reflectionIntensity = 0.15f;
    maxRaytrace = 2;
    minBright = 0.25f;
    maxBright = 1.0f;
    fogR = 0.0f;
    fogG = 0.0f;
    fogB = 255.0f;
    cameraangle = 0.0f;
    cameratilt = 0.0f;
    walls.clear();
    roofs.clear();
    floors.clear();
    roofsOff.clear();
    floorsOff.clear();
    textures.clear();
    faces.clear();
    quadGrid.clear();
    lights.clear();
}

inline constexpr const char* kScenePrelude = R"LUA(
G = Gossam
function solid(r, g, b, a) return G.createImage(1, 1, r, g, b, a or 255) end
function layer(rows, cols, f)
  local t = {}
  for i = 1, rows do
    t[i] = {}
    for j = 1, cols do t[i][j] = f(i - 1, j - 1) end
  end
  return t
end
function quad(tl, tr, br, bl, texture) return {tl = tl, tr = tr, br = br, bl = bl, texture = texture} end
function box(rows, cols, open)
  return layer(rows, cols, function(i, j) return open(i, j) and 0 or 1 end)
end
)LUA";

using Rgba = std::array<int, 4>;

class SceneTest : public ::testing::Test {
  protected:
    lua_State* L = nullptr;

    void SetUp() override {
        reset_scene();
        L = luaL_newstate();
        luaL_openlibs(L);
        lua_newtable(L);
        luaL_setfuncs(L, gossam_functions, 0);
        lua_setglobal(L, "Gossam");
        run(kScenePrelude);
    }
    void TearDown() override {
        lua_close(L);
        reset_scene();
    }

    void run(const std::string& code) {
        int status = luaL_dostring(L, code.c_str());
        ASSERT_EQ(status, LUA_OK) << lua_tostring(L, -1);
    }

    // The image a Lua global holds.
    GossamImage* image(const char* global) {
        lua_getglobal(L, global);
        GossamImage* img = gossam_live_image(lua_touserdata(L, -1));
        lua_pop(L, 1);
        EXPECT_NE(img, nullptr) << global << " is not an image";
        return img;
    }

    // A texture of w x h texels colour(x, y), bound to a Lua global.
    GossamImage* texture(const char* global, int w, int h, const std::function<Rgba(int, int)>& colour) {
        GossamImage* img = gossam_make_image(w, h);
        fill(img->pixels, w, h, colour);
        lua_pushlightuserdata(L, img);
        lua_setglobal(L, global);
        return img;
    }

    // Gives img a reflection map of w x h texels colour(x, y).
    static void reflection(GossamImage* img, int w, int h, const std::function<Rgba(int, int)>& colour) {
        uint8_t* map = gossam_alloc_bytes(gossam_buffer_size(w, h));
        fill(map, w, h, colour);
        gossam_replace_reflection(img, w, h, map);
    }

    // A scene that reaches every kind of surface: patterned, translucent and
    // reflective textures on walls, ceilings and grounds, raised and lowered
    // cells, quads and two lights, seen at an angle through fog.
    void rich_scene() {
        texture("checker", 4, 4, [](int x, int y) {
            return Rgba{(x * 60 + y * 20) % 256, (y * 70) % 256, ((x + y) % 2) * 200 + 30, 255};
        });
        texture("glass", 2, 2, [](int x, int y) {
            static const int alpha[4] = {0, 90, 160, 255};
            return Rgba{200, 40 + 100 * x, 90 + 60 * y, alpha[y * 2 + x]};
        });
        GossamImage* shiny = texture("shiny", 4, 4, [](int x, int y) { return Rgba{90 + 30 * x, 200, 60 * y, 255}; });
        reflection(shiny, 2, 2, [](int x, int y) { return x + y == 0 ? Rgba{0, 0, 0, 255} : Rgba{255, 128 * x, 200, 255}; });
        run(R"(
local n = 6
local border = function(i, j) return i == 0 or j == 0 or i == n - 1 or j == n - 1 end
local walls = layer(n, n, function(i, j)
  if border(i, j) then return (i + j) % 3 == 0 and 3 or 1 end
  return (i == 3 and j == 2) and 2 or 0
end)
local grounds = layer(n, n, function(i, j) return (i == 2 and j == 3) and 3 or 1 end)
local ceilings = layer(n, n, function(i, j) return (i == 4 and j == 1) and 0 or 1 end)
local raised = layer(n, n, function(i, j) return (i == 1 and j == 3) and 5 or 0 end)
local lowered = layer(n, n, function(i, j)
  if i == 2 and j == 4 then return -5 elseif i == 4 and j == 3 then return 4 end
  return 0
end)
G.setMap(walls, grounds, ceilings, raised, lowered, {nil, checker, glass, shiny}, {
  quad({44, 14, 50}, {54, 14, 58}, {54, 2, 58}, {44, 2, 50}, 2),
  quad({30, 12, 70}, {40, 10, 72}, {42, 1, 66}, {31, 3, 64}, 1),
  quad({60, 9, 30}, {70, 9, 30}, {70, 9, 40}, {60, 9, 40}, 5),
})
G.spawnLight(50, 50, 10, 255, 220, 180, 60)
G.spawnLight(30, 70, 4, 90, 255, 120, 40)
G.setPlayerPosition(26, 30)
G.setPlayerRotation(0.7)
G.setTilt(0.15)
G.fog(30, 40, 50)
G.setRenderDistance(200)
)");
    }

    static void fill(uint8_t* p, int w, int h, const std::function<Rgba(int, int)>& colour) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Rgba c = colour(x, y);
                for (int k = 0; k < 4; ++k) *p++ = static_cast<uint8_t>(c[k]);
            }
    }

    static Rgba pixel(const GossamImage* img, int x, int y) {
        const uint8_t* p = img->pixels + (static_cast<size_t>(y) * img->width + x) * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    }

    static std::vector<uint8_t> bytes(const GossamImage* img) {
        return std::vector<uint8_t>(img->pixels, img->pixels + static_cast<size_t>(img->width) * img->height * 4);
    }
};

}  // namespace raycast_test
