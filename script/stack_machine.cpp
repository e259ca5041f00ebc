// stack_machine.cpp: the dispatch loop of the stack machine.
//
// The program is first prepared (vm_prepare.hpp): its operands and jump
// targets are checked once, and when its stack depths are verified it runs
// without depth checks, with common sequences joined into one instruction.
// Programs that do not verify (only hand-made ones) run the same loop with
// every check in place.
//
// Arithmetic and comparisons of ints, floats and bools are computed here,
// without the value operations of the line interpreter: ints in 32-bit two's
// complement that wraps, floats in single precision by the float arithmetic
// both paths share (float_arithmetic.hpp), which also settles which NaN a result
// is. Everything else (truth,
// indexing, equality and ordering of other kinds, the inline functions) goes
// through the rules shared with the line interpreter, so both paths agree.
// The loop allocates nothing for ints, floats and bools: the value stack is
// made up front and the argument list of calls is kept per thread.
//
// The engine's lineIndex and lineText are read only by a host function
// called from the script and by whoever catches a failure, so in a verified
// program they are set only before a Call, at a failure and at the end, to
// the line of the instruction running then.
#include "script/stack_machine.hpp"

#include <iterator>
#include <stdexcept>

#include "script/inline_functions.hpp"
#include "script/loop_budget.hpp"
#include "script/float_arithmetic.hpp"
#include "script/value_rules.hpp"
#include "script/vm_prepare.hpp"

