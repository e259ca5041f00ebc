// The code the compiler emits for small programs, instruction by instruction
// (operation, a, b, line), with the constants and call targets, and the
// compile errors with their full reports.
#include <gtest/gtest.h>

#include "script/compiler.hpp"
#include "script/lexer.hpp"
#include "tests/script/corpus.hpp"

using namespace corvel_script;
using corvel_corpus::report;

namespace {

// One line per instruction: "Op a b line".
std::string listing(const CompiledProgram& program) {
    std::string out;
    // The line operand is zero-based, while report() takes a one-based line. Each instruction ends
    // in a line feed, the last one too, so an expected listing must end in one as well.
    for (const VmInstruction& ins : program.code)
        out += std::string(vmOpName(ins.op)) + " " + std::to_string(ins.a) + " " + std::to_string(ins.b) + " " +
               std::to_string(ins.line) + "\n";
    return out;
}

// The constants as "type:text", separated by blanks.
std::string constantsOf(const CompiledProgram& program) {
    std::string out;
    // Constants come in index order, so the first entry is what "PushConst 0" pushes.
    for (const Variable& v : program.constants) {
        // The blank goes before each entry but the first, so a program without literals gives "",
        // which some listings expect.
        if (!out.empty()) out += ' ';
        out += ScriptEngine::typeName(v.type()) + ":" + v.toString();
    }
    return out;
}

// Lexing and compiling share one engine, so the names a text uses stay registered in state and a
// test can inspect their slots afterwards. The script is not run, and an error from either step
// reaches the caller.
CompiledProgram compileText(ScriptEngine& state, const std::string& text) {
    return compileScript(state, lexScript(state, text));
}

// A new engine holds the four CORVEL_ variables in slots 0 to 3, so the
// first name a script uses gets slot 4.
struct ListingCase {
    const char* what;
    const char* text;
    // Expected listing(). Operand a is a constant index for PushConst, a slot for LoadVar and
    // StoreVar, an instruction index for jumps, a count of elements or pairs for MakeArray and
    // MakeTable, and the argument count for inline functions. For Call, a is the index into
    // callTargets and b the argument count.
    const char* code;
    const char* constants;
};

// Jump targets count instructions from 0. In "if / else / end", JumpIfFalse 5 leads to "PushConst
// 1", the first instruction of the else branch, and Jump 7 at the end of the first branch skips
// over that branch to Halt. Adding an instruction to a text therefore moves the targets behind it.
const ListingCase kListings[] = {
    {"assignment: the target's slot first, operands left to right", "x = 1 + 2 * y",
     "PushConst 0 0 0\nPushConst 1 0 0\nLoadVar 5 0 0\nMul 0 0 0\nAdd 0 0 0\nStoreVar 4 0 0\nHalt 0 0 0\n",
     "int:1 int:2"},
    {"compound assignment", "x -= 2",
     "LoadVar 4 0 0\nPushConst 0 0 0\nSub 0 0 0\nStoreVar 4 0 0\nHalt 0 0 0\n", "int:2"},
    {"if / else / end", "if c\n a = 1\nelse\n a = 2\nend",
     "LoadVar 4 0 0\nJumpIfFalse 5 0 0\nPushConst 0 0 1\nStoreVar 5 0 1\nJump 7 0 2\nPushConst 1 0 3\n"
     "StoreVar 5 0 3\nHalt 0 0 4\n",
     "int:1 int:2"},
    {"if / end", "if c\n a = 1\nend",
     "LoadVar 4 0 0\nJumpIfFalse 4 0 0\nPushConst 0 0 1\nStoreVar 5 0 1\nHalt 0 0 2\n", "int:1"},
    {"while: back to the condition, out past the back jump", "i = 0\nwhile i < 3\n i += 1\nend",
     "PushConst 0 0 0\nStoreVar 4 0 0\nLoadVar 4 0 1\nPushConst 1 0 1\nLt 0 0 1\nJumpIfFalse 11 0 1\n"
     "LoadVar 4 0 2\nPushConst 2 0 2\nAdd 0 0 2\nStoreVar 4 0 2\nJump 2 0 3\nHalt 0 0 3\n",
     "int:0 int:3 int:1"},
    {"repeat / until: back to the body while false", "repeat\n n += 1\nuntil n > 2",
     "LoadVar 4 0 1\nPushConst 0 0 1\nAdd 0 0 1\nStoreVar 4 0 1\nLoadVar 4 0 2\nPushConst 1 0 2\nGt 0 0 2\n"
     "JumpIfFalse 0 0 2\nHalt 0 0 2\n",
     "int:1 int:2"},
    {"nested blocks patch their own jumps", "while a\n if b\n  c = 1\n end\nend",
     "LoadVar 4 0 0\nJumpIfFalse 7 0 0\nLoadVar 5 0 1\nJumpIfFalse 6 0 1\nPushConst 0 0 2\nStoreVar 6 0 2\n"
     "Jump 0 0 4\nHalt 0 0 4\n",
     "int:1"},
    {"calls: one target per name, in order of first use; inline names have operations of their own",
     "print(len(\"ab\"), random())\nprint(1)\ntypeOf(getTimeMs())",
     "PushConst 0 0 0\nLen 1 0 0\nRandom 0 0 0\nCall 0 2 0\nPop 0 0 0\nPushConst 1 0 1\nCall 0 1 1\nPop 0 0 1\n"
     "GetTimeMs 0 0 2\nCall 1 1 2\nPop 0 0 2\nHalt 0 0 2\n",
     "string:ab int:1"},
    {"the other inline operations carry their argument count", "toNumber(toString(1), 2)\nget(a, 1, 2, 3)\nset()\ngsub(a)",
     "PushConst 0 0 0\nToString 1 0 0\nPushConst 1 0 0\nToNumber 2 0 0\nPop 0 0 0\nLoadVar 4 0 1\nPushConst 2 0 1\n"
     "PushConst 3 0 1\nPushConst 4 0 1\nGet 4 0 1\nPop 0 0 1\nSet 0 0 2\nPop 0 0 2\nLoadVar 4 0 3\nGsub 1 0 3\n"
     "Pop 0 0 3\nHalt 0 0 3\n",
     "int:1 int:2 int:1 int:2 int:3"},
    {"table literal: key strings, pairs in text order", "t = {a: 1, \"b\": 2, 3: 4, ture = 5}",
     "PushConst 0 0 0\nPushConst 1 0 0\nPushConst 2 0 0\nPushConst 3 0 0\nPushConst 4 0 0\nPushConst 5 0 0\n"
     "PushConst 6 0 0\nPushConst 7 0 0\nMakeTable 4 0 0\nStoreVar 4 0 0\nHalt 0 0 0\n",
     "string:a int:1 string:b int:2 string:3 int:4 string:ture int:5"},
    {"array literal and empty literals", "z = [1, -2, [], {}]",
     "PushConst 0 0 0\nPushConst 1 0 0\nNeg 0 0 0\nMakeArray 0 0 0\nMakeTable 0 0 0\nMakeArray 4 0 0\n"
     "StoreVar 4 0 0\nHalt 0 0 0\n",
     "int:1 int:2"},
    {"indexing after a variable and a call; unary operators nest", "y = not - -a[1][k] + array()[0]",
     "LoadVar 5 0 0\nPushConst 0 0 0\nIndex 0 0 0\nLoadVar 6 0 0\nIndex 0 0 0\nNeg 0 0 0\nNeg 0 0 0\nNot 0 0 0\n"
     "Call 0 0 0\nPushConst 1 0 0\nIndex 0 0 0\nAdd 0 0 0\nStoreVar 4 0 0\nHalt 0 0 0\n",
     "int:1 int:0"},
    {"equal precedences group from the left; + before a primary emits nothing", "8 - 3 - +2",
     "PushConst 0 0 0\nPushConst 1 0 0\nSub 0 0 0\nPushConst 2 0 0\nSub 0 0 0\nPop 0 0 0\nHalt 0 0 0\n",
     "int:8 int:3 int:2"},
    {"precedence climbing over all levels", "a or b and c == d < e + f * g",
     "LoadVar 4 0 0\nLoadVar 5 0 0\nLoadVar 6 0 0\nLoadVar 7 0 0\nLoadVar 8 0 0\nLoadVar 9 0 0\nLoadVar 10 0 0\n"
     "Mul 0 0 0\nAdd 0 0 0\nLt 0 0 0\nEq 0 0 0\nAnd 0 0 0\nOr 0 0 0\nPop 0 0 0\nHalt 0 0 0\n",
     ""},
    {"the other spellings of the operators", "a || b && c != d ~= e >= f <= g % h / i",
     "LoadVar 4 0 0\nLoadVar 5 0 0\nLoadVar 6 0 0\nLoadVar 7 0 0\nNe 0 0 0\nLoadVar 8 0 0\nLoadVar 9 0 0\n"
     "Ge 0 0 0\nLoadVar 10 0 0\nLoadVar 11 0 0\nMod 0 0 0\nLoadVar 12 0 0\nDiv 0 0 0\n"
     "Le 0 0 0\nNe 0 0 0\nAnd 0 0 0\nOr 0 0 0\nPop 0 0 0\nHalt 0 0 0\n",
     ""},
    {"every literal gets its own constant; numbers by their shape",
     "v = [1, 1, .5, 5., 3000000000, -2147483648, true, tre, flase, 'it\\'s']",
     "PushConst 0 0 0\nPushConst 1 0 0\nPushConst 2 0 0\nPushConst 3 0 0\nPushConst 4 0 0\nPushConst 5 0 0\n"
     "Neg 0 0 0\nPushConst 6 0 0\nPushConst 7 0 0\nPushConst 8 0 0\nPushConst 9 0 0\nMakeArray 10 0 0\n"
     "StoreVar 4 0 0\nHalt 0 0 0\n",
     "int:1 int:1 float:0.500000 float:5.000000 float:3000000000.000000 float:2147483648.000000 bool:true "
     "bool:true bool:false string:it's"},
    {"blank and comment lines emit nothing; Halt carries the last line", "\n@@ note\nx = 1\n\n",
     "PushConst 0 0 2\nStoreVar 4 0 2\nHalt 0 0 3\n", "int:1"},
    {"an empty text is just Halt", "", "Halt 0 0 0\n", ""},
    {"else and end ignore the rest of their line", "if a\nelse if b\nend if c",
     "LoadVar 4 0 0\nJumpIfFalse 3 0 0\nJump 3 0 1\nHalt 0 0 2\n", ""},
};

TEST(CompilerCode, ProgramsCompileToTheirListings) {
    for (const ListingCase& c : kListings) {
        SCOPED_TRACE(c.what);
        // Slots are handed out by first use, so each listing needs a new engine. On a shared one
        // the names of earlier cases would keep their slots, and the first name of a text would no
        // longer get slot 4.
        ScriptEngine state;
        CompiledProgram program = compileText(state, c.text);
        EXPECT_EQ(listing(program), c.code);
        EXPECT_EQ(constantsOf(program), c.constants);
    }
}

TEST(CompilerCode, CallTargetsAreTheFunctionTableEntries) {
    ScriptEngine state;
    int calls = 0;
    // The function must be registered before compiling, because an unknown name is already a
    // compile error. It returns its argument count, which makes it recognizable when called
    // through callTargets.
    state.functions["probe"] = [&calls](const std::vector<Variable>& args) {
        ++calls;
        return Variable::ofInt(static_cast<int32_t>(args.size()));
    };
    CompiledProgram program = compileText(state, "probe(1)\nprint(2)\nprobe()");
    // Two targets for three calls: the second probe call reuses the first one's entry. The
    // assertion ends the test here on a mismatch, before callTargets is indexed.
    ASSERT_EQ(program.callTargets.size(), 2u);
    // Two undefined variables are passed, so a result of 2 shows that target 0 is the probe.
    EXPECT_EQ(program.callTargets[0](std::vector<Variable>{Variable(), Variable()}).intValue(), 2);
    // The count is 1 from the direct call above, so compiling did not call the function.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(listing(program).find("Call 0 0 2"), listing(program).find("Call 0 0"));
}

TEST(CompilerCode, NamesGetSlotsThatStayUndefined) {
    ScriptEngine state;
    // The new names are expected right behind the slots the engine starts with, so the checks are
    // relative to this count.
    size_t before = state.slots.size();
    // The branch would not run, yet both names get slots. The assignment's target comes first,
    // although its value is computed before it is stored.
    compileText(state, "if false\n z_dead = z_read + 1\nend");
    ASSERT_EQ(state.slots.size(), before + 2);
    EXPECT_EQ(state.slotByName.at("z_dead"), before);
    EXPECT_EQ(state.slotByName.at("z_read"), before + 1);
    // Having a slot does not define a variable: compiling reserves the place and leaves the flag
    // false.
    EXPECT_FALSE(state.defined[before]);
    EXPECT_FALSE(state.defined[before + 1]);
    // A known name keeps its slot: CORVEL_NAME is slot 2.
    EXPECT_EQ(slotFor(state, "CORVEL_NAME"), 2);
    // Asking again for a name the compiler registered gives the same slot and not a further one.
    EXPECT_EQ(slotFor(state, "z_dead"), static_cast<int32_t>(before));
}

TEST(CompilerCode, AnIndexedStatementDeclinesTheText) {
    // The last text has a syntax error on its third line. The compiler must give up at "b[0] = 1"
    // on the second, so that error is not what gets thrown.
    for (const char* text : {"a[1] = 2", "a[1] += 2", "a[1]", "x = 1\nb[0] = 1\nthis line ) is never compiled"}) {
        SCOPED_TRACE(text);
        ScriptEngine state;
        EXPECT_THROW(compileText(state, text), UnsupportedCompilePath);
    }
    // Not at the start of a statement, indexing compiles.
    ScriptEngine state;
    // The variable a has no value here, which does not matter, since compiling evaluates nothing.
    EXPECT_NO_THROW(compileText(state, "x = a[1]\nprint(a[1])"));
    // A syntax error before the indexed statement is a compile error.
    EXPECT_THROW(compileText(state, "x = (\nb[0] = 1"), std::runtime_error);
}

TEST(CompilerCode, PositionFieldsFollowTheCompiledLine) {
    ScriptEngine state;
    compileText(state, "x = 1\n\ny = \"two\"\n");
    EXPECT_EQ(state.lineIndex, 2u);
    EXPECT_EQ(state.lineText, "y = \"two\"");
    // The token is kept as written in the text, with its quotes.
    EXPECT_EQ(state.tokenText, "\"two\"");
}

struct ErrorCase {
    std::string text;
    std::string report;
};

TEST(CompilerErrors, FullReportsWithTheirLineAndToken) {
    // About 1e40, above the largest 32-bit float (about 3.4e38). A number that is merely too large
    // for an int, such as 3000000000, becomes a float instead.
    const std::string forty(40, '9');
    const ErrorCase cases[] = {
        {"x +=", report("Unexpected end of expression", 1, "EOF", "x +=")},
        {"y = [1, 2][0]", report("Unexpected trailing token after assignment", 1, "[", "y = [1, 2][0]")},
        {"print(1 2)", report("Expected ',' or ')' after function argument", 1, "2", "print(1 2)")},
        {"print(1", report("Expected ',' or ')' after function argument", 1, ")", "print(1")},
        {"x = 1e5", report("Unknown token: 1e5", 1, "1e5", "x = 1e5")},
        {"x = #", report("Unknown token: #", 1, "#", "x = #")},
        {"x = " + forty, report("Invalid numeric format", 1, forty, "x = " + forty)},
        {"1 2", report("Unexpected trailing token", 1, "2", "1 2")},
        {"if 1 2\nend", report("Unexpected token after if condition", 1, "2", "if 1 2")},
        {"while 1 2\nend", report("Unexpected token after while condition", 1, "2", "while 1 2")},
        {"repeat\nuntil 1 2", report("Unexpected token after until condition", 2, "2", "until 1 2")},
        {"if x\nelse\nelse\nend", report("Unexpected else", 3, "else", "else")},
        {"else", report("Unexpected else", 1, "else", "else")},
        {"end", report("Unexpected end", 1, "end", "end")},
        {"x = 1\nrepeat\nend", report("Unexpected end for repeat block, expected until", 3, "end", "end")},
        {"while 1\nuntil 1\nend", report("Unexpected until", 2, "until", "until 1")},
        {"until 1", report("Unexpected until", 1, "until", "until 1")},
        {"if 1\n  while 1\n x = 1", report("Missing end for block", 2, "end", "while 1")},
        {"while 1\nrepeat\n", report("Missing until for repeat block", 2, "repeat", "repeat")},
        {"x = (1", report("Expected closing parenthesis", 1, ")", "x = (1")},
        {"x = a[1", report("Expected closing bracket", 1, "]", "x = a[1")},
        {"x = [1 2]", report("Expected ',' or ']' in array literal", 1, "2", "x = [1 2]")},
        {"x = [1,", report("Unexpected end of expression", 1, "EOF", "x = [1,")},
        {"x = {", report("Unexpected end of table literal", 1, "EOF", "x = {")},
        {"x = {a 1}", report("Expected ':' after table key", 1, "1", "x = {a 1}")},
        {"x = {a", report("Expected ':' after table key", 1, ":", "x = {a")},
        {"x = {a: 1 b}", report("Expected ',' or '}' in table literal", 1, "b", "x = {a: 1 b}")},
        {"x = {a: 1", report("Expected ',' or '}' in table literal", 1, "}", "x = {a: 1")},
        {"x = {[1]: 2}", report("Invalid table key", 1, "[", "x = {[1]: 2}")},
        {"x = {a: 1,}", report("Invalid table key", 1, "}", "x = {a: 1,}")},
        {"if false\n nofunc_c(1)\nend", report("Unknown function: nofunc_c", 2, "nofunc_c", "nofunc_c(1)")},
        {"x = -", report("Unexpected end of expression", 1, "EOF", "x = -")},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        ScriptEngine state;
        try {
            compileText(state, c.text);
            // Reached when no error was thrown. It marks the test as failed but lets the remaining
            // texts run.
            ADD_FAILURE() << "compiled";
        } catch (const std::runtime_error& e) {
            // The whole report is compared, so message, line, token and line text all have to
            // match.
            EXPECT_EQ(e.what(), c.report);
        }
    }
}

TEST(CompilerErrors, TheUnknownFunctionIsNamedAfterItsArguments) {
    ScriptEngine state;
    try {
        // Both names are unknown. The inner one is reported because the arguments are compiled
        // before the outer name is looked up.
        compileText(state, "nofunc_a(nofunc_b())");
        ADD_FAILURE() << "compiled";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), report("Unknown function: nofunc_b", 1, "nofunc_b", "nofunc_a(nofunc_b())"));
    }
}

