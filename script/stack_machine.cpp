// stack_machine.cpp: the dispatch loop of the stack machine.
//
// Arithmetic and comparisons of ints, floats and bools are computed here in
// place on the stack, without the value operations of the line interpreter:
// ints in 32-bit two's complement that wraps, floats in single precision.
// Everything else (truth, indexing, equality and ordering of other kinds,
// the inline functions) goes through the rules shared with the line
// interpreter, so both paths agree. The loop allocates nothing for ints,
// floats and bools: the value stack is reserved up front and the argument
// list of calls is kept per thread across calls and runs.
#include "script/stack_machine.hpp"

#include <cmath>
#include <iterator>
#include <stdexcept>

#include "script/inline_functions.hpp"
#include "script/loop_budget.hpp"
#include "script/value_rules.hpp"

namespace corvel_script {

namespace {

// The arguments of the running Call, in source order.
thread_local std::vector<Variable> callArgs;

constexpr size_t kInitialStack = 256;

[[noreturn]] __attribute__((noinline, cold)) void fail(const char* message) {
    throw std::runtime_error(message);
}

inline bool isScalar(const Variable& v) {
    return v.type == VarType::INT || v.type == VarType::FLOAT || v.type == VarType::BOOL;
}

// In-place result writers: an int, float or bool entry is overwritten
// without a temporary; any other entry is replaced through assignment, which
// releases what it held.
inline void setInt(Variable& v, int32_t r) {
    if (v.type == VarType::INT) {
        *std::get_if<int32_t>(&v.value) = r;
    } else if (isScalar(v)) {
        v.type = VarType::INT;
        v.value.emplace<int32_t>(r);
    } else {
        v = Variable::ofInt(r);
    }
}
inline void setFloat(Variable& v, float r) {
    if (v.type == VarType::FLOAT) {
        *std::get_if<float>(&v.value) = r;
    } else if (isScalar(v)) {
        v.type = VarType::FLOAT;
        v.value.emplace<float>(r);
    } else {
        v = Variable::ofFloat(r);
    }
}
inline void setBool(Variable& v, bool r) {
    if (v.type == VarType::BOOL) {
        *std::get_if<bool>(&v.value) = r;
    } else if (isScalar(v)) {
        v.type = VarType::BOOL;
        v.value.emplace<bool>(r);
    } else {
        v = Variable::ofBool(r);
    }
}

// dst = src; an int, float or bool is copied without going through the
// general copy of a value.
[[gnu::always_inline]] inline void copyValue(Variable& dst, const Variable& src) {
    switch (src.type) {
        case VarType::INT: setInt(dst, *std::get_if<int32_t>(&src.value)); return;
        case VarType::FLOAT: setFloat(dst, *std::get_if<float>(&src.value)); return;
        case VarType::BOOL: setBool(dst, *std::get_if<bool>(&src.value)); return;
        default: dst = src; return;
    }
}

// The value stack. Its cells are kept when values are popped: a popped int,
// float or bool is left in its cell to be overwritten by the next push,
// while any other value is released at once, so popping never holds on to a
// string, array or table.
class ValueStack {
  public:
    explicit ValueStack(size_t room) : cells_(room) {}

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Variable& top() { return cells_[size_ - 1]; }
    Variable& below() { return cells_[size_ - 2]; }  // the entry under the top
    // The top `count` entries, bottom first; the caller has checked the size.
    Variable* topValues(size_t count) { return cells_.data() + (size_ - count); }

    // A cell that is pushed onto holds an int, float or bool (a popped
    // string or container was released), so it takes the new payload
    // directly; only a cell that still holds more goes through assignment.
    void pushCopy(const Variable& v) {
        Variable& cell = nextCell();
        if (isScalar(v)) {
            copyValue(cell, v);
        } else if (isScalar(cell)) {
            cell.type = v.type;
            cell.value = v.value;
        } else {
            cell = v;
        }
    }
    void push(Variable&& v) {
        Variable& cell = nextCell();
        if (isScalar(cell)) {
            cell.type = v.type;
            cell.value = std::move(v.value);
        } else {
            cell = std::move(v);
        }
    }
    void pop() {
        Variable& cell = cells_[--size_];
        if (!isScalar(cell)) Variable released(std::move(cell));  // leaves the cell int 0
    }
    void pop(size_t count) {
        while (count-- > 0) pop();
    }

