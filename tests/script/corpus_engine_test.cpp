// The corpus run against ScriptEngine in this process: every case on an
// engine of its own, through runScript and through the line interpreter
// directly, with the script's standard output captured.
#include <string>

#include "script/lexer.hpp"
#include "script/script_engine.hpp"
#include "tests/script/both_paths_runner.hpp"
#include "tests/script/compiled_differences.hpp"
#include "tests/script/corpus_runner.hpp"

using namespace corvel_corpus;

namespace {

// compiled: the texts run compiled where the compiler accepts them, so the
// case is expected as the difference table has it for that path.
void runGroup(const CorpusGroup& group, const corvel_both_paths::RunFn& run, const std::string& runner,
              bool compiled) {
    for (const CorpusCase& c : group.cases) {
        if (c.needsEntryFunctions) continue;  // the real program's engine has them
        CorpusCase expected = compiled ? corvel_both_paths::onCompiledPath(group.name, c) : c;
        expectCaseResult(expected, corvel_both_paths::runOnEngine(c, run), "", runner + " / " + group.name);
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
