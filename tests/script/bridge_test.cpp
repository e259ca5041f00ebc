// The bridge between Lua and script values, driven by game scripts in the
// real program: Corvel.setVar and Corvel.getVar conversions both ways, type
// codes, nesting limits, text ending at NUL bytes, error messages and their
// prefixes, and print interleaving with Lua's own output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/harness/app_dir.hpp"
#include "tests/script/corpus.hpp"

using namespace corvel_test;

namespace {

// The game script begins with the corpus's describe function as `describe`.
RunResult runWithDescribe(const std::string& lua, const RunOptions& options = {}) {
    // The describe source is a chunk that returns a function, so it is wrapped in a function and
    // called at once. The prelude shifts the line numbers of the game script, and try therefore
    // strips a leading "name:line: " from the message. The extra parentheses around gsub drop its
    // second result, the replacement count, which print would otherwise show.
    AppDir app;
    std::string prelude = "local describe = (function() " + std::string(corvel_corpus::describeLua) + " end)()\n" +
                          "local function try(f) local ok, e = pcall(f) print(ok, (tostring(e):gsub('^[^:]*:%d+: ', ''))) end\n";
    return app.run_game(prelude + lua, options);
}

// A whole number that fits 32 bits is stored as an integer, even when Lua holds it as the float
// 3.0. 2147483648 is one too large and becomes a float, while -2147483648 just fits. Floats have
// single precision, so 0.1 comes back as 0.10000000149011612 and 1e300 as inf. NaN is checked with
// n ~= n because it equals nothing, itself included.
TEST(ScriptBridge, LuaValuesBecomeScriptValues) {
    RunResult r = runWithDescribe(R"~(
local function put(name, value) Corvel.setVar(name, value) end
local function show(name) print(name, describe(Corvel.getVar(name))) end
put("b_i", 3) show("b_i")
put("b_f3", 3.0) show("b_f3")
put("b_big", 2^31) show("b_big")
put("b_bigi", 2147483648) show("b_bigi")
put("b_neg", -2147483648) show("b_neg")
put("b_01", 0.1) print(string.format("%.17g", Corvel.getVar("b_01")))
put("b_huge", 1e300) print(Corvel.getVar("b_huge"))
put("b_nan", 0/0) local n = Corvel.getVar("b_nan") print(n ~= n)
put("b_s", "a\0b") show("b_s")
put("b_t", true) show("b_t")
put("b_nil", nil) show("b_nil")
Corvel.setVar("b_none") show("b_none")
put("b_fn", print) show("b_fn")
put("b_seq", {1, 2, 3})
put("b_holes", {[1] = 1, [3] = 3})
put("b_named", {x = 1})
put("b_empty", {})
put("b_both", {[1] = "n", ["1"] = "s"})
put("b_skip", {[{}] = 1, [print] = 2, a = print})
put("b_keys", {[1.5] = 1, [true] = 2, [-3] = 3, [0] = 4, [2^53] = 5})
Corvel.runScript([[
print(typeOf(b_seq), b_seq)
print(typeOf(b_holes), keys(b_holes), b_holes[1], b_holes["3"])
print(typeOf(b_named), keys(b_named))
print(typeOf(b_empty), len(b_empty))
print(typeOf(b_both), len(b_both))
print(typeOf(b_skip), keys(b_skip), b_skip["a"])
print(keys(b_keys))
print(b_keys["1.500000"], b_keys["true"], b_keys["-3"], b_keys["0"], b_keys["9007199254740992"])
]])
put("b_far", {[1e300] = 1})
Corvel.runScript([[print(len(keys(b_far)[0]), gsub(keys(b_far)[0], "re:^1[0-9]+$", "ok"))]])
)~");
    ASSERT_EQ(r.status, 0) << r.err;
    // Only a table with the keys 1 to n, or an empty one, becomes an array; a hole or a named key
    // makes a table whose keys are texts. That is why b_both has length 1: the number 1 and the
    // text "1" end up as the same key. Entries of b_skip keyed by a table or a function are
    // dropped, but a function as a value is kept as false. The key 1e300 is written out in full,
    // which takes 301 digits.
    EXPECT_EQ(r.out,
              "b_i\t3\n"
              "b_f3\t3\n"
              "b_big\tf2.14748365e+09\n"
              "b_bigi\tf2.14748365e+09\n"
              "b_neg\t-2147483648\n"
              "0.10000000149011612\n"
              "inf\n"
              "true\n"
              "b_s\t\"a\"\n"
              "b_t\ttrue\n"
              "b_nil\tfalse\n"
              "b_none\tfalse\n"
              "b_fn\tfalse\n"
              "array [1, 2, 3]\n"
              "table [1, 3] 1 3\n"
              "table [x]\n"
              "array 0\n"
              "table 1\n"
              "table [a] false\n"
              "[-3, 0, 1.500000, 9007199254740992, true]\n"
              "1 2 3 4 5\n"
              "301 ok\n");
}

// Script arrays start at 0 and arrive in Lua starting at 1. A table key becomes an integer only if
// its whole text reads as a positive number: " 7", "+8" and "009" give 7, 8 and 9, while "0",
// "-1", "7 " and "1.5" stay texts. A positive number too large for 64 bits is held at
// 9223372036854775807, so two such keys would meet in one slot.
TEST(ScriptBridge, ScriptValuesBecomeLuaValues) {
    RunResult r = runWithDescribe(R"~(
Corvel.runScript([[
s_arr = [1, [2.5, "x"], true]
s_tab = {}
s_tab["2"] = "two"
s_tab["x"] = 1
s_tab["0"] = 0
s_tab["-1"] = -1
s_tab[" 7"] = 7
s_tab["+8"] = 8
s_tab["009"] = 9
s_tab["7 "] = 70
s_tab["1.5"] = 15
s_tab["99999999999999999999"] = 99
s_tab["-99999999999999999999"] = -99
s_tab[""] = 100
s_nested = {list: [{a: 1}]}
]])
print(describe(Corvel.getVar("s_arr")))
print(describe(Corvel.getVar("s_tab")))
print(describe(Corvel.getVar("s_nested")))
print(math.type(Corvel.getVar("CORVEL_VERSION")), string.format("%.17g", Corvel.getVar("CORVEL_VERSION")))
print(Corvel.getVar("CORVEL_AUTHOR"), Corvel.getVar("CORVEL_RELEASE"))
print(Corvel.getVar("never_set_bridge"), Corvel.getVar(""), Corvel.getVar(42))
Corvel.runScript("if false\n b_unassigned = 1\nend")
print(Corvel.getVar("b_unassigned"))
print(select("#", Corvel.getVar("never_set_bridge")))
)~");
    // An unknown name gives one real nil and not an empty result, which select("#") shows as 1. A
    // variable assigned only in a branch that did not run counts as unknown too.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "{[1]=1,[2]={[1]=f2.5,[2]=\"x\"},[3]=true}\n"
              "{[2]=\"two\",[7]=7,[8]=8,[9]=9,[9223372036854775807]=99,=100,-1=-1,-99999999999999999999=-99,"
              "0=0,1.5=15,7 =70,x=1}\n"
              "{list={[1]={a=1}}}\n"
              "float\t0.20000000298023224\n"
              "Maren Thistlewood\tEarly Alpha Plus\n"
              "nil\tnil\tnil\n"
              "nil\n"
              "1\n");
}

