// The Corvel table's natives: screen buttons, sleep, clocks, checksum.
#include <gtest/gtest.h>

#include "host/corvel_table.hpp"
#include "tests/harness/app_dir.hpp"

using namespace corvel_test;

namespace {

// A button is pushed as two x edges, two y edges and an id. A point on an edge misses: with x from
// 10 to 100, both 10 and 100 answer 0. Where buttons overlap, the one pushed first answers, so
// (50, 30) stays 7 after button 8 is laid over it, while (150, 150) lies in 8 alone.
TEST(CorvelButtons, HitTestIsStrictAndFirstPushedWins) {
    RunResult r = run_in_fresh_app(R"(
local B = Corvel
B.pushButton(10, 100, 20, 50, 7)
print(B.checkButton(50, 30), B.checkButton(10, 30), B.checkButton(100, 30),
      B.checkButton(50, 20), B.checkButton(50, 50), B.checkButton(500, 500))
B.clearButtons()
B.pushButton(100, 10, 50, 20, 7)            -- edges in the other order
print(B.checkButton(50, 30), B.checkButton(11, 21), B.checkButton(99, 49))
B.pushButton(0, 200, 0, 200, 8)             -- overlapping, pushed second
print(B.checkButton(50, 30), B.checkButton(150, 150))
B.clearButtons()
print(B.checkButton(50, 30), B.checkButton(150, 150))
B.pushButton(5, 5, 0, 100, 3)               -- no width: never hit
B.pushButton(0, 100, 0, 100, 0)             -- id 0 answers like no button
B.pushButton(0, 100, 0, 100, 9)
print(B.checkButton(5, 50), B.checkButton(50, 50))
B.clearButtons()
B.pushButton("10", 20, 30, 40, 1)           -- numeric strings are accepted
B.pushButton(1, 30, 1, 50, 2.0)             -- so are floats with an integer value
print(B.checkButton(15, 35), B.checkButton("25", 45.0))
B.clearButtons()
B.pushButton(4294967297, 4294967306, 0, 10, 4294967301)   -- cut to the low 32 bits: 1, 10, id 5
print(B.checkButton(5, 5), B.checkButton(4294967301, 5))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // One line for each print. In the fifth, the button without width cannot be hit and the one
    // with id 0 lies over 9, so both points answer 0: a hit on id 0 also ends the search. In the
    // last, 4294967297 is 2^32 + 1 and so becomes 1.
    EXPECT_EQ(r.out,
              "7\t0\t0\t0\t0\t0\n"
              "7\t7\t7\n"
              "7\t8\n"
              "0\t0\n"
              "0\t0\n"
              "1\t2\n"
              "5\t5\n");
}

// Each call runs under pcall in its own application, where button 3 already covers (1, 1). The
// script goes on after the error and checks that this button still answers.
TEST(CorvelButtons, BadArgumentsRaiseArgumentErrorsAndChangeNothing) {
    struct Case {
        const char* call;
        const char* message_part;
    } cases[] = {
        {"Corvel.pushButton(1.5, 2, 3, 4, 5)", "bad argument #1 to 'pushButton'"},
        {"Corvel.pushButton(1, 2, 3, 4)", "bad argument #5 to 'pushButton'"},
        {"Corvel.pushButton(1, 2, 'x', 4, 5)", "bad argument #3 to 'pushButton'"},
        {"Corvel.checkButton(1)", "bad argument #2 to 'checkButton'"},
        {"Corvel.checkButton({}, 1)", "bad argument #1 to 'checkButton'"},
        {"Corvel.sleep()", "bad argument #1 to 'sleep'"},
        {"Corvel.sleep('soon')", "bad argument #1 to 'sleep'"},
    };
    for (const Case& c : cases) {
        std::string lua = "local ok, e = pcall(function() " + std::string(c.call) +
                          " end)\nprint(ok, e)\nprint(Corvel.checkButton(1, 1))\n";
        RunResult r = run_in_fresh_app("Corvel.pushButton(0, 10, 0, 10, 3)\n" + lua);
        ASSERT_EQ(r.status, 0) << r.err;
        // rfind with position 0 can match only at the start, so this tests that pcall's first
        // result is false.
        EXPECT_EQ(r.out.rfind("false\t", 0), 0u) << c.call << ": " << r.out;
        EXPECT_NE(r.out.find(c.message_part), std::string::npos) << c.call << ": " << r.out;
        // The 3 must stand on a line of its own, which keeps a digit inside the error message from
        // matching.
        EXPECT_NE(r.out.find("\n3\n"), std::string::npos) << c.call << ": " << r.out;
    }
}

// Zero, negative numbers, NaN, minus infinity and a fraction below one millisecond must all return
// at once, the six calls together in under 20 ms. The numeric string "30" does sleep, and sleep
// returns no values.
TEST(CorvelSleep, ReturnsAtOnceForNothingToSleepAndSleepsOtherwise) {
    RunResult r = run_in_fresh_app(R"(
local t0 = Corvel.getGlobalTime()
for _, ms in ipairs({0, -5, 0.9, -1e300, 0/0, -math.huge}) do Corvel.sleep(ms) end
local quick = Corvel.getGlobalTime() - t0
Corvel.sleep("30")
local slept = Corvel.getGlobalTime() - t0 - quick
print(quick < 20, slept >= 30, select('#', Corvel.sleep(0)))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "true\ttrue\t0\n");
}

// The first reading depends on how long the program has been up, so only its type and sign are
// checked. The second must cover the 40 ms slept, and the third, taken right after, at most 1 ms.
// The wide bound of 1000 leaves room for a busy machine.
TEST(CorvelClocks, GetClockMeasuresFromThePreviousCall) {
    RunResult r = run_in_fresh_app(R"(
local first = Corvel.getClock()
Corvel.sleep(40)
local waited = Corvel.getClock()
local again = Corvel.getClock()
local g = Corvel.getGlobalTime()
print(math.type(first), first >= 0, waited >= 40, waited < 1000, again <= 1,
      math.type(g), g >= 40)
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "integer\ttrue\ttrue\ttrue\ttrue\tinteger\ttrue\n");
}

// Strings that differ only after a zero byte must have different sums, so the length counts and
// not a terminator. The strings of byte 255 check that results stay within 0 to 4294967295, the
// unsigned 32-bit range. In the argument list {nil} has length 0 and calls with nothing, as {}
// does; the final pcall passes a real nil, and its print puts a tab where io.write put a space.
TEST(CorvelChecksum, CoversEveryByteAndAcceptsNumbers) {
    RunResult r = run_in_fresh_app(R"(
local C = Corvel.checksum
print(C(12) == C("12"), C(1.5) == C("1.5"), C("a\0b") ~= C("a\0c"), C("a\0b") ~= C("a"))
print(C("ab") ~= C("ba"), C("") == C(""), math.type(C("x")), C("save data") == C("save data"))
local lo, hi = math.huge, -math.huge
for i = 1, 200 do local v = C(string.rep("\255", i)) lo = math.min(lo, v) hi = math.max(hi, v) end
print(lo >= 0, hi <= 4294967295)
for _, args in ipairs({{}, {"a", "b"}, {{}}, {true}, {nil}}) do
  local ok, e = pcall(C, table.unpack(args, 1, args.n or #args))
  io.write(tostring(ok), ' ', e, '\n')
end
print(pcall(C, nil))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "true\ttrue\ttrue\ttrue\n"
              "true\ttrue\tinteger\ttrue\n"
              "true\ttrue\n"
              "false Expected a single string argument\n"
              "false Expected a single string argument\n"
              "false Expected a single string argument\n"
              "false Expected a single string argument\n"
              "false Expected a single string argument\n"
              "false\tExpected a single string argument\n");
}

// Calls the C++ function in the test process and pins its results, so a changed algorithm fails
// here even if it still agrees with itself within one run.
TEST(CorvelChecksum, NativeValueIsStableAcrossRuns) {
    // Save files carry the checksum; the sum of a text must never change.
    EXPECT_EQ(corvel::checksum(""), 0x2F6B1C3Du);
    EXPECT_EQ(corvel::checksum("abc"), 2277425746u);
    // The length 3 is needed: built from the literal alone, the string would end at the zero byte
    // and equal "a".
    std::string with_nul("a\0b", 3);
    EXPECT_NE(corvel::checksum(with_nul), corvel::checksum("a"));
}

}  // namespace