namespace corvel_script {

namespace {

// The arguments of the running Call, in source order.
thread_local std::vector<Variable> callArgs;

constexpr size_t kInitialStack = 256;

[[noreturn]] __attribute__((noinline, cold)) void fail(const char* message) { throw std::runtime_error(message); }

// The hot helpers below are forced inline: the dispatch loop is one large
// function, in which the compiler would otherwise call them.
#define CORVEL_HOT [[gnu::always_inline]] inline

CORVEL_HOT bool holdsInt(const Variable& v) { return v.type() == VarType::INT; }

// The slot receives the value; an int, float, bool or pointer is copied,
// anything else moved out of the stack entry.
CORVEL_HOT void storeValue(Variable& slot, Variable& value) {
    if (value.isPlain())
        slot = value;
    else
        slot = std::move(value);
}

// A numeric value (int, float or bool) as single precision / as an int.
inline float asFloat(const Variable& v) {
    switch (v.type()) {
        case VarType::INT: return static_cast<float>(v.intValue());
        case VarType::FLOAT: return v.floatValue();
        default: return v.boolValue() ? 1.0f : 0.0f;
    }
}
inline int32_t asInt(const Variable& v) { return v.type() == VarType::INT ? v.intValue() : (v.boolValue() ? 1 : 0); }

CORVEL_HOT bool truthy(const Variable& v) {
    switch (v.type()) {
        case VarType::BOOL: return v.boolValue();
        case VarType::INT: return v.intValue() != 0;
        default: return ScriptEngine::isTruthy(v);
    }
}

// A slot's value for LoadVar; the slot is one of those of preparation time.
CORVEL_HOT const Variable& slotValue(const Variable* slots, const uint8_t* defined, int32_t slot) {
    if (!defined[slot]) fail("Variable not found");
    return slots[slot];
}

template <VmOp op>
CORVEL_HOT int32_t intArithmetic(int32_t x, int32_t y) {
    if constexpr (op == VmOp::Add)
        return wrappingAdd(x, y);
    else if constexpr (op == VmOp::Sub)
        return wrappingSub(x, y);
    else if constexpr (op == VmOp::Mul)
        return wrappingMul(x, y);
    else {
        if (y == 0) fail("Division by zero");
        if constexpr (op == VmOp::Div)
            return wrappingDiv(x, y);
        else
            return wrappingRem(x, y);
    }
}

template <VmOp op, typename T>
CORVEL_HOT bool ordered(T x, T y) {
    if constexpr (op == VmOp::Eq)
        return x == y;
    else if constexpr (op == VmOp::Ne)
        return x != y;  // true for NaN
    else if constexpr (op == VmOp::Lt)
        return x < y;
    else if constexpr (op == VmOp::Gt)
        return x > y;
    else if constexpr (op == VmOp::Le)
        return x <= y;
    else
        return x >= y;
}

float floatArithmetic(VmOp op, float x, float y) {
    switch (op) {
        case VmOp::Add: return floatSum(x, y);
        case VmOp::Sub: return floatDifference(x, y);
        case VmOp::Mul: return floatProduct(x, y);
        case VmOp::Div:
            if (y == 0.0f) fail("Division by zero");
            return floatQuotient(x, y);
        default:
            if (y == 0.0f) fail("Division by zero");
            return floatRemainder(x, y);
    }
}

int32_t intArithmetic(VmOp op, int32_t x, int32_t y) {
    switch (op) {
        case VmOp::Add: return intArithmetic<VmOp::Add>(x, y);
        case VmOp::Sub: return intArithmetic<VmOp::Sub>(x, y);
        case VmOp::Mul: return intArithmetic<VmOp::Mul>(x, y);
        case VmOp::Div: return intArithmetic<VmOp::Div>(x, y);
        default: return intArithmetic<VmOp::Mod>(x, y);
    }
}

template <typename T>
bool ordered(VmOp op, T x, T y) {
    switch (op) {
        case VmOp::Eq: return ordered<VmOp::Eq>(x, y);
        case VmOp::Ne: return ordered<VmOp::Ne>(x, y);
        case VmOp::Lt: return ordered<VmOp::Lt>(x, y);
        case VmOp::Gt: return ordered<VmOp::Gt>(x, y);
        case VmOp::Le: return ordered<VmOp::Le>(x, y);
        default: return ordered<VmOp::Ge>(x, y);
    }
}

// out = left op right for every pair but two ints; out may be either operand.
__attribute__((noinline)) void arithmeticOfAny(VmOp op, Variable& out, const Variable& left, const Variable& right) {
    if (op == VmOp::Add && (left.type() == VarType::STRING || right.type() == VarType::STRING)) {
        out = Variable(left.toString() + right.toString());
    } else if (!left.isNumeric() || !right.isNumeric()) {
        fail("Arithmetic operations require numeric values");
    } else if (left.type() == VarType::FLOAT || right.type() == VarType::FLOAT) {
        out.setFloat(floatArithmetic(op, asFloat(left), asFloat(right)));
    } else {
        out.setInt(intArithmetic(op, asInt(left), asInt(right)));
    }
}

__attribute__((noinline)) bool comparisonOfAny(VmOp op, const Variable& left, const Variable& right) {
    if (left.isNumeric() && right.isNumeric()) {
        if (left.type() == VarType::FLOAT || right.type() == VarType::FLOAT)
            return ordered(op, asFloat(left), asFloat(right));
        return ordered(op, asInt(left), asInt(right));
    }
    if (op == VmOp::Eq) return ScriptEngine::variablesEqual(left, right);
    if (op == VmOp::Ne) return !ScriptEngine::variablesEqual(left, right);
    return ordered(op, ScriptEngine::compareVariables(left, right), 0);
}

template <VmOp op>
CORVEL_HOT bool compare(const Variable& left, const Variable& right) {
    if (holdsInt(left) && holdsInt(right)) return ordered<op>(left.intValue(), right.intValue());
    return comparisonOfAny(op, left, right);
}

// out = left op right, for the operations Add to Ge; out may be either
// operand itself.
template <VmOp op>
CORVEL_HOT void binary(Variable& out, const Variable& left, const Variable& right) {
    if constexpr (isVmComparison(op)) {
        out.setBool(compare<op>(left, right));
    } else {
        if (holdsInt(left) && holdsInt(right))
            out.setInt(intArithmetic<op>(left.intValue(), right.intValue()));
        else
            arithmeticOfAny(op, out, left, right);
    }
}

// The element an int index names in an array, when it is inside it: the
// case that reading and writing elements take without the general rules.
CORVEL_HOT Variable* listedElement(const Variable& container, const Variable& index) {
    if (container.type() != VarType::ARRAY || !holdsInt(index)) return nullptr;
    Variable::Array& list = *container.arrayRef();
    int32_t i = index.intValue();
    if (i < 0 || static_cast<size_t>(i) >= list.size()) return nullptr;
    return &list[static_cast<size_t>(i)];
}

// container = container[index]. The assignment copies the element before it
// lets go of the container, which may hold the last reference to it.
CORVEL_HOT void indexInPlace(Variable& container, const Variable& index) {
    if (const Variable* element = listedElement(container, index)) {
        container = *element;
        return;
    }
    Variable element = ScriptEngine::getIndexedValue(container, index);
    container = std::move(element);
}

// out = container[index], for a container that stays where it is.
CORVEL_HOT void indexInto(Variable& out, const Variable& container, const Variable& index) {
    if (const Variable* element = listedElement(container, index))
        out = *element;
    else
        out = ScriptEngine::getIndexedValue(container, index);
}

// set(container, key, value) with the result dropped.
CORVEL_HOT void setDropped(const Variable& container, const Variable& key, const Variable& value) {
    if (Variable* element = listedElement(container, key))
        *element = value;
    else
        setElement(container, key, value);
}

// The engine's position fields during a run. lineIndex follows the line
// given to at(); the line's text is copied into lineText only where it can
// be seen: before a call of a host function (which may read it) and when the
// run ends, normally or by a failure.
class Position {
  public:
    Position(ScriptEngine& state, const std::vector<ScriptEngine::ParsedLine>& lines) : state_(state), lines_(lines) {}

