// fuzz_json.cpp: Corvel.jsonDecode of the bootstrap (host/bootstrap/json.lua,
// read from the source tree) on the input's text. It either returns a table
// or raises an error of its own: a text that begins "Corvel.jsonDecode".
// Any other error (Lua's "stack overflow", say) is a finding.
//
// Lua itself is not built for coverage, so the decoder's own lines are:
// a line hook counts each step from one line to the next in libFuzzer's
// extra counters, which guide it as the compiled code's edges do.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <lua.hpp>

extern "C" {
__attribute__((section("__libfuzzer_extra_counters"))) uint8_t lua_line_counters[1 << 14];
}

namespace {

lua_State* L = nullptr;
int previous_line = 0;

void count_line(lua_State*, lua_Debug* ar) {
    const unsigned edge = static_cast<unsigned>(previous_line) * 1021u + static_cast<unsigned>(ar->currentline);
    ++lua_line_counters[edge % sizeof lua_line_counters];
    previous_line = ar->currentline;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    L = luaL_newstate();
    luaL_openlibs(L);
    lua_newtable(L);
    lua_setglobal(L, "Corvel");
    if (luaL_dofile(L, CORVEL_SOURCE_DIR "/host/bootstrap/json.lua") != LUA_OK) {
        std::fprintf(stderr, "cannot load json.lua: %s\n", lua_tostring(L, -1));
        std::abort();
    }
    lua_sethook(L, count_line, LUA_MASKLINE, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lua_getglobal(L, "Corvel");
    lua_getfield(L, -1, "jsonDecode");
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    if (lua_pcall(L, 1, 1, 0) == LUA_OK) {
        if (!lua_istable(L, -1)) std::abort();
    } else {
        const char* message = lua_tostring(L, -1);
        if (message == nullptr || std::strncmp(message, "Corvel.jsonDecode", 17) != 0) {
            std::fprintf(stderr, "jsonDecode raised: %s\n", message ? message : "(not a text)");
            std::abort();
        }
    }
    lua_settop(L, 0);
    return 0;
}
