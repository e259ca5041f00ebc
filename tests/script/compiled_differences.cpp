// compiled_differences.cpp: the difference table between the compiled and
// the line-by-line runs of the corpus, one entry per case that differs.
#include "tests/script/compiled_differences.hpp"

#include <optional>
#include <vector>

#include "tests/script/both_paths_runner.hpp"

using namespace corvel_corpus;

namespace corvel_both_paths {

namespace {

// The intended differences between the two paths.
enum class Why {
    // An entry of this kind may leave its error empty: applied() then cuts the wording out of the
    // corpus case's own report, so the two cannot drift apart.
    BareMessage,         // a failure while running: the bare message, no line, token or hint
    // The compiled wording differs from the line interpreter's report, so each such entry spells
    // it out in its error field.
    VariableNotFound,    // reading an undefined name (also "return", a plain name when compiled)
    ArithmeticMessage,   // arithmetic on a non-number has the machine's own message
    // These entries carry a full report with line and token. Since no statement has run, output
    // and variable values from earlier lines are missing too, and an entry must override them
    // where the case checks them.
    CompileError,        // a syntax error or unknown function: reported before any statement runs
    // The wording is given in the entry because it differs from the report's. So get(1) is of this
    // kind, while get() is a BareMessage entry that keeps the report's own text.
    InlineCountAtRun,    // an inline function's argument count is checked when it runs
    // The run succeeds on both paths; the entry has an empty error and changes only the output.
    FirstKeyWins,        // a table literal naming a key twice keeps the first value
    // A NaN is unequal to itself and every ordered comparison with it is false, so one of the six
    // results printed by the NaN case is true.
    SinglePrecisionIeee, // numbers compare as single-precision floats, NaN unordered
    // The error is empty here because the compiled run succeeds where the line interpreter
    // refuses. This concerns blocks and calls; the depth of parentheses within one expression is
    // bounded alike on both paths.
    NoNestingLimit,      // the machine runs blocks and calls nested deeper than the line interpreter does
};

// One row of the table. Group and name together pick the corpus case, and the other fields replace
// parts of what it expects. The error is replaced in each case, the output only when set, and
// variables only when listed, so a row states just what changes.
struct Difference {
    const char* group;
    const char* name;
    Why why;
    // For kinds other than BareMessage an empty string has another meaning: the compiled run must
    // end without an error.
    std::string error = {};                // the compiled run's error; for BareMessage, empty: the report's message
    // Optional because an empty output is itself an expectation: "" demands that nothing was
    // printed, while an unset value keeps the corpus case's output.
    std::optional<std::string> out = {};   // the compiled run's output, when it differs
    // Each entry overwrites the expected text of a variable the case already checks. A name the
    // case does not check has no effect, since applied() adds no new checks.
    std::vector<VarCheck> vars = {};       // variables that differ
    // The forcing line comes last in the text, so a compile error above it is thrown before the
    // compiler gets there, and the line interpreter never takes over.
    bool forcedToo = false;                // an earlier line fails to compile, so the forced run sees it too
    // Read only when forcedToo is false. It is needed when the appended line itself changes what
    // the line interpreter reports, for example by landing inside a block that was left open.
    std::optional<std::string> forcedError = {};  // the forced run's own error, when it differs from the table
};

// The message of a full report: its first line without the prefix.
std::string messageOf(const std::string& report) {
    // The prefix must match the start of the corpus reports exactly, blank included; otherwise it
    // would stay in the expected bare message.
    const std::string prefix = "CorvelScript error: ";
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with test. A text without the prefix is used whole.
    std::string message = report.rfind(prefix, 0) == 0 ? report.substr(prefix.size()) : report;
    // With no line break, find() gives npos and the whole message is kept. A report starting
    // "CorvelScript error: Expression is nested too deeply" and going on with further lines gives
    // "Expression is nested too deeply".
    return message.substr(0, message.find('\n'));
}

const std::vector<Difference>& differences() {
    static const std::vector<Difference> table = {
        {"lexing", "crlf stays at the end of the reported line", Why::VariableNotFound, "Variable not found"},
        {"lexing", "comment-only and blank lines keep their numbers", Why::VariableNotFound, "Variable not found"},
        {"lexing", "spaces and tabs are trimmed", Why::VariableNotFound, "Variable not found"},

        {"literals", "array without a comma", Why::CompileError,
         report("Expected ',' or ']' in array literal", 1, "2", "print([1 2])"), {}, {}, true},
        {"literals", "array ending after an element", Why::CompileError,
         report("Expected ',' or ']' in array literal", 1, "]", "x_arr = [1"), {}, {}, true},
        {"literals", "a repeated table key keeps the last value", Why::FirstKeyWins, "", "1 1\n"},
        {"literals", "a number key keeps its spelling", Why::BareMessage},

        {"operators", "int division by zero", Why::BareMessage},
        {"operators", "float remainder by zero", Why::BareMessage},
        {"operators", "division by false", Why::BareMessage},
        {"operators", "float division by zero", Why::BareMessage},
        {"operators", "comparing a string with an int", Why::BareMessage},
        {"operators", "comparing arrays", Why::BareMessage},
        {"operators", "comparing a table with a float", Why::BareMessage},
        {"operators", "minus before a string", Why::BareMessage},
        {"operators", "minus before an array", Why::BareMessage},
        {"operators", "subtracting from a string", Why::ArithmeticMessage, "Arithmetic operations require numeric values"},
        {"operators", "adding to an array", Why::ArithmeticMessage, "Arithmetic operations require numeric values"},
        {"operators", "multiplying a string", Why::ArithmeticMessage, "Arithmetic operations require numeric values"},
        {"operators", "NaN", Why::SinglePrecisionIeee, "", "false true false false false false\n"},

        {"variables", "reading a name never assigned", Why::VariableNotFound, "Variable not found"},
        {"variables", "compound assignment to a name never assigned", Why::VariableNotFound, "Variable not found"},
        {"variables", "compound division by zero keeps the old value", Why::BareMessage},
        {"variables", "a failed run keeps what it stored", Why::BareMessage},

        {"indexing", "string index 0", Why::BareMessage},
        {"indexing", "string index past the end", Why::BareMessage},
        {"indexing", "string index that is a float", Why::BareMessage},
        {"indexing", "array read at -1", Why::BareMessage},
        {"indexing", "array index that is a float", Why::BareMessage},
        {"indexing", "a missing table key", Why::BareMessage},
        {"indexing", "a table key that is an array", Why::BareMessage},
        {"indexing", "indexing an int", Why::BareMessage},

        {"control flow", "return", Why::VariableNotFound, "Variable not found"},
        {"control flow", "return inside a block", Why::CompileError,
         report("Unexpected trailing token", 2, "5", "return 5"), {}, {}, true},
        {"control flow", "if without end after a true condition", Why::CompileError,
         report("Missing end for block", 1, "end", "if true"), "", {}, false,
         // The forced line is inside the open block: the line interpreter reports it.
         report("Missing 'end' for if block", 3, "end", "zz[0] = 0")},
        {"control flow", "if without end after a false condition", Why::CompileError,
         report("Missing end for block", 2, "end", "if false")},
        {"control flow", "while without end names a token of an earlier line", Why::CompileError,
         report("Missing end for block", 2, "end", "while w_ne < 1")},
        {"control flow", "repeat without until", Why::CompileError,
         report("Missing until for repeat block", 2, "repeat", "repeat")},
        {"control flow", "a true branch stopping at until", Why::CompileError,
         report("Unexpected until", 3, "until", "until x"), "", {}, true},
        {"control flow", "an else branch stopping at until", Why::CompileError,
         report("Unexpected until", 5, "until", "until x"), "", {}, true},
        {"control flow", "a while body stopping at else", Why::CompileError,
         report("Unexpected else", 4, "else", "else"), {}, {}, true},
        {"control flow", "a repeat body stopping at end", Why::CompileError,
         report("Unexpected end for repeat block, expected until", 3, "end", "end"), {}, {}, true},
        {"control flow", "end outside any block", Why::CompileError, report("Unexpected end", 2, "end", "end"), "",
         {}, true},
        {"control flow", "an extra end after a block", Why::CompileError, report("Unexpected end", 4, "end", "end"), "",
         {}, true},
        {"control flow", "deeper blocks are refused", Why::NoNestingLimit, "", "deep\n"},
        {"control flow", "deeply nested loops are refused", Why::NoNestingLimit, ""},
        {"control flow", "a failure inside a loop names its line", Why::BareMessage},

        {"expression errors", "an unknown function runs no argument", Why::CompileError,
         report("Unknown function: nofunc_ee", 2, "nofunc_ee", "nofunc_ee(push(uf_log, 1))"), {},
         {{"uf_log", "nil"}}, true},
        {"expression errors", "a function name without a call", Why::VariableNotFound, "Variable not found"},
        {"expression errors", "a 33rd nested call is refused, and calls work after it", Why::NoNestingLimit, "",
         "string\n1\n"},
        {"expression errors", "a function's own error names the last token", Why::BareMessage},

        {"built-in functions", "random(5, 5)", Why::BareMessage},
        {"built-in functions", "random(0)", Why::BareMessage},
        {"built-in functions", "random(2.0)", Why::BareMessage},
        {"built-in functions", "random(1, 2.0)", Why::BareMessage},
        {"built-in functions", "random(1, 2, 3)", Why::InlineCountAtRun, "random function takes 0, 1, or 2 arguments"},
        {"built-in functions", "toNumber(\"12 \")", Why::BareMessage},
        {"built-in functions", "toNumber(\"\")", Why::BareMessage},
        {"built-in functions", "toNumber(\"abc\")", Why::BareMessage},
        {"built-in functions", "toNumber(\"1e39\")", Why::BareMessage},
        {"built-in functions", "toNumber([1])", Why::BareMessage},
        {"built-in functions", "toNumber()", Why::BareMessage},
        {"built-in functions", "toNumber(1, 2)", Why::BareMessage},
        {"built-in functions", "toString()", Why::BareMessage},
        {"built-in functions", "toString(1 2)", Why::CompileError,
         report("Expected ',' or ')' after function argument", 1, "2", "toString(1 2)"), {}, {}, true},
        {"built-in functions", "len(5)", Why::BareMessage},
        {"built-in functions", "len()", Why::BareMessage},
        {"built-in functions", "get([1, 2], 5)", Why::BareMessage},
        {"built-in functions", "get()", Why::BareMessage},
        {"built-in functions", "get(1)", Why::InlineCountAtRun,
         "get(container, keyOrIndex[, defaultValue]) requires 2 or 3 arguments"},
        {"built-in functions", "get(1, 2 3)", Why::CompileError,
         report("Expected ',' or ')' after function argument", 1, "3", "get(1, 2 3)"), {}, {}, true},
        {"built-in functions", "get(1, 2, 3 4)", Why::CompileError,
         report("Expected ',' or ')' after function argument", 1, "4", "get(1, 2, 3 4)"), {}, {}, true},
        {"built-in functions", "set(5, 1, 1)", Why::BareMessage},
        {"built-in functions", "set(\"abc\", 5, \"x\")", Why::BareMessage},
        {"built-in functions", "set()", Why::BareMessage},
        {"built-in functions", "set(1)", Why::InlineCountAtRun, "set(container, keyOrIndex, value) requires exactly 3 arguments"},
        {"built-in functions", "set(1, 2)", Why::InlineCountAtRun,
         "set(container, keyOrIndex, value) requires exactly 3 arguments"},
        {"built-in functions", "set(1, 2, 3 4)", Why::CompileError,
         report("Expected ',' or ')' after function argument", 1, "4", "set(1, 2, 3 4)"), {}, {}, true},
        {"built-in functions", "typeOf()", Why::BareMessage},
        {"built-in functions", "typeOf(1, 2)", Why::BareMessage},
        {"built-in functions", "pop(1)", Why::BareMessage},
        {"built-in functions", "pop()", Why::BareMessage},
        {"built-in functions", "clear(1)", Why::BareMessage},
        {"built-in functions", "clear()", Why::BareMessage},
        {"built-in functions", "erase([1], \"x\")", Why::BareMessage},
        {"built-in functions", "erase(1, 1)", Why::BareMessage},
        {"built-in functions", "erase([1])", Why::BareMessage},
        {"built-in functions", "erase({}, [1])", Why::BareMessage},
        {"built-in functions", "contains(1, 1)", Why::BareMessage},
        {"built-in functions", "contains([1])", Why::BareMessage},
        {"built-in functions", "keys([1])", Why::BareMessage},
        {"built-in functions", "keys()", Why::BareMessage},
        {"built-in functions", "values(1)", Why::BareMessage},
        {"built-in functions", "values()", Why::BareMessage},
        {"built-in functions", "array(1)", Why::BareMessage},
        {"built-in functions", "table(1)", Why::BareMessage},
        {"built-in functions", "push(1, 2)", Why::BareMessage},
        {"built-in functions", "push([])", Why::BareMessage},
        {"built-in functions", "reserve([], -1)", Why::BareMessage},
        {"built-in functions", "reserve([], 1.5)", Why::BareMessage},
        {"built-in functions", "reserve(1, 1)", Why::BareMessage},
        {"built-in functions", "reserve([])", Why::BareMessage},
        {"built-in functions", "reserve([], 20000000)", Why::BareMessage},
        {"built-in functions", "getTimeMs(1)", Why::BareMessage},

        {"gsub", "gsub(\"x\", \"/x/g\", \"y\")", Why::BareMessage},
        {"gsub", "gsub(\"x\", \"/x/mix\", \"y\")", Why::BareMessage},
        {"gsub", "gsub(\"abc\", \"re:[a-c]\", {a: 1})", Why::BareMessage},
        {"gsub", "gsub(\"\", \"\", {})", Why::BareMessage},
        {"gsub", "gsub(1, \"a\", \"b\")", Why::BareMessage},
        {"gsub", "gsub(\"a\", 1, \"b\")", Why::BareMessage},
        {"gsub", "gsub(\"a\", \"a\", 1)", Why::BareMessage},
        {"gsub", "gsub()", Why::BareMessage},
        {"gsub", "gsub(\"a\")", Why::InlineCountAtRun, "gsub(string, pattern, replacement) requires exactly 3 arguments"},
        {"gsub", "gsub(\"a\", \"b\")", Why::InlineCountAtRun,
         "gsub(string, pattern, replacement) requires exactly 3 arguments"},
        {"gsub", "gsub(\"a\", \"b\", \"c\" \"d\")", Why::CompileError,
         report("Expected ',' or ')' after function argument", 1, "\"d\"", "gsub(\"a\", \"b\", \"c\" \"d\")"), {}, {},
         true},
        {"gsub", "an invalid expression", Why::BareMessage},
        {"gsub", "an invalid expression is quoted as compiled", Why::BareMessage},
        {"gsub", "a subject too long for the expression is refused", Why::BareMessage},
        {"gsub", "a back-reference number beyond 32 bits is refused", Why::BareMessage},
        {"gsub", "a back-reference number is not cut to fit", Why::BareMessage},
        {"gsub", "a repetition count beyond 32 bits is refused", Why::BareMessage},
        {"gsub", "a repetition count beyond 32 bits after an empty class is refused", Why::BareMessage},
        {"gsub", "a repetition count beyond 32 bits after a class of any byte is refused", Why::BareMessage},
        {"gsub", "a back-reference beyond 32 bits after an empty class is refused", Why::BareMessage},
        {"gsub", "a result beyond 64 MiB is refused", Why::BareMessage},
        {"gsub", "an empty literal's result beyond 64 MiB is refused", Why::BareMessage},

        {"error report", "token found on a later line", Why::VariableNotFound, "Variable not found"},
        {"error report", "the first occurrence of the token", Why::VariableNotFound, "Variable not found"},
        {"error report", "a token from another line", Why::CompileError,
         report("Missing end for block", 2, "end", "while r_t < 1")},
        {"error report", "a one-byte token", Why::BareMessage},

        // The entry point's functions (run in the real program only).
        {"entry point functions", "add(true, 1)", Why::BareMessage},
        {"entry point functions", "add(1, \"a\")", Why::BareMessage},
        {"entry point functions", "add(1)", Why::BareMessage},
        {"entry point functions", "dFeet(\"5\", 0)", Why::BareMessage},
        {"entry point functions", "dFeet(5, \"6\")", Why::BareMessage},
        {"entry point functions", "dFeet(1)", Why::BareMessage},
        {"entry point functions", "dMetres(\"a\", 1)", Why::BareMessage},
        {"entry point functions", "dMetres(1, [1])", Why::BareMessage},
        {"entry point functions", "dMetres()", Why::BareMessage},
        {"entry point functions", "calcHeight(\"x\")", Why::BareMessage},
        {"entry point functions", "calcHeight()", Why::BareMessage},
    };
    return table;
}

// Looks up a case by the exact text of both names. The group is part of the key, so equal case
// names in two groups stay apart.
const Difference* differenceFor(const std::string& group, const std::string& name) {
    // The first match wins, so a second row for the same case would have no effect.
    for (const Difference& d : differences())
        if (group == d.group && name == d.name) return &d;
    // Null means that the case is expected to give the same result on both paths.
    return nullptr;
}

// Turns the line interpreter's expectation into the compiled one. The scripts are left as they
// are; only the error, its prefix flag, the output and the variable values can change.
CorpusCase applied(const CorpusCase& c, const Difference& d) {
    // Work on a copy, because the same corpus case is also the expectation for the line
    // interpreter.
    CorpusCase r = c;
    // Two sources for the error: a BareMessage row without text, such as "int division by zero",
    // takes the first line of the corpus report without its prefix. Any other row's text is used
    // as it stands, even when empty, which turns an expected failure into an expected success.
    r.error = d.why == Why::BareMessage && d.error.empty() ? messageOf(c.error) : d.error;
    // A bare message keeps the table's wording exactly where the table fixes
    // only the start of a library's text.
    r.errorIsPrefix = c.errorIsPrefix && d.why == Why::BareMessage;
    // This tests whether a value is present, not whether it has text, so "" does replace the
    // output.
    if (d.out) r.out = *d.out;
    // Variables are matched by name and only their expected text is overwritten. In the "an
    // unknown function runs no argument" case, uf_log becomes "nil", because the push() in the
    // argument never ran.
    for (const VarCheck& v : d.vars)
        for (VarCheck& mine : r.vars)
            if (mine.name == v.name) mine.expected = v.expected;
    return r;
}

}  // namespace

// A case without a row comes back unchanged, so any difference not listed in the table makes the
// compiled run fail its check.
CorpusCase onCompiledPath(const std::string& group, const CorpusCase& c) {
    const Difference* d = differenceFor(group, c.name);
    return d ? applied(c, *d) : c;
}

// Starts from the corpus expectation, since the line interpreter normally runs the forced text,
// and then handles the two exceptions a row can name: a compile error that comes first, and an
// error changed by the appended line.
CorpusCase onForcedLinePath(const std::string& group, const CorpusCase& c) {
    CorpusCase r = c;
    // Every script of the case gets the line, since each is compiled on its own and one left
    // without it could run compiled.
    for (std::string& script : r.scripts) script += kForceLineInterpreter;
    const Difference* d = differenceFor(group, c.name);
    // With no row, the corpus expectation holds as it is; only the scripts have changed.
    if (!d) return r;
    // Here the compiler throws before it reaches the appended line, so the compiled expectation
    // applies in full: error, output and variables.
    if (d->forcedToo) {
        CorpusCase compiled = applied(c, *d);
        // applied() copied the scripts of c, which lack the forcing line, so the extended ones
        // have to be put back.
        compiled.scripts = r.scripts;
        return compiled;
    }
    // Only the error is replaced. Output and variables stay those of the corpus, because the line
    // interpreter did run the text.
    if (d->forcedError) r.error = *d->forcedError;
    // A row with neither forced field describes a difference of the compiled path alone, so it
    // leaves the forced expectation untouched.
    return r;
}

// Guards the table against changes in the corpus: a renamed case would leave its row without
// effect, and a row that changes nothing would claim a difference that is not there. All problems
// are gathered, one per line, so that one run shows them together.
std::string differenceTableProblems() {
    std::string problems;
    for (const Difference& d : differences()) {
        // Stays null unless both the group and the case name match.
        const CorpusCase* found = nullptr;
        for (const CorpusGroup& g : corpusGroups())
            if (g.name == d.group)
                for (const CorpusCase& c : g.cases)
                    if (c.name == d.name) found = &c;
        if (!found) {
            problems += std::string("no corpus case ") + d.group + " / " + d.name + "\n";
            // There is no case to apply the row to, so go on with the next one.
            continue;
        }
        // Uses the same function as the real lookups, so the check sees the very expectation that
        // the compiled runs are held to.
        CorpusCase r = applied(*found, d);
        bool varsChanged = false;
        // Comparing by index is valid because applied() copies the case and neither adds, removes
        // nor reorders variables.
        for (size_t i = 0; i < r.vars.size(); ++i) varsChanged |= r.vars[i].expected != found->vars[i].expected;
        // The comparison covers the compiled result only, not the forced fields. For example, a
        // BareMessage row for a case that expects no error is listed here, because the message of
        // an empty report is empty again.
        if (r.error == found->error && r.out == found->out && !varsChanged)
            problems += std::string("entry changes nothing: ") + d.group + " / " + d.name + "\n";
    }
    return problems;
}

}  // namespace corvel_both_paths