    void at(int32_t line) {  // -1: no line of the run; the fields stay
        if (line >= 0 && line != shown_) {
            state_.lineIndex = static_cast<uint64_t>(line);
            shown_ = line;
        }
    }
    void publishText() {
        if (shown_ >= 0 && shown_ != textOf_) {
            state_.lineText = lines_[static_cast<size_t>(shown_)].text;
            textOf_ = shown_;
        }
    }

  private:
    ScriptEngine& state_;
    const std::vector<ScriptEngine::ParsedLine>& lines_;
    int32_t shown_ = -1;   // the line lineIndex was last set to
    int32_t textOf_ = -1;  // the line whose text lineText holds
};

// The value stack: entries below `top` hold the values; entries from `top`
// on hold plain values (an int, float, bool or pointer: a popped string or
// container is released at once), so a push writes its payload without
// releasing anything. `Checked` programs test the depth before each pop and
// grow the stack; verified ones need neither.
template <bool Checked>
class ValueStack {
  public:
    explicit ValueStack(size_t room) : cells_(room), base_(cells_.data()), top_(base_), end_(base_ + room) {}

    size_t size() const { return static_cast<size_t>(top_ - base_); }
    Variable& top() { return top_[-1]; }
    Variable& below() { return top_[-2]; }  // the entry under the top
    // The top `count` entries, bottom first.
    Variable* topValues(size_t count) { return top_ - count; }

    CORVEL_HOT void need(size_t count, const char* message) {
        if constexpr (Checked) {
            if (size() < count) fail(message);
        }
    }
    // The entry a push writes into; it holds a plain value.
    CORVEL_HOT Variable& push() {
        if constexpr (Checked) {
            if (top_ == end_) grow();
        }
        return *top_++;
    }
    CORVEL_HOT void pushCopy(const Variable& v) { push() = v; }
    void push(Variable&& v) { push() = std::move(v); }
    CORVEL_HOT void pop() {
        --top_;
        if (!top_->isPlain()) Variable released(std::move(*top_));  // leaves the entry int 0
    }
    void pop(size_t count) {
        while (count-- > 0) pop();
    }
    // Replaces the top `count` entries by one result.
    void replaceTop(size_t count, Variable result) {
        pop(count);
        push(std::move(result));
    }

  private:
    void grow() {
        size_t used = size();
        cells_.resize(cells_.size() * 2);
        base_ = cells_.data();
        top_ = base_ + used;
        end_ = base_ + cells_.size();
    }

