// raycast_bench.cpp: the ray caster at 960 x 544 over a fixed camera path
// through a generated floor map (64 x 64 textures, quads, translucent
// textures, reflection maps), each thread count against one thread, its
// anchor, in the same run; checks that every thread count renders the same
// bytes.
//
// First the headline: step 1, 2 lights, 6 threads against 1, the two taking
// turns pass by pass, with the minimum and the median time a frame over
// the rounds, the speed-ups, and the machine's load beside them. Then the
// work's own limit: every block row of the same frames timed alone on one
// thread, and the speed-up those times allow on 6 threads when the rows are
// split ideally, as fixed bands (one ceil-sized band a thread) and as rows
// claimed one at a time by whichever thread is free. Then the machine's own
// limit: six whole frames traced side by side on six threads that share
// nothing, against one alone, which shows how much six threads get done on
// this machine at this load whatever the split. A measured speed-up below
// the split's limit by about the machine's factor is the machine's doing,
// not the split's. Then when the threads of a step-4 render start after an
// idle moment. Last the table over block sizes, lights and thread counts.
//
// The scene is built by a Lua script run in-process against the engine's own
// scene functions.
//
// Usage: raycast_bench [frames [rounds]]   (default 12 frames a path, 9 rounds
// for the headline and at most 3 for the table)
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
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

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The 1, 5 and 15 minute load averages, as /proc/loadavg gives them.
std::string load() {
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    if (f == nullptr) return "unknown";
    double one = 0, five = 0, fifteen = 0;
    const int got = std::fscanf(f, "%lf %lf %lf", &one, &five, &fifteen);
    std::fclose(f);
    if (got != 3) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

// Minimum and median of a set of times.
struct Spread {
    double min, median;
};
Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return Spread{v[0], n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2};
}

// Passes over the camera path at every thread count, taking turns round
// after round (in reverse order every other round) so that other load on
// the machine weighs on all alike. Each pass renders its frames back to
// back, as a game does. The first count is the anchor; every frame at the
// other counts is compared with the anchor's bytes of the same frame.
struct Turns {
    std::vector<std::vector<double>> ms;  // [count][round]: the time a frame
    std::vector<bool> same;               // [count]: every frame gave the anchor's bytes
};
Turns takeTurns(lua_State* L, GossamImage* frame, int frames, int rounds, const std::vector<int32_t>& counts) {
    const size_t n = counts.size();
    Turns t{std::vector<std::vector<double>>(n), std::vector<bool>(n, true)};
    const size_t size = static_cast<size_t>(frame->width) * frame->height * 4;
    std::vector<uint64_t> anchor(static_cast<size_t>(frames));
    for (int r = 0; r < rounds; ++r) {
        for (size_t k = 0; k < n; ++k) {
            // Round 0 starts with the anchor, whose bytes the others need.
            const size_t at = r % 2 == 0 ? k : n - 1 - k;
            AllowedThreads = counts[at];
            double seconds = 0;
            for (int f = 0; f < frames; ++f) {
                call(L, "place", f, frames, 2);
                const auto start = Clock::now();
                renderScene(frame);
                seconds += since(start);
                const uint64_t digest = fnv1a(14695981039346656037ull, frame->pixels, size);
                if (r == 0 && at == 0)
                    anchor[static_cast<size_t>(f)] = digest;
                else if (digest != anchor[static_cast<size_t>(f)])
                    t.same[at] = false;
            }
            t.ms[at].push_back(seconds * 1000.0 / frames);
        }
    }
    return t;
}

// The time of every block row of every frame of the path, each traced alone
// on this thread; the best of `passes` passes, so that a row that was
// pre-empted once does not count as costly.
std::vector<std::vector<double>> blockRowTimes(lua_State* L, GossamImage* frame, int frames, int passes) {
    std::vector<std::vector<double>> times(static_cast<size_t>(frames));
    RaycastScene scene;
    std::vector<RayLayer> layers;
    layers.reserve(8);
    for (int pass = 0; pass < passes; ++pass) {
        for (int f = 0; f < frames; ++f) {
            call(L, "place", f, frames, 2);
            if (!prepareRaycastScene(scene, frame)) continue;
            std::vector<double>& rows = times[static_cast<size_t>(f)];
            size_t k = 0;
            for (int64_t y = 0; y < scene.height; y += scene.step, ++k) {
                const auto start = Clock::now();
                for (int64_t x = 0; x < scene.width; x += scene.step) traceBlock(scene, x, y, layers);
                const double t = since(start);
                if (k == rows.size())
                    rows.push_back(t);
                else
                    rows[k] = std::min(rows[k], t);
            }
        }
    }
    return times;
}

// The time n threads need for the rows as fixed bands of ceil(rows / n)
// rows, one a thread: the largest band.
double fixedBandsTime(const std::vector<double>& rows, int n) {
    const size_t per = (rows.size() + n - 1) / n;
    double largest = 0;
    for (size_t first = 0; first < rows.size(); first += per) {
        double band = 0;
        for (size_t k = first; k < std::min(rows.size(), first + per); ++k) band += rows[k];
        largest = std::max(largest, band);
    }
    return largest;
}