  private:
    Variable& nextCell() {
        if (size_ == cells_.size()) cells_.resize(cells_.size() * 2);
        return cells_[size_++];
    }

    std::vector<Variable> cells_;
    size_t size_ = 0;
};

// A numeric value (int, float or bool) as single precision / as an int.
inline float asFloat(const Variable& v) {
    switch (v.type) {
        case VarType::INT: return static_cast<float>(v.intValue());
        case VarType::FLOAT: return v.floatValue();
        default: return v.boolValue() ? 1.0f : 0.0f;
    }
}
inline int32_t asInt(const Variable& v) {
    return v.type == VarType::INT ? v.intValue() : (v.boolValue() ? 1 : 0);
}

inline bool truthy(const Variable& v) {
    return v.type == VarType::BOOL ? v.boolValue() : ScriptEngine::isTruthy(v);
}

using Stack = ValueStack;

int32_t intArithmetic(VmOp op, int32_t x, int32_t y) {
    switch (op) {
        case VmOp::Add: return wrappingAdd(x, y);
        case VmOp::Sub: return wrappingSub(x, y);
        case VmOp::Mul: return wrappingMul(x, y);
        case VmOp::Div:
            if (y == 0) fail("Division by zero");
            return wrappingDiv(x, y);
        default:
            if (y == 0) fail("Division by zero");
            return wrappingRem(x, y);
    }
}

float floatArithmetic(VmOp op, float x, float y) {
    switch (op) {
        case VmOp::Add: return x + y;
        case VmOp::Sub: return x - y;
        case VmOp::Mul: return x * y;
        case VmOp::Div:
            if (y == 0.0f) fail("Division by zero");
            return x / y;
        default:
            if (y == 0.0f) fail("Division by zero");
            return std::fmod(x, y);
    }
}

// Add Sub Mul Div Mod: the left operand's entry receives the result.
[[gnu::always_inline]] inline void arithmetic(Stack& stack, VmOp op) {
    if (stack.size() < 2) fail("Stack underflow for arithmetic operation");
    Variable& right = stack.top();
    Variable& left = stack.below();
    if (left.type == VarType::INT && right.type == VarType::INT) {
        int32_t* x = std::get_if<int32_t>(&left.value);
        *x = intArithmetic(op, *x, *std::get_if<int32_t>(&right.value));
    } else if (op == VmOp::Add && (left.type == VarType::STRING || right.type == VarType::STRING)) {
        left = Variable(left.toString() + right.toString());
    } else if (!left.isNumeric() || !right.isNumeric()) {
        fail("Arithmetic operations require numeric values");
    } else if (left.type == VarType::FLOAT || right.type == VarType::FLOAT) {
        setFloat(left, floatArithmetic(op, asFloat(left), asFloat(right)));
    } else {
        setInt(left, intArithmetic(op, asInt(left), asInt(right)));
    }
    stack.pop();
}

template <typename T>
bool ordered(VmOp op, T x, T y) {
    switch (op) {
        case VmOp::Eq: return x == y;
        case VmOp::Ne: return x != y;  // true for NaN
        case VmOp::Lt: return x < y;
        case VmOp::Gt: return x > y;
        case VmOp::Le: return x <= y;
        default: return x >= y;
    }
}

// Eq Ne Lt Gt Le Ge: the left operand's entry receives a bool.
[[gnu::always_inline]] inline void comparison(Stack& stack, VmOp op) {
    if (stack.size() < 2) fail("Stack underflow for comparison operation");
    Variable& right = stack.top();
    Variable& left = stack.below();
    bool r;
    if (left.type == VarType::INT && right.type == VarType::INT) {
        r = ordered(op, *std::get_if<int32_t>(&left.value), *std::get_if<int32_t>(&right.value));
    } else if (left.isNumeric() && right.isNumeric()) {
        r = left.type == VarType::FLOAT || right.type == VarType::FLOAT ? ordered(op, asFloat(left), asFloat(right))
                                                                          : ordered(op, asInt(left), asInt(right));
    } else if (op == VmOp::Eq) {
        r = ScriptEngine::variablesEqual(left, right);
    } else if (op == VmOp::Ne) {
        r = !ScriptEngine::variablesEqual(left, right);
    } else {
        r = ordered(op, ScriptEngine::compareVariables(left, right), 0);
    }
    setBool(left, r);
    stack.pop();
}

// The top `count` entries, which an operation takes as its arguments.
inline Variable* argumentsOf(Stack& stack, size_t count) {
    if (stack.size() < count) fail("Stack underflow");
    return stack.topValues(count);
}

// Replaces the top `count` entries by one result.
inline void replaceTop(Stack& stack, size_t count, Variable result) {
    stack.pop(count);
    stack.push(std::move(result));
}

void makeArray(Stack& stack, int32_t count) {
    if (count < 0) fail("Bad array size");
    size_t n = static_cast<size_t>(count);
    if (stack.size() < n) fail("Stack underflow for array build");
    Variable* first = stack.topValues(n);
    Variable::Array elements(std::make_move_iterator(first), std::make_move_iterator(first + n));
    replaceTop(stack, n, Variable::newArray(std::move(elements)));
}

// The pairs are entered in the order of the literal and an entry already
// made is kept, so the first of two equal keys wins; entering them in text
// order also gives the table the same layout as the line interpreter's.
void makeTable(Stack& stack, int32_t count) {
    if (count < 0) fail("Bad table size");
    size_t values = static_cast<size_t>(count) * 2;
    if (stack.size() < values) fail("Stack underflow for table build");
    Variable::Table entries;
    Variable* pair = stack.topValues(values);
    for (int32_t i = 0; i < count; ++i, pair += 2)
        entries.try_emplace(ScriptEngine::keyToString(pair[0]), std::move(pair[1]));
    replaceTop(stack, values, Variable::newTable(std::move(entries)));
}

void callTarget(Stack& stack, const CompiledProgram& program, const VmInstruction& ins) {
    if (ins.a < 0 || static_cast<size_t>(ins.a) >= program.callTargets.size()) fail("Bad function index");
    if (ins.b < 0) fail("Bad function arg count");
    size_t count = static_cast<size_t>(ins.b);
    if (stack.size() < count) fail("Stack underflow for function call");
    callArgs.clear();
    Variable* first = stack.topValues(count);
    callArgs.insert(callArgs.end(), std::make_move_iterator(first), std::make_move_iterator(first + count));
    stack.pop(count);
    const std::vector<Variable>& args = callArgs;
    stack.push(program.callTargets[static_cast<size_t>(ins.a)](args));
}

// The inline functions, operations GetTimeMs to Gsub; a is the argument
// count, the last argument on top. The count is checked first.
void inlineFunction(ScriptEngine& state, Stack& stack, const VmInstruction& ins) {
    int32_t n = ins.a;
    switch (ins.op) {
        case VmOp::GetTimeMs:
            if (n != 0) fail("getTimeMs function takes no arguments");
            stack.push(timeSinceStart(state));
            return;
        case VmOp::Random: {
            if (n < 0 || n > 2) fail("random function takes 0, 1, or 2 arguments");
            Variable* args = argumentsOf(stack, static_cast<size_t>(n));
            uint32_t u = drawRandom(state);  // drawn before the arguments are checked
            replaceTop(stack, static_cast<size_t>(n), randomFromDraw(u, args, static_cast<size_t>(n)));
            return;
        }
        case VmOp::ToNumber:
            if (n != 1) fail("toNumber function requires exactly 1 argument");
            replaceTop(stack, 1, toNumberValue(*argumentsOf(stack, 1)));
            return;
        case VmOp::ToString:
            if (n != 1) fail("toString function requires exactly 1 argument");
            replaceTop(stack, 1, toStringValue(*argumentsOf(stack, 1)));
            return;
        case VmOp::Len:
            if (n != 1) fail("len(x) requires exactly 1 argument");
            replaceTop(stack, 1, lengthOf(*argumentsOf(stack, 1)));
            return;
        case VmOp::Get: {
            if (n != 2 && n != 3) fail("get(container, keyOrIndex[, defaultValue]) requires 2 or 3 arguments");
            Variable* args = argumentsOf(stack, static_cast<size_t>(n));
            Variable r = n == 2 ? ScriptEngine::getIndexedValue(args[0], args[1])
                                : getOrDefault(args[0], args[1], args[2]);
            replaceTop(stack, static_cast<size_t>(n), std::move(r));
            return;
        }
        case VmOp::Set: {
            if (n != 3) fail("set(container, keyOrIndex, value) requires exactly 3 arguments");
            Variable* args = argumentsOf(stack, 3);
            replaceTop(stack, 3, setElement(args[0], args[1], args[2]));
            return;
        }
        default: {  // Gsub
            if (n != 3) fail("gsub(string, pattern, replacement) requires exactly 3 arguments");
            Variable* args = argumentsOf(stack, 3);
            replaceTop(stack, 3, ScriptEngine::gsubImpl(args[0], args[1], args[2]));
            return;
        }
    }
}

inline size_t jumpTarget(const CompiledProgram& program, int32_t target) {
    if (target < 0 || static_cast<size_t>(target) >= program.code.size()) fail("Bad jump target");
    return static_cast<size_t>(target);
}

// The engine's position fields during a run. lineIndex follows the running
// instruction's line; the line's text is copied into lineText only where it
// can be seen: before a call of a host function (which may read it) and when
// the run ends, normally or by a failure.
class Position {
  public:
    Position(ScriptEngine& state, const std::vector<ScriptEngine::ParsedLine>& lines)
        : state_(state), lines_(lines), lineCount_(lines.size()) {}