    std::vector<Variable> cells_;
    Variable* base_;
    Variable* top_;
    Variable* end_;
};

template <bool Checked>
void makeArray(ValueStack<Checked>& stack, int32_t count) {
    size_t n = static_cast<size_t>(count);
    stack.need(n, "Stack underflow for array build");
    Variable* first = stack.topValues(n);
    Variable::Array elements(std::make_move_iterator(first), std::make_move_iterator(first + n));
    stack.replaceTop(n, Variable::newArray(std::move(elements)));
}

// The pairs are entered in the order of the literal and an entry already
// made is kept, so the first of two equal keys wins; entering them in text
// order also gives the table the same layout as the line interpreter's.
template <bool Checked>
void makeTable(ValueStack<Checked>& stack, int32_t count) {
    size_t values = static_cast<size_t>(count) * 2;
    stack.need(values, "Stack underflow for table build");
    Variable::Table entries;
    Variable* pair = stack.topValues(values);
    for (int32_t i = 0; i < count; ++i, pair += 2)
        entries.try_emplace(ScriptEngine::keyToString(pair[0]), std::move(pair[1]));
    stack.replaceTop(values, Variable::newTable(std::move(entries)));
}

template <bool Checked>
void callTarget(ValueStack<Checked>& stack, const CompiledProgram& program, const RunInstruction& ins) {
    size_t count = static_cast<size_t>(ins.b);
    stack.need(count, "Stack underflow for function call");
    callArgs.clear();
    Variable* first = stack.topValues(count);
    for (size_t i = 0; i < count; ++i) callArgs.emplace_back(std::move(first[i]));  // leaves the entries int 0
    stack.pop(count);
    const std::vector<Variable>& args = callArgs;
    stack.push(program.callTargets[static_cast<size_t>(ins.a)](args));
}

// The inline functions, operations GetTimeMs to Gsub; a is the argument
// count, already checked, and the last argument is on top.
template <bool Checked>
void inlineFunction(ScriptEngine& state, ValueStack<Checked>& stack, RunOp op, int32_t count) {
    size_t n = static_cast<size_t>(count);
    if (op == RunOp::GetTimeMs) {
        stack.push(timeSinceStart(state));
        return;
    }
    stack.need(n, "Stack underflow");
    Variable* args = stack.topValues(n);
    switch (op) {
        case RunOp::Random: {
            uint32_t u = drawRandom(state);  // drawn before the arguments are checked
            stack.replaceTop(n, randomFromDraw(u, args, n));
            return;
        }
        case RunOp::ToNumber: stack.replaceTop(1, toNumberValue(args[0])); return;
        case RunOp::ToString: stack.replaceTop(1, toStringValue(args[0])); return;
        case RunOp::Len: stack.replaceTop(1, lengthOf(args[0])); return;
        case RunOp::Get:
            if (n == 2) {
                indexInPlace(args[0], args[1]);
                stack.pop();
            } else {
                stack.replaceTop(3, getOrDefault(args[0], args[1], args[2]));
            }
            return;
        case RunOp::Set:
            if (Variable* element = listedElement(args[0], args[1])) {
                *element = args[2];
                args[0] = std::move(args[2]);  // the result: the value written
                stack.pop(2);
            } else {
                stack.replaceTop(3, setElement(args[0], args[1], args[2]));
            }
            return;
        default:  // Gsub
            stack.replaceTop(3, ScriptEngine::gsubImpl(args[0], args[1], args[2]));
            return;
    }
}

// CORVEL_JUMP continues at an instruction of the prepared code. Every taken
// jump counts against the loop budget of the test programs (none is set for
// games).
#define CORVEL_JUMP(target)               \
    {                                     \
        countLoopIteration();             \
        pc = static_cast<size_t>(target); \
        continue;                         \
    }

// The cases of the switch below that the operation lists make, one macro a
// binary operation: with both operands on the stack, then its joined forms
// (vm_prepare.hpp).
#define CORVEL_CASES_STACK(op, ...)                                                         \
    case RunOp::op:                                                                         \
        stack.need(2, isVmComparison(VmOp::op) ? "Stack underflow for comparison operation" \
                                               : "Stack underflow for arithmetic operation"); \
        binary<VmOp::op>(stack.below(), stack.below(), stack.top());                        \
        stack.pop();                                                                        \
        break;
#define CORVEL_CASES_NAMED(op, ...)                                                   \
    case RunOp::op##K:                                                                \
        binary<VmOp::op>(stack.top(), stack.top(), constants[ins.b]);                 \
        break;                                                                        \
    case RunOp::op##V:                                                                \
        binary<VmOp::op>(stack.top(), stack.top(), slotValue(slots, defined, ins.b)); \
        break;                                                                        \
    case RunOp::op##VK: {                                                             \
        const Variable& left = slotValue(slots, defined, ins.a);                      \
        binary<VmOp::op>(stack.push(), left, constants[ins.b]);                       \
        break;                                                                        \
    }                                                                                 \
    case RunOp::op##VV: {                                                             \
        const Variable& left = slotValue(slots, defined, ins.a);                      \
        const Variable& right = slotValue(slots, defined, ins.b);                     \
        binary<VmOp::op>(stack.push(), left, right);                                  \
        break;                                                                        \
    }
