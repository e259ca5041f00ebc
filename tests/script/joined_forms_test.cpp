// The prepared form of compiled programs: which sequences are joined, and
// that a program runs the same joined and one instruction at a time, for the
// whole corpus and for the cases where joining could go wrong (failures part
// way through a joined sequence, values of every kind as operands, strings
// as containers, a jump into a sequence that would otherwise join).
#include <gtest/gtest.h>

#include "script/compiler.hpp"
#include "script/lexer.hpp"
#include "script/stack_machine.hpp"
#include "script/vm_prepare.hpp"
#include "tests/script/both_paths_runner.hpp"
#include "tests/script/corpus.hpp"

using namespace corvel_script;
using corvel_corpus::CaseResult;
using corvel_corpus::CorpusCase;

namespace {

// Runs a text as runScript does, with the given dispatch; appends the
// position fields the run leaves to `positions`.
corvel_both_paths::RunFn runWith(Dispatch dispatch, std::string& positions) {
    // The returned function holds `positions` by reference, so the caller's string must outlive
    // every use of it; the dispatch is copied.
    return [dispatch, &positions](ScriptEngine& state, const std::string& text) {
        // Declared before anything that can throw, so its destructor records the position on each
        // way out: a normal end, the early return after the fallback, or a script error passing
        // through. A failing script therefore leaves an entry too. Entries are appended, one
        // "index:text" line per call, so a later call adds to the earlier ones.
        struct Record {
            ScriptEngine& state;
            std::string& positions;
            ~Record() { positions += std::to_string(state.lineIndex) + ":" + state.lineText + "\n"; }
        } record{state, positions};
        std::vector<ScriptEngine::ParsedLine> lines = lexScript(state, text);
        CompiledProgram program;
        // Only the refusal to compile is caught here. Any other exception leaves the function and
        // reaches the caller as the run's failure.
        try {
            program = compileScript(state, lines);
        } catch (const UnsupportedCompilePath&) {
            // The fallback takes no dispatch, so a text that ends up here runs the same way under
            // Joined and Stepwise, and comparing the two says nothing about joining.
            state.runLineInterpreter(lines);
            return;
        }
        runProgram(state, program, lines, dispatch);
    };
}

// Compares the two runs only with each other, not with the output, error or variables the case
// expects; a mistake common to both dispatches passes here. Each run fills its own position
// string, so the entries can be compared as a whole.
void expectSameOnBothDispatches(const CorpusCase& c) {
    SCOPED_TRACE(c.name);
    std::string joinedPositions, stepwisePositions;
    CaseResult joined = corvel_both_paths::runOnEngine(c, runWith(Dispatch::Joined, joinedPositions));
    CaseResult stepwise = corvel_both_paths::runOnEngine(c, runWith(Dispatch::Stepwise, stepwisePositions));
    EXPECT_EQ(joined.out, stepwise.out);
    EXPECT_EQ(joined.error, stepwise.error);
    EXPECT_EQ(joined.vars, stepwise.vars);
    // One joined instruction stands for several plain ones, so a failure part way through must
    // still leave the line index and text that stepwise running leaves. Matching output and error
    // text would not show a difference there.
    EXPECT_EQ(joinedPositions, stepwisePositions);
}

// Cases marked as needing the entry functions are left out, because `runWith` calls the lexer,
// compiler and machine directly instead of going through `runScript`.
TEST(JoinedForms, TheCorpusRunsTheSameJoinedAndStepwise) {
    for (const corvel_corpus::CorpusGroup& group : corvel_corpus::corpusGroups()) {
        SCOPED_TRACE(group.name);
        for (const CorpusCase& c : group.cases)
            if (!c.needsEntryFunctions) expectSameOnBothDispatches(c);
    }
}

// Each case runs joined and stepwise; both must give what it says.
const CorpusCase kCases[] = {
    {.name = "arithmetic on named operands",
     .scripts = {"a = 7\nb = 2\nprint(a + b, a - b, a * b, a / b, a % b, a + 1, 10 - a, a * 3, a / 2, a % 4)"},
     .out = "9 5 14 3 1 8 3 21 3 3\n"},
    {.name = "results stored straight into variables, also into an operand",
     .scripts = {"i = 0\ns = 0\nwhile i < 10\n  s = s + i % 3\n  i += 1\nend\nt = s * i\nu = t - s\nv = u / 3\n"
                 "w = v % 4\nx = i\nx -= t"},
     .vars = {{"s", "9"}, {"i", "10"}, {"t", "90"}, {"u", "81"}, {"v", "27"}, {"w", "3"}, {"x", "-80"}}},
    {.name = "operands of every numeric kind and strings",
     .scripts = {"f = 1.5\ng = f + 1\nh = 2 * f\nk = true\nm = k + 1\ns = \"a\"\nn = s + 1\no = 1 + s\np = s + s\n"
                 "q = f < 2\nr = k == 1\ns += s"},
     .vars = {{"g", "f2.5"},
              {"h", "f3"},
              {"m", "2"},
              {"n", "\"a1\""},
              {"o", "\"1a\""},
              {"p", "\"aa\""},
              {"q", "true"},
              {"r", "true"},
              {"s", "\"aa\""}}},
    {.name = "conditions of every kind",
     .scripts =
         {"i = 0.5\nn = 0\nwhile i < 3\n  i += 1\n  n += 1\nend\ns = \"b\"\nif s > \"a\"\n  print(\"greater\")\nend\n"
          "if s == \"b\"\n  print(\"equal\")\nend\nif s != \"b\"\n  print(\"unequal\")\nend\nif n >= 3.0\n"
          "  print(\"three\")\nend\nrepeat\n  n -= 1\nuntil n <= 0"},
     .out = "greater\nequal\nthree\n",
     .vars = {{"i", "f3.5"}, {"n", "0"}}},
    {.name = "a failed division leaves the variable as it was",
     .scripts = {"q = 5\nq = q / 0"},
     .error = "Division by zero",
     .vars = {{"q", "5"}}},
    {.name = "a failed store into another variable",
     .scripts = {"q = 5.0\nz = 1\nz = q % 0"},
     .error = "Division by zero",
     .vars = {{"z", "1"}}},
    {.name = "an undefined operand",
     .scripts = {"x_u = nope_u + 1"},
     .error = "Variable not found",
     .vars = {{"x_u", "nil"}}},
    {.name = "an undefined right operand",
     .scripts = {"a = 1\nx_r = a < nope_r"},
     .error = "Variable not found",
     .vars = {{"x_r", "nil"}}},
    {.name = "arithmetic on an array",
     .scripts = {"a = [1]\nb = a + 1"},
     .error = "Arithmetic operations require numeric values",
     .vars = {{"b", "nil"}}},
    {.name = "a condition that cannot compare",
     .scripts = {"a = [1]\nif a < 2\n  print(1)\nend"},
     .error = "Cannot compare array with int"},
    {.name = "get, set and indexing of variables' containers",
     .scripts = {"a = [10, 20, 30]\ni = 1\nx = a[i]\ny = get(a, 2)\nz = a[0]\nset(a, i, 99)\nset(a, 0, \"s\")\n"
                 "set(a, 5, 7)\nk = 2\nv = true\nset(a, k, v)\nprint(a, x, y, z, get(a, 9, \"none\"))"},
     .out = "[s, 99, true, 0, 0, 7] 20 30 10 none\n"},
    {.name = "a string container is a value",
     .scripts = {"s = \"abc\"\nc = \"y\"\nset(s, 1, \"x\")\nset(s, 2, c)\nt = set(s, 1, \"x\")\nu = s[3]"},
     .vars = {{"s", "\"abc\""}, {"t", "\"xbc\""}, {"u", "\"c\""}}},
    {.name = "tables by variable and constant keys",
     .scripts = {"t = {}\nset(t, \"k\", 1)\nkey = \"k\"\nv = get(t, key)\nw = t[key]\nset(t, key, v + 1)\n"
                 "set(t, 1.5, w)\nprint(t[\"k\"], t[\"1.500000\"], len(t))"},
     .out = "2 1 2\n"},
    {.name = "an element of an array that only the stack holds",
     .scripts = {"t = {b: 1, a: 2}\nx = keys(t)[0]\ny = get(keys(t), 1)"},
     .vars = {{"x", "\"a\""}, {"y", "\"b\""}}},
    {.name = "an array holding itself",
     .scripts = {"a = [0]\nset(a, 0, a)\nb = get(a, 0)\nprint(len(b), b == a)"},
     .out = "1 true\n"},
    {.name = "a negative index in set", .scripts = {"a = [1]\nset(a, -1, 0)"}, .error = "Array index must be >= 0"},
    {.name = "an index past the end", .scripts = {"a = [1]\nx = a[5]"}, .error = "Array index out of range"},
    {.name = "a string index into an array",
     .scripts = {"a = [1]\nx = a[\"k\"]"},
     .error = "Array index must be an int"},
    {.name = "set on an undefined container", .scripts = {"set(nope_c, 0, 1)"}, .error = "Variable not found"},
    {.name = "set with an undefined key", .scripts = {"a = [1]\nset(a, nope_k, 1)"}, .error = "Variable not found"},
    {.name = "set with an undefined value", .scripts = {"a = [1]\nset(a, 0, nope_v)"}, .error = "Variable not found"},
    {.name = "set on an int",
     .scripts = {"n = 5\nset(n, 0, 1)"},
     .error = "set(container, keyOrIndex, value): container must be an array, table, or string"},
    {.name = "get on an int",
     .scripts = {"n = 5\nx = get(n, 0)"},
     .error = "Indexing requires an array, table, or string"},
};

// Checks each dispatch against the values written in the case first, which catches a mistake both
// share, then the two against each other, which adds the line positions that no case spells out.
TEST(JoinedForms, SequencesGiveWhatTheirInstructionsWould) {
    for (const CorpusCase& c : kCases) {
        // Both runs below append to this string and nothing compares it; the position check uses
        // the separate strings inside `expectSameOnBothDispatches`.
        std::string positions;
        corvel_corpus::expectCaseResult(c, corvel_both_paths::runOnEngine(c, runWith(Dispatch::Joined, positions)), "",
                                        "joined");
        corvel_corpus::expectCaseResult(c, corvel_both_paths::runOnEngine(c, runWith(Dispatch::Stepwise, positions)),
                                        "", "stepwise");
        expectSameOnBothDispatches(c);
    }
}

// Compiles and prepares the text without running it, so a variable that is never assigned, such as
// `i` in the second program of `WhatJoins`, does no harm.
std::vector<RunOp> preparedOps(const std::string& text) {
    ScriptEngine state;
    std::vector<ScriptEngine::ParsedLine> lines = lexScript(state, text);
    CompiledProgram program = compileScript(state, lines);
    // The slot count is read after lexing and compiling, so it includes any slot those steps have
    // added to the state.
    PreparedProgram prepared = prepareProgram(program, state.slots.size(), lines.size(), true);
    EXPECT_TRUE(prepared.verified);
    std::vector<RunOp> ops;
    // Keeps the operation alone and drops the operands: the tests built on this pin which
    // sequences join, not which slots or constants they use.
    for (const RunInstruction& ins : prepared.code) ops.push_back(ins.op);
    return ops;
}

// In `s = s + i % 7` the load of `s` stays on its own because the right operand must be worked out
// first: ModVK leaves `i % 7` on the stack, and AddStore then adds and stores in one step. `i +=
// 1` has a variable and a constant as operands, so it shrinks to a single AddVKStore. In `z = x *
// 2 > 3` the comparison takes its constant as GtK, but the store after it remains a separate
// StoreVar.
TEST(JoinedForms, WhatJoins) {
    using R = RunOp;
    // A counting loop: the condition with its jump, the sum stored straight
    // into its variable, the increment.
    EXPECT_EQ(preparedOps("i = 0\ns = 0\nwhile i < 10\n  s = s + i % 7\n  i += 1\nend"),
              (std::vector<R>{R::PushConst, R::StoreVar, R::PushConst, R::StoreVar, R::LtVKBranch, R::LoadVar, R::ModVK,
                              R::AddStore, R::AddVKStore, R::Jump, R::Halt, R::End}));
    // Containers read and written in their slots; a constant or a variable
    // as the right operand of a stack value.
    EXPECT_EQ(preparedOps("a = []\nx = get(a, i) + a[1]\nset(a, i, x)\nset(a, 0, 1)\ny = (x + 1) * x\nz = x * 2 > 3"),
              (std::vector<R>{R::MakeArray, R::StoreVar, R::IndexVV, R::IndexVK, R::AddStore, R::SetVVV, R::SetVKK,
                              R::AddVK, R::MulVStore, R::MulVK, R::GtK, R::StoreVar, R::Halt, R::End}));
}

// A jump that lands inside LoadVar, PushConst, Add, StoreVar: the sequence
// must not run as one instruction, and the jump must still land on the
// StoreVar.
TEST(JoinedForms, AJumpIntoASequenceKeepsItApart) {
    ScriptEngine state;
    // Both variables must be pushed before their slots are looked up, since the instructions below
    // carry slot numbers rather than names.
    state.pushVariable("x", Variable::ofInt(0));
    state.pushVariable("y", Variable::ofInt(0));
    int32_t x = static_cast<int32_t>(state.slotByName.at("x")), y = static_cast<int32_t>(state.slotByName.at("y"));
    CompiledProgram program;
    // PushConst names a constant by its place in this list: 0 is 10 and 1 is 42.
    program.constants = {Variable::ofInt(10), Variable::ofInt(42)};
    // y = x + 10; while y == 10, 42 is pushed and the jump goes back to the store.
    program.code = {{VmOp::LoadVar, x},   {VmOp::PushConst, 0}, {VmOp::Add}, {VmOp::StoreVar, y},
                    {VmOp::LoadVar, y},   {VmOp::PushConst, 0}, {VmOp::Eq},  {VmOp::JumpIfFalse, 10},
                    {VmOp::PushConst, 1}, {VmOp::Jump, 3},      {VmOp::Halt}};
    PreparedProgram prepared = prepareProgram(program, state.slots.size(), 0, true);
    // Stops the test here if preparation did not verify the program, before its code is indexed or
    // run.
    ASSERT_TRUE(prepared.verified);
    // Joined into AddVKStore, the first four instructions would become one, and the jump to index
    // 3 would have no StoreVar of its own to land on.
    EXPECT_NE(prepared.code[0].op, RunOp::AddVKStore);
    runProgram(state, program, {});
    // The first pass stores 0 + 10 in `y`. As `y` equals 10, the conditional jump is not taken, 42
    // is pushed and control goes back to the store at index 3. Now 42 differs from 10, so the jump
    // to Halt at index 10 is taken. A result of 10 would mean the jump back missed the store.
    EXPECT_EQ(state.slots[static_cast<size_t>(y)].intValue(), 42);
}

// A host function reads the line of its own call, in a joined program too.
TEST(JoinedForms, AHostFunctionSeesTheLineOfItsCall) {
    ScriptEngine state;
    std::string seen;
    // The position is read from the engine while the call is in progress, so it must be up to date
    // before the host function is entered, not only once the line has finished. Returning 0 keeps
    // `where() + i` a valid sum.
    state.functions["where"] = [&state, &seen](const std::vector<Variable>&) {
        seen += std::to_string(state.lineIndex) + ":" + state.lineText + ";";
        return Variable::ofInt(0);
    };
    state.runScript("i = 0\nwhile i < 2\n  i += 1\n  x = where() + i\nend\nwhere()");
    // Line indexes count from 0 and the text comes without its indentation. The loop body runs for
    // `i` = 1 and 2, giving two entries for index 3; the bare call after `end` gives index 5.
    EXPECT_EQ(seen, "3:x = where() + i;3:x = where() + i;5:where();");
}

}  // namespace
