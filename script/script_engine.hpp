// script_engine.hpp: ScriptEngine, the CorvelScript interpreter as one
// object, and `engine`, the one instance of the process.
//
// The engine holds the script variables (named slots that live for the whole
// process), the table of functions scripts can call, the random generator
// and clock origin of the built-ins, and the position (line, line text and
// token) that error reports quote. Scripts are run by runScript; the value
// rules below read and change no engine state and are static.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/variable.hpp"

// A function scripts can call: the arguments in call order, one result.
// Misuse is reported by throwing std::runtime_error with the message.
using ScriptFunction = std::function<Variable(const std::vector<Variable>&)>;

class ScriptEngine {
  public:
    // One source line of a run: its text after comment removal and trimming,
    // and its tokens. A run has one record per source line, blank ones too.
    struct ParsedLine {
        std::string text;
        std::vector<std::string> tokens;
    };

    std::unordered_map<std::string, uint64_t> slotByName;
    std::vector<Variable> slots;
    // Same length as slots: nonzero once a slot holds a value. A byte a slot
    // rather than a bit, so that the stack machine tests one with one load.
    std::vector<uint8_t> defined;
    std::unordered_map<std::string, ScriptFunction> functions;
    std::mt19937 rng;
    std::chrono::steady_clock::time_point startTime;
    uint64_t lineIndex = 0;  // 0-based line being lexed, compiled or run
    std::string lineText;
    std::string tokenText;   // the token most recently read by the evaluator

    // Seeds the generator, registers the twenty built-ins and defines the
    // CORVEL_VERSION, CORVEL_RELEASE, CORVEL_NAME and CORVEL_AUTHOR variables.
    ScriptEngine();
    ~ScriptEngine();
    // The built-ins hold a reference to their engine: it never moves.
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // Defines or overwrites the variable `name` with a copy of value.
    void pushVariable(const std::string& name, const Variable& value);

    // Lexes and runs script text; throws std::runtime_error on any error.
    void runScript(const std::string& text);

    // Runs the lines of one script on the line interpreter from the first
    // line, refusing an "end", "else" or "until" that closes nothing.
    void runLineInterpreter(const std::vector<ParsedLine>& lines);

    // The expression starting at tokens[position]; position is left on the
    // first token after it.
    Variable evaluateExpression(const std::vector<std::string>& tokens, size_t& position);
    // The arithmetic operators + - * / %.
    static Variable performOperation(const Variable& a, const std::string& op, const Variable& b);

    // The line interpreter: runs lines from index until an "end", "else" or
    // "until" of its own level, or the end of the lines.
    void executeParsedBlock(const std::vector<ParsedLine>& lines, size_t& index);
    size_t findMatchingEnd(const std::vector<ParsedLine>& lines, size_t start);
    bool executeAssignment(const std::vector<std::string>& tokens);

    // Raises the full error report for the current line and the given token.
    [[noreturn]] void throwError(const std::string& message, const std::string& token);

    // Value rules shared by every path that runs scripts.
    static std::string typeName(int32_t type);
    static std::string typeName(VarType type) { return typeName(static_cast<int32_t>(type)); }
    static std::string keyToString(const Variable& index);
    static bool variablesEqual(const Variable& a, const Variable& b);
    static int compareVariables(const Variable& a, const Variable& b);
    static bool isTruthy(const Variable& v);
    static Variable getIndexedValue(const Variable& container, const Variable& index);
    static void setIndexedValue(Variable& container, const Variable& index, const Variable& value,
                                bool create);

    // Substitution of a literal or regular-expression pattern.
    static Variable gsubImpl(const Variable& subject, const Variable& pattern,
                             const Variable& replacement);
};

// The one engine of the process (defined with the rest of the engine-wide
// state, first of all).
extern ScriptEngine engine;

// The text a failure is reported with: the exception's message, except that
// running out of memory is named plainly instead of in the library's words.
std::string scriptFailureMessage(const std::exception& e);
