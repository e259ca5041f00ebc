// line_interpreter.cpp: runs a script statement by statement straight from
// its lexed lines: conditionals, while and repeat loops, assignments (plain,
// compound and indexed) and expression statements.
//
// Each statement runs under an error guard that turns a plain runtime error
// into a full report naming the line being run; a failure is converted once,
// at the innermost statement, because every nested block has its own guard.
#include <stdexcept>

#include "script/loop_budget.hpp"
#include "script/script_engine.hpp"
#include "script/script_limits.hpp"
#include "script/token_rules.hpp"
#include "script/value_rules.hpp"

using namespace corvel_script;
using Lines = std::vector<ScriptEngine::ParsedLine>;

namespace {

// Nesting of blocks being run on this thread.
thread_local int blockDepth = 0;

bool startsWith(const ScriptEngine::ParsedLine& line, const char* word) {
    return !line.tokens.empty() && line.tokens[0] == word;
}

bool opensBlock(const ScriptEngine::ParsedLine& line) {
    return startsWith(line, "if") || startsWith(line, "while") || startsWith(line, "repeat");
}

void setPosition(ScriptEngine& state, const Lines& lines, size_t i) {
    state.lineIndex = i;
    state.lineText = lines[i].text;
}

// Runs the body of the block opened at the current line, starting at line
// `at`; at is left where the body stopped.
void runBody(ScriptEngine& state, const Lines& lines, size_t& at, const std::string& opener) {
    NestingGuard nesting(blockDepth, kMaxBlockDepth,
                         [&] { state.throwError("Blocks are nested too deeply", opener); });
    state.executeParsedBlock(lines, at);
}

// Evaluates the condition after the keyword of a line; it must end the line.
bool condition(ScriptEngine& state, const ScriptEngine::ParsedLine& line, const char* trailingMessage) {
    size_t pos = 1;
    Variable value = state.evaluateExpression(line.tokens, pos);
    if (pos < line.tokens.size()) state.throwError(trailingMessage, line.tokens[pos]);
    return ScriptEngine::isTruthy(value);
}

void runIf(ScriptEngine& state, const Lines& lines, size_t& i) {
    const ScriptEngine::ParsedLine& head = lines[i];
    bool truth = condition(state, head, "Unexpected token after if condition");
    if (truth) {
        size_t at = i + 1;
        runBody(state, lines, at, head.tokens[0]);
        if (at >= lines.size()) state.throwError("Missing 'end' for if block", "end");
        if (startsWith(lines[at], "end")) {
            i = at + 1;
        } else if (startsWith(lines[at], "else")) {
            i = state.findMatchingEnd(lines, at + 1) + 1;  // the else branch is skipped
        } else {
            state.throwError("Expected 'else' or 'end'", lines[at].tokens[0]);
        }
        return;
    }
    int level = 0;
    for (size_t j = i + 1; j < lines.size(); ++j) {
        const ScriptEngine::ParsedLine& line = lines[j];
        if (opensBlock(line)) {
            ++level;
        } else if (startsWith(line, "end")) {
            if (level == 0) {
                i = j + 1;
                return;
            }
            --level;
        } else if (startsWith(line, "until")) {
            if (level > 0) --level;
        } else if (startsWith(line, "else") && level == 0) {
            size_t at = j + 1;
            runBody(state, lines, at, head.tokens[0]);
            if (at < lines.size() && startsWith(lines[at], "end")) {
                i = at + 1;
                return;
            }
            state.throwError("Missing 'end' for if/else block", "end");
        }
    }
    throw std::runtime_error("Missing 'end' for if block");
}

void runWhile(ScriptEngine& state, const Lines& lines, size_t& i) {
    size_t w = i;
    size_t e = state.findMatchingEnd(lines, w + 1);
    for (;;) {
        corvel_script::countLoopIteration();
        setPosition(state, lines, w);
        if (!condition(state, lines[w], "Unexpected token after while condition")) {
            i = e + 1;
            return;
        }
        size_t at = w + 1;
        runBody(state, lines, at, lines[w].tokens[0]);
        if (at >= lines.size() || !startsWith(lines[at], "end"))
            state.throwError("Missing 'end' for while block", "end");
    }
}

void runRepeat(ScriptEngine& state, const Lines& lines, size_t& i) {
    size_t r = i;
    size_t u = lines.size();
    int level = 0;
    for (size_t j = r + 1; j < lines.size(); ++j) {
        if (opensBlock(lines[j])) {
            ++level;
        } else if (startsWith(lines[j], "end")) {
            if (level > 0) --level;
        } else if (startsWith(lines[j], "until")) {
            if (level == 0) {
                u = j;
                break;
            }
            --level;
        }
    }
    if (u == lines.size()) throw std::runtime_error("Missing 'until' for repeat block");
    for (;;) {
        corvel_script::countLoopIteration();
        size_t at = r + 1;
        runBody(state, lines, at, lines[r].tokens[0]);
        if (at != u) state.throwError("repeat block did not terminate at matching until", "until");
        setPosition(state, lines, u);
        if (condition(state, lines[u], "Unexpected token after until condition")) {
            i = u + 1;
            return;
        }
    }
}

// True when the tokens after the name are index groups "[...]" followed by
// an assignment operator. Decided on the tokens alone, so that a line that
// turns out not to be an assignment is evaluated once, as an expression, and
// never has its index expressions run twice. A group without its closing
// bracket counts as an assignment, so that evaluating it reports the fault.
bool isAssignmentShape(const std::vector<std::string>& tokens) {
    size_t p = 1;
    while (p < tokens.size() && tokens[p] == "[") {
        int depth = 0;
        size_t j = p;
        for (; j < tokens.size(); ++j) {
            if (tokens[j] == "[") ++depth;
            else if (tokens[j] == "]" && --depth == 0) break;
        }
        if (j == tokens.size()) return true;
        p = j + 1;
    }
    return p < tokens.size() && isAssignmentOperator(tokens[p]);
}

// Follows one index of an assignment target that is not the last: a missing
// table entry or array element is made under "=" and is an error under a
// compound operator.
Variable* stepInto(Variable& target, const Variable& index, bool create) {
    if (target.type() == VarType::TABLE) {
        std::string key = ScriptEngine::keyToString(index);
        Variable::Table& map = *target.tableRef();
        if (create) return &map[key];
        auto found = map.find(key);
        if (found == map.end()) throw std::runtime_error("Table key not found: " + key);
        return &found->second;
    }
    if (target.type() == VarType::ARRAY) {
        if (index.type() != VarType::INT) throw std::runtime_error("Array index must be an int");
        int32_t i = index.intValue();
        if (i < 0) throw std::runtime_error("Array index must be >= 0");
        Variable::Array& list = *target.arrayRef();
        size_t at = static_cast<size_t>(i);
        if (at >= list.size()) {
            if (!create) throw std::runtime_error("Array index out of range");
            checkArrayLength(at + 1);
            list.resize(at + 1);
        }
        return &list[at];
    }
    throw std::runtime_error("Indexing requires an array or table");
}

}  // namespace

