// compiler.cpp: one pass over the lexed lines, emitting stack-machine code.
//
// Statements are chosen by their first token; blocks are kept on a stack of
// frames whose forward jumps are patched in place when the block closes, so
// the code needs no second pass. Expressions are compiled by precedence
// climbing and leave exactly one value on the stack. Every variable name
// becomes a slot of the engine; every function name is resolved here, so an
// unknown function fails the script even in a branch that would never run.
#include "script/compiler.hpp"

#include <algorithm>
#include <climits>
#include <optional>
#include <unordered_map>

#include "script/number_rules.hpp"
#include "script/script_limits.hpp"
#include "script/token_rules.hpp"

namespace corvel_script {

namespace {

using Lines = std::vector<ScriptEngine::ParsedLine>;
using Tokens = std::vector<std::string>;

enum class BlockKind : uint8_t { If = 0, While = 1, Repeat = 2 };

// One open block during compilation.
struct BlockFrame {
    BlockKind kind;
    int32_t loopStart;  // while: first instruction of the condition; repeat: of the body; if: -1
    int32_t condJump;   // if, while: the JumpIfFalse after the condition; repeat: -1
    int32_t elseJump;   // if: the Jump emitted at else; -1 until then and for loops
    bool hasElse;
    uint64_t line;      // the line that opened the block
};

// Room reserved up front: enough for typical scripts to compile without
// reallocation, capped so that a text of very many blank lines does not ask
// for memory it will never use.
constexpr size_t kMaxReservedInstructions = size_t{1} << 20;

VmOp binaryOperation(const std::string& op) {
    if (op == "or" || op == "||") return VmOp::Or;
    if (op == "and" || op == "&&") return VmOp::And;
    if (op == "==") return VmOp::Eq;
    if (op == "!=" || op == "~=") return VmOp::Ne;
    if (op == "<") return VmOp::Lt;
    if (op == ">") return VmOp::Gt;
    if (op == "<=") return VmOp::Le;
    if (op == ">=") return VmOp::Ge;
    if (op == "+") return VmOp::Add;
    if (op == "-") return VmOp::Sub;
    if (op == "*") return VmOp::Mul;
    if (op == "/") return VmOp::Div;
    return VmOp::Mod;  // "%": the only other token with a precedence
}

// The eight functions compiled to operations of their own; false for any
// other name.
bool inlineOperation(const std::string& name, VmOp& op) {
    static const std::pair<const char*, VmOp> inlines[] = {
        {"getTimeMs", VmOp::GetTimeMs}, {"random", VmOp::Random}, {"toNumber", VmOp::ToNumber},
        {"toString", VmOp::ToString},   {"len", VmOp::Len},       {"get", VmOp::Get},
        {"set", VmOp::Set},             {"gsub", VmOp::Gsub},
    };
    for (const auto& [text, code] : inlines) {
        if (name == text) {
            op = code;
            return true;
        }
    }
    return false;
}

class Compiler {
  public:
    Compiler(ScriptEngine& state, const Lines& lines) : state_(state), lines_(lines) {}

    CompiledProgram run();

  private:
    void statement(int32_t line);
    void compileExpression(const Tokens& tokens, size_t& pos, int minPrecedence, int32_t line);
    void primary(const Tokens& tokens, size_t& pos, int32_t line);
    void arrayLiteral(const Tokens& tokens, size_t& pos, int32_t line);
    void tableLiteral(const Tokens& tokens, size_t& pos, int32_t line);
    void call(const std::string& name, const Tokens& tokens, size_t& pos, int32_t line);
    int32_t expressionList(const Tokens& tokens, size_t& pos, const char* close, const char* message, int32_t line);

    // Compiles a condition or value from `from`; it must end the line, else
    // the message is raised near the first token after it.
    void wholeExpression(const Tokens& tokens, size_t from, int32_t line, const char* trailingMessage);

    int32_t emit(VmOp op, int32_t a, int32_t b, int32_t line);
    int32_t addConstant(Variable value);
    int32_t nextInstruction() const { return static_cast<int32_t>(program_.code.size()); }
    void patch(int32_t instruction, int32_t target) { program_.code[static_cast<size_t>(instruction)].a = target; }