#define CORVEL_CASES_STORE(op, ...)                                                         \
    case RunOp::op##Store:                                                                  \
        binary<VmOp::op>(slots[ins.c], stack.below(), stack.top());                         \
        defined[ins.c] = 1;                                                                 \
        stack.pop(2);                                                                       \
        break;                                                                              \
    case RunOp::op##KStore:                                                                 \
        binary<VmOp::op>(slots[ins.c], stack.top(), constants[ins.b]);                      \
        defined[ins.c] = 1;                                                                 \
        stack.pop();                                                                        \
        break;                                                                              \
    case RunOp::op##VStore:                                                                 \
        binary<VmOp::op>(slots[ins.c], stack.top(), slotValue(slots, defined, ins.b));      \
        defined[ins.c] = 1;                                                                 \
        stack.pop();                                                                        \
        break;                                                                              \
    case RunOp::op##VKStore:                                                                \
        binary<VmOp::op>(slots[ins.c], slotValue(slots, defined, ins.a), constants[ins.b]); \
        defined[ins.c] = 1;                                                                 \
        break;                                                                              \
    case RunOp::op##VVStore: {                                                              \
        const Variable& left = slotValue(slots, defined, ins.a);                            \
        binary<VmOp::op>(slots[ins.c], left, slotValue(slots, defined, ins.b));             \
        defined[ins.c] = 1;                                                                 \
        break;                                                                              \
    }
#define CORVEL_CASES_BRANCH(op, ...)                                                                    \
    case RunOp::op##Branch: {                                                                           \
        bool truth = compare<VmOp::op>(stack.below(), stack.top());                                     \
        stack.pop(2);                                                                                   \
        if (!truth) CORVEL_JUMP(ins.c);                                                                 \
        break;                                                                                          \
    }                                                                                                   \
    case RunOp::op##KBranch: {                                                                          \
        bool truth = compare<VmOp::op>(stack.top(), constants[ins.b]);                                  \
        stack.pop();                                                                                    \
        if (!truth) CORVEL_JUMP(ins.c);                                                                 \
        break;                                                                                          \
    }                                                                                                   \
    case RunOp::op##VBranch: {                                                                          \
        bool truth = compare<VmOp::op>(stack.top(), slotValue(slots, defined, ins.b));                  \
        stack.pop();                                                                                    \
        if (!truth) CORVEL_JUMP(ins.c);                                                                 \
        break;                                                                                          \
    }                                                                                                   \
    case RunOp::op##VKBranch:                                                                           \
        if (!compare<VmOp::op>(slotValue(slots, defined, ins.a), constants[ins.b])) CORVEL_JUMP(ins.c); \
        break;                                                                                          \
    case RunOp::op##VVBranch: {                                                                         \
        const Variable& left = slotValue(slots, defined, ins.a);                                        \
        if (!compare<VmOp::op>(left, slotValue(slots, defined, ins.b))) CORVEL_JUMP(ins.c);             \
        break;                                                                                          \
    }

