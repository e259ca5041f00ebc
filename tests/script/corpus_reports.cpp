// corpus_reports.cpp: corpus cases for the error report's exact layout and
// for the limits that keep scripts from exhausting the process.
#include "tests/script/corpus.hpp"

namespace corvel_corpus {

namespace {

// Closes the expected text of each case in reportCases.
const char* const kHint = "  hint: check spelling, operators, parentheses, and quote matching\n";

}  // namespace

// Written out in full, caret and tildes included, rather than through
// report(), so that the layout itself is checked.
CorpusGroup reportCases() {
    return {"error report", {
        {.name = "token found on a later line", .scripts = {"\n\nx = foo + 1"},
         .error = std::string("CorvelScript error: Unknown token: foo\n"
                              "  at line 3, near token 'foo'\n"
                              "  x = foo + 1\n"
                              "      ^~~\n") + kHint},
        {.name = "end of the line", .scripts = {"r_e = 1 +"},
         .error = std::string("CorvelScript error: Unexpected end of expression\n"
                              "  at line 1, near token 'EOF'\n"
                              "  r_e = 1 +\n"
                              "           ^\n") + kHint},
        {.name = "the first occurrence of the token", .scripts = {"zz_r = zz_r + 1"},
         .error = std::string("CorvelScript error: Unknown token: zz_r\n"
                              "  at line 1, near token 'zz_r'\n"
                              "  zz_r = zz_r + 1\n"
                              "  ^~~~\n") + kHint},
        {.name = "a one-byte token", .scripts = {"r_o = 1 / 0"},
         .error = std::string("CorvelScript error: Division by zero\n"
                              "  at line 1, near token '0'\n"
                              "  r_o = 1 / 0\n"
                              "            ^\n") + kHint},
        {.name = "a token from another line", .scripts = {"r_t = 0\nwhile r_t < 1\n r_t += 1"},
         .error = std::string("CorvelScript error: Missing 'end' for block\n"
                              "  at line 2, near token '0'\n"
                              "  while r_t < 1\n"
                              "               ^\n") + kHint},
        {.name = "an unterminated string", .scripts = {"s = 'abc"},
         .error = std::string("CorvelScript error: Unterminated string literal\n"
                              "  at line 1, near token ''abc'\n"
                              "  s = 'abc\n"
                              "      ^~~~\n") + kHint},
    }};
}

CorpusGroup limitCases() {
    // The two chains are dropped by assigning 0 to the only variable holding them, so 100000
    // levels go at once, and the print afterwards shows that the script survived it. In the last
    // case both values start as 1 and are wrapped 65 times by the loop; l_no gets one more level
    // after it, which puts it at 66 and makes it nil in Lua, while l_ok arrives whole.
    return {"limits", {
        {.name = "a long chain of nested arrays is released",
         .scripts = {"lc = []\nlc_i = 0\nwhile lc_i < 100000\n lc = [lc]\n lc_i += 1\nend\nlc = 0\nprint(lc, lc_i)"},
         .out = "0 100000\n"},
        {.name = "a long chain of nested tables is released",
         .scripts = {"lt = {}\nlt_i = 0\nwhile lt_i < 100000\n lt = {n: lt}\n lt_i += 1\nend\nlt = 0\nprint(lt)"},
         .out = "0\n"},
        {.name = "an array inside itself does not reach Lua", .scripts = {"ls = [1]\npush(ls, ls)\nprint(len(ls))"},
         .out = "2\n", .vars = {{"ls", "nil"}}},
        {.name = "65 levels of arrays reach Lua, 66 do not",
         .scripts = {"l_ok = 1\nl_no = 1\nl_i = 0\nwhile l_i < 65\n l_ok = [l_ok]\n l_no = [l_no]\n l_i += 1\nend\nl_no = [l_no]"},
         .vars = {{"l_ok", repeated("{[1]=", 65) + "1" + repeated("}", 65)}, {"l_no", "nil"}}},
    }};
}

}  // namespace corvel_corpus
