// script_bridge.hpp: the Corvel functions that cross between Lua and the
// engine's own scripting language.
#pragma once

#include <lua.hpp>

int CorvelScript(lua_State* L);  // Corvel.runScript
int CorvelGet(lua_State* L);     // Corvel.getVar
int CorvelSet(lua_State* L);     // Corvel.setVar
