// vm_prepare.hpp: the form in which the stack machine runs a compiled
// program, made from it once before the run.
//
// Preparing settles once what the code says about itself: constant, slot and
// call-target indexes, jump targets, argument counts, and the stack depth at
// every instruction. An operand found bad becomes an instruction that raises
// the machine's message when, and only when, it runs, so a run fails where
// and when it would if every instruction checked its operands itself.
//
// When every depth is consistent and never below what an instruction pops
// (always so for the compiler's code) the program is verified: the machine
// then makes no depth checks, and short sequences the compiler emits all the
// time run as one instruction each: a variable or constant as the right
// operand of an operation, both operands taken from variables and constants,
// a comparison with the conditional jump after it, an arithmetic result
// stored straight into its variable. Only instructions of one source line
// that no jump lands inside are joined. Any other program runs one
// instruction at a time with every check, as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/vm.hpp"

namespace corvel_script {

// The operations of prepared code that the compiler never writes: checks
// that a bad operand leaves to the run, in the columns of
// CORVEL_VM_OPERATIONS (vm.hpp).
#define CORVEL_RUN_CHECKS(X)                                                                               \
    X(LoadVarAny,           Slot,    None, 0, 1, Next)  /* a slot beyond those of preparation time: checked */ \
    X(StoreVarGrow,         Slot,    None, 1, 0, Next)  /* a slot beyond them: the slots grow to it */         \
    X(StoreVarBadSlot,      Slot,    None, 1, 0, Stop)  /* a negative slot: pops, then fails */                \
    X(JumpIfFalseBadTarget, Target,  None, 1, 0, Next)  /* fails where it would jump */                        \
    X(Fail,                 Message, None, 0, 0, Stop)  /* raises failMessage(a) */                            \
    X(End,                  None,    None, 0, 0, Stop)  /* after the last instruction */

// Operand letters in the names of joined forms: K a constant (index b),
// V a variable (slot a for a left operand, slot b for a right one); without
// a letter the operand is on the stack. Results: in place of the left
// operand on the stack, pushed when both operands are named, stored into
// slot c (Store), or tested with a jump to instruction c when false (Branch).
#define CORVEL_RUN_ENUMERATOR(name, ...) name,
#define CORVEL_RUN_NAMED_FORMS(name, ...) name##K, name##V, name##VK, name##VV,
#define CORVEL_RUN_STORE_FORMS(name, ...) name##Store, name##KStore, name##VStore, name##VKStore, name##VVStore,
#define CORVEL_RUN_BRANCH_FORMS(name, ...) name##Branch, name##KBranch, name##VBranch, name##VKBranch, name##VVBranch,
enum class RunOp : uint8_t {
    // The compiled code's own operations, code for code as VmOp.
    CORVEL_VM_OPERATIONS(CORVEL_RUN_ENUMERATOR)
    CORVEL_RUN_CHECKS(CORVEL_RUN_ENUMERATOR)
    // Joined sequences, in verified programs only.
    SetDiscard,  // Set with 3 arguments, then Pop
    // Index, or Get with 2 arguments, of a variable's container (slot a) by
    // a variable or constant (b): the element is pushed.
    IndexVV, IndexVK,
    // Set with 3 arguments then Pop, on a variable's container (slot a),
    // the key (b) and the value (c) each a variable or constant.
    SetVVV, SetVVK, SetVKV, SetVKK,
    CORVEL_VM_BINARY(CORVEL_RUN_NAMED_FORMS)
    CORVEL_VM_ARITHMETIC(CORVEL_RUN_STORE_FORMS)
    CORVEL_VM_COMPARISONS(CORVEL_RUN_BRANCH_FORMS)
};
#undef CORVEL_RUN_ENUMERATOR
#undef CORVEL_RUN_NAMED_FORMS
#undef CORVEL_RUN_STORE_FORMS
#undef CORVEL_RUN_BRANCH_FORMS

// Both enumerations begin with the list of vm.hpp, so a compiled code's own
// operation keeps its code in prepared code.
#define CORVEL_RUN_SAME_CODE(name, ...) \
    static_assert(static_cast<int>(RunOp::name) == static_cast<int>(VmOp::name), "RunOp " #name " is VmOp " #name);
CORVEL_VM_OPERATIONS(CORVEL_RUN_SAME_CODE)
#undef CORVEL_RUN_SAME_CODE
constexpr RunOp runOpOf(VmOp op) { return static_cast<RunOp>(op); }

struct RunInstruction {
    RunOp op = RunOp::End;
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
};

struct PreparedProgram {
    std::vector<RunInstruction> code;  // ends with End
    // The source line of each instruction, -1 where the line is not one of
    // the run's lines. In a verified program either every line is valid or
    // none is.
    std::vector<int32_t> lines;
    bool verified = false;
    size_t stackDepth = 0;  // verified: the most values the stack holds at once
};

// `slotCount` is the number of slots (and defined flags) at the start of the
// run: slots are never removed, so every index below it stays valid.
// Without `verify` the program runs as one that does not verify.
PreparedProgram prepareProgram(const CompiledProgram& program, size_t slotCount, size_t lineCount, bool verify);

// The message of a Fail instruction.
const char* failMessage(int32_t code);

}  // namespace corvel_script