    void setPosition(uint64_t line) {
        state_.lineIndex = line;
        state_.lineText = lines_[line].text;
    }
    // Consumes the token at pos and records it as the engine's tokenText.
    const std::string& take(const Tokens& tokens, size_t& pos) {
        const std::string& t = tokens[pos++];
        state_.tokenText = t;
        return t;
    }
    bool acceptToken(const Tokens& tokens, size_t& pos, const char* text) {
        if (pos >= tokens.size() || tokens[pos] != text) return false;
        take(tokens, pos);
        return true;
    }
    // After an item of a list closed by `close`: true when "," follows, false
    // when `close` does (either is consumed); anything else is reported.
    bool moreItems(const Tokens& tokens, size_t& pos, const char* close, const char* message) {
        if (acceptToken(tokens, pos, ",")) return true;
        if (acceptToken(tokens, pos, close)) return false;
        state_.throwError(message, nextOr(tokens, pos, close));
    }
    static std::string nextOr(const Tokens& tokens, size_t pos, const char* fallback) {
        return pos < tokens.size() ? tokens[pos] : std::string(fallback);
    }

    ScriptEngine& state_;
    const Lines& lines_;
    CompiledProgram program_;
    std::vector<BlockFrame> blocks_;
    std::unordered_map<std::string, int32_t> callIndex_;
    int depth_ = 0;  // nesting of compileExpression
};

CompiledProgram Compiler::run() {
    if (lines_.size() > static_cast<size_t>(INT32_MAX)) {
        setPosition(lines_.size() - 1);
        state_.throwError("Script has too many lines", "");
    }
    program_.code.reserve(std::min(lines_.size() * 8 + 8, kMaxReservedInstructions));
    program_.constants.reserve(std::min(lines_.size() * 2 + 8, kMaxReservedInstructions));
    blocks_.reserve(32);

    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].tokens.empty()) continue;
        setPosition(i);
        statement(static_cast<int32_t>(i));
    }

    if (!blocks_.empty()) {
        const BlockFrame& open = blocks_.back();
        setPosition(open.line);
        if (open.kind == BlockKind::Repeat) state_.throwError("Missing until for repeat block", "repeat");
        state_.throwError("Missing end for block", "end");
    }
    int32_t last = lines_.empty() ? 0 : static_cast<int32_t>(lines_.size() - 1);
    emit(VmOp::Halt, 0, 0, last);
    return std::move(program_);
}

void Compiler::statement(int32_t line) {
    const Tokens& tokens = lines_[static_cast<size_t>(line)].tokens;
    const std::string& first = tokens[0];

    if (first == "if") {
        wholeExpression(tokens, 1, line, "Unexpected token after if condition");
        int32_t jump = emit(VmOp::JumpIfFalse, -1, 0, line);
        blocks_.push_back({BlockKind::If, -1, jump, -1, false, static_cast<uint64_t>(line)});
        return;
    }
    if (first == "else") {
        if (blocks_.empty() || blocks_.back().kind != BlockKind::If || blocks_.back().hasElse)
            state_.throwError("Unexpected else", "else");
        BlockFrame& frame = blocks_.back();
        int32_t jump = emit(VmOp::Jump, -1, 0, line);
        patch(frame.condJump, nextInstruction());
        frame.elseJump = jump;
        frame.hasElse = true;
        return;
    }
    if (first == "end") {
        if (blocks_.empty()) state_.throwError("Unexpected end", "end");
        const BlockFrame& frame = blocks_.back();
        if (frame.kind == BlockKind::Repeat)
            state_.throwError("Unexpected end for repeat block, expected until", "end");
        if (frame.kind == BlockKind::While) {
            emit(VmOp::Jump, frame.loopStart, 0, line);
            patch(frame.condJump, nextInstruction());
        } else {
            patch(frame.hasElse ? frame.elseJump : frame.condJump, nextInstruction());
        }
        blocks_.pop_back();
        return;
    }
    if (first == "while") {
        int32_t start = nextInstruction();
        wholeExpression(tokens, 1, line, "Unexpected token after while condition");
        int32_t jump = emit(VmOp::JumpIfFalse, -1, 0, line);
        blocks_.push_back({BlockKind::While, start, jump, -1, false, static_cast<uint64_t>(line)});
        return;
    }
    if (first == "repeat") {
        blocks_.push_back({BlockKind::Repeat, nextInstruction(), -1, -1, false, static_cast<uint64_t>(line)});
        return;
    }
    if (first == "until") {
        if (blocks_.empty() || blocks_.back().kind != BlockKind::Repeat)
            state_.throwError("Unexpected until", "until");
        wholeExpression(tokens, 1, line, "Unexpected token after until condition");
        // The body runs again while the condition is false.
        emit(VmOp::JumpIfFalse, blocks_.back().loopStart, 0, line);
        blocks_.pop_back();
        return;
    }

    if (tokens.size() >= 2 && isIdentifier(first)) {
        const std::string& second = tokens[1];
        if (second == "[") throw UnsupportedCompilePath{};
        if (second == "=") {
            int32_t slot = slotFor(state_, first);
            wholeExpression(tokens, 2, line, "Unexpected trailing token after assignment");
            emit(VmOp::StoreVar, slot, 0, line);
            return;
        }
        if (second == "+=" || second == "-=" || second == "*=" || second == "/=") {
            int32_t slot = slotFor(state_, first);
            emit(VmOp::LoadVar, slot, 0, line);
            wholeExpression(tokens, 2, line, "Unexpected trailing token after assignment");
            emit(binaryOperation(second.substr(0, 1)), 0, 0, line);
            emit(VmOp::StoreVar, slot, 0, line);
            return;
        }
    }

    wholeExpression(tokens, 0, line, "Unexpected trailing token");
    emit(VmOp::Pop, 0, 0, line);
}