// A type code overrides the kind the value would get by itself: with the float code 3 stays f3,
// where a plain 3.0 is stored as the integer 3. A code that is nil or a text that is no number
// counts as absent, so {7} still crosses as a table. Function, pointer and unknown codes store
// false whatever the value is.
TEST(ScriptBridge, TypeCodesChooseTheStoredKind) {
    RunResult r = runWithDescribe(R"~(
local function show(name) print(name, describe(Corvel.getVar(name))) end
Corvel.setVar("c_i", "12", CORVEL_INT) show("c_i")
try(function() Corvel.setVar("c_i", 1.5, CORVEL_INT) end) show("c_i")
Corvel.setVar("c_low", 2^32 + 5, CORVEL_INT) show("c_low")
Corvel.setVar("c_f", 0.1, CORVEL_FLOAT) show("c_f")
Corvel.setVar("c_fs", "2.5", CORVEL_FLOAT) show("c_fs")
Corvel.setVar("c_b", 0, CORVEL_BOOL) show("c_b")
Corvel.setVar("c_bn", nil, CORVEL_BOOL) show("c_bn")
Corvel.setVar("c_s", 12, CORVEL_STRING) show("c_s")
Corvel.setVar("c_sn", "a\0b", CORVEL_STRING) show("c_sn")
Corvel.setVar("c_fn", {1}, CORVEL_FUNCTION) show("c_fn")
Corvel.setVar("c_p", 5, CORVEL_POINTER) show("c_p")
Corvel.setVar("c_99", 5, 99) show("c_99")
Corvel.setVar("c_wrap", 3, 4294967297) show("c_wrap")
Corvel.setVar("c_text", 7, "0") show("c_text")
Corvel.setVar("c_word", {7}, "x") show("c_word")
Corvel.setVar("c_nil", {7}, nil) show("c_nil")
try(function() Corvel.setVar("c_e", 1, 1.5) end)
try(function() Corvel.setVar("c_s2", {}, CORVEL_STRING) end)
try(function() Corvel.setVar() end)
Corvel.setVar(12, "number name") show("12")
Corvel.setVar("c_nul\0tail", 5) show("c_nul")
)~");
    ASSERT_EQ(r.status, 0) << r.err;
    // The failed c_i call leaves the earlier 12 in place. Integers keep their low 32 bits, so 2^32
    // + 5 is stored as 5, and the code itself wraps the same way: 4294967297 is 2^32 + 1 and acts
    // as 1. The number 0 becomes true because Lua treats only nil and false as false. Names, like
    // string values, end at the first NUL byte.
    EXPECT_EQ(r.out,
              "c_i\t12\n"
              "false\tbad argument #2 to 'setVar' (number has no integer representation)\n"
              "c_i\t12\n"
              "c_low\t5\n"
              "c_f\tf0.100000001\n"
              "c_fs\tf2.5\n"
              "c_b\ttrue\n"
              "c_bn\tfalse\n"
              "c_s\t\"12\"\n"
              "c_sn\t\"a\"\n"
              "c_fn\tfalse\n"
              "c_p\tfalse\n"
              "c_99\tfalse\n"
              "c_wrap\tf3\n"
              "c_text\t7\n"
              "c_word\t{[1]=7}\n"
              "c_nil\t{[1]=7}\n"
              "false\tbad argument #3 to 'setVar' (number has no integer representation)\n"
              "false\tbad argument #2 to 'setVar' (string expected, got table)\n"
              "false\tbad argument #1 to 'setVar' (string expected, got no value)\n"
              "12\t\"number name\"\n"
              "c_nul\t5\n");
}

