// ai_api.hpp: what the text generator gives the engine's registration: the
// AI table's functions and the finaliser of the "kx_ai.model" metatable.
#pragma once

#include <lua.hpp>

namespace kx_ai {
// The AI table's entries, ended by a {nullptr, nullptr} row.
const luaL_Reg* get_ai_functions();
int ai_model_gc(lua_State* L);
}  // namespace kx_ai
