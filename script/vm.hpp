// vm.hpp: the stack machine's program: its operations, the instruction
// record, and the program the compiler hands to the machine.
//
// Each operation is listed once, below, with its operands and what it does
// to the stack; the operation codes, their names and the stack effects that
// preparing a program checks (vm_prepare.cpp) are all made from that list.
// The codes are numbered in the list's order (0 to 33): the compiler writes
// them and the machine dispatches on them, and the numbers are part of what
// compiled code means.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/script_engine.hpp"

namespace corvel_script {

// What an operand of an instruction is.
enum class VmOperand : uint8_t {
    None,        // not used; 0
    Constant,    // an index into the program's constants
    Slot,        // a slot of the engine
    Count,       // a number of values: elements, key/value pairs or arguments
    CallTarget,  // an index into the program's call targets
    Target,      // an instruction index
    Message,     // (prepared code only) the code of a failure's message
};

// Where control goes after an operation: on to the next instruction, to
// the instruction `a`, to either, or nowhere (the run ends or fails).
enum class VmFlow : uint8_t { Next, Jump, Branch, Stop };

// X(name, a, b, pops, pushes, flow): the operation's name, what its operands
// a and b are (VmOperand), how many values it pops (an expression of a and
// b) and pushes, and where control goes after it (VmFlow). Operands are
// popped from the top down, so the right operand of a binary operation is on
// top. The two-operand operations pop the right operand and leave the result
// in place of the left one.
#define CORVEL_VM_OPERATIONS(X)                                                                       \
    X(PushConst,   Constant,   None,  0,     1, Next)    /* a copy of constant a */                   \
    X(LoadVar,     Slot,       None,  0,     1, Next)    /* a copy of slot a's value */               \
    X(StoreVar,    Slot,       None,  1,     0, Next)    /* into slot a, then defined */              \
    CORVEL_VM_ARITHMETIC(X)                                                                           \
    CORVEL_VM_COMPARISONS(X)                                                                          \
    X(And,         None,       None,  2,     1, Next)    /* bool: both truthy */                      \
    X(Or,          None,       None,  2,     1, Next)    /* bool: either truthy */                    \
    X(Neg,         None,       None,  1,     1, Next)    /* the negation */                           \
    X(Not,         None,       None,  1,     1, Next)    /* bool: not truthy */                       \
    X(Index,       None,       None,  2,     1, Next)    /* container[index], index on top */         \
    X(MakeArray,   Count,      None,  a,     1, Next)    /* an array of a values, in push order */    \
    X(MakeTable,   Count,      None,  2 * a, 1, Next)    /* a table of a key/value pairs */           \
    X(Call,        CallTarget, Count, b,     1, Next)    /* call target a's result for b arguments */ \
    CORVEL_VM_INLINE_FUNCTIONS(X)                                                                     \
    X(Jump,        Target,     None,  0,     0, Jump)    /* continues at a */                         \
    X(JumpIfFalse, Target,     None,  1,     0, Branch)  /* continues at a when not truthy */         \
    X(Pop,         None,       None,  1,     0, Next)    /* discards the top (none if empty) */       \
    X(Halt,        None,       None,  0,     0, Stop)    /* ends the run */

// The arithmetic and the comparisons: left op right, computed by the machine
// itself for ints, floats and bools.
#define CORVEL_VM_ARITHMETIC(X)    \
    X(Add, None, None, 2, 1, Next) \
    X(Sub, None, None, 2, 1, Next) \
    X(Mul, None, None, 2, 1, Next) \
    X(Div, None, None, 2, 1, Next) \
    X(Mod, None, None, 2, 1, Next)
#define CORVEL_VM_COMPARISONS(X)  \
    X(Eq, None, None, 2, 1, Next) \
    X(Ne, None, None, 2, 1, Next) \
    X(Lt, None, None, 2, 1, Next) \
    X(Gt, None, None, 2, 1, Next) \
    X(Le, None, None, 2, 1, Next) \
    X(Ge, None, None, 2, 1, Next)
#define CORVEL_VM_BINARY(X) CORVEL_VM_ARITHMETIC(X) CORVEL_VM_COMPARISONS(X)

// The built-in functions the compiler gives operations of their own, a
// being the argument count; each accepts the counts its built-in does.
#define CORVEL_VM_INLINE_FUNCTIONS(X)     \
    X(GetTimeMs, Count, None, a, 1, Next) \
    X(Random,    Count, None, a, 1, Next) \
    X(ToNumber,  Count, None, a, 1, Next) \
    X(ToString,  Count, None, a, 1, Next) \
    X(Len,       Count, None, a, 1, Next) \
    X(Get,       Count, None, a, 1, Next) \
    X(Set,       Count, None, a, 1, Next) \
    X(Gsub,      Count, None, a, 1, Next)

#define CORVEL_VM_ENUMERATOR(name, ...) name,
enum class VmOp : uint8_t { CORVEL_VM_OPERATIONS(CORVEL_VM_ENUMERATOR) };
#undef CORVEL_VM_ENUMERATOR

#define CORVEL_VM_COUNT(...) +1
inline constexpr int kVmOpCount = 0 CORVEL_VM_OPERATIONS(CORVEL_VM_COUNT);
#undef CORVEL_VM_COUNT
static_assert(kVmOpCount == 34 && static_cast<int>(VmOp::Add) == 3 && static_cast<int>(VmOp::Call) == 21 &&
                  static_cast<int>(VmOp::Jump) == 30,
              "the operation codes are fixed");

#define CORVEL_VM_CASE(name, ...) case VmOp::name:
// Eq to Ge.
constexpr bool isVmComparison(VmOp op) {
    switch (op) {
        CORVEL_VM_COMPARISONS(CORVEL_VM_CASE)
        return true;
        default: return false;
    }
}
#undef CORVEL_VM_CASE

// One instruction: b is the argument count of Call and 0 otherwise; line is
// the 0-based source line the instruction was compiled from.
struct VmInstruction {
    VmOp op = VmOp::Halt;
    int32_t a = 0;
    int32_t b = 0;
    int32_t line = 0;
};

// The compiled form of one run's text. It belongs to that run alone.
struct CompiledProgram {
    std::vector<VmInstruction> code;
    std::vector<Variable> constants;         // strings, ints, floats and bools only
    std::vector<ScriptFunction> callTargets;  // copies of function-table entries
};

// The operation's name as listed above ("PushConst"), or "?" for a code
// outside the list.
const char* vmOpName(VmOp op);

}  // namespace corvel_script