// The limit counts values and not just tables. nest(64, {}) has its innermost table at depth 64
// and passes, while nest(64, {1}) has as many tables but puts the 1 at depth 65 and fails. A cycle
// runs into the same limit. The directions differ in how they report it: setVar raises an error
// and getVar returns nil.
TEST(ScriptBridge, NestingIsLimitedBothWays) {
    RunResult r = runWithDescribe(R"~(
local function nest(levels, inner)
  local t = inner
  for _ = 1, levels do t = {t} end
  return t
end
-- 65 tables, the innermost empty: depth 0 to 64
Corvel.setVar("n_ok", nest(64, {}))
Corvel.runScript("n_d = 0\nn_x = n_ok\nwhile len(n_x) > 0\n n_x = n_x[0]\n n_d += 1\nend\nprint(n_d)")
try(function() Corvel.setVar("n_ok", nest(65, {})) end)
print(pcall(Corvel.setVar, "n_ok", nest(64, {1})))
Corvel.runScript("print(n_d, len(n_ok))")
local cycle = {}
cycle[1] = cycle
print(pcall(Corvel.setVar, "n_cycle", cycle))
print(Corvel.getVar("n_cycle"))
Corvel.runScript("n_self = [1]\npush(n_self, n_self)\nn_tself = {}\nset(n_tself, \"t\", n_tself)")
print(Corvel.getVar("n_self"), Corvel.getVar("n_tself"))
local back = Corvel.getVar("n_ok")
local depth = 0
while back[1] do back = back[1] depth = depth + 1 end
print(depth)
)~");
    ASSERT_EQ(r.status, 0) << r.err;
    // The second 64 and the length 1 show that the two refused calls left n_ok as it was; the
    // outermost array holds just one element.
    EXPECT_EQ(r.out,
              "64\n"
              "false\tCorvel.setVar error: Lua table nesting is too deep\n"
              "false\tCorvel.setVar error: Lua table nesting is too deep\n"
              "64 1\n"
              "false\tCorvel.setVar error: Lua table nesting is too deep\n"
              "nil\n"
              "nil\tnil\n"
              "64\n");
}