void ScriptEngine::executeParsedBlock(const std::vector<ParsedLine>& lines, size_t& i) {
    while (i < lines.size()) {
        setPosition(*this, lines, i);
        const ParsedLine& line = lines[i];
        if (line.tokens.empty()) {
            ++i;
            continue;
        }
        const std::string& first = line.tokens[0];
        if (first == "end" || first == "else" || first == "until") return;
        try {
            if (first == "if") {
                runIf(*this, lines, i);
            } else if (first == "while") {
                runWhile(*this, lines, i);
            } else if (first == "repeat") {
                runRepeat(*this, lines, i);
            } else if (first == "return") {
                throwError("'return' is not supported outside function definitions", "return");
            } else {
                if (!executeAssignment(line.tokens)) {
                    size_t pos = 0;
                    evaluateExpression(line.tokens, pos);
                    if (pos < line.tokens.size()) throwError("Unexpected trailing token", line.tokens[pos]);
                }
                ++i;
            }
        } catch (const std::exception& e) {
            std::string message = scriptFailureMessage(e);
            if (message.rfind("CorvelScript error:", 0) == 0) throw;
            throwError(message, !tokenText.empty() ? tokenText : first);
        }
    }
}

size_t ScriptEngine::findMatchingEnd(const std::vector<ParsedLine>& lines, size_t start) {
    int level = 0;
    for (size_t j = start; j < lines.size(); ++j) {
        if (opensBlock(lines[j])) {
            ++level;
        } else if (startsWith(lines[j], "end")) {
            if (level == 0) return j;
            --level;
        } else if (startsWith(lines[j], "until")) {
            if (level > 0) --level;
        }
    }
    throw std::runtime_error("Missing 'end' for block");
}