// Runs until Halt or the end. `Checked`: the program did not verify, so
// every pop checks the depth, the stack grows, and lineIndex follows every
// instruction.
template <bool Checked>
void execute(ScriptEngine& state, const CompiledProgram& program, const PreparedProgram& prepared, Position& position) {
    ValueStack<Checked> stack(std::max(kInitialStack, prepared.stackDepth));
    const RunInstruction* const code = prepared.code.data();
    const int32_t* const lines = prepared.lines.data();
    const Variable* const constants = program.constants.data();
    // Slots never shrink; these move only when a store grows them or a host
    // function defines a variable, and are fetched again after both.
    Variable* slots = state.slots.data();
    uint8_t* defined = state.defined.data();
    size_t pc = 0;
    try {
        for (;;) {
            const RunInstruction& ins = code[pc];
            if constexpr (Checked) position.at(lines[pc]);
            switch (ins.op) {
                // The compiled code's own operations.
                case RunOp::PushConst: stack.pushCopy(constants[ins.a]); break;
                case RunOp::LoadVar: stack.pushCopy(slotValue(slots, defined, ins.a)); break;
                case RunOp::StoreVar:
                    stack.need(1, "Stack underflow");
                    storeValue(slots[ins.a], stack.top());
                    defined[ins.a] = 1;
                    stack.pop();
                    break;
                CORVEL_VM_BINARY(CORVEL_CASES_STACK)
                case RunOp::And:
                case RunOp::Or: {
                    stack.need(2, "Stack underflow");
                    bool right = truthy(stack.top());
                    bool left = truthy(stack.below());
                    stack.pop();
                    stack.top().setBool(ins.op == RunOp::And ? (left && right) : (left || right));
                    break;
                }
                case RunOp::Neg: {
                    stack.need(1, "Stack underflow");
                    Variable& v = stack.top();
                    if (v.type() == VarType::INT)
                        v.setInt(wrappingNeg(v.intValue()));
                    else if (v.type() == VarType::FLOAT)
                        v.setFloat(-v.floatValue());
                    else if (v.type() == VarType::BOOL)
                        v.setInt(v.boolValue() ? -1 : 0);
                    else
                        fail("Unary '-' requires a numeric value");
                    break;
                }
                case RunOp::Not:
                    stack.need(1, "Stack underflow");
                    stack.top().setBool(!truthy(stack.top()));
                    break;
                case RunOp::Index:
                    stack.need(2, "Stack underflow");
                    indexInPlace(stack.below(), stack.top());
                    stack.pop();
                    break;
                case RunOp::MakeArray: makeArray(stack, ins.a); break;
                case RunOp::MakeTable: makeTable(stack, ins.a); break;
                case RunOp::Call:
                    position.at(lines[pc]);
                    position.publishText();
                    callTarget(stack, program, ins);
                    slots = state.slots.data();
                    defined = state.defined.data();
                    break;
                case RunOp::GetTimeMs:
                case RunOp::Random:
                case RunOp::ToNumber:
                case RunOp::ToString:
                case RunOp::Len:
                case RunOp::Get:
                case RunOp::Set:
                case RunOp::Gsub: inlineFunction(state, stack, ins.op, ins.a); break;
                case RunOp::Jump: CORVEL_JUMP(ins.a);
                case RunOp::JumpIfFalse: {
                    stack.need(1, "Stack underflow");
                    bool truth = truthy(stack.top());
                    stack.pop();
                    if (!truth) CORVEL_JUMP(ins.a);
                    break;
                }
                case RunOp::Pop:
                    if (!Checked || stack.size() > 0) stack.pop();
                    break;
                case RunOp::Halt:
                case RunOp::End: position.at(lines[pc]); return;

                // The checks a bad operand left to the run.
                case RunOp::LoadVarAny: {
                    size_t slot = static_cast<size_t>(ins.a);
                    if (ins.a < 0 || slot >= state.slots.size() || slot >= state.defined.size() || !state.defined[slot])
                        fail("Variable not found");
                    stack.pushCopy(state.slots[slot]);
                    break;
                }
                case RunOp::StoreVarGrow: {
                    stack.need(1, "Stack underflow");
                    size_t slot = static_cast<size_t>(ins.a);
                    if (slot >= state.slots.size() || slot >= state.defined.size()) {
                        state.slots.resize(slot + 1);
                        state.defined.resize(slot + 1, 0);
                        slots = state.slots.data();
                        defined = state.defined.data();
                    }
                    storeValue(slots[slot], stack.top());
                    defined[slot] = 1;
                    stack.pop();
                    break;
                }
                case RunOp::StoreVarBadSlot:
                    stack.need(1, "Stack underflow");
                    fail("Bad slot index");
                case RunOp::JumpIfFalseBadTarget: {
                    stack.need(1, "Stack underflow");
                    bool truth = truthy(stack.top());
                    stack.pop();
                    if (!truth) fail("Bad jump target");
                    break;
                }
                case RunOp::Fail: fail(failMessage(ins.a));

                // The joined sequences of verified programs.
                case RunOp::SetDiscard: {
                    Variable* args = stack.topValues(3);
                    setDropped(args[0], args[1], args[2]);
                    stack.pop(3);
                    break;
                }
                case RunOp::IndexVV: {
                    const Variable& container = slotValue(slots, defined, ins.a);
                    indexInto(stack.push(), container, slotValue(slots, defined, ins.b));
                    break;
                }
                case RunOp::IndexVK: indexInto(stack.push(), slotValue(slots, defined, ins.a), constants[ins.b]); break;
                case RunOp::SetVVV: {
                    const Variable& container = slotValue(slots, defined, ins.a);
                    const Variable& key = slotValue(slots, defined, ins.b);
                    setDropped(container, key, slotValue(slots, defined, ins.c));
                    break;
                }
                case RunOp::SetVVK: {
                    const Variable& container = slotValue(slots, defined, ins.a);
                    setDropped(container, slotValue(slots, defined, ins.b), constants[ins.c]);
                    break;
                }
                case RunOp::SetVKV: {
                    const Variable& container = slotValue(slots, defined, ins.a);
                    setDropped(container, constants[ins.b], slotValue(slots, defined, ins.c));
                    break;
                }
                case RunOp::SetVKK:
                    setDropped(slotValue(slots, defined, ins.a), constants[ins.b], constants[ins.c]);
                    break;
                CORVEL_VM_BINARY(CORVEL_CASES_NAMED)
                CORVEL_VM_ARITHMETIC(CORVEL_CASES_STORE)
                CORVEL_VM_COMPARISONS(CORVEL_CASES_BRANCH)
            }
            ++pc;
        }
    } catch (...) {
        position.at(lines[pc]);  // the instruction that failed
        throw;
    }
}

#undef CORVEL_CASES_STACK
#undef CORVEL_CASES_NAMED
#undef CORVEL_CASES_STORE
#undef CORVEL_CASES_BRANCH
#undef CORVEL_JUMP
#undef CORVEL_HOT

}  // namespace

void runProgram(ScriptEngine& state, const CompiledProgram& program, const std::vector<ScriptEngine::ParsedLine>& lines,
                Dispatch dispatch) {
    callArgs.clear();  // releases the last run's arguments, keeps the room
    size_t slotCount = std::min(state.slots.size(), state.defined.size());
    PreparedProgram prepared = prepareProgram(program, slotCount, lines.size(), dispatch == Dispatch::Joined);
    Position position(state, lines);
    try {
        if (prepared.verified)
            execute<false>(state, program, prepared, position);
        else
            execute<true>(state, program, prepared, position);
    } catch (const std::exception&) {
        position.publishText();
        throw;
    }
    position.publishText();
}

}  // namespace corvel_script
