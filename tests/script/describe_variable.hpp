// describe_variable.hpp: a script variable as the corpus describes it,
// through the bridge's conversion to Lua and the corpus's describe function
// (nil for a name without a defined value, as Corvel.getVar gives).
#pragma once

#include <exception>
#include <string>

#include <lua.hpp>

#include "host/script_bridge.hpp"
#include "script/script_engine.hpp"

namespace corvel_test {

// L holds the corpus's describe function as the global "describe".
inline std::string describe_variable(lua_State* L, const ScriptEngine& state, const std::string& name) {
    lua_settop(L, 0);
    lua_getglobal(L, "describe");
    auto found = state.slotByName.find(name);
    bool pushed = false;
    if (found != state.slotByName.end() && found->second < state.slots.size() && state.defined[found->second]) {
        try {
            pushVariableToLua(L, state.slots[found->second]);
            pushed = true;
        } catch (const std::exception&) {
            lua_settop(L, 1);
        }
    }
    if (!pushed) lua_pushnil(L);
    lua_call(L, 1, 1);
    return lua_tostring(L, -1);
}

}  // namespace corvel_test