// The time n threads need for the rows claimed one at a time, in order, by
// whichever thread is free first, with nothing lost to the claims.
double claimedRowsTime(const std::vector<double>& rows, int n) {
    std::priority_queue<double, std::vector<double>, std::greater<double>> freeAt;
    for (int k = 0; k < n; ++k) freeAt.push(0);
    double end = 0;
    for (double t : rows) {
        const double done = freeAt.top() + t;
        freeAt.pop();
        freeAt.push(done);
        end = std::max(end, done);
    }
    return end;
}

// The machine's own limit: every frame of the path traced whole by each of
// n threads side by side, each with snapshots and an image of its own, so
// that the threads share nothing but the processor. Each thread makes
// `passes` passes over the frames, all of them at the same time, and keeps
// its best, so that the first, on processors that were idle, does not
// count. Returns the time a frame of the slowest thread's best pass.
double sideBySide(lua_State* L, int frames, int n, int passes) {
    std::vector<GossamImage*> images;
    for (int k = 0; k < n; ++k) images.push_back(gossam_make_image(960, 544));
    std::vector<std::vector<RaycastScene>> scenes(static_cast<size_t>(n));
    for (auto& own : scenes) own.resize(static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        call(L, "place", f, frames, 2);
        for (int k = 0; k < n; ++k)
            prepareRaycastScene(scenes[static_cast<size_t>(k)][static_cast<size_t>(f)], images[static_cast<size_t>(k)]);
    }
    std::vector<double> best(static_cast<size_t>(n), 1e300);
    std::vector<std::thread> threads;
    for (size_t k = 0; k < scenes.size(); ++k)
        threads.emplace_back([&own = scenes[k], &mine = best[k], passes] {
            std::vector<RayLayer> layers;
            layers.reserve(8);
            for (int pass = 0; pass < passes; ++pass) {
                const auto start = Clock::now();
                for (const RaycastScene& scene : own)
                    for (int64_t y = 0; y < scene.height; y += scene.step)
                        for (int64_t x = 0; x < scene.width; x += scene.step) traceBlock(scene, x, y, layers);
                mine = std::min(mine, since(start));
            }
        });
    for (std::thread& t : threads) t.join();
    for (GossamImage* image : images) gossam_kill_image(image);
    return *std::max_element(best.begin(), best.end()) * 1000.0 / frames;
}

void headline(lua_State* L, GossamImage* frame, int frames, int rounds, bool& allSame) {
    constexpr int kThreads = 6;
    step = 1;
    call(L, "lightsOn", 2);
    std::printf("== step 1, 2 lights, %d threads against 1 thread (the anchor), %d rounds of %d frames ==\n",
                kThreads, rounds, frames);
    std::printf("load before: %s\n", load().c_str());
    const Turns t = takeTurns(L, frame, frames, rounds, {1, kThreads});
    const std::string loadAfter = load();
    const Spread one = spread(t.ms[0]), many = spread(t.ms[1]);
    std::printf("%8s %12s %12s\n", "threads", "min ms", "median ms");
    std::printf("%8d %12.2f %12.2f\n", 1, one.min, one.median);
    std::printf("%8d %12.2f %12.2f%s\n", kThreads, many.min, many.median, t.same[1] ? "" : "  BYTES DIFFER");
    std::printf("speed-up: %.2fx on the minimum, %.2fx on the median\n", one.min / many.min,
                one.median / many.median);
    std::printf("load after: %s\n", loadAfter.c_str());
    allSame = allSame && t.same[1];

    // The work's own limit, from every block row timed alone.
    const std::vector<std::vector<double>> times = blockRowTimes(L, frame, frames, 3);
    double total = 0, fixed = 0, claimed = 0, largestShare = 0;
    size_t used = 0;
    for (const std::vector<double>& rows : times) {
        if (rows.empty()) continue;
        ++used;
        double sum = 0;
        for (double r : rows) sum += r;
        const double band = fixedBandsTime(rows, kThreads);
        total += sum;
        fixed += band;
        claimed += claimedRowsTime(rows, kThreads);
        largestShare = std::max(largestShare, band / sum);
    }
    std::printf("the work's own limit on %d threads, from the block rows timed alone, best of 3 (%.2f ms a "
                "frame):\n",
                kThreads, total * 1000.0 / static_cast<double>(used));
    std::printf("  fixed bands: %.2fx (the largest band holds up to %.0f %% of a frame's work)\n", total / fixed,
                largestShare * 100.0);
    std::printf("  rows claimed one at a time: %.2fx\n", total / claimed);

    const double alone = sideBySide(L, frames, 1, 3), together = sideBySide(L, frames, kThreads, 3);
    std::printf("the machine's own limit: %d whole frames traced side by side, one a thread, %.2f ms a frame "
                "against %.2f ms alone (best of 3):\n  %d threads do the work of %.2f (load now %s)\n\n",
                kThreads, together, alone, kThreads, kThreads * alone / together, load().c_str());
    std::fflush(stdout);
}

