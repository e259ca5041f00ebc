// fuzz_bootstrap.cpp: the bootstrap's helpers (host/bootstrap/, read from
// the source tree and joined as the build joins them, start-up left out):
// render-queue items of every kind with fields drawn from a palette of
// hostile values, drawn by Corvel.renderStack and freed by Corvel.cleanup;
// Corvel.saveGame into a scratch application folder; the floor maps
// (genFloor, checkPath, applyWallRules) with odd sizes and positions; and
// the text helpers on the input's own bytes.
//
// Input: a driver in Lua takes it apart (see kDriver). A helper may raise
// an error for a value it does not take; only a crash, a sanitizer report,
// a leak or a run past the time limit is a finding.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.hpp"

namespace {

lua_State* L = nullptr;

const char* const kHelpers[] = {"runes.lua",  "text.lua",       "json.lua",  "debuglog.lua",
                                "numbers.lua", "saves.lua",     "renderstack.lua", "files.lua",
                                "geometry.lua", "floormap.lua", "processors.lua"};

// The globals start-up would have set for the helpers, in a scratch folder
// laid out as an application directory.
const char* const kSetup = R"LUA(
local dir = ...
Corvel.getPath = function() return dir .. '/bin/' end
renderQueue, parallaxPoints, layers, debuglog = {}, {}, 5, ''
input = {mouse = {position = {false, false, false}, x = -1, y = -1}, camera = {}, key = {}}
CORVEL_FRAMEBUFFER = Gossam.createImage(96, 54, 0, 0, 0, 0)
nobmp = dir .. '/no.png'
Gossam.saveImage(nobmp, Gossam.createImage(2, 2, 1, 2, 3, 255))
Gossam.saveImage(dir .. '/picture.png', Gossam.createImage(3, 5, 9, 8, 7, 128))
math.randomseed(543486374)
)LUA";

// Takes the input apart: each read draws from the input's bytes in turn.
const char* const kDriver = R"LUA(
local bytes, dir = ...
local at = 0
local function byte()
  at = at + 1
  return string.byte(bytes, at) or 0
end
local palette = {0, 1, -1, 2, 3, 5, 0.5, -0.5, 1e9, -1e9, 2^31, 2^53, 1/0, -1/0, 0/0, 96, 54, 1000,
  '', 'x', '12', 'text', '\u{e9}\u{16a0}', nil, true, false, {}, {1, 2}, {255, 0, 0, 255}}
local function value() return palette[byte() % (#palette + 1) + 1] end
local function number() local v = value() return type(v) == 'number' and v or byte() end
local fonts = {{nil, 0}, {nil, 4}}
local function text_of() local n = byte() % 12 local s = bytes:sub(at + 1, at + n) at = at + n return s end
local pictures = {dir .. '/picture.png', dir .. '/missing.png', dir .. '/no.png', dir, 'picture.png'}
-- The render queue.
for _ = 1, byte() % 6 do
  local kind = byte() % 24 + 8  -- every item code (10 to 29) and some that are none
  local item = {type = kind, layer = byte() % 7, x = number(), y = number(), scale = value(),
    rotation = value(), colour = {byte(), byte(), byte(), byte()}, font = fonts[byte() % 2 + 1],
    fw = (byte() & 1 == 1) and number() or nil}
  if kind == CORVEL_IMAGE or kind == CORVEL_PARALLAX or kind == CORVEL_BACKGROUND then
    item.text, item.text2 = pictures[byte() % #pictures + 1], pictures[byte() % #pictures + 1]
  else
    item.text, item.text2 = text_of(), text_of()
  end
  renderQueue[#renderQueue + 1] = item
end
for _ = 1, byte() % 3 + 1 do pcall(Corvel.renderStack) end
pcall(Corvel.cleanup, (byte() & 1) == 1)
-- A save.
if byte() & 1 == 1 then
  pagenum, previousMode, oldAudio = value(), value(), nil
  pcall(Corvel.saveGame, value())
end
-- Floor maps, kept small: a large one is only slow.
local w, h = byte() % 24, byte() % 24
local ok, grid = pcall(Floormap.genFloor, w, h, byte() % 4, byte() % 4, nil, byte() % 26 - 1, byte() % 26 - 1,
  byte() % 26 - 1, byte() % 26 - 1, (byte() & 1) == 1)
if ok and type(grid) == 'table' then
  pcall(Floormap.checkPath, byte() % 26 - 1, byte() % 26 - 1, byte() % 26 - 1, byte() % 26 - 1, grid)
  pcall(Floormap.applyWallRules, grid, {{{byte() % 3, byte() % 3}, byte() % 3}})
end
-- The text helpers on the rest of the input.
local rest = bytes:sub(at + 1)
for _, f in ipairs({Corvel.utf8lenSafe, Corvel.translateRunes, Corvel.translateAnglish, Corvel.processRunes,
    Corvel.processAnglish, Corvel.processGender, Corvel.hexDump}) do
  pcall(f, rest)
end
pcall(Corvel.utf8subSafe, rest, value(), value())
)LUA";

std::string read_source(const std::string& name) {
    std::ifstream in(std::string(CORVEL_SOURCE_DIR) + "/host/bootstrap/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "cannot read host/bootstrap/%s\n", name.c_str());
        std::abort();
    }
    return text.str();
}

void run(const std::string& chunk, const char* name, int args) {
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), name) != LUA_OK) {
        std::fprintf(stderr, "%s does not load: %s\n", name, lua_tostring(L, -1));
        std::abort();
    }
    lua_insert(L, -(args + 1));
    if (lua_pcall(L, args, 0, 0) != LUA_OK) {
        std::fprintf(stderr, "%s raised: %s\n", name, lua_tostring(L, -1));
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    corvel_fuzz::silence_stdout();
    L = corvel_fuzz::new_engine_state();
    std::string helpers;
    for (const char* name : kHelpers) helpers += read_source(name) + "\n";
    helpers += "Floormap = new_floormap()\n";
    run(helpers, "bootstrap helpers", 0);
    const std::string& dir = corvel_fuzz::scratch_dir();
    for (const char* folder : {"/bin", "/Resources", "/Resources/volatile"}) mkdir((dir + folder).c_str(), 0755);
    lua_pushstring(L, dir.c_str());
    run(kSetup, "set-up", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lua_settop(L, 0);
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    lua_pushstring(L, corvel_fuzz::scratch_dir().c_str());
    run(kDriver, "driver", 2);
    lua_gc(L, LUA_GCCOLLECT);
    return 0;
}