    void at(int32_t instructionLine) {
        uint64_t line = instructionLine < 0 ? 0 : static_cast<uint64_t>(instructionLine);
        if (line != shown_ && line < lineCount_) {
            state_.lineIndex = line;
            shown_ = line;
        }
    }
    void publishText() {
        if (shown_ != textOf_ && shown_ < lines_.size()) {
            state_.lineText = lines_[static_cast<size_t>(shown_)].text;
            textOf_ = shown_;
        }
    }

  private:
    static constexpr uint64_t kNone = UINT64_MAX;
    ScriptEngine& state_;
    const std::vector<ScriptEngine::ParsedLine>& lines_;
    const uint64_t lineCount_;
    uint64_t shown_ = kNone;   // the line lineIndex was last set to
    uint64_t textOf_ = kNone;  // the line whose text lineText holds
};

void execute(ScriptEngine& state, const CompiledProgram& program, Position& position) {
    Stack stack(kInitialStack);
    const VmInstruction* const code = program.code.data();
    const size_t codeSize = program.code.size();
    const Variable* const constants = program.constants.data();
    const size_t constantCount = program.constants.size();
    size_t pc = 0;
    while (pc < codeSize) {
        const VmInstruction& ins = code[pc];
        position.at(ins.line);

        switch (ins.op) {
            case VmOp::PushConst:
                if (ins.a < 0 || static_cast<size_t>(ins.a) >= constantCount) fail("Bad constant index");
                stack.pushCopy(constants[static_cast<size_t>(ins.a)]);
                break;
            case VmOp::LoadVar: {
                size_t slot = static_cast<size_t>(ins.a);
                if (ins.a < 0 || slot >= state.slots.size() || slot >= state.defined.size() ||
                    !state.defined[slot])
                    fail("Variable not found");
                stack.pushCopy(state.slots[slot]);
                break;
            }
            case VmOp::StoreVar: {
                if (stack.empty()) fail("Stack underflow");
                if (ins.a < 0) fail("Bad slot index");
                size_t slot = static_cast<size_t>(ins.a);
                if (slot >= state.slots.size() || slot >= state.defined.size()) {
                    state.slots.resize(slot + 1);
                    state.defined.resize(slot + 1, false);
                }
                Variable& value = stack.top();
                if (isScalar(value)) copyValue(state.slots[slot], value);
                else state.slots[slot] = std::move(value);
                state.defined[slot] = true;
                stack.pop();
                break;
            }
            case VmOp::Add:
            case VmOp::Sub:
            case VmOp::Mul:
            case VmOp::Div:
            case VmOp::Mod:
                arithmetic(stack, ins.op);
                break;
            case VmOp::Eq:
            case VmOp::Ne:
            case VmOp::Lt:
            case VmOp::Gt:
            case VmOp::Le:
            case VmOp::Ge:
                comparison(stack, ins.op);
                break;
            case VmOp::And:
            case VmOp::Or: {
                if (stack.size() < 2) fail("Stack underflow");
                bool right = truthy(stack.top());
                bool left = truthy(stack.below());
                stack.pop();
                setBool(stack.top(), ins.op == VmOp::And ? (left && right) : (left || right));
                break;
            }
            case VmOp::Neg: {
                if (stack.empty()) fail("Stack underflow");
                Variable& v = stack.top();
                if (v.type == VarType::INT) setInt(v, wrappingNeg(v.intValue()));
                else if (v.type == VarType::FLOAT) setFloat(v, -v.floatValue());
                else if (v.type == VarType::BOOL) setInt(v, v.boolValue() ? -1 : 0);
                else fail("Unary '-' requires a numeric value");
                break;
            }
            case VmOp::Not:
                if (stack.empty()) fail("Stack underflow");
                setBool(stack.top(), !truthy(stack.top()));
                break;
            case VmOp::Index: {
                if (stack.size() < 2) fail("Stack underflow");
                Variable element = ScriptEngine::getIndexedValue(stack.below(), stack.top());
                stack.pop();
                stack.top() = std::move(element);
                break;
            }
            case VmOp::MakeArray:
                makeArray(stack, ins.a);
                break;
            case VmOp::MakeTable:
                makeTable(stack, ins.a);
                break;
            case VmOp::Call:
                position.publishText();
                callTarget(stack, program, ins);
                break;
            case VmOp::GetTimeMs:
            case VmOp::Random:
            case VmOp::ToNumber:
            case VmOp::ToString:
            case VmOp::Len:
            case VmOp::Get:
            case VmOp::Set:
            case VmOp::Gsub:
                inlineFunction(state, stack, ins);
                break;
            case VmOp::Jump:
                countLoopIteration();
                pc = jumpTarget(program, ins.a);
                continue;
            case VmOp::JumpIfFalse: {
                if (stack.empty()) fail("Stack underflow");
                bool truth = truthy(stack.top());
                stack.pop();
                if (truth) break;
                countLoopIteration();
                pc = jumpTarget(program, ins.a);
                continue;
            }
            case VmOp::Pop:
                if (!stack.empty()) stack.pop();
                break;
            case VmOp::Halt:
                return;
            default:
                fail("Bad operation code");
        }
        ++pc;
    }
}

}  // namespace

void runProgram(ScriptEngine& state, const CompiledProgram& program,
                const std::vector<ScriptEngine::ParsedLine>& lines) {
    callArgs.clear();  // releases the last run's arguments, keeps the room
    Position position(state, lines);
    try {
        execute(state, program, position);
    } catch (const std::exception&) {
        position.publishText();
        throw;
    }
    position.publishText();
}

}  // namespace corvel_script
