// fuzz_script.cpp: CorvelScript text run by ScriptEngine::runScript (lexer,
// compiler, stack machine, line interpreter, built-ins and the entry
// point's native functions), then every variable the run left across the
// bridge to Lua and back, as Corvel.getVar and Corvel.setVar copy them.
//
// Loops are bounded by the test-only loop budget (script/loop_budget.hpp):
// 20000 iterations or one second per input, whichever ends first. Games
// never set it. Texts that name gsub are left to fuzz_gsub: a regular
// expression with catastrophic backtracking runs until the matcher returns
// (a known limit, like an endless loop), and a script can build one at run
// time, out of reach of that target's pattern filter.
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "host/entry_script_setup.hpp"
#include "host/script_bridge.hpp"
#include "script/loop_budget.hpp"
#include "script/script_engine.hpp"

namespace {

// The engine's variables before any input ran, put back after each one so
// that inputs do not pile up state.
corvel_fuzz::ScriptVariables initial;

// The first few variables the run made: one round trip may take a second
// near the bridge's limit, and a run can make any number of variables that
// share one large structure.
void crossTheBridge() {
    lua_State* L = luaL_newstate();
    int crossed = 0;
    for (uint64_t slot = initial.slots.size(); slot < engine.slots.size() && crossed < 3; ++slot) {
        if (!engine.defined[slot]) continue;
        ++crossed;
        try {
            pushVariableToLua(L, engine.slots[slot]);
            Variable back = variableFromLua(L, -1, 0);
        } catch (const std::exception&) {
        }
        lua_settop(L, 0);
    }
    lua_close(L);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    corvel_fuzz::silence_stdout();
    prepare_entry_script();
    initial = corvel_fuzz::save_script_variables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Text from Lua ends at its first NUL byte.
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    if (text.find("gsub") != std::string::npos) return -1;  // not kept in the corpus
    corvel_script::setLoopBudgetForTesting(20000, std::chrono::seconds(1));
    try {
        engine.runScript(text);
    } catch (const std::exception&) {
    }
    corvel_script::clearLoopBudgetForTesting();
    crossTheBridge();
    corvel_fuzz::restore_script_variables(initial);
    return 0;
}
