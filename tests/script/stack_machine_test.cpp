// The stack machine and the run driver: arithmetic and comparison rules,
// the inline functions, the guards against malformed programs, the position
// fields, and when the line interpreter takes over.
#include <gtest/gtest.h>

#include "script/compiler.hpp"
#include "script/stack_machine.hpp"
#include "tests/script/both_paths_runner.hpp"
#include "tests/script/corpus.hpp"

using namespace corvel_script;

namespace {

// The value of a variable as "type:text", or "undefined".
std::string valueOf(const ScriptEngine& state, const std::string& name) {
    auto found = state.slotByName.find(name);
    // A name can have a slot without a value, because the compiler makes slots before anything
    // runs. Both flags are therefore checked, and "undefined" stands for either state.
    if (found == state.slotByName.end() || !state.defined[found->second]) return "undefined";
    const Variable& v = state.slots[found->second];
    return ScriptEngine::typeName(v.type()) + ":" + v.toString();
}

// What running the text leaves: the error (empty for none).
std::string runText(ScriptEngine& state, const std::string& text) {
    // Only runtime errors become text; an exception of another kind leaves this function and fails
    // the test. The engine keeps whatever the script did before the error, so callers can look at
    // its variables afterwards.
    try {
        state.runScript(text);
        return "";
    } catch (const std::runtime_error& e) {
        return e.what();
    }
}

struct ValueCase {
    const char* expression;
    const char* expected;  // "type:text", or the error message
};

// Int division truncates toward zero and the remainder takes the sign of the left operand: -7 / 2
// is -3 and -7 % 2 is -1. Int results wrap to 32 bits: 65536 * 65537 is 2^32 + 65536, which leaves
// 65536. The smallest int divided by -1 has no 32-bit result and needs its own handling, since
// plain C++ division is undefined there.
TEST(StackMachine, ArithmeticAndComparisons) {
    // Bools count as 0 and 1 in arithmetic, so `1 % false` is a division by zero, as is `1 /
    // -0.0`. `and` and `or` yield a bool and not one of their operands. When a table literal
    // repeats a key, the first value stays: {x: 1, x: 2} gives 1 for x and has one entry.
    const ValueCase cases[] = {
        {"1 + 2.5", "float:3.500000"},
        {"7 / 2", "int:3"},
        {"-7 / 2", "int:-3"},
        {"-7 % 2", "int:-1"},
        {"7 % -2", "int:1"},
        {"7.5 % 2", "float:1.500000"},
        {"-7.5 % 2", "float:-1.500000"},
        {"0.1 + 0.2", "float:0.300000"},
        {"true + 1", "int:2"},
        {"true + 1.5", "float:2.500000"},
        {"true / true", "int:1"},
        {"\"a\" + 1", "string:a1"},
        {"1 + \"a\"", "string:1a"},
        {"0.5 + \"\"", "string:0.500000"},
        {"\"x\" + [1, \"y\"]", "string:x[1, y]"},
        {"2147483647 + 1", "int:-2147483648"},
        {"-2147483647 - 2", "int:2147483647"},
        {"65536 * 65537", "int:65536"},
        {"(-2147483647 - 1) / -1", "int:-2147483648"},
        {"(-2147483647 - 1) % -1", "int:0"},
        {"- (-2147483647 - 1)", "int:-2147483648"},
        {"-true", "int:-1"},
        {"-false", "int:0"},
        {"-0.0", "float:-0.000000"},
        {"3000000000 + 1", "float:3000000000.000000"},
        {"1 == 1.0", "bool:true"},
        {"true == 1", "bool:true"},
        {"\"1\" == 1", "bool:false"},
        {"\"1\" != 1", "bool:true"},
        {"\"a\" < \"b\"", "bool:true"},
        {"\"b\" >= \"ab\"", "bool:true"},
        {"[1] == [1]", "bool:false"},
        {"1 < 2.5", "bool:true"},
        {"3 >= 3", "bool:true"},
        {"2 <= 1.5", "bool:false"},
        {"true > false", "bool:true"},
        // Compared in single precision: 16777217 rounds to 16777216.
        {"16777217 == 16777216.0", "bool:true"},
        {"16777217 > 16777216.0", "bool:false"},
        {"toNumber(\"nan\") != toNumber(\"nan\")", "bool:true"},
        {"toNumber(\"nan\") >= 1", "bool:false"},
        {"1 and 0", "bool:false"},
        {"[] or 1", "bool:true"},
        {"not \"\"", "bool:true"},
        {"!{a: 1}", "bool:false"},
        {"get({x: 1, x: 2}, \"x\")", "int:1"},
        {"len({x: 1, x: 2, y: 3})", "int:2"},
        {"[1] + 1", "Arithmetic operations require numeric values"},
        {"\"a\" - 1", "Arithmetic operations require numeric values"},
        {"1 / 0", "Division by zero"},
        {"1.0 % 0", "Division by zero"},
        {"1 % false", "Division by zero"},
        {"1 / -0.0", "Division by zero"},
        {"[1] < [2]", "Cannot compare array with array"},
        {"\"a\" < 1", "Cannot compare string with int"},
        {"- \"a\"", "Unary '-' requires a numeric value"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.expression);
        // A new engine for each case, so that `r` cannot still hold the value of the case before.
        ScriptEngine state;
        std::string error = runText(state, std::string("r = ") + c.expression);
        // One column serves for both outcomes: when the run failed its message is compared,
        // otherwise the type and text of `r`.
        EXPECT_EQ(error.empty() ? valueOf(state, "r") : error, c.expected);
    }
}

TEST(StackMachine, IntAgainstFloatDiffersFromTheLineInterpreter) {
    ScriptEngine compiled, lineByLine;
    EXPECT_EQ(runText(compiled, "r = 16777217 == 16777216.0"), "");
    // The compiler declines a text with an indexed assignment, so the added line sends the whole
    // script, the comparison included, to the line interpreter.
    EXPECT_EQ(runText(lineByLine, "r = 16777217 == 16777216.0\nzz[0] = 0"), "");
    EXPECT_EQ(valueOf(compiled, "r"), "bool:true");
    // 16777217 is 2^24 + 1, which a float cannot hold. The compiled program rounds it to 16777216
    // and finds the two equal; the line interpreter tells them apart. The test holds both answers
    // in place, so a change to either comparison shows up here.
    EXPECT_EQ(valueOf(lineByLine, "r"), "bool:false");
}

TEST(StackMachine, RandomDrawsAfterTheCountCheckAndBeforeTheArgumentChecks) {
    // Two engines from one seed: the one that made failing calls must be as
    // far along as the other after as many draws.
    ScriptEngine a, b;
    a.rng.seed(12345);
    b.rng.seed(12345);
    // A wrong argument count is refused before the generator is touched, so this call uses no
    // draw.
    EXPECT_EQ(runText(a, "random(1, 2, 3)"), "random function takes 0, 1, or 2 arguments");
    // This call and the next pass the count check, draw once each and only then fail on their
    // arguments.
    EXPECT_EQ(runText(a, "random(5, 5)"), "random function requires min < max");
    EXPECT_EQ(runText(a, "random(2.0)"), "random function with one argument requires an integer");
    EXPECT_EQ(runText(a, "r = random(1000000)"), "");
    // Two draws by hand stand for the two failing calls that got as far as drawing. The next
    // random on both engines is then the third draw from the same seed, and the values agree only
    // if the count is right.
    b.rng();
    b.rng();
    EXPECT_EQ(runText(b, "r = random(1000000)"), "");
    EXPECT_EQ(valueOf(a, "r"), valueOf(b, "r"));

    // The same draws as the line interpreter's.
    ScriptEngine c, d;
    c.rng.seed(99);
    d.rng.seed(99);
    EXPECT_EQ(runText(c, "r = [random(), random(7), random(-3, 3), random(1)]"), "");
    // The extra line moves the same four calls to the line interpreter. Equal text for the whole
    // array means equal values, types of number and order of draws on both paths.
    EXPECT_EQ(runText(d, "r = [random(), random(7), random(-3, 3), random(1)]\nzz[0] = 0"), "");
    EXPECT_EQ(valueOf(c, "r"), valueOf(d, "r"));
}

TEST(StackMachine, InlineFunctions) {
    ScriptEngine state;
    // One script sets up all the results, and the checks below read them from the same engine.
    EXPECT_EQ(runText(state,
                      "t = {k: 1}\n"
                      "g1 = get(t, \"missing\", 0)\n"
                      "a = [1, 2]\n"
                      "b = a\n"
                      "s1 = set(a, 0, 9)\n"
                      "s = \"abc\"\n"
                      "s2 = set(s, 1, \"x\")\n"
                      "s3 = set(t, \"n\", 5)\n"
                      "n = [toNumber(\"12\"), toNumber(\"1.5\"), toNumber(true), toString(2.5), len(\"h\u00e9\")]\n"
                      "gs = gsub(\"a-b-c\", \"-\", \"+\")\n"
                      "ms = getTimeMs()"),
              "");
    EXPECT_EQ(valueOf(state, "g1"), "int:0");
    // On an array or table, `set` returns the value it stored, here 9 and further down 5 for s3.
    EXPECT_EQ(valueOf(state, "s1"), "int:9");
    // `b = a` shares the array, so the write through `a` shows in `b` as well.
    EXPECT_EQ(valueOf(state, "b"), "array:[9, 2]");
    // A string is a value: `set` leaves `s` alone and returns the changed copy, which is what s2
    // receives.
    EXPECT_EQ(valueOf(state, "s"), "string:abc");
    EXPECT_EQ(valueOf(state, "s2"), "string:xbc");
    EXPECT_EQ(valueOf(state, "s3"), "int:5");
    // Looks into the table itself, since the returned 5 alone would not prove that the key was
    // stored.
    EXPECT_EQ(state.slots[state.slotByName.at("t")].tableRef()->count("n"), 1u);
    // The last element is a length in bytes: the h takes one and the accented letter two in UTF-8,
    // which gives 3.
    EXPECT_EQ(valueOf(state, "n"), "array:[12, 1.500000, 1, 2.500000, 3]");
    EXPECT_EQ(valueOf(state, "gs"), "string:a+b+c");
    // Searching backwards from position 0 can only match at the very start, so this tests the
    // prefix. The time differs from run to run and only its type is fixed.
    EXPECT_EQ(valueOf(state, "ms").rfind("int:", 0), 0u);

    // The same engine still holds `t`. Without a default a missing key is an error, while the call
    // with a default gave 0 above.
    EXPECT_EQ(runText(state, "get(t, \"missing\")"), "Table key not found: missing");
    EXPECT_EQ(runText(state, "getTimeMs(1)"), "getTimeMs function takes no arguments");
    EXPECT_EQ(runText(state, "toNumber(1, 2)"), "toNumber function requires exactly 1 argument");
    EXPECT_EQ(runText(state, "toString()"), "toString function requires exactly 1 argument");
    EXPECT_EQ(runText(state, "len(1, 2)"), "len(x) requires exactly 1 argument");
    // The container here is an int, which would be refused too, but the message is about the
    // number of arguments: the count is checked first. The same holds for `set` below, and only
    // the last call, with the right count, gets to the container check.
    EXPECT_EQ(runText(state, "get(1, 2, 3, 4)"), "get(container, keyOrIndex[, defaultValue]) requires 2 or 3 arguments");
    EXPECT_EQ(runText(state, "set(1, 2, 3, 4)"), "set(container, keyOrIndex, value) requires exactly 3 arguments");
    EXPECT_EQ(runText(state, "gsub(1, 2, 3, 4)"), "gsub(string, pattern, replacement) requires exactly 3 arguments");
    EXPECT_EQ(runText(state, "set(1, 2, 3)"),
              "set(container, keyOrIndex, value): container must be an array, table, or string");
}

TEST(StackMachine, CallsGetTheirArgumentsInSourceOrderAndPassErrorsThrough) {
    ScriptEngine state;
    std::string seen;
    // The function logs its arguments before it decides whether to fail, and returns how many it
    // got, so the result shows the count and `seen` shows the order.
    state.functions["probe"] = [&seen](const std::vector<Variable>& args) {
        for (const Variable& v : args) seen += v.toString() + ";";
        // The emptiness test has to come first, because the script also calls the function without
        // arguments.
        if (!args.empty() && args[0].type() == VarType::STRING && args[0].stringValue() == "fail")
            throw std::runtime_error("probe refused");
        return Variable::ofInt(static_cast<int32_t>(args.size()));
    };
    EXPECT_EQ(runText(state, "r = probe(1, \"a\", [2], probe()) + probe(1 + 1)"), "");
    // The inner `probe()` runs before the outer call and logs nothing; its result 0 then appears
    // as the fourth argument. The 2 is 1 + 1 from the second call.
    EXPECT_EQ(seen, "1;a;[2];0;2;");
    // Four arguments in the first call and one in the second: 4 + 1.
    EXPECT_EQ(valueOf(state, "r"), "int:5");
    EXPECT_EQ(runText(state, "x_before = 1\nprobe(\"fail\")\nx_after = 1"), "probe refused");
    // Statements before the failing call keep their effect and those after it do not run; nothing
    // is rolled back.
    EXPECT_EQ(valueOf(state, "x_before"), "int:1");
    EXPECT_EQ(valueOf(state, "x_after"), "undefined");
}

// One short program that must fail: `what` labels the trace, `code` is run alone, and `message`
// must match exactly.
struct GuardCase {
    const char* what;
    std::vector<VmInstruction> code;
    const char* message;
};

// The programs are built directly from instructions, since the compiler is not meant to emit them.
// A jump to the position just past the last instruction counts as outside: target 2 in a program
// of two is refused. Two table pairs need four values, so three on the stack are too few.
TEST(StackMachine, MalformedProgramsAreRefused) {
    using Op = VmOp;
    const GuardCase cases[] = {
        {"constant index below 0", {{Op::PushConst, -1}}, "Bad constant index"},
        {"constant index past the end", {{Op::PushConst, 2}}, "Bad constant index"},
        {"slot below 0", {{Op::LoadVar, -1}}, "Variable not found"},
        {"slot past the end", {{Op::LoadVar, 1000000}}, "Variable not found"},
        {"store without a value", {{Op::StoreVar, 0}}, "Stack underflow"},
        {"store to a slot below 0", {{Op::PushConst, 0}, {Op::StoreVar, -1}}, "Bad slot index"},
        {"arithmetic on one value", {{Op::PushConst, 0}, {Op::Mul}}, "Stack underflow for arithmetic operation"},
        {"comparison on no value", {{Op::Le}}, "Stack underflow for comparison operation"},
        {"and on one value", {{Op::PushConst, 0}, {Op::And}}, "Stack underflow"},
        {"negation of nothing", {{Op::Neg}}, "Stack underflow"},
        {"not of nothing", {{Op::Not}}, "Stack underflow"},
        {"index with one value", {{Op::PushConst, 0}, {Op::Index}}, "Stack underflow"},
        {"array of negative size", {{Op::MakeArray, -1}}, "Bad array size"},
        {"array of more values than there are", {{Op::PushConst, 0}, {Op::MakeArray, 2}}, "Stack underflow for array build"},
        {"table of negative size", {{Op::MakeTable, -1}}, "Bad table size"},
        {"table of more pairs than there are", {{Op::PushConst, 0}, {Op::PushConst, 0}, {Op::PushConst, 0}, {Op::MakeTable, 2}},
         "Stack underflow for table build"},
        {"table with a key that is no key", {{Op::MakeArray, 0}, {Op::PushConst, 0}, {Op::MakeTable, 1}},
         "Table key must be string, number, or bool"},
        {"call of no target", {{Op::Call, 0}}, "Bad function index"},
        {"call target below 0", {{Op::Call, -1}}, "Bad function index"},
        {"inline function without its arguments", {{Op::Len, 1}}, "Stack underflow"},
        {"random without its arguments", {{Op::Random, 2}}, "Stack underflow"},
        {"jump below 0", {{Op::Jump, -1}}, "Bad jump target"},
        {"jump past the end", {{Op::Jump, 2}, {Op::Halt}}, "Bad jump target"},
        {"conditional jump without a value", {{Op::JumpIfFalse, 0}}, "Stack underflow"},
        {"taken conditional jump past the end", {{Op::PushConst, 1}, {Op::JumpIfFalse, 9}}, "Bad jump target"},
        {"operation code outside the 34", {{static_cast<Op>(34)}}, "Bad operation code"},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptEngine state;
        CompiledProgram program;
        program.code = c.code;
        // The cases rely on these two: index 2 is the first invalid constant, and constant 1 is
        // false so that the conditional jump to 9 is taken and its target gets checked.
        program.constants = {Variable::ofInt(1), Variable::ofBool(false)};
        try {
            runProgram(state, program, {});
            // Reached only when the program ran to its end; without it a missing guard would go
            // unnoticed.
            ADD_FAILURE() << "ran";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(StackMachine, GuardsThatNeedAProgramWithTargets) {
    ScriptEngine state;
    CompiledProgram program;
    program.constants = {Variable::ofInt(7), Variable::ofBool(true)};
    // A single target that returns its argument count, so that index 0 is valid and the checks on
    // the argument count itself are reached.
    program.callTargets = {[](const std::vector<Variable>& args) { return Variable::ofInt(static_cast<int32_t>(args.size())); }};

    // The third field is the number of arguments, and a negative one has to be refused although
    // the target exists.
    program.code = {{VmOp::Call, 0, -1}};
    EXPECT_THROW(runProgram(state, program, {}), std::runtime_error);
    // Two arguments are asked for with only one value on the stack.
    program.code = {{VmOp::PushConst, 0}, {VmOp::Call, 0, 2}};
    try {
        runProgram(state, program, {});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Stack underflow for function call");
    }
    // A conditional jump that is not taken does not check its target; Pop of
    // an empty stack does nothing; the run ends past the last instruction.
    size_t slot = state.slots.size() + 2;
    // Constant 1 is true, so the jump to 99 is not taken and the bad target goes unnoticed. The
    // two Pops find no value to remove at the latest by the second, then 7 is pushed and stored
    // two slots beyond the current end.
    program.code = {{VmOp::PushConst, 1}, {VmOp::JumpIfFalse, 99}, {VmOp::Pop}, {VmOp::Pop},
                    {VmOp::PushConst, 0}, {VmOp::StoreVar, static_cast<int32_t>(slot)}};
    runProgram(state, program, {});
    // Storing beyond the end grows `slots` and `defined` together, just far enough to hold the
    // slot. The two must keep the same length, because they are read with the same index.
    ASSERT_EQ(state.slots.size(), slot + 1);
    ASSERT_EQ(state.defined.size(), slot + 1);
    EXPECT_EQ(state.slots[slot].intValue(), 7);
    EXPECT_TRUE(state.defined[slot]);
    // The slot skipped over now exists, but growing alone does not define it.
    EXPECT_FALSE(state.defined[slot - 1]);
    // Values left on the stack are dropped; Halt ends the run.
    program.code = {{VmOp::PushConst, 0}, {VmOp::Halt}, {VmOp::Jump, -1}};
    // The jump to -1 would be refused if it were reached. Since it stands after Halt and the run
    // succeeds, the target is judged only when the jump is executed.
    EXPECT_NO_THROW(runProgram(state, program, {}));
}

TEST(StackMachine, PositionFieldsFollowTheRunningLine) {
    // Two lines with a text and no tokens are enough here, because the program comes from the
    // instructions below and the lines only supply the position fields.
    std::vector<ScriptEngine::ParsedLine> lines = {{"first", {}}, {"second", {}}};
    ScriptEngine state;
    CompiledProgram program;
    program.constants = {Variable::ofInt(1)};
    // A negative line counts as line 0; a line past the text leaves the
    // fields as they were.
    program.code = {{VmOp::PushConst, 0, 0, 1}, {VmOp::Pop, 0, 0, 5}};
    runProgram(state, program, lines);
    EXPECT_EQ(state.lineIndex, 1u);
    EXPECT_EQ(state.lineText, "second");
    program.code = {{VmOp::PushConst, 0, 0, -4}, {VmOp::Pop, 0, 0, 7}};
    runProgram(state, program, lines);
    EXPECT_EQ(state.lineIndex, 0u);
    EXPECT_EQ(state.lineText, "first");

    ScriptEngine run;
    EXPECT_EQ(runText(run, "a = 1\nb = 1 / 0\nc = 3"), "Division by zero");
    // A failing run leaves the fields on the line that failed, counted from 0; the third line
    // never became current.
    EXPECT_EQ(run.lineIndex, 1u);
    EXPECT_EQ(run.lineText, "b = 1 / 0");
    EXPECT_EQ(runText(run, "a = 1\n\nb = 2\n\n"), "");
    // The text has four lines, 0 to 3, the last one empty; the final newline does not start a
    // fifth.
    EXPECT_EQ(run.lineIndex, 3u);  // Halt carries the last line
    EXPECT_EQ(run.lineText, "");
}

TEST(RunDriver, WhenTheLineInterpreterTakesOver) {
    // An empty text runs nothing and succeeds.
    ScriptEngine empty;
    EXPECT_EQ(runText(empty, ""), "");

    // A lexing error runs nothing, on neither path.
    corvel_corpus::CorpusCase lexing = {.name = "lexing error",
                                        .scripts = {"print(1)\nzz[0] = 0\ns = \"abc"}};
    corvel_corpus::CaseResult r =
        corvel_both_paths::runOnEngine(lexing, [](ScriptEngine& e, const std::string& t) { e.runScript(t); });
    // The second line would send the text to the line interpreter, but lexing covers the whole
    // text before either path starts, so not even the first print runs.
    EXPECT_EQ(r.out, "");
    // The report counts lines from 1, so it says 3 where lineIndex would be 2.
    EXPECT_EQ(r.error, corvel_corpus::report("Unterminated string literal", 3, "\"abc", "s = \"abc"));

    // An indexed assignment anywhere runs the whole text on the line
    // interpreter from its first line, with its full reports.
    corvel_corpus::CorpusCase fallback = {.name = "fallback", .scripts = {"print(1)\nx_f = 1 / 0\na_f[0] = 1"}};
    r = corvel_both_paths::runOnEngine(fallback, [](ScriptEngine& e, const std::string& t) { e.runScript(t); });
    // The print shows exactly once: the compiler declined before running anything, and the line
    // interpreter then began at the first line.
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(r.error, corvel_corpus::report("Division by zero", 2, "0", "x_f = 1 / 0"));

    // Slots the compiler made before it declined stay, undefined; nothing
    // compiled has run.
    ScriptEngine state;
    EXPECT_EQ(runText(state, "q_ran = 1\nif false\n q_dead = 1\nend\nq_arr[2] = 5"), "");
    EXPECT_EQ(valueOf(state, "q_ran"), "int:1");
    // Assigning to index 2 of a name without a value makes an array and fills the places before it
    // with 0.
    EXPECT_EQ(valueOf(state, "q_arr"), "array:[0, 0, 5]");
    // valueOf says "undefined" for a name without a slot too, so the slot has to be confirmed
    // separately before the next check means anything.
    ASSERT_EQ(state.slotByName.count("q_dead"), 1u);
    EXPECT_EQ(valueOf(state, "q_dead"), "undefined");
}

}  // namespace
