// raycast_bench.cpp: frames per second of the ray caster at 960 x 544 over a
// fixed camera path through a generated floor map (64 x 64 textures, quads,
// translucent textures, reflection maps), for each thread count, block size
// and number of lights; prints the speed-up over one thread and checks that
// every thread count renders the same bytes.
//
// The scene is built by a Lua script run in-process against the engine's own
// scene functions.
//
// Usage: raycast_bench [frames [rounds]]   (default 40 frames a path, 3 rounds)
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <lua.hpp>

#include "graphics/bands.hpp"
#include "graphics/gossam_api.hpp"
#include "graphics/gossam_image.hpp"
#include "graphics/raycast.hpp"
#include "graphics/scene_state.hpp"

namespace {

// A 64 x 64 texture drawn by pattern(x, y), bound to a Lua global.
template <class Pattern>
GossamImage* texture(lua_State* L, const char* name, const Pattern& pattern) {
    GossamImage* img = gossam_make_image(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = img->pixels + (y * 64 + x) * 4;
            pattern(x, y, p);
        }
    lua_pushlightuserdata(L, img);
    lua_setglobal(L, name);
    return img;
}

void reflectionMap(GossamImage* img, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* map = gossam_alloc_bytes(gossam_buffer_size(16, 16));
    for (int i = 0; i < 16 * 16; ++i) {
        // A pattern of reflective and matt texels.
        bool shiny = ((i % 16) / 4 + (i / 16) / 4) % 2 == 0;
        map[i * 4 + 0] = shiny ? r : 0;
        map[i * 4 + 1] = shiny ? g : 0;
        map[i * 4 + 2] = shiny ? b : 0;
        map[i * 4 + 3] = a;
    }
    gossam_replace_reflection(img, 16, 16, map);
}

void makeTextures(lua_State* L) {
    texture(L, "stone", [](int x, int y, uint8_t* p) {
        bool joint = y % 16 == 0 || (x + (y / 16) * 8) % 32 == 0;
        p[0] = joint ? 70 : static_cast<uint8_t>(150 + (x * 7 + y * 3) % 40);
        p[1] = joint ? 70 : static_cast<uint8_t>(120 + (x * 5) % 30);
        p[2] = joint ? 80 : 100;
        p[3] = 255;
    });
    GossamImage* tiles = texture(L, "tiles", [](int x, int y, uint8_t* p) {
        bool dark = ((x / 16) + (y / 16)) % 2 == 0;
        p[0] = dark ? 60 : 200;
        p[1] = dark ? 70 : 190;
        p[2] = dark ? 90 : 170;
        p[3] = 255;
    });
    reflectionMap(tiles, 255, 255, 255, 200);
    texture(L, "wood", [](int x, int y, uint8_t* p) {
        p[0] = static_cast<uint8_t>(120 + (x * 13 + y) % 50);
        p[1] = static_cast<uint8_t>(80 + (x * 13 + y) % 30);
        p[2] = 40;
        p[3] = 255;
    });
    GossamImage* metal = texture(L, "metal", [](int x, int y, uint8_t* p) {
        p[0] = static_cast<uint8_t>(110 + (x + y) % 20);
        p[1] = static_cast<uint8_t>(120 + (x + y) % 20);
        p[2] = static_cast<uint8_t>(140 + (x + y) % 20);
        p[3] = 255;
    });
    reflectionMap(metal, 200, 220, 255, 255);
    texture(L, "glass", [](int x, int y, uint8_t* p) {
        p[0] = 90;
        p[1] = 170;
        p[2] = 230;
        p[3] = (x < 2 || y < 2 || x > 61 || y > 61) ? 255 : 110;
    });
    texture(L, "grate", [](int x, int y, uint8_t* p) {
        bool bar = x % 8 < 2 || y % 8 < 2;
        p[0] = 90;
        p[1] = 90;
        p[2] = 100;
        p[3] = bar ? 255 : 0;
    });
}

// Builds the map, quads and camera path with the engine's scene functions.
constexpr const char* kSceneScript = R"LUA(
math.randomseed(543486374)
local W, H = 48, 48
local grid = {}
for x = 1, W do grid[x] = {} for z = 1, H do grid[x][z] = 1 end end
local rooms = {}
local function carve(x1, z1, x2, z2)
  local x, z = x1, z1
  while x ~= x2 do grid[x][z] = 0 x = x + (x2 > x and 1 or -1) end
  while z ~= z2 do grid[x][z] = 0 z = z + (z2 > z and 1 or -1) end
  grid[x2][z2] = 0
end
for r = 1, 14 do
  local w, h = math.random(3, 7), math.random(3, 7)
  local x, z = math.random(2, W - w - 1), math.random(2, H - h - 1)
  for i = x, x + w - 1 do for j = z, z + h - 1 do grid[i][j] = 0 end end
  rooms[#rooms + 1] = {x = x + w // 2, z = z + h // 2}
end
for r = 2, #rooms do carve(rooms[r - 1].x, rooms[r - 1].z, rooms[r].x, rooms[r].z) end

-- Layers, indexed [x cell][z cell] from 1; textures: 1 stone, 2 tiles, 3 wood, 4 metal, 5 glass, 6 grate.
local walls, grounds, ceilings, raise, lower = {}, {}, {}, {}, {}
for x = 1, W do
  walls[x], grounds[x], ceilings[x], raise[x], lower[x] = {}, {}, {}, {}, {}
  for z = 1, H do
    local solid = grid[x][z] ~= 0
    walls[x][z] = solid and ((x * 7 + z * 3) % 5 == 0 and 4 or ((x + z) % 9 == 0 and 6 or 1)) or 0
    grounds[x][z] = ((x // 3 + z // 3) % 4 == 0) and 2 or 3
    ceilings[x][z] = (x + z) % 11 == 0 and 5 or 1
    raise[x][z] = ((x // 4 + z // 4) % 5 == 0) and 6 or 0
    lower[x][z] = ((x // 5 + z // 3) % 7 == 0) and -3 or 0
  end
end

-- Quads: glass panes and wooden pillars in the rooms.
local quads = {}
for r, room in ipairs(rooms) do
  local cx, cz = (room.x - 1) * 16 + 8, (room.z - 1) * 16 + 8
  if r % 2 == 0 then
    quads[#quads + 1] = {tl = {cx - 10, 14, cz + 6}, tr = {cx + 10, 14, cz + 6}, br = {cx + 10, 0, cz + 6},
                         bl = {cx - 10, 0, cz + 6}, texture = 5}
  else
    quads[#quads + 1] = {tl = {cx + 5, 16, cz - 3}, tr = {cx + 5, 16, cz + 3}, br = {cx + 5, 0, cz + 3},
                         bl = {cx + 5, 0, cz - 3}, texture = 3}
    quads[#quads + 1] = {tl = {cx - 6, 8, cz - 6}, tr = {cx + 6, 8, cz - 6}, br = {cx + 6, 8, cz + 6},
                         bl = {cx - 6, 8, cz + 6}, texture = 6}
  end
end
Gossam.setMap(walls, grounds, ceilings, raise, lower, {nil, stone, tiles, wood, metal, glass, grate}, quads)

-- The camera path: the corridor route through the rooms' centres, cell by cell.
path = {}
local function walk(x1, z1, x2, z2)
  local x, z = x1, z1
  while x ~= x2 do path[#path + 1] = {x, z} x = x + (x2 > x and 1 or -1) end
  while z ~= z2 do path[#path + 1] = {x, z} z = z + (z2 > z and 1 or -1) end
end
for r = 2, #rooms do walk(rooms[r - 1].x, rooms[r - 1].z, rooms[r].x, rooms[r].z) end
path[#path + 1] = {rooms[#rooms].x, rooms[#rooms].z}
lightSpots = {}
for r, room in ipairs(rooms) do lightSpots[r] = {(room.x - 1) * 16 + 8, (room.z - 1) * 16 + 8} end

function place(frame, frames)
  local at = 1 + (frame * (#path - 2)) // frames
  local a, b = path[at], path[at + 1]
  Gossam.setPlayerPosition((a[1] - 1) * 16 + 8, (a[2] - 1) * 16 + 8)
  Gossam.setPlayerRotation(math.atan(b[2] - a[2], b[1] - a[1]) + 0.3 * math.sin(frame * 0.21))
  Gossam.setTilt(0.12 * math.sin(frame * 0.13))
end

function lightsOn(n)
  Gossam.clearLights()
  for k = 1, n do
    local s = lightSpots[1 + (k * 5) % #lightSpots]
    Gossam.spawnLight(s[1], s[2], 12, 255 - k * 20, 200, 150 + k * 10, 90)
  end
end
Gossam.fog(20, 24, 40)
)LUA";

void bind(lua_State* L) {
    const luaL_Reg functions[] = {
        {"setMap", setMap},
        {"spawnLight", spawnLight},
        {"clearLights", clearLights},
        {"setPlayerPosition", setPlayerPosition},
        {"setPlayerRotation", setPlayerRotation},
        {"setTilt", setTilt},
        {"fog", setFog},
        {nullptr, nullptr},
    };
    luaL_newlib(L, functions);
    lua_setglobal(L, "Gossam");
}

void call(lua_State* L, const char* function, int a, int b = 0, int args = 1) {
    lua_getglobal(L, function);
    lua_pushinteger(L, a);
    if (args > 1) lua_pushinteger(L, b);
    if (lua_pcall(L, args, 0, 0) != LUA_OK) {
        std::fprintf(stderr, "%s: %s\n", function, lua_tostring(L, -1));
        std::exit(1);
    }
}

uint64_t fnv1a(uint64_t h, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

struct Result {
    double fps;
    uint64_t hash;
};

Result runPath(lua_State* L, GossamImage* frame, int frames) {
    const size_t size = static_cast<size_t>(frame->width) * frame->height * 4;
    uint64_t hash = 14695981039346656037ull;
    double seconds = 0;
    for (int f = 0; f < frames; ++f) {
        call(L, "place", f, frames, 2);
        auto start = std::chrono::steady_clock::now();
        renderScene(frame);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        hash = fnv1a(hash, frame->pixels, size);
    }
    return Result{frames / seconds, hash};
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 40;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    bind(L);
    makeTextures(L);
    if (luaL_dostring(L, kSceneScript) != LUA_OK) {
        std::fprintf(stderr, "scene: %s\n", lua_tostring(L, -1));
        return 1;
    }
    GossamImage* frame = gossam_make_image(960, 544);

    const int cores = static_cast<int>(hardware_threads());
    std::vector<int> threadCounts = {1, 2, 4, 6, 8};
    if (cores != 1 && cores != 2 && cores != 4 && cores != 6 && cores != 8) threadCounts.push_back(cores);

    // The thread counts take turns, round after round, and each keeps its
    // best round, so that other load on the machine weighs on all alike.
    std::printf("ray caster, 960 x 544, %d frames a path, best of %d rounds, %d hardware threads, %zu quads\n",
                frames, rounds, cores, faces.size());
    std::printf("%4s %6s %7s %9s %8s %s\n", "step", "lights", "threads", "fps", "speed-up", "same bytes");
    bool allSame = true;
    for (int s : {4, 2, 1}) {
        for (int n : {0, 2, 8}) {
            step = s;
            call(L, "lightsOn", n);
            std::vector<Result> best(threadCounts.size(), Result{0, 0});
            std::vector<bool> same(threadCounts.size(), true);
            uint64_t reference = 0;
            for (int r = 0; r < rounds; ++r) {
                for (size_t k = 0; k < threadCounts.size(); ++k) {
                    AllowedThreads = threadCounts[k];
                    Result got = runPath(L, frame, frames);
                    if (r == 0 && k == 0) reference = got.hash;
                    if (got.hash != reference) same[k] = false;
                    if (got.fps > best[k].fps) best[k] = got;
                }
            }
            for (size_t k = 0; k < threadCounts.size(); ++k) {
                allSame = allSame && same[k];
                std::printf("%4d %6d %7d %9.1f %7.2fx %s\n", s, n, threadCounts[k], best[k].fps,
                            best[k].fps / best[0].fps, same[k] ? "yes" : "NO");
            }
            std::fflush(stdout);
        }
    }
    std::printf(allSame ? "every thread count gave the same bytes\n" : "THREAD COUNTS DIFFER\n");
    gossam_kill_image(frame);
    lua_close(L);
    return allSame ? 0 : 1;
}
