// both_paths_runner.cpp: the in-process runner of corpus cases.
#include "tests/script/both_paths_runner.hpp"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include <lua.hpp>

#include "host/script_bridge.hpp"
#include "tests/script/stdout_capture.hpp"

using namespace corvel_corpus;

namespace corvel_both_paths {

namespace {

// The corpus's description of a variable, through the bridge's conversion
// (nil for a name without a defined value, as Corvel.getVar gives).
std::string describe(lua_State* L, const ScriptEngine& state, const std::string& name) {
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

}  // namespace

CaseResult runOnEngine(const CorpusCase& c, const RunFn& run) {
    ScriptEngine state;
    CaseResult result;
    {
        corvel_test::StdoutCapture capture;
        for (const std::string& script : c.scripts) {
            try {
                run(state, script);
            } catch (const std::exception& e) {
                result.error += e.what();
            }
        }
        result.out = capture.finish();
    }
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dostring(L, describeLua) != LUA_OK) throw std::runtime_error(lua_tostring(L, -1));
    lua_setglobal(L, "describe");
    for (const VarCheck& v : c.vars) result.vars.emplace_back(v.name, describe(L, state, v.name));
    lua_close(L);
    return result;
}

}  // namespace corvel_both_paths
