// The corpus run against ScriptEngine in this process: every case on an
// engine of its own, through runScript and through the line interpreter
// directly, with the script's standard output captured.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include <lua.hpp>

#include "host/script_bridge.hpp"
#include "tests/script/describe_variable.hpp"
#include "tests/script/stdout_capture.hpp"
#include "script/script_engine.hpp"
#include "tests/script/compiled_differences.hpp"
#include "tests/script/corpus_runner.hpp"

using namespace corvel_corpus;

namespace {

// Describes a variable as Corvel.getVar and the corpus's describe function
// would: through the bridge's conversion, nil when that refuses.
class Describer {
  public:
    Describer() : L_(luaL_newstate()) {
        luaL_openlibs(L_);
        if (luaL_dostring(L_, describeLua) != LUA_OK) throw std::runtime_error(lua_tostring(L_, -1));
        lua_setglobal(L_, "describe");
    }
    ~Describer() { lua_close(L_); }
    Describer(const Describer&) = delete;
    Describer& operator=(const Describer&) = delete;

    std::string describe(const ScriptEngine& state, const std::string& name) {
        return corvel_test::describe_variable(L_, state, name);
    }

  private:
    lua_State* L_;
};

using RunFn = std::function<void(ScriptEngine&, const std::string&)>;

CaseResult runCase(const CorpusCase& c, const RunFn& run, Describer& describer) {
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
    for (const VarCheck& v : c.vars) result.vars.emplace_back(v.name, describer.describe(state, v.name));
    return result;
}

// compiled: the texts run compiled where the compiler accepts them, so the
// case is expected as the difference table has it for that path.
void runGroup(const CorpusGroup& group, const RunFn& run, const std::string& runner, bool compiled) {
    Describer describer;
    for (const CorpusCase& c : group.cases) {
        if (c.needsEntryFunctions) continue;  // the real program's engine has them
        CorpusCase expected = compiled ? corvel_both_paths::onCompiledPath(group.name, c) : c;
        expectCaseResult(expected, runCase(c, run, describer), "", runner + " / " + group.name);
    }
}

class CorpusOnEngine : public testing::TestWithParam<size_t> {};

TEST_P(CorpusOnEngine, ThroughRunScript) {
    runGroup(corpusGroups()[GetParam()], [](ScriptEngine& e, const std::string& text) { e.runScript(text); },
             "runScript", true);
}

TEST_P(CorpusOnEngine, OnTheLineInterpreter) {
    runGroup(corpusGroups()[GetParam()],
             [](ScriptEngine& e, const std::string& text) { e.runLineInterpreter(lexScript(e, text)); },
             "line interpreter", false);
}

INSTANTIATE_TEST_SUITE_P(Groups, CorpusOnEngine, testing::Range<size_t>(0, corpusGroups().size()), groupTestName);

}  // namespace
