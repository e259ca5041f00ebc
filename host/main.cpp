// main.cpp: the program's entry point. It prepares the script engine, finds
// the program directory, creates the Lua state, registers the API and runs
// the embedded bootstrap chunk, which runs the game. The host has no frame
// loop of its own: the process ends when the chunk returns or fails.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <lua.hpp>

#include "host/bootstrap_chunk.hpp"
#include "host/engine_state.hpp"
#include "host/entry_script_setup.hpp"
#include "host/lua_api.hpp"

// Lua's allocator: plain reallocation with no limit of its own.
void* limited_alloc(void* ud, void* block, size_t oldSize, size_t newSize) {
    (void)ud;
    (void)oldSize;
    if (newSize == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, newSize);
}

namespace {

// The program directory: argv[0] up to and including its last "/".
std::string program_directory(int argc, char** argv) {
    if (argc < 1 || argv[0] == nullptr) return "";
    std::string self = argv[0];
    size_t slash = self.rfind('/');
    return slash == std::string::npos ? "" : self.substr(0, slash + 1);
}

// Writes the prefix and the error value's text, when it has one. Only
// strings and numbers have text; nothing else is converted (no __tostring).
void report_failure(lua_State* L, const char* prefix) {
    std::fputs(prefix, stderr);
    int type = lua_type(L, -1);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        size_t len = 0;
        const char* text = lua_tolstring(L, -1, &len);
        std::fwrite(text, 1, len, stderr);
    }
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
    prepare_entry_script();
    path = program_directory(argc, argv);

    lua_State* L = lua_newstate(limited_alloc, nullptr);
    if (L == nullptr) {
        std::fputs("Cannot create the Lua state: out of memory\n", stderr);
        return 1;
    }
    luaL_openlibs(L);
    register_functions(L);

    if (luaL_loadbufferx(L, reinterpret_cast<const char*>(luac_out), luac_out_len, "CorvelDusk",
                         nullptr) != LUA_OK) {
        report_failure(L, "Error loading bytecode: ");
        lua_close(L);
        return 1;
    }
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
        report_failure(L, "Error running bytecode: ");
        lua_close(L);
        return 1;
    }
    lua_close(L);
    return 0;
}
