// both_paths_runner.cpp: the in-process runner of corpus cases.
#include "tests/script/both_paths_runner.hpp"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include <lua.hpp>

#include "host/script_bridge.hpp"
#include "tests/script/describe_variable.hpp"
#include "tests/script/stdout_capture.hpp"

using namespace corvel_corpus;

namespace corvel_both_paths {

CaseResult runOnEngine(const CorpusCase& c, const RunFn& run) {
    ScriptEngine state;
    CaseResult result;
    {
        // The capture ends with this block, so result.out holds only what the scripts printed and
        // nothing from the describing below.
        corvel_test::StdoutCapture capture;
        for (const std::string& script : c.scripts) {
            try {
                run(state, script);
            } catch (const std::exception& e) {
                // A failed script does not stop the later ones; their messages are joined without
                // a separator.
                result.error += e.what();
            }
        }
        result.out = capture.finish();
    }
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // The chunk returns the describe function, which luaL_dostring leaves on the stack for
    // lua_setglobal to name. Variables are read after the last script, so they show final values.
    if (luaL_dostring(L, describeLua) != LUA_OK) throw std::runtime_error(lua_tostring(L, -1));
    lua_setglobal(L, "describe");
    for (const VarCheck& v : c.vars) result.vars.emplace_back(v.name, corvel_test::describe_variable(L, state, v.name));
    lua_close(L);
    return result;
}

}  // namespace corvel_both_paths