// The compiler refuses exactly the nesting depths the line interpreter
// refuses, with the same report, so a text runs on one path when it runs on
// the other; a deep expression is an error, not a stack overflow.
TEST(CompilerErrors, NestingIsBoundedAsOnTheLineInterpreter) {
    // nested(2) gives "x = ((1))".
    auto nested = [](int depth) {
        return "x = " + corvel_corpus::repeated("(", depth) + "1" + corvel_corpus::repeated(")", depth);
    };
    // Turns a run into a text that can be compared: "ok", or the full error report.
    auto outcome = [](ScriptEngine& state, const std::string& text, bool compiled) -> std::string {
        try {
            // This path only compiles, while the other one also executes the assignment. For this
            // text both can fail only on its depth or not at all, so the outcomes are comparable.
            if (compiled) compileText(state, text);
            else state.runLineInterpreter(lexScript(state, text));
            return "ok";
        } catch (const std::runtime_error& e) {
            return e.what();
        }
    };
    int accepted = 0;
    for (int depth = 150; depth <= 260; ++depth) {
        // One engine for each path, so that neither sees what the other left behind.
        ScriptEngine a, b;
        std::string compiled = outcome(a, nested(depth), true);
        std::string lineByLine = outcome(b, nested(depth), false);
        ASSERT_EQ(compiled, lineByLine) << "depth " << depth;
        // Ends up as the largest depth in the range that was accepted.
        if (compiled == "ok") accepted = depth;
    }
    // The limit has to lie inside the tested range. Otherwise the loop would have compared only
    // accepted or only refused depths and would not have covered the change between them.
    EXPECT_GT(accepted, 150);
    EXPECT_LT(accepted, 260);
    ScriptEngine state;
    // Far beyond the limit: the compiler has to stop descending early, well before 100000 nested
    // calls use up the stack.
    std::string deep = outcome(state, nested(100000), true);
    // rfind with position 0 tests for a prefix, so only the first line of the report is fixed
    // here.
    EXPECT_EQ(deep.rfind("CorvelScript error: Expression is nested too deeply\n", 0), 0u) << deep;
}

}  // namespace
