// The corpus run by the real program: one game script per group runs every
// case of the group through Corvel.runScript and Corvel.getVar, in one
// engine, and marks where each case's output, error and variables begin.
#include "tests/harness/app_dir.hpp"
#include "tests/script/compiled_differences.hpp"
#include "tests/script/corpus_runner.hpp"
#include "tests/script/lua_quote.hpp"

using namespace corvel_corpus;
using namespace corvel_test;

namespace {

// Markers between the parts of the program's output.
const char kCase = '\x01', kError = '\x02', kErrorEnd = '\x03', kVar = '\x04';

// Builds the whole game script. The text of describeLua runs inside a function called at once, so
// whatever it returns becomes the local describe, which run then calls. Each case adds one
// run({scripts}, {names}) call, in group order, and parseResults relies on that order.
std::string gameFor(const CorpusGroup& group) {
    std::string lua = "local describe = (function() " + std::string(describeLua) + " end)()\n";
    // The raw literal hands "\1" to "\4" through as escapes, and Lua turns them into the marker
    // bytes. pcall keeps a failing script from ending the program, so the case's later scripts and
    // its variables still run.
    lua += R"lua(
local function run(scripts, vars)
  io.write("\1\n")
  for _, s in ipairs(scripts) do
    local ok, e = pcall(Corvel.runScript, s)
    if not ok then io.write("\2", tostring(e), "\3") end
  end
  for _, name in ipairs(vars) do io.write("\4", name, "=", describe(Corvel.getVar(name)), "\n") end
end
)lua";
    for (const CorpusCase& c : group.cases) {
        lua += "run({";
        for (const std::string& s : c.scripts) lua += luaQuote(s) + ",";
        lua += "}, {";
        for (const VarCheck& v : c.vars) lua += luaQuote(v.name) + ",";
        lua += "})\n";
    }
    return lua;
}

// Splits the program's output into one result per case.
std::vector<CaseResult> parseResults(const std::string& out) {
    std::vector<CaseResult> results;
    size_t at = out.find(kCase);
    while (at != std::string::npos) {
        size_t next = out.find(kCase, at + 1);
        // The two bytes skipped are the marker and the newline written after it: for "\1\n0\n\1"
        // the next marker is at 4, so the chunk is the 2 bytes "0\n".
        std::string chunk = out.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        CaseResult r;
        size_t pos = 0;
        while (pos < chunk.size()) {
            if (chunk[pos] == kError) {
                size_t end = chunk.find(kErrorEnd, pos);
                // Without an end marker the length stays huge, substr takes the rest of the chunk,
                // and the next line ends the loop.
                r.error += chunk.substr(pos + 1, end - pos - 1);
                pos = end == std::string::npos ? chunk.size() : end + 1;
            } else if (chunk[pos] == kVar) {
                size_t eq = chunk.find('=', pos), nl = chunk.find('\n', eq);
                // A cut-off variable entry drops the rest of the chunk, and the case then fails on
                // its number of variables.
                if (eq == std::string::npos || nl == std::string::npos) break;
                r.vars.emplace_back(chunk.substr(pos + 1, eq - pos - 1), chunk.substr(eq + 1, nl - eq - 1));
                pos = nl + 1;
            } else {
                r.out += chunk[pos++];
            }
        }
        results.push_back(r);
        at = next;
    }
    return results;
}

class CorpusInProgram : public testing::TestWithParam<size_t> {};

TEST_P(CorpusInProgram, ThroughCorvelRunScript) {
    const CorpusGroup& group = corpusGroups()[GetParam()];
    AppDir app;
    RunResult run = app.run_game(gameFor(group));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<CaseResult> results = parseResults(run.out);
    // Results are matched to cases by position alone, so a differing count must stop the test
    // before the loop indexes group.cases.
    ASSERT_EQ(results.size(), group.cases.size()) << run.out;
    for (size_t i = 0; i < results.size(); ++i)
        expectCaseResult(corvel_both_paths::onCompiledPath(group.name, group.cases[i]), results[i],
                         "CorvelScript error: ", "program / " + group.name);
}

INSTANTIATE_TEST_SUITE_P(Groups, CorpusInProgram, testing::Range<size_t>(0, corpusGroups().size()), groupTestName);

}  // namespace