// When the helpers of a step-4 render start: every frame of the path traced
// as renderScene traces it (rows of blocks claimed one at a time by 6
// threads), each after an idle millisecond, as a game's frames come after
// its wait, so that the pooled workers sleep; for each frame the times at
// which the threads took their first row, in order. Printed: the median over
// the frames of the k-th start, beside the median frame time.
void helperStarts(lua_State* L, GossamImage* frame, int frames, int rounds) {
    constexpr int kThreads = 6;
    step = 4;
    call(L, "lightsOn", 2);
    RaycastScene scene;
    std::vector<std::vector<double>> starts(kThreads);
    std::vector<double> totals;
    std::mutex lock;
    for (int r = 0; r < rounds; ++r) {
        for (int f = 0; f < frames; ++f) {
            call(L, "place", f, frames, 2);
            if (!prepareRaycastScene(scene, frame)) continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::vector<std::thread::id> seen;
            std::vector<double> at;
            const int64_t blockRows = (scene.height + scene.step - 1) / scene.step;
            const auto start = Clock::now();
            run_in_blocks(blockRows, kThreads, 1, [&](int64_t first, int64_t end) {
                thread_local std::vector<RayLayer> layers;
                const double now = since(start) * 1e6;
                {
                    std::lock_guard<std::mutex> held(lock);
                    if (std::find(seen.begin(), seen.end(), std::this_thread::get_id()) == seen.end()) {
                        seen.push_back(std::this_thread::get_id());
                        at.push_back(now);
                    }
                }
                for (int64_t row = first; row < end; ++row)
                    for (int64_t x = 0; x < scene.width; x += scene.step)
                        traceBlock(scene, x, row * scene.step, layers);
            });
            totals.push_back(since(start) * 1000.0);
            std::sort(at.begin(), at.end());
            for (size_t k = 0; k < at.size(); ++k) starts[k].push_back(at[k]);
        }
    }
    std::printf("== when the threads of a step-4 render (2 lights, %d threads) start, each frame after 1 ms idle, "
                "%d frames ==\n",
                kThreads, static_cast<int>(totals.size()));
    std::printf("  a frame: median %.2f ms; the k-th thread to start, median us after the call (and the frames it "
                "joined):\n ",
                spread(totals).median);
    for (size_t k = 0; k < starts.size(); ++k)
        if (!starts[k].empty()) std::printf(" %zu: %.0f (%zu)", k + 1, spread(starts[k]).median, starts[k].size());
    std::printf("\n  load now %s\n\n", load().c_str());
    std::fflush(stdout);
}

void table(lua_State* L, GossamImage* frame, int frames, int rounds, bool& allSame) {
    const int cores = static_cast<int>(hardware_threads());
    std::vector<int32_t> counts = {1, 2, 4, 6, 8};
    if (std::find(counts.begin(), counts.end(), cores) == counts.end()) counts.push_back(cores);
    std::printf("== block sizes, lights and thread counts, %d rounds of %d frames ==\n", rounds, frames);
    std::printf("%4s %6s %7s %9s %11s %8s %s\n", "step", "lights", "threads", "min ms", "median ms", "speed-up",
                "same bytes");
    for (int s : {4, 2, 1}) {
        for (int n : {0, 2, 8}) {
            step = s;
            call(L, "lightsOn", n);
            const Turns t = takeTurns(L, frame, frames, rounds, counts);
            const double anchor = spread(t.ms[0]).median;
            for (size_t k = 0; k < counts.size(); ++k) {
                const Spread got = spread(t.ms[k]);
                allSame = allSame && t.same[k];
                std::printf("%4d %6d %7d %9.2f %11.2f %7.2fx %s\n", s, n, counts[k], got.min, got.median,
                            anchor / got.median, t.same[k] ? "yes" : "NO");
            }
            std::fflush(stdout);
        }
    }
    std::printf("load after: %s (speed-up: on the medians)\n", load().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 12;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    bind(L);
    makeTextures(L);
    if (luaL_dostring(L, kSceneScript) != LUA_OK) {
        std::fprintf(stderr, "scene: %s\n", lua_tostring(L, -1));
        return 1;
    }
    GossamImage* frame = gossam_make_image(960, 544);
    std::printf("ray caster, 960 x 544, %" PRId64 " hardware threads, %zu quads; load: 1, 5, 15 minute averages\n\n",
                hardware_threads(), faces.size());
    bool allSame = true;
    headline(L, frame, frames, rounds, allSame);
    helperStarts(L, frame, frames, rounds);
    table(L, frame, frames, std::min(rounds, 3), allSame);
    std::printf(allSame ? "every thread count gave the same bytes\n" : "THREAD COUNTS DIFFER\n");
    gossam_kill_image(frame);
    lua_close(L);
    return allSame ? 0 : 1;
}