void Compiler::wholeExpression(const Tokens& tokens, size_t from, int32_t line, const char* trailingMessage) {
    size_t pos = from;
    compileExpression(tokens, pos, 1, line);
    if (pos < tokens.size()) state_.throwError(trailingMessage, tokens[pos]);
}

void Compiler::compileExpression(const Tokens& tokens, size_t& pos, int minPrecedence, int32_t line) {
    // Statements set the position before compiling, so the text is copied
    // only when an expression of another line is compiled.
    if (state_.lineIndex != static_cast<uint64_t>(line)) setPosition(static_cast<uint64_t>(line));
    // The evaluator counts the same levels against the same limit with the
    // same message, so an expression is accepted on one path exactly when it
    // is on the other.
    NestingGuard nesting(depth_, kMaxExpressionDepth, [&] {
        state_.throwError("Expression is nested too deeply", nextOr(tokens, pos, "EOF"));
    });
    if (pos >= tokens.size()) state_.throwError("Unexpected end of expression", "EOF");

    const std::string& t = tokens[pos];
    if (t == "-" || t == "!" || t == "+") {
        take(tokens, pos);
        bool negate = t == "-", invert = t == "!";
        compileExpression(tokens, pos, 7, line);  // above every binary operator: one primary
        if (negate) emit(VmOp::Neg, 0, 0, line);
        else if (invert) emit(VmOp::Not, 0, 0, line);
    } else if (t == "not") {
        ++pos;  // a word operator: not recorded
        compileExpression(tokens, pos, 7, line);
        emit(VmOp::Not, 0, 0, line);
    } else {
        primary(tokens, pos, line);
    }

    while (pos < tokens.size()) {
        const std::string& op = tokens[pos];
        int precedence = binaryPrecedence(op);
        if (precedence == 0 || precedence < minPrecedence) break;
        ++pos;  // operators are not recorded
        // Both operands are always computed: and / or do not short-circuit.
        compileExpression(tokens, pos, precedence + 1, line);
        emit(binaryOperation(op), 0, 0, line);
    }
}

void Compiler::primary(const Tokens& tokens, size_t& pos, int32_t line) {
    const std::string& t = take(tokens, pos);
    if (t == "(") {
        compileExpression(tokens, pos, 1, line);
        if (!acceptToken(tokens, pos, ")")) state_.throwError("Expected closing parenthesis", ")");
        return;
    }
    if (t == "[") {
        arrayLiteral(tokens, pos, line);
        return;
    }
    if (t == "{") {
        tableLiteral(tokens, pos, line);
        return;
    }
    if (isStringLiteral(t)) {
        emit(VmOp::PushConst, addConstant(Variable(decodeStringToken(t))), 0, line);
        return;
    }
    if (isTrueSpelling(t) || isFalseSpelling(t)) {
        emit(VmOp::PushConst, addConstant(Variable::ofBool(isTrueSpelling(t))), 0, line);
        return;
    }
    if (hasNumberShape(t)) {
        std::optional<Variable> number = numberFromText(t);
        if (!number) state_.throwError("Invalid numeric format", t);
        emit(VmOp::PushConst, addConstant(std::move(*number)), 0, line);
        return;
    }
    if (!isIdentifier(t)) state_.throwError("Unknown token: " + t, t);

    if (acceptToken(tokens, pos, "(")) call(t, tokens, pos, line);
    else emit(VmOp::LoadVar, slotFor(state_, t), 0, line);
    // Only variables and call results are indexed in place.
    while (acceptToken(tokens, pos, "[")) {
        compileExpression(tokens, pos, 1, line);
        if (!acceptToken(tokens, pos, "]")) state_.throwError("Expected closing bracket", "]");
        emit(VmOp::Index, 0, 0, line);
    }
}

