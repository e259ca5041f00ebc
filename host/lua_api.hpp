// lua_api.hpp: installs the engine's API into a fresh Lua state.
#pragma once

#include <lua.hpp>

// Creates the six tables Metal, Corvel, Audio, Font, Gossam and AI, the
// "kx_ai.model" metatable and the global constants. Called once by main
// after the standard libraries are open; leaves the stack as it found it.
void register_functions(lua_State* L);

// Takes any arguments and does nothing.
int doNothing(lua_State* L);

// The entries of the registered table of that name (Metal, Corvel, Audio,
// Font, Gossam or AI) in the order they are set, ended by {nullptr,
// nullptr}; null for any other name. Gossam's saveImage and loadPNG stand
// as placeholders: register_functions binds them to the backend's
// functions. For the tool that writes the API reference's lists.
const luaL_Reg* registered_entries(const char* table);
