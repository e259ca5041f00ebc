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

#define CORVEL_ARITHMETIC_OPS(X) X(Add) X(Sub) X(Mul) X(Div) X(Mod)
#define CORVEL_COMPARISON_OPS(X) X(Eq) X(Ne) X(Lt) X(Gt) X(Le) X(Ge)
#define CORVEL_BINARY_OPS(X) CORVEL_ARITHMETIC_OPS(X) CORVEL_COMPARISON_OPS(X)

#define CORVEL_RUN_OP_K(op) op##K,
#define CORVEL_RUN_OP_V(op) op##V,
#define CORVEL_RUN_OP_VK(op) op##VK,
#define CORVEL_RUN_OP_VV(op) op##VV,
#define CORVEL_RUN_OP_STORE(op) op##Store, op##KStore, op##VStore, op##VKStore, op##VVStore,
#define CORVEL_RUN_OP_BRANCH(op) op##Branch, op##KBranch, op##VBranch, op##VKBranch, op##VVBranch,

// Operand letters in the names of joined forms: K a constant (index b),
// V a variable (slot a for a left operand, slot b for a right one); without
// a letter the operand is on the stack. Results: in place of the left
// operand on the stack, pushed when both operands are named, stored into
// slot c (Store), or tested with a jump to instruction c when false (Branch).
enum class RunOp : uint8_t {
    // The compiled code's own operations, numbered as VmOp.
    PushConst, LoadVar, StoreVar, Add, Sub, Mul, Div, Mod, Eq, Ne, Lt, Gt, Le, Ge, And, Or, Neg, Not, Index,
    MakeArray, MakeTable, Call, GetTimeMs, Random, ToNumber, ToString, Len, Get, Set, Gsub, Jump, JumpIfFalse,
    Pop, Halt,
    // Checks left to the run.
    LoadVarAny,            // a slot beyond the slots of preparation time: every check of LoadVar
    StoreVarGrow,          // a slot beyond them: the slots grow to it
    StoreVarBadSlot,       // a negative slot: pops, then fails
    JumpIfFalseBadTarget,  // fails where it would jump
    Fail,                  // raises failMessage(a)
    End,                   // after the last instruction
    // Joined sequences, in verified programs only.
    SetDiscard,  // Set with 3 arguments, then Pop
    // Index, or Get with 2 arguments, of a variable's container (slot a) by
    // a variable or constant (b): the element is pushed.
    IndexVV, IndexVK,
    // Set with 3 arguments then Pop, on a variable's container (slot a),
    // the key (b) and the value (c) each a variable or constant.
    SetVVV, SetVVK, SetVKV, SetVKK,
    CORVEL_BINARY_OPS(CORVEL_RUN_OP_K)
    CORVEL_BINARY_OPS(CORVEL_RUN_OP_V)
    CORVEL_BINARY_OPS(CORVEL_RUN_OP_VK)
    CORVEL_BINARY_OPS(CORVEL_RUN_OP_VV)
    CORVEL_ARITHMETIC_OPS(CORVEL_RUN_OP_STORE)
    CORVEL_COMPARISON_OPS(CORVEL_RUN_OP_BRANCH)
};

#undef CORVEL_RUN_OP_K
#undef CORVEL_RUN_OP_V
#undef CORVEL_RUN_OP_VK
#undef CORVEL_RUN_OP_VV
#undef CORVEL_RUN_OP_STORE
#undef CORVEL_RUN_OP_BRANCH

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