// Expressions separated by "," up to `close` (possibly none), each leaving
// its value on the stack; returns how many there were.
int32_t Compiler::expressionList(const Tokens& tokens, size_t& pos, const char* close, const char* message,
                                 int32_t line) {
    int32_t count = 0;
    if (acceptToken(tokens, pos, close)) return count;
    do {
        compileExpression(tokens, pos, 1, line);
        ++count;
    } while (moreItems(tokens, pos, close, message));
    return count;
}

void Compiler::arrayLiteral(const Tokens& tokens, size_t& pos, int32_t line) {
    int32_t count = expressionList(tokens, pos, "]", "Expected ',' or ']' in array literal", line);
    emit(VmOp::MakeArray, count, 0, line);
}

void Compiler::tableLiteral(const Tokens& tokens, size_t& pos, int32_t line) {
    int32_t pairs = 0;
    if (!acceptToken(tokens, pos, "}")) {
        do {
            if (pos >= tokens.size()) state_.throwError("Unexpected end of table literal", "EOF");
            const std::string& k = take(tokens, pos);
            std::optional<std::string> key = tableLiteralKey(k);
            if (!key) state_.throwError("Invalid table key", k);
            if (!acceptToken(tokens, pos, ":") && !acceptToken(tokens, pos, "="))
                state_.throwError("Expected ':' after table key", nextOr(tokens, pos, ":"));
            emit(VmOp::PushConst, addConstant(Variable(std::move(*key))), 0, line);
            compileExpression(tokens, pos, 1, line);
            ++pairs;
        } while (moreItems(tokens, pos, "}", "Expected ',' or '}' in table literal"));
    }
    emit(VmOp::MakeTable, pairs, 0, line);
}

// After the name and its "(": the arguments, then the operation the name
// stands for. Argument counts are checked when the operation runs.
void Compiler::call(const std::string& name, const Tokens& tokens, size_t& pos, int32_t line) {
    int32_t count = expressionList(tokens, pos, ")", "Expected ',' or ')' after function argument", line);
    VmOp op;
    if (inlineOperation(name, op)) {
        emit(op, count, 0, line);
        return;
    }
    auto found = state_.functions.find(name);
    if (found == state_.functions.end()) state_.throwError("Unknown function: " + name, name);
    auto [entry, added] = callIndex_.try_emplace(name, static_cast<int32_t>(program_.callTargets.size()));
    if (added) program_.callTargets.push_back(found->second);
    emit(VmOp::Call, entry->second, count, line);
}

int32_t Compiler::emit(VmOp op, int32_t a, int32_t b, int32_t line) {
    // Instruction indexes are 32-bit jump targets.
    if (program_.code.size() >= static_cast<size_t>(INT32_MAX)) state_.throwError("Script is too long to compile", "");
    program_.code.push_back({op, a, b, line});
    return static_cast<int32_t>(program_.code.size() - 1);
}

int32_t Compiler::addConstant(Variable value) {
    if (program_.constants.size() >= static_cast<size_t>(INT32_MAX)) state_.throwError("Script is too long to compile", "");
    program_.constants.push_back(std::move(value));
    return static_cast<int32_t>(program_.constants.size() - 1);
}

}  // namespace

int32_t slotFor(ScriptEngine& state, const std::string& name) {
    auto found = state.slotByName.find(name);
    if (found != state.slotByName.end()) {
        // A name whose slot is missing (a host broke the engine's invariant)
        // is reported, not followed: its index may not even fit an operand.
        if (found->second >= state.slots.size() || found->second >= state.defined.size())
            state.throwError("Internal slot error while compiling variable: " + name, name);
        return static_cast<int32_t>(found->second);
    }
    // Slot indexes are 32-bit operands of the machine.
    if (state.slots.size() >= static_cast<size_t>(INT32_MAX)) state.throwError("Too many variables", name);
    // Room first, so that the three changes below cannot fail half-way.
    uint64_t slot = state.slots.size();
    if (state.slots.capacity() == slot) state.slots.reserve(slot * 2 + 16);
    if (state.defined.capacity() <= slot) state.defined.reserve(slot * 2 + 16);
    state.slotByName.emplace(name, slot);
    state.slots.emplace_back();
    state.defined.push_back(false);
    return static_cast<int32_t>(slot);
}

CompiledProgram compileScript(ScriptEngine& state, const std::vector<ScriptEngine::ParsedLine>& lines) {
    return Compiler(state, lines).run();
}

}  // namespace corvel_script
