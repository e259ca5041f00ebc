// corpus_functions.cpp: corpus cases for the built-in functions, the entry
// point's native functions and gsub.
#include "tests/script/corpus.hpp"

namespace corvel_corpus {

namespace {

// A case whose one line fails, reported at line 1 near the given token.
CorpusCase failing(const std::string& line, const std::string& message, const std::string& token) {
    // The line serves three times: as the case's name, as its only script and as the line text
    // inside the expected report. It must therefore be a single line, and changing it also renames
    // the case, which matters to a difference table entry that uses the name. For "len()" the
    // expected error is report("len(x) requires exactly 1 argument", 1, ")", "len()"). The field
    // out stays empty, so the line must print nothing before it fails, and errorIsPrefix stays
    // false, so the report must match to its last character.
    return {.name = line, .scripts = {line}, .error = report(message, 1, token, line)};
}

}  // namespace

// The token passed to failing() is the one the interpreter stood at when it raised the error. A
// wrong type or value is noticed once the arguments have been read, hence ")" for "len(5)". A
// wrong separator is noticed at the token itself, hence "2" for "random(1 2)" and "," for
// "toNumber(1, 2)". The functions differ for an empty list: "get()" and "set()" report "(", while
// "len()" and "pop()" report ")". Copy the token from the behaviour of the function concerned and
// not from a neighbouring case.
CorpusGroup builtinCases() {
    // Upper bounds of random are exclusive: random(1) can only give 0 and random(1, 2) only 1,
    // which makes both printable as fixed output. r_lo is computed because 2147483648 alone would
    // be read as a float. Setting index 3 of [1] fills the gap with zeros, giving [1, 0, 0, 9],
    // whereas set on a string returns "xbc" and leaves the variable at "abc". values() of an array
    // hands back the same array, so the push through vv shows up in va. The default of get is
    // evaluated even when the index exists, so g_l becomes [1].
    return {"built-in functions", {
        {.name = "print", .scripts = {"print()\nprint(1, \"a\", [2])\nprint(print(3))"}, .out = "\n1 a [2]\n3\n0\n"},
        {.name = "random ranges",
         .scripts = {"print(random(1), random(1, 2), typeOf(random()))\nr_f = random()\nprint(r_f >= 0 and r_f <= 1)\n"
                     "r_i = random(10)\nprint(r_i >= 0 and r_i < 10)\nr_lo = -2147483647 - 1\nr_w = random(r_lo, 2147483647)\n"
                     "print(typeOf(r_w), r_w >= r_lo, r_w < 2147483647)\nr_n = random(-5, -3)\nprint(r_n == -5 or r_n == -4)"},
         .out = "0 1 float\ntrue\ntrue\nint true true\ntrue\n"},
        failing("random(5, 5)", "random function requires min < max", ")"),
        failing("random(0)", "random function requires a positive maximum value", ")"),
        failing("random(2.0)", "random function with one argument requires an integer", ")"),
        failing("random(1, 2.0)", "random function with two arguments requires integers", ")"),
        failing("random(1, 2, 3)", "Expected ')' after function argument", ","),
        failing("random(1 2)", "Expected ',' or ')' after function argument", "2"),
        {.name = "toNumber",
         .scripts = {R"~(print(toNumber("12"), typeOf(toNumber("12")), toNumber("1.5"), toNumber("1e3"), toNumber(" 12"), toNumber("+42"), toNumber("2147483648"), toNumber("0x10"), toNumber(true), toNumber(false), toNumber(7), toNumber(2.5), toNumber("-0")))~"},
         .out = "12 int 1.500000 1000.000000 12 42 2147483648.000000 16.000000 1 0 7 2.500000 0\n"},
        failing(R"~(toNumber("12 "))~", "Cannot convert string to number: '12 '", ")"),
        failing(R"~(toNumber(""))~", "Cannot convert string to number: ''", ")"),
        failing(R"~(toNumber("abc"))~", "Cannot convert string to number: 'abc'", ")"),
        failing(R"~(toNumber("1e39"))~", "Cannot convert string to number: '1e39'", ")"),
        failing("toNumber([1])", "Cannot convert this type to number", ")"),
        failing("toNumber()", "toNumber function requires exactly 1 argument", ")"),
        failing("toNumber(1, 2)", "toNumber function requires exactly 1 argument", ","),
        {.name = "toString", .scripts = {R"~(print(toString(1.5), typeOf(toString([1])), toString("a") + toString(true)))~"},
         .out = "1.500000 string atrue\n"},
        failing("toString()", "toString function requires exactly 1 argument", ")"),
        failing("toString(1 2)", "toString function requires exactly 1 argument", "2"),
        {.name = "len", .scripts = {"print(len(\"abc\"), len([1, 2]), len({a: 1}), len(\"\xC3\xA9\"), len(\"\"))"},
         .out = "3 2 1 2 0\n"},
        failing("len(5)", "len(x) expects an array, table, or string", ")"),
        failing("len()", "len(x) requires exactly 1 argument", ")"),
        {.name = "get", .scripts = {"print(get([1, 2], 5, 9), get({a: 1}, \"a\"), get(\"abc\", 2), get([1], \"x\", \"d\"))"},
         .out = "9 1 b d\n"},
        {.name = "get evaluates its default first", .scripts = {"g_l = []\nprint(get([7], 0, push(g_l, 1)), g_l)"},
         .out = "7 [1]\n"},
        failing("get([1, 2], 5)", "Array index out of range", ")"),
        failing("get()", "get(container, keyOrIndex[, defaultValue]) requires 2 or 3 arguments", "("),
        failing("get(1)", "Expected ',' after first get argument", ")"),
        failing("get(1, 2 3)", "Expected ',' or ')' after second get argument", "3"),
        failing("get(1, 2, 3 4)", "Expected ')' after get arguments", "4"),
        {.name = "set",
         .scripts = {"st = {}\nprint(set(st, \"k\", 3), keys(st))\nsa = [1]\nprint(set(sa, 3, 9), sa)\n"
                     "ss = \"abc\"\nprint(set(ss, 1, \"x\"), ss)"},
         .out = "3 [k]\n9 [1, 0, 0, 9]\nxbc abc\n"},
        failing("set(5, 1, 1)", "set(container, keyOrIndex, value): container must be an array, table, or string", ")"),
        failing(R"~(set("abc", 5, "x"))~", "String index out of range", ")"),
        failing("set()", "set(container, keyOrIndex, value) requires exactly 3 arguments", "("),
        failing("set(1)", "Expected ',' after first set argument", ")"),
        failing("set(1, 2)", "Expected ',' after second set argument", ")"),
        failing("set(1, 2, 3 4)", "Expected ')' after set arguments", "4"),
        {.name = "typeOf",
         .scripts = {"print(typeOf(1), typeOf(1.5), typeOf(\"\"), typeOf(true), typeOf([]), typeOf({}), typeOf(array()), typeOf(table()))"},
         .out = "int float string bool array table array table\n"},
        failing("typeOf()", "typeOf function requires exactly 1 argument", ")"),
        failing("typeOf(1, 2)", "typeOf function requires exactly 1 argument", ")"),
        {.name = "pop", .scripts = {"pa = [1, 2]\nprint(pop(pa), pa)"}, .out = "2 [1]\n"},
        failing("pop(1)", "pop(array): argument must be an array", ")"),
        failing("pop()", "pop(array) requires exactly 1 argument", ")"),
        {.name = "clear", .scripts = {"ca = [1]\nct = {a: 1}\nprint(clear(ca), ca, clear(ct), ct)"}, .out = "0 [] 0 {}\n"},
        {.name = "clear an array inside itself", .scripts = {"cs = [1]\npush(cs, cs)\nclear(cs)\nprint(cs)"}, .out = "[]\n"},
        failing("clear(1)", "clear(container): container must be an array or table", ")"),
        failing("clear()", "clear(container) requires exactly 1 argument", ")"),
        {.name = "erase",
         .scripts = {"ea = [1, 2, 3]\nprint(erase(ea, 5), erase(ea, -1))\nprint(ea)\nprint(erase(ea, 0))\nprint(ea)\n"
                     "et = {a: 1, b: 2}\nprint(erase(et, \"a\"), erase(et, \"zz\"), erase(et, 1.5))\nprint(et)"},
         .out = "false false\n[1, 2, 3]\ntrue\n[2, 3]\ntrue false false\n{b: 2}\n"},
        failing(R"~(erase([1], "x"))~", "erase(array, index): index must be an int", ")"),
        failing("erase(1, 1)", "erase(container, keyOrIndex): container must be an array or table", ")"),
        failing("erase([1])", "erase(container, keyOrIndex) requires exactly 2 arguments", ")"),
        failing("erase({}, [1])", "Table key must be string, number, or bool", ")"),
        {.name = "contains",
         .scripts = {R"~(print(contains([1, "a"], "a"), contains([1], 1.0), contains([1], "1"), contains({a: 1}, "a"), contains({a: 1}, "b"), contains({"1": 0}, 1), contains([], 0)))~"},
         .out = "true true false true false true false\n"},
        failing("contains(1, 1)", "contains(container, valueOrKey): container must be an array or table", ")"),
        failing("contains([1])", "contains(container, valueOrKey) requires exactly 2 arguments", ")"),
        {.name = "keys are sorted by bytes", .scripts = {"print(keys({b: 1, a: 2, ab: 3, B: 4}), keys({}))"},
         .out = "[B, a, ab, b] []\n"},
        failing("keys([1])", "keys(table) requires exactly 1 table argument", ")"),
        failing("keys()", "keys(table) requires exactly 1 table argument", ")"),
        {.name = "values", .scripts = {"print(values({a: 1}), values([]))\nva = [1]\nvv = values(va)\npush(vv, 2)\nprint(va)"},
         .out = "[1] []\n[1, 2]\n"},
        failing("values(1)", "values(container): container must be an array or table", ")"),
        failing("values()", "values(container) requires exactly 1 argument", ")"),
        {.name = "array and table", .scripts = {"print(array(), table())"}, .out = "[] {}\n"},
        failing("array(1)", "array() takes no arguments", ")"),
        failing("table(1)", "table() takes no arguments", ")"),
        {.name = "push", .scripts = {"pu = []\nprint(push(pu, 1), push(pu, [2]))\nprint(pu)"}, .out = "1 2\n[1, [2]]\n"},
        {.name = "push shares arrays", .scripts = {"p_in = [1]\np_out = []\npush(p_out, p_in)\np_in[0] = 5\nprint(p_out)"},
         .out = "[[5]]\n"},
        failing("push(1, 2)", "push(array, value): first argument must be an array", ")"),
        failing("push([])", "push(array, value) requires exactly 2 arguments", ")"),
        {.name = "reserve", .scripts = {"rv = []\nprint(reserve(rv, 10) >= 10, len(rv), reserve(rv, 0) >= 10)"},
         .out = "true 0 true\n"},
        failing("reserve([], -1)", "reserve(array, capacity): capacity must be >= 0", ")"),
        failing("reserve([], 1.5)", "reserve(array, capacity) expects (array, int)", ")"),
        failing("reserve(1, 1)", "reserve(array, capacity) expects (array, int)", ")"),
        failing("reserve([])", "reserve(array, capacity) requires exactly 2 arguments", ")"),
        failing("reserve([], 20000000)", "Array size limit exceeded: at most 16777216 elements", ")"),
        {.name = "getTimeMs", .scripts = {"gt = getTimeMs()\nprint(typeOf(gt), gt >= 0, getTimeMs() >= gt)"},
         .out = "int true true\n"},
        failing("getTimeMs(1)", "getTimeMs function takes no arguments", "1"),
    }};
}

// These cases call functions that a bare ScriptEngine does not have, so the runners working on an
// engine in the test process skip them. The runner that starts the real program collects them from
// all groups and passes their scripts to Corvel.runScript. The scripts of one such run share a
// program, so a variable set by one case is still there for the next: a new case should use names
// of its own, as the h_ names do. Every entry below goes through natives(), and a new one has to
// do so as well.
CorpusGroup entryFunctionCases() {
    // Adds the flag to a finished case, so that the cases built by failing(), which has no
    // parameter for it, can be marked in the same way as those written out in full. The case is
    // taken by value: the change is made to the lambda's own copy, which is then returned into the
    // list.
    auto natives = [](CorpusCase c) {
        // Without the flag a case would be run on an engine that lacks the function and end in a
        // different error, and the runner for the real program would leave it out.
        c.needsEntryFunctions = true;
        return c;
    };
    // add computes in 32-bit floats even for two ints: 16777217 is 2^24 + 1, which such a float
    // cannot hold, so adding 0 gives 16777216. A sum above the int range ends at 2147483647 and
    // does not wrap around. dFeet(5, 6) is 5 + 6 / 12 = 5.5. A bool counts as a number for dFeet,
    // so dFeet(true, 0) is 1.0, but add(true, 1) is refused. The vars entries check three results
    // to nine digits, where print shows only six decimals: 3.280840 on output is 3.28083992 in the
    // variable.
    return {"entry point functions", {
        natives({.name = "testvar", .scripts = {"print(testvar)"}, .out = "5\n"}),
        natives({.name = "add",
                 .scripts = {"print(add(2, 3), typeOf(add(2, 3)), add(2, 0.5), add(-2, 0.5), add(16777217, 0), add(2147483647, 1))"},
                 .out = "5 int 2.500000 -1.500000 16777216 2147483647\n"}),
        natives(failing("add(true, 1)", "add function requires both arguments to be numbers", ")")),
        natives(failing("add(1, \"a\")", "add function requires both arguments to be numbers", ")")),
        natives(failing("add(1)", "add function requires 2 arguments", ")")),
        natives({.name = "conversions",
                 .scripts = {"h_ft = dFeet(5, 6)\nh_cm = dMetres(1, 0)\nh_h = calcHeight(6)\n"
                             "print(h_ft, dFeet(true, 0), h_h, h_cm, calcHeight(5.8825))"},
                 .out = "5.500000 1.000000 21.731625 3.280840 0.000032\n",
                 .vars = {{"h_ft", "f5.5"}, {"h_cm", "f3.28083992"}, {"h_h", "f21.7316246"}}}),
        natives(failing("dFeet(\"5\", 0)", "dFeet expected numeric feet argument", ")")),
        natives(failing("dFeet(5, \"6\")", "dFeet expected numeric inches argument", ")")),
        natives(failing("dFeet(1)", "dFeet(feet, inches) requires exactly 2 arguments", ")")),
        natives(failing("dMetres(\"a\", 1)", "dMetres expected numeric metres argument", ")")),
        natives(failing("dMetres(1, [1])", "dMetres expected numeric centimetres argument", ")")),
        natives(failing("dMetres()", "dMetres(metres, centimetres) requires exactly 2 arguments", ")")),
        natives(failing("calcHeight()", "calcHeight(feet) requires exactly 1 argument", ")")),
        natives(failing("calcHeight(\"x\")", "calcHeight expected numeric feet argument", ")")),
    }};
}

// A pattern is a regular expression when it starts with "re:" or stands between slashes with only
// letters after the last unescaped one; otherwise it is literal text. So "/a/b/i" is the
// expression a/b with flag i, "/x/1" is literal, and "/x/g" is an error, because g is a letter but
// no supported flag. Backslashes are read twice: the raw string passes "\\1" to the script
// unchanged, and the script's own string literal turns it into \1, which gsub then sees. In a
// plain C++ literal the same needs four backslashes.
CorpusGroup gsubCases() {
    // For errors whose end cannot be written down here, because the standard library's own wording
    // or a computed limit follows the fixed part. The expected text has to be the exact beginning
    // of the error. It is spelled out with "CorvelScript error: " in front, since report() would
    // build a complete report with line and token, and these cases do not check that part. The
    // same holds for the two result limits, whose scripts fail on their last line after a loop.
    auto prefix = [](CorpusCase c) {
        // With the flag left false, the runner would expect the error to consist of the given text
        // alone, and the rest of the real message would make the case fail.
        c.errorIsPrefix = true;
        return c;
    };
    // An empty match counts: a* on "baaac" matches before b, over aaa, before c and at the end,
    // giving "-b--c-". For the same reason ".*" on a long text gives "xx", one match for the text
    // and one empty match behind it. \12 means group 12 only if there are that many groups; with
    // one group it is group 1 followed by "2", hence "a2b". The loops double their text, so the
    // lengths are powers of two: 131072 is the first one to reach 100000. Inserting 65536 bytes at
    // 65537 places would make about 4 GiB, far above the 67108864 allowed.
    return {"gsub", {
        {.name = "re: marks a regular expression whose dot stops at a line feed",
         .scripts = {R"~(print(gsub("abc a\nc", "re:a.c", "X")))~"}, .out = "X a\nc\n"},
        {.name = "the m flag makes the dot match a line feed", .scripts = {R"~(print(gsub("a\nc", "/a.c/m", "X")))~"},
         .out = "X\n"},
        {.name = "a dot inside a class stays a dot", .scripts = {R"~(print(gsub("a.c abc a\nc", "/a[.]c/m", "X")))~"},
         .out = "X abc a\nc\n"},
        {.name = "an escaped dot stays a dot", .scripts = {R"~(print(gsub("a.c abc", "/a\\.c/m", "X")))~"}, .out = "X abc\n"},
        {.name = "slashes mark a regular expression", .scripts = {R"~(print(gsub("banana", "/a/", "o"), gsub("abc", "//", "-")))~"},
         .out = "bonono -a-b-c-\n"},
        {.name = "a lone slash and an unclosed slash are literal",
         .scripts = {R"~(print(gsub("a/b", "/", "|"), gsub("x/abcy", "/abc", "-")))~"}, .out = "a|b x-y\n"},
        {.name = "the last unescaped slash closes the expression", .scripts = {R"~(print(gsub("A/B a/b", "/a/b/i", "x")))~"},
         .out = "x x\n"},
        {.name = "an escaped slash does not close it", .scripts = {R"~(print(gsub("q/a\\/bq", "/a\\/b", "-")))~"},
         .out = "q-q\n"},
        {.name = "anything but letters after the slash makes it literal",
         .scripts = {R"~(print(gsub("a/x/1b", "/x/1", "-"), gsub("/x/ i", "/x/ i", "-")))~"}, .out = "a-b -\n"},
        {.name = "case-insensitive", .scripts = {R"~(print(gsub("ABC", "/b/i", "x"), gsub("ABC", "/b/mi", "x")))~"},
         .out = "AxC AxC\n"},
        failing(R"~(gsub("x", "/x/g", "y"))~", "gsub: unsupported regex flag 'g' (supported: i, m)", ")"),
        failing(R"~(gsub("x", "/x/mix", "y"))~", "gsub: unsupported regex flag 'x' (supported: i, m)", ")"),
        prefix({.name = "an invalid expression", .scripts = {R"~(gsub("x", "re:(", "y"))~"},
                .error = "CorvelScript error: gsub: invalid regex pattern '(': "}),
        prefix({.name = "an invalid expression is quoted as compiled", .scripts = {R"~(gsub("x", "/(./m", "y"))~"},
                .error = "CorvelScript error: gsub: invalid regex pattern '([\\s\\S]': "}),
        {.name = "empty matches", .scripts = {R"~(print(gsub("baaac", "re:a*", "-")))~"}, .out = "-b--c-\n"},
        {.name = "groups that took no part", .scripts = {R"~(print(gsub("b", "re:(a)|(b)", "[\\1\\2\\+]")))~"}, .out = "[bb]\n"},
        {.name = "before and after the match", .scripts = {R"~(print(gsub("abc", "re:(b)", "\\`"), gsub("abc", "re:(b)", "\\'")))~"},
         .out = "aac acc\n"},
        {.name = "group numbers read as far as groups exist",
         .scripts = {R"~(print(gsub("ab", "re:(a)", "\\12"), gsub("abcdefghijklm", "re:(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", "<\\12>"), gsub("ab", "re:(a)", "[\\5]")))~"},
         .out = "a2b <l>m []b\n"},
        {.name = "whole match, backslash and others",
         .scripts = {R"~(print(gsub("ab", "re:b", "[\\&\\0]"), gsub("ab", "re:b", "\\\\"), gsub("ab", "re:b", "\\q"), gsub("ab", "re:b", "$&"), gsub("a", "re:a", "x\\")))~"},
         .out = "a[bb] a\\ aq a$& x\\\n"},
        {.name = "a caret matches only at the start", .scripts = {R"~(print(gsub("aaa", "re:^a", "x"), gsub("ab ab", "re:\\bab", "X")))~"},
         .out = "xaa X X\n"},
        {.name = "literal occurrences do not overlap", .scripts = {R"~(print(gsub("aaaa", "aa", "b"), gsub("x", "x", "\\0")))~"},
         .out = "bb \\0\n"},
        {.name = "the empty literal", .scripts = {R"~(print(gsub("abc", "", "-"), gsub("", "", "x"), len(gsub("", "", ""))))~"},
         .out = "-a-b-c- x 0\n"},
        {.name = "replacement tables",
         .scripts = {R"~(print(gsub("a b a", "re:[ab]", {a: 1, b: 2.5}), gsub("xyz", "re:a", {}), gsub("x-x", "x", {x: "y"}), gsub("abc", "z", {}), gsub("ab", "", {"": "-"})))~"},
         .out = "1 2.500000 1 xyz y-y abc -a-b-\n"},
        failing(R"~(gsub("abc", "re:[a-c]", {a: 1}))~", "gsub replacement table missing key: b", ")"),
        failing(R"~(gsub("", "", {}))~", "gsub replacement table missing key: ", ")"),
        failing(R"~(gsub(1, "a", "b"))~", "gsub(string, pattern, replacement): first argument must be a string", ")"),
        failing(R"~(gsub("a", 1, "b"))~", "gsub(string, pattern, replacement): second argument must be a string pattern", ")"),
        failing(R"~(gsub("a", "a", 1))~", "gsub(string, pattern, replacement): replacement must be a string or table", ")"),
        failing("gsub()", "gsub(string, pattern, replacement) requires exactly 3 arguments", "("),
        failing(R"~(gsub("a"))~", "Expected ',' after first gsub argument", ")"),
        failing(R"~(gsub("a", "b"))~", "Expected ',' after second gsub argument", ")"),
        failing(R"~(gsub("a", "b", "c" "d"))~", "Expected ')' after gsub arguments", "\"d\""),
        {.name = "a long subject is matched safely",
         .scripts = {"gl_s = \"a\"\nrepeat\n gl_s = gl_s + gl_s\nuntil len(gl_s) >= 100000\n"
                     "print(len(gl_s), gsub(gl_s, \"re:.*\", \"x\"), len(gsub(gl_s, \"re:a\", \"\")), len(gsub(gl_s, \"a\", \"bb\")))"},
         .out = "131072 xx 0 262144\n"},
        // "[]" matches nothing and "[^]" any byte, each closing at once: the
        // loops after them are matched on a stack sized for them.
        {.name = "loops after an empty class are matched safely on a long subject",
         .scripts = {"gc_s = \"ab\"\nrepeat\n gc_s = gc_s + gc_s\nuntil len(gc_s) >= 50000\n"
                     "print(len(gc_s), len(gsub(gc_s, \"re:[]|(a|b)*\", \"-\")), gsub(gc_s, \"re:[^]*\", \"x\"), "
                     "gsub(\"a]\", \"re:[]a]\", \"y\"))"},
         .out = "65536 2 xx a]\n"},
        prefix({.name = "a subject too long for the expression is refused",
                .scripts = {"gr_s = \"ab\"\nrepeat\n gr_s = gr_s + gr_s\nuntil len(gr_s) >= 1000000\n"
                            "gsub(gr_s, \"re:(a|b|c|d|e|f|g|h)*\", \"\")"},
                .error = "CorvelScript error: gsub: subject of 1048576 bytes is too long for this regular expression (at most "}),
        // The standard library reads these digits into a signed integer
        // that overflows, for a repetition count before it finds the brace
        // unclosed; the release build would cut a reference to fit.
        prefix({.name = "a back-reference number beyond 32 bits is refused",
                .scripts = {R"~(gsub("", "re:\\9999999999999999999", ""))~"},
                .error = "CorvelScript error: gsub: invalid regex pattern '\\9999999999999999999': "}),
        prefix({.name = "a back-reference number is not cut to fit",
                .scripts = {R"~(gsub("aa", "re:(a)\\4294967297", "x"))~"},
                .error = "CorvelScript error: gsub: invalid regex pattern '(a)\\4294967297': "}),
        prefix({.name = "a repetition count beyond 32 bits is refused",
                .scripts = {R"~(gsub("a", "re:a{0,99999999999999999999", ""))~"},
                .error = "CorvelScript error: gsub: invalid regex pattern 'a{0,99999999999999999999': "}),
        prefix({.name = "a repetition count beyond 32 bits after an empty class is refused",
                .scripts = {R"~(gsub("a", "re:[]{99999999999999999999}", ""))~"},
                .error = "CorvelScript error: gsub: invalid regex pattern '[]{99999999999999999999}': "}),
        prefix({.name = "a repetition count beyond 32 bits after a class of any byte is refused",
                .scripts = {R"~(gsub("a", "re:[^]{2,99999999999999999999}", ""))~"},
                .error = "CorvelScript error: gsub: invalid regex pattern '[^]{2,99999999999999999999}': "}),
        prefix({.name = "a back-reference beyond 32 bits after an empty class is refused",
                .scripts = {R"~(gsub("a", "re:()[]\\99999999999999999999", ""))~"},
                .error = "CorvelScript error: gsub: invalid regex pattern '()[]\\99999999999999999999': "}),
        // Each match copies the whole text before it: about 2 GiB from 64 KiB.
        prefix({.name = "a result beyond 64 MiB is refused",
                .scripts = {"gb_s = \"a\"\nrepeat\n gb_s = gb_s + gb_s\nuntil len(gb_s) >= 65536\n"
                            "gb_r = gsub(gb_s, \"re:\", \"\\\\`\")"},
                .error = "CorvelScript error: gsub: the result would be longer than 67108864 bytes"}),
        prefix({.name = "an empty literal's result beyond 64 MiB is refused",
                .scripts = {"ge_s = \"a\"\nrepeat\n ge_s = ge_s + ge_s\nuntil len(ge_s) >= 65536\n"
                            "ge_r = gsub(ge_s, \"\", ge_s)"},
                .error = "CorvelScript error: gsub: the result would be longer than 67108864 bytes"}),
    }};
}

}  // namespace corvel_corpus