// Arrays that hold one array twice, level upon level, are small in the
// script and in Lua, but a copy expands every share: 40 levels would be 2^40
// values. One conversion makes at most 2^20 values (containers included).
TEST(ScriptBridge, SharedValuesAreBoundedWhenTheyCross) {
    // Forty levels stay below the nesting limit of 64, so it is the count that stops them here.
    // With ten levels a copy makes 2047 arrays and 1024 numbers, far below the limit. In the last
    // part the array itself counts as one value: 1 + 1048575 is exactly 2^20.
    RunResult r = runWithDescribe(R"~(
Corvel.runScript("s_v = [1]\ns_i = 0\nwhile s_i < 40\n s_v = [s_v, s_v]\n s_i += 1\nend")
print(Corvel.getVar("s_v"))
local x = {1}
for _ = 1, 40 do x = {x, x} end
try(function() Corvel.setVar("s_w", x) end)
print(Corvel.getVar("s_w"))
-- Ten levels cross whole, each share copied: 2^10 leaves.
Corvel.runScript("s_v = [1]\ns_i = 0\nwhile s_i < 10\n s_v = [s_v, s_v]\n s_i += 1\nend")
local function leaves(t)
  if type(t) ~= "table" then return 1 end
  local n = 0
  for _, v in ipairs(t) do n = n + leaves(v) end
  return n
end
print(leaves(Corvel.getVar("s_v")))
-- The limit itself: an array and 1048575 elements cross, one more does not.
local big = {}
for i = 1, 1048575 do big[i] = i end
Corvel.setVar("s_big", big)
print(#Corvel.getVar("s_big"))
big[1048576] = 0
try(function() Corvel.setVar("s_big", big) end)
Corvel.runScript("push(s_big, 0)\nprint(len(s_big))")
print(Corvel.getVar("s_big"))
)~");
    ASSERT_EQ(r.status, 0) << r.err;
    // The script may grow its array past the limit by itself, so push brings s_big to 1048576
    // elements. Together with the array that is one value too many, and getVar answers nil
    // although the variable exists.
    EXPECT_EQ(r.out,
              "nil\n"
              "false\tCorvel.setVar error: Lua value is too large to convert: more than 1048576 values\n"
              "nil\n"
              "1024\n"
              "1048575\n"
              "false\tCorvel.setVar error: Lua value is too large to convert: more than 1048576 values\n"
              "1048576\n"
              "nil\n");
}

// Called straight through pcall, runScript has no Lua caller, so its message starts without a
// position. From inside a Lua function it starts with "name:line: ", which the pattern skips. The
// zz_p[0] = 0 line has the form of kForceLineInterpreter, and the run keeps what it did before the
// error: r_dz is 1 and r_dz2 was never set.
TEST(ScriptBridge, ErrorsReachLuaWithTheirPrefixes) {
    RunResult r = runWithDescribe(R"~(
print(pcall(Corvel.runScript, "x = ("))
ok, e = pcall(function() Corvel.runScript("r_dz = 1\nr_dz2 = 1 / 0\nzz_p[0] = 0") end)
print(ok, e:match("^.-:%d+: (CorvelScript error: CorvelScript error: Division by zero)\n") ~= nil)
print(Corvel.getVar("r_dz"), Corvel.getVar("r_dz2"))
try(function() Corvel.runScript() end)
try(function() Corvel.runScript({}) end)
Corvel.runScript(42)
Corvel.runScript("print(1)\0print(2)")
print(Corvel.getVar("CORVEL_NAME\0junk"))
io.write("a")
Corvel.runScript('print("b")')
io.write("c\n")
print("d") Corvel.runScript('print("e", 1.5)') io.write("f\n")
)~");
    ASSERT_EQ(r.status, 0) << r.err;
    // The number 42 is taken as script text and prints nothing. A script ends at its first NUL
    // byte, so print(2) does not run. The lines from "ab" on depend on both languages writing in
    // call order: output held back in a buffer of its own would move b or e out of place.
    EXPECT_EQ(r.out,
              "false\tCorvelScript error: CorvelScript error: Unexpected end of expression\n"
              "  at line 1, near token 'EOF'\n  x = (\n       ^\n"
              "  hint: check spelling, operators, parentheses, and quote matching\n\n"
              "false\ttrue\n"
              "1\tnil\n"
              "false\tbad argument #1 to 'runScript' (string expected, got no value)\n"
              "false\tbad argument #1 to 'runScript' (string expected, got table)\n"
              "1\n"
              "CorvelScript\n"
              "ab\nc\n"
              "d\ne 1.500000\nf\n");
}

// This uses run_game directly, so no prelude comes before the first script. The increment must
// also be visible to getVar afterwards, hence 5 and then 6.
TEST(ScriptBridge, TestvarIsThereForTheFirstScript) {
    AppDir app;
    RunResult r = app.run_game("Corvel.runScript('print(testvar)\\ntestvar += 1')\nprint(Corvel.getVar('testvar'))\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "5\n6\n");
}

// With 100000 arrays inside each other, a release that recursed once per level could exhaust the
// stack, and x_cyc and x_t can be reached from themselves. "done" is printed before the program
// exits, so the status is what shows that the release went well.
TEST(ScriptBridge, DeepAndSelfContainingValuesAreReleasedAtExit) {
    AppDir app;
    RunResult r = app.run_game(R"~(
Corvel.runScript("x_deep = []\nx_i = 0\nwhile x_i < 100000\n x_deep = [x_deep]\n x_i += 1\nend\n"
                 .. "x_cyc = [1]\npush(x_cyc, x_cyc)\nx_t = {}\nset(x_t, \"me\", [x_t, x_cyc])")
print("done")
)~");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "done\n");
}

// Numbers keep their "C" locale form when Lua switches the process to a
// locale with a decimal comma.
TEST(ScriptBridge, NumbersIgnoreTheLocale) {
    AppDir app;
    // The locale is built in the test's own directory and found through LOCPATH, so it need not be
    // installed on the machine; only localedef and its sources must be there.
    std::string locales = app.file("locales");
    std::filesystem::create_directories(locales);
    std::string make = "localedef -i de_DE -f UTF-8 " + locales + "/de_DE.UTF-8 >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << "localedef could not make de_DE.UTF-8 (package locales)";
    RunOptions options;
    options.env["LOCPATH"] = locales;
    RunResult r = app.run_game(R"~(
print(os.setlocale("de_DE.UTF-8"), tostring(1.5), string.format("%.1f", 2.5))
Corvel.runScript([[
print(1.5, 0.25 + 1, toNumber("2.5"), toString(0.5), 3 / 2.0)
l_t = {}
l_t[1.5] = 1
print(keys(l_t), gsub("A.B", "/a\\.b/i", "ok"))
]])
Corvel.setVar("l_f", {[0.5] = 1})
Corvel.runScript([[print(keys(l_f))]])
print(select(2, pcall(Corvel.runScript, [[toNumber("1,5")]])):match("^[^\n]*"))
)~",
                               options);
    ASSERT_EQ(r.status, 0) << r.err;
    // The first line proves that the switch took effect, since Lua itself now writes 1,5. Without
    // it the other lines would pass under any locale. Both directions are covered: script output
    // and table keys keep the point, and "1,5" is still refused as a number. The match on the
    // error keeps its first line only.
    EXPECT_EQ(r.out,
              "de_DE.UTF-8\t1,5\t2,5\n"
              "1.500000 1.250000 2.500000 0.500000 1.500000\n"
              "[1.500000] ok\n"
              "[0.500000]\n"
              "CorvelScript error: Cannot convert string to number: '1,5'\n");
}

}  // namespace
