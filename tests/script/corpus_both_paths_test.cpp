// The corpus run with a final line that makes the compiler decline each
// text, so the whole text runs on the line interpreter through runScript.
// The corpus runners that run the cases as written (compiled where the
// compiler accepts them) apply the same difference table: every case is
// expected to be the same on both paths except those the table names
// (compiled_differences.cpp).
#include <cstdio>

#include "tests/harness/app_dir.hpp"
#include "tests/script/both_paths_runner.hpp"
#include "tests/script/compiled_differences.hpp"

using namespace corvel_corpus;
using namespace corvel_both_paths;

namespace {

void runScript(ScriptEngine& e, const std::string& text) { e.runScript(text); }

class CorpusOnBothPaths : public testing::TestWithParam<size_t> {};

TEST_P(CorpusOnBothPaths, WithTheLineInterpreterForced) {
    const CorpusGroup& group = corpusGroups()[GetParam()];
    for (const CorpusCase& c : group.cases) {
        if (c.needsEntryFunctions) continue;
        CorpusCase expected = onForcedLinePath(group.name, c);
        expectCaseResult(expected, runOnEngine(expected, runScript), "", "line interpreter forced / " + group.name);
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, CorpusOnBothPaths, testing::Range<size_t>(0, corpusGroups().size()),
                         groupTestName);

TEST(CorpusDifferenceTable, NamesCasesOfTheCorpusAndChangesEach) {
    EXPECT_EQ(differenceTableProblems(), "");
}

// A Lua long string holding any bytes: the level of "=" is chosen so that
// no closing bracket of that level occurs in the text.
std::string luaLong(const std::string& text) {
    std::string eq;
    while (text.find("]" + eq + "]") != std::string::npos) eq += "=";
    return "[" + eq + "[\n" + text + "]" + eq + "]";
}

// The cases that need the entry point's native functions run in the real
// program, through Corvel.runScript, with the line interpreter forced. Each case writes its
// output, then "\2" + error + "\3" for a failing run, then one
// "\4name=description" line per variable; cases are separated by "\1\n".
std::vector<CaseResult> runInProgram(const std::vector<CorpusCase>& cases) {
    std::string lua = "local describe = (function() " + std::string(describeLua) + " end)()\n";
    for (const CorpusCase& c : cases) {
        lua += "io.write('\\1\\n')\n";
        for (const std::string& s : c.scripts)
            lua += "do local ok, e = pcall(Corvel.runScript, " + luaLong(s) +
                   ") if not ok then io.write('\\2', tostring(e), '\\3') end end\n";
        for (const VarCheck& v : c.vars)
            lua += "io.write('\\4" + v.name + "=', describe(Corvel.getVar('" + v.name + "')), '\\n')\n";
    }
    corvel_test::AppDir app;
    corvel_test::RunResult run = app.run_game(lua);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<CaseResult> results;
    for (size_t at = run.out.find('\1'); at != std::string::npos;) {
        size_t next = run.out.find('\1', at + 1);
        std::string chunk = run.out.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        CaseResult r;
        for (size_t pos = 0; pos < chunk.size();) {
            if (chunk[pos] == '\2') {
                size_t end = chunk.find('\3', pos);
                r.error += chunk.substr(pos + 1, end - pos - 1);
                pos = end == std::string::npos ? chunk.size() : end + 1;
            } else if (chunk[pos] == '\4') {
                size_t eq = chunk.find('=', pos), nl = chunk.find('\n', eq);
                r.vars.emplace_back(chunk.substr(pos + 1, eq - pos - 1), chunk.substr(eq + 1, nl - eq - 1));
                pos = nl == std::string::npos ? chunk.size() : nl + 1;
            } else {
                r.out += chunk[pos++];
            }
        }
        results.push_back(r);
        at = next;
    }
    return results;
}

TEST(CorpusOnBothPathsInProgram, EntryPointFunctions) {
    std::vector<CorpusCase> cases;
    std::vector<std::string> labels;
    for (const CorpusGroup& group : corpusGroups()) {
        for (const CorpusCase& c : group.cases) {
            if (!c.needsEntryFunctions) continue;
            cases.push_back(onForcedLinePath(group.name, c));
            labels.push_back("line interpreter forced / " + group.name);
        }
    }
    ASSERT_FALSE(cases.empty());
    std::vector<CaseResult> results = runInProgram(cases);
    ASSERT_EQ(results.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        expectCaseResult(cases[i], results[i], "CorvelScript error: ", "program, " + labels[i]);
}

}  // namespace
