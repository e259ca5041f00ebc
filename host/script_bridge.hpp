// script_bridge.hpp: the Corvel functions that cross between Lua and the
// engine's own scripting language.
#pragma once

#include <lua.hpp>

#include "script/variable.hpp"

int CorvelScript(lua_State* L);  // Corvel.runScript
int CorvelGet(lua_State* L);     // Corvel.getVar
int CorvelSet(lua_State* L);     // Corvel.setVar

// The two conversions, both by copy: a script value pushed as one Lua value,
// and the Lua value at a stack index as a script value (depth 0 for the
// value handed over; tables nested beyond 64 levels are refused, and so is a
// value that would make more than 2^20 values in all).
void pushVariableToLua(lua_State* L, const Variable& value);
Variable variableFromLua(lua_State* L, int index, int depth);
