// lua_api.hpp: installs the engine's API into a fresh Lua state.
#pragma once

#include <lua.hpp>

// Creates the six tables Metal, Corvel, Audio, Font, Gossam and AI, the
// "kx_ai.model" metatable and the global constants. Called once by main
// after the standard libraries are open; leaves the stack as it found it.
void register_functions(lua_State* L);

// Takes any arguments and does nothing.
int doNothing(lua_State* L);
