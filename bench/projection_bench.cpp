// projection_bench.cpp: frames per second of the two scene renderers at the
// framebuffer size (960 x 544) on one benchmark scene: Gossam.projection, and
// beside it Gossam.raycast at step 1 and step 4 on 6 threads.
//
// The scene: a 32 x 32 grid of 16-unit cells with a border of walls, pillars
// every fourth cell and two inner rooms, textured grounds and ceilings
// everywhere, a band of raised ceilings and a band of lowered grounds (so
// both kinds of riser appear), and 24 quads (ramps and translucent panels).
// All textures are 64 x 64. The camera stands in a corridor looking across
// the grid.
//
// Usage: projection_bench [seconds per renderer, default 3]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <lua.hpp>

#include "graphics/gossam_api.hpp"
#include "graphics/gossam_image.hpp"
#include "graphics/scene_state.hpp"

namespace {

// A 64 x 64 texture: a checker of two colours with a darker border, alpha
// for every texel.
GossamImage* make_texture(uint8_t r, uint8_t g, uint8_t b, uint8_t alpha) {
    GossamImage* image = gossam_make_image(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = image->pixels + (y * 64 + x) * 4;
            const bool check = ((x / 8) + (y / 8)) % 2 == 0;
            const bool border = x < 2 || y < 2 || x > 61 || y > 61;
            const int shade = border ? 2 : (check ? 1 : 0);
            p[0] = static_cast<uint8_t>(r >> shade);
            p[1] = static_cast<uint8_t>(g >> shade);
            p[2] = static_cast<uint8_t>(b >> shade);
            p[3] = alpha;
        }
    return image;
}

constexpr const char* kSceneLua = R"LUA(
local N = 32
local walls, grounds, ceilings, ceilingRaise, groundDrop = {}, {}, {}, {}, {}
for i = 1, N do
  walls[i], grounds[i], ceilings[i], ceilingRaise[i], groundDrop[i] = {}, {}, {}, {}, {}
  for j = 1, N do
    local border = i == 1 or j == 1 or i == N or j == N
    local pillar = i % 4 == 0 and j % 4 == 0
    local room = (i >= 10 and i <= 14 and (j == 10 or j == 14)) or (j >= 20 and j <= 26 and (i == 20 or i == 26) and j ~= 23)
    walls[i][j] = (border and 1) or (pillar and 5) or (room and 1) or 0
    grounds[i][j] = 2
    ceilings[i][j] = 3
    ceilingRaise[i][j] = (j >= 14 and j <= 18) and 8 or 0
    groundDrop[i][j] = (i >= 16 and i <= 19) and 4 or 0
  end
end
local quads = {}
for q = 0, 11 do                      -- ramps rising along x
  local x, z = 40 + q * 32, 300
  quads[#quads + 1] = {tl = {x, 0, z}, tr = {x + 24, 6, z}, br = {x + 24, 6, z + 12}, bl = {x, 0, z + 12}, texture = 4}
end
for q = 0, 11 do                      -- translucent panels across z
  local x, z = 100 + (q % 6) * 48, 60 + (q // 6) * 120
  quads[#quads + 1] = {tl = {x, 14, z}, tr = {x + 14, 14, z}, br = {x + 14, 2, z}, bl = {x, 2, z}, texture = 6}
end
Gossam.setMap(walls, grounds, ceilings, ceilingRaise, groundDrop, textures, quads)
Gossam.setPlayerPosition(24, 120)
Gossam.setPlayerRotation(0.2)
Gossam.setTilt(0.05)
Gossam.fog(40, 50, 70)
)LUA";

void check(lua_State* L, int status) {
    if (status == LUA_OK) return;
    std::fprintf(stderr, "projection_bench: %s\n", lua_tostring(L, -1));
    std::exit(1);
}

void call(lua_State* L, lua_CFunction fn, GossamImage* image) {
    lua_pushcfunction(L, fn);
    lua_pushlightuserdata(L, image);
    check(L, lua_pcall(L, 1, 0, 0));
}

void call_number(lua_State* L, lua_CFunction fn, double n) {
    lua_pushcfunction(L, fn);
    lua_pushnumber(L, n);
    check(L, lua_pcall(L, 1, 0, 0));
}

struct Figures {
    int frames;
    double seconds;
};

Figures time_frames(lua_State* L, lua_CFunction fn, GossamImage* image, double budget) {
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < 3; ++i) call(L, fn, image);  // warm caches and pages
    const Clock::time_point start = Clock::now();
    Figures f{0, 0.0};
    do {
        call(L, fn, image);
        ++f.frames;
        f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (f.seconds < budget);
    return f;
}

void report(const char* name, const Figures& f) {
    std::printf("%-32s %8.2f frames/s %9.3f ms/frame (%d frames in %.2f s)\n", name, f.frames / f.seconds,
                1000.0 * f.seconds / f.frames, f.frames, f.seconds);
}

// The ray caster draws every pixel of a frame; an entry without effect
// leaves the image as it was.
bool raycast_draws(lua_State* L, GossamImage* image) {
    std::memset(image->pixels, 0x5a, static_cast<size_t>(image->width) * image->height * 4);
    call(L, raycast, image);
    for (size_t i = 0; i < static_cast<size_t>(image->width) * image->height * 4; ++i)
        if (image->pixels[i] != 0x5a) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const double budget = argc > 1 ? std::atof(argv[1]) : 3.0;
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    const luaL_Reg gossam[] = {{"setMap", setMap},
                               {"setPlayerPosition", setPlayerPosition},
                               {"setPlayerRotation", setPlayerRotation},
                               {"setTilt", setTilt},
                               {"fog", setFog},
                               {nullptr, nullptr}};
    luaL_newlib(L, gossam);
    lua_setglobal(L, "Gossam");

    // textures[1] stays nil; walls 1, ground 2, ceiling 3, ramps 4, pillars 5,
    // panels 6 (translucent).
    lua_newtable(L);
    const struct {
        uint8_t r, g, b, a;
    } colours[] = {{200, 180, 160, 255}, {90, 160, 90, 255}, {150, 150, 200, 255},
                   {220, 120, 60, 255},  {240, 240, 240, 255}, {80, 200, 255, 110}};
    int index = 2;
    for (const auto& c : colours) {
        lua_pushlightuserdata(L, make_texture(c.r, c.g, c.b, c.a));
        lua_rawseti(L, -2, index++);
    }
    lua_setglobal(L, "textures");
    check(L, luaL_dostring(L, kSceneLua));

    GossamImage* frame = gossam_make_image(960, 544);
    std::printf("scene: 32 x 32 cells, %zu quads, 64 x 64 textures; frame 960 x 544; %.1f s a renderer\n",
                faces.size(), budget);
    report("projection (1 thread)", time_frames(L, projection, frame, budget));

    call_number(L, setThreading, 6);
    if (!raycast_draws(L, frame)) {
        std::printf("raycast: not in this build (its entry draws nothing yet); no figures\n");
    } else {
        call_number(L, setAccuracy, 1);
        report("raycast step 1, 6 threads", time_frames(L, raycast, frame, budget));
        call_number(L, setAccuracy, 4);
        report("raycast step 4, 6 threads", time_frames(L, raycast, frame, budget));
    }
    gossam_kill_image(frame);
    lua_close(L);
    return 0;
}