bool ScriptEngine::executeAssignment(const std::vector<std::string>& tokens) {
    if (tokens.size() < 2 || !isIdentifier(tokens[0]) || !isAssignmentShape(tokens)) return false;
    const std::string& name = tokens[0];

    std::vector<Variable> indexes;
    size_t p = 1;
    while (tokens[p] == "[") {
        size_t pos = p + 1;
        indexes.push_back(evaluateExpression(tokens, pos));
        if (pos >= tokens.size() || tokens[pos] != "]") throwError("Expected closing bracket in assignment", "]");
        p = pos + 1;
    }
    // The shape test guarantees an assignment operator here.
    const std::string& op = tokens[p];
    size_t pos = p + 1;
    Variable value = evaluateExpression(tokens, pos);
    if (pos < tokens.size()) throwError("Unexpected trailing token after assignment", tokens[pos]);

    bool plain = op == "=";
    uint64_t slot;
    auto found = slotByName.find(name);
    if (found != slotByName.end()) {
        slot = found->second;
        if (slot >= slots.size() || slot >= defined.size())
            throw std::runtime_error("Internal slot error while assigning variable: " + name);
    } else {
        if (!plain) throwError("Variable not found: " + name, name);
        slot = slots.size();
        slotByName.emplace(name, slot);
        slots.emplace_back();
        defined.push_back(false);
    }
    std::string arithmetic = op.substr(0, 1);

    if (indexes.empty()) {
        if (plain) {
            slots[slot] = value;
        } else {
            if (!defined[slot]) throwError("Variable not found: " + name, name);
            slots[slot] = performOperation(slots[slot], arithmetic, value);
        }
        defined[slot] = true;
        return true;
    }

    if (!defined[slot]) {
        if (!plain) throwError("Variable not found: " + name, name);
        if (indexes.front().type() == VarType::INT) slots[slot].makeArray();
        else slots[slot].makeTable();
        defined[slot] = true;
    }
    // The walk holds each container it passes through, so no step can free
    // what a later step still refers to.
    std::vector<Variable> held;
    held.reserve(indexes.size());
    Variable* target = &slots[slot];
    for (size_t k = 0; k + 1 < indexes.size(); ++k) {
        held.push_back(*target);
        target = stepInto(held.back(), indexes[k], plain);
    }
    const Variable& last = indexes.back();
    if (plain) {
        setIndexedValue(*target, last, value, true);
    } else {
        Variable element = getIndexedValue(*target, last);
        setIndexedValue(*target, last, performOperation(element, arithmetic, value), false);
    }
    return true;
}

void ScriptEngine::runLineInterpreter(const std::vector<ParsedLine>& lines) {
    size_t index = 0;
    executeParsedBlock(lines, index);
    if (index >= lines.size()) return;
    // The run stopped at a closing line of no block: an error, as it is for
    // compiled scripts, rather than quietly skipping the rest of the text.
    lineIndex = index;
    lineText = lines[index].text;
    const std::string& first = lines[index].tokens[0];
    if (first == "end") throwError("Unexpected end", "end");
    if (first == "else") throwError("Unexpected else", "else");
    throwError("Unexpected until", "until");
}
