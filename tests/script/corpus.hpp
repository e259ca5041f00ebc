// corpus.hpp: the CorvelScript conformance corpus: script texts with the
// standard output they must produce, the error their run must end with (or
// none) and the values variables must hold afterwards.
//
// A case is run on an engine of its own (the C++ runners) or, one group
// after another, in the real program through Corvel.runScript (the Lua
// runner); cases therefore use names of their own wherever a variable's
// absence matters. The error is the text ScriptEngine::runScript throws,
// which Corvel.runScript prefixes once more with "CorvelScript error: ".
// Expected errors are those of a text run line by line; a runner for another
// way of running the same text compares against the same table.
#pragma once

#include <string>
#include <vector>

namespace corvel_corpus {

// A variable's value after the case, as describeLua (below) writes the Lua
// value Corvel.getVar gives for it: nil, true/false, 5 (an integer),
// f0.200000003 (a float, "%.9g"), "text" (a string, "%q"),
// {[1]=1,x="a"} (a table: integer keys first, then string keys, sorted).
struct VarCheck {
    std::string name;
    std::string expected;
};

struct CorpusCase {
    std::string name = {};
    std::vector<std::string> scripts = {};  // run in order, each one whatever the one before did
    std::string out = {};                   // standard output of all runs
    std::string error = {};                 // what the one failing run throws; empty: none fails
    bool errorIsPrefix = false;             // only the start of the error is fixed (library wording follows)
    std::vector<VarCheck> vars = {};
    bool needsEntryFunctions = false;  // uses testvar or the entry point's native functions
};

struct CorpusGroup {
    std::string name;
    std::vector<CorpusCase> cases;
};

// Every group of the corpus.
const std::vector<CorpusGroup>& corpusGroups();

// The five-line error report for a message raised at a 1-based line whose
// text is lineText, near token (empty for none).
std::string report(const std::string& message, int line, const std::string& token,
                   const std::string& lineText);

// s written n times.
std::string repeated(const std::string& s, int n);

// Lua source of the function `describe(value)` that writes values as
// VarCheck::expected does.
extern const char* const describeLua;

// The groups, one function per file of cases.
CorpusGroup lexingCases();
CorpusGroup literalCases();
CorpusGroup textFormCases();
CorpusGroup operatorCases();
CorpusGroup variableCases();
CorpusGroup indexingCases();
CorpusGroup controlFlowCases();
CorpusGroup expressionErrorCases();
CorpusGroup builtinCases();
CorpusGroup entryFunctionCases();
CorpusGroup gsubCases();
CorpusGroup reportCases();
CorpusGroup limitCases();

}  // namespace corvel_corpus
