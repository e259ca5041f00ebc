// fuzz_api.cpp: every function of the six tables (Metal, Corvel, Audio,
// Font, Gossam, AI) called with arguments drawn from a palette of hostile
// values: every Lua type, nil and no value, NaN, +-inf, huge, negative and
// fractional numbers, numeric and long texts, paths of every kind, nested,
// cyclic and odd-keyed tables, live and freed images, sounds and models,
// handles of one kind passed as another and stray addresses. The results of
// each call join the palette, so handles a call makes reach later calls.
//
// Input: calls, each one byte choosing the function, one byte the argument
// count (0 to 5), then one byte per argument choosing its palette entry.
//
// What is left to the real program's hostile-call run: DISPLAY is unset, so
// the window and core-font functions run their paths without an X server,
// and ALSA finds no sound device, so a played sound's thread ends at once.
//
// Some calls do what a game asked, only for long, and are bounded here:
// Corvel.sleep sleeps at most 2 ms, AI.generate, AI.generateAsync and
// AI.generateText generate at most 1000 characters, and a call that would
// make an image (or a printImage text) of more than 2^20 pixels is skipped
// unless it is too large to be had at all: every later operation on an
// image of hundreds of megabytes takes seconds under the sanitizers. What
// cannot be had (2 GB and more at once) is still asked for, and the engine
// must refuse it.
//
// Every input starts from the same engine state: images, sounds, buttons,
// lights, the scene and the script variables are put back afterwards.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "graphics/gossam_image.hpp"
#include "graphics/scene_state.hpp"
#include "host/engine_state.hpp"
#include "host/entry_script_setup.hpp"
#include "platform/sound_table.hpp"

namespace {

const char* const kTables[] = {"Metal", "Corvel", "Audio", "Font", "Gossam", "AI"};

// The palette, made in Lua once per input; `dir` is the scratch folder.
const char* const kPalette = R"LUA(
local dir = ...
local function file(name) return dir .. '/' .. name end
local img = Gossam.createImage(4, 3, 10, 20, 30, 255)
local freed = Gossam.createImage(2, 2, 1, 2, 3, 4)
Gossam.killImage(freed)
local wide = Gossam.loadGossamImage(file('wide.gmg'))
local snd = Audio.open(file('tone.wav'))
local freed_snd = Audio.open(file('tone.wav'))
Audio.free(freed_snd)
local model = AI.loadModel(file('model.txt'))
local freed_model = AI.loadModel(file('model.txt'))
getmetatable(freed_model).__gc(freed_model)
local cyclic = {}
cyclic[1] = cyclic
cyclic.self = cyclic
local deep = {}
for _ = 1, 70 do deep = {deep} end
local big = {}
for i = 1, 5000 do big[i] = i end
return table.pack(
  nil, true, false, 0, 1, -1, 2, 3, 16, 255, 1000, 0.5, -0.5, 1.5,
  2^31, 2^31 - 1, -2^31, 2^32 + 5, 2^53, 2^63, math.maxinteger, math.mininteger,
  1e308, -1e308, 1/0, -1/0, 0/0, 1e-300, 100000, -100000,
  '', 'x', '12', '-3', '1e3', '0x10', ' 7', '1.5', 'a\0b', string.rep('a', 70000),
  file('tone.wav'), file('missing.wav'), file('wide.gmg'), file('out.gmg'), file('out.png'),
  file('model.txt'), file('train.txt'), file('picture.png'), dir, '/', 'x = 1\nprint(x)', 'v',
  'v = [1]\ni = 0\nwhile i < 12\n v = [v, v]\n i += 1\nend', '{"a": [1, 2]}', 'while',
  {}, {1, 2, 3}, {a = 1, b = {2}}, {[1.5] = 2, [true] = 3, [{}] = 4}, {1, nil, 3}, cyclic, deep, big,
  {ab = {c = 1, d = 'x'}, e = 5}, {{1, 2}, {3, 4}}, {{1, 2, 3}, {4, 'x'}},
  function() end, error, print, coroutine.create(function() end), io.stdout,
  img, freed, wide, snd, freed_snd, model, freed_model, Gossam, AI)
)LUA";

// Entries the program adds after the Lua ones: stray addresses.
void* const kStrays[] = {reinterpret_cast<void*>(1), reinterpret_cast<void*>(~uintptr_t{0}), nullptr};

// How many calls' results are kept in the palette, newest first.
constexpr int kResultSlots = 8;

lua_State* L = nullptr;
int palette = 0;          // stack index of the palette table
int palette_size = 0;
std::vector<std::string> names;  // "Table.key", in calling order

// The engine-wide state one input may change, as it was before the first.
struct EngineState {
    corvel_fuzz::SceneSnapshot scene;
    corvel_fuzz::ScriptVariables variables;
    std::vector<buttonVec> buttons;
};
EngineState initial;

EngineState capture() { return {corvel_fuzz::save_scene(), corvel_fuzz::save_script_variables(), buttons}; }

void restore(const EngineState& s) {
    corvel_fuzz::restore_scene(s.scene);
    buttons = s.buttons;
    corvel_fuzz::restore_script_variables(s.variables);
}

void write_files() {
    using corvel_fuzz::write_scratch;
    // A mono 8-bit WAV of four samples.
    write_scratch("tone.wav", std::string("RIFF\x28\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x44\xac\0\0\x01\0\x08\0"
                                          "data\x04\0\0\0\x00\x80\xff\x40",
                                          48));
    write_scratch("model.txt", "ab|c:2,d:1\nbc|a:1\nca|b:3");
    write_scratch("train.txt", "the quick brown fox jumps over the lazy dog\n");
    // 536936450 by 0: no pixels, a huge side.
    write_scratch("wide.gmg", std::string("\x02\x00\x01\x20", 4) + std::string(28, '\0'));
}

// Pushes palette entry i (the results of earlier calls come first).
void push_entry(int i) { lua_rawgeti(L, palette, 1 + i % palette_size); }

// Numbers above `most` (and numeric texts) become 0: the argument of a
// function that does what it is asked for as long as it is asked.
void bound_number(int arg, double most) {
    int ok = 0;
    double n = lua_tonumberx(L, arg, &ok);
    if (ok && !(n <= most)) {
        lua_pushinteger(L, 0);
        lua_replace(L, arg);
    }
}

double whole(int index) { return std::trunc(lua_tonumberx(L, index, nullptr)); }

double pixels_of(int index) {
    const GossamImage* image = gossam_live_image(lua_touserdata(L, index));
    return image ? static_cast<double>(image->width) * image->height : 0;
}

bool too_large_to_work_on(const std::string& name, int first) {
    constexpr double kMostPixels = 1 << 20, kCannotBeHad = 2147483648.0 / 4;
    double made = 0;
    if (name == "Gossam.createImage") {
        made = whole(first) * whole(first + 1);
    } else if (name == "Gossam.bilinear") {
        const double factor = lua_tonumberx(L, first + 1, nullptr);
        if (factor > 1) made = pixels_of(first) * factor * factor;
    } else if (name == "Gossam.dither" && lua_toboolean(L, first + 2)) {
        made = pixels_of(first) * 4;
    } else if (name == "Gossam.printImage") {
        // Its text is one string: past 2^32 columns or rows it is refused
        // before anything is made.
        const double columns = whole(first + 1), rows = whole(first + 2);
        return columns >= 1 && rows >= 1 && columns * rows > kMostPixels && columns <= 4294967295.0 &&
               rows <= 4294967295.0;
    }
    return made > kMostPixels && made < kCannotBeHad;
}

void bound_arguments(const std::string& name, int first) {
    if (name == "Corvel.sleep") bound_number(first, 2);
    if (name == "AI.generate" || name == "AI.generateAsync") bound_number(first + 7, 1000);
    if (name == "AI.generateText") bound_number(first + 2, 1000);
}

// Keeps a call's results in the result slots, newest first.
void keep_results(int base, int count) {
    for (int r = 0; r < count && r < 2; ++r) {
        for (int k = kResultSlots; k > 1; --k) {
            lua_rawgeti(L, palette, k - 1);
            lua_rawseti(L, palette, k);
        }
        lua_pushvalue(L, base + r);
        lua_rawseti(L, palette, 1);
    }
}

void free_everything() {
    // Sounds first: their threads may still run.
    std::vector<const void*> open;
    {
        std::lock_guard<std::mutex> held(playersMutex);
        for (const auto& [handle, record] : players) open.push_back(handle);
    }
    lua_getglobal(L, "Audio");
    for (const void* handle : open) {
        lua_getfield(L, -1, "free");
        lua_pushlightuserdata(L, const_cast<void*>(handle));
        if (lua_pcall(L, 1, 0, 0) != LUA_OK) lua_pop(L, 1);
    }
    lua_pop(L, 1);
    gossam_release_all_images();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    corvel_fuzz::silence_stdout();
    unsetenv("DISPLAY");
    write_files();
    // Relative paths (a palette text such as "x") land in the scratch folder.
    if (chdir(corvel_fuzz::scratch_dir().c_str()) != 0) std::abort();
    prepare_entry_script();
    initial = capture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    write_files();  // a call of the last input may have written over them
    L = corvel_fuzz::new_engine_state();
    // The function list, sorted by table and key so an input always means
    // the same calls.
    names.clear();
    for (const char* table : kTables) {
        lua_getglobal(L, table);
        std::vector<std::string> keys;
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)) keys.push_back(lua_tostring(L, -2));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        std::sort(keys.begin(), keys.end());
        for (const std::string& key : keys) names.push_back(std::string(table) + "." + key);
    }

    // Result slots, then the Lua palette, then the stray addresses.
    lua_newtable(L);
    palette = lua_gettop(L);
    if (luaL_loadstring(L, kPalette) != LUA_OK) std::abort();
    lua_pushstring(L, corvel_fuzz::scratch_dir().c_str());
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) std::abort();
    lua_getfield(L, -1, "n");
    const lua_Integer entries = lua_tointeger(L, -1);
    lua_pop(L, 1);
    int n = kResultSlots;
    for (lua_Integer i = 1; i <= entries; ++i) {
        lua_rawgeti(L, -1, i);  // nil is an entry too: a value to pass
        lua_rawseti(L, palette, ++n);
    }
    lua_pop(L, 1);
    for (void* stray : kStrays) {
        lua_pushlightuserdata(L, stray);
        lua_rawseti(L, palette, ++n);
    }
    palette_size = n;

    corvel_fuzz::InputReader in(data, size);
    for (int call = 0; call < 64 && !in.empty(); ++call) {
        const std::string& name = names[in.byte() % names.size()];
        const int argc = in.byte() % 6;
        const size_t dot = name.find('.');
        lua_getglobal(L, name.substr(0, dot).c_str());
        lua_getfield(L, -1, name.c_str() + dot + 1);
        lua_remove(L, -2);
        const int base = lua_gettop(L);
        for (int a = 0; a < argc; ++a) push_entry(in.byte());
        bound_arguments(name, base + 1);
        if (!too_large_to_work_on(name, base + 1) && lua_pcall(L, argc, LUA_MULTRET, 0) == LUA_OK)
            keep_results(base, lua_gettop(L) - base + 1);
        lua_settop(L, palette);
    }
    free_everything();
    lua_close(L);
    restore(initial);
    return 0;
}
