// vm.hpp: the stack machine's program: the instruction record, its 34
// operation codes, and the program the compiler hands to the machine.
//
// The operation codes are numbered: the compiler writes them and the machine
// dispatches on them, and the numbers (0 to 33, in this order) are part of
// what compiled code means.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/script_engine.hpp"

namespace corvel_script {

enum class VmOp : uint8_t {
    PushConst = 0,  // a: index into constants
    LoadVar,        // a: slot
    StoreVar,       // a: slot
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    And,
    Or,
    Neg,
    Not,
    Index,
    MakeArray,  // a: element count
    MakeTable,  // a: key/value pair count
    Call,       // a: index into callTargets, b: argument count
    // The inline functions; a: argument count.
    GetTimeMs,
    Random,
    ToNumber,
    ToString,
    Len,
    Get,
    Set,
    Gsub,
    Jump,         // a: target instruction
    JumpIfFalse,  // a: target instruction
    Pop,
    Halt,
};

inline constexpr int kVmOpCount = 34;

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

// The operation's name as written in this header ("PushConst"), or "?" for
// a code outside the 34.
const char* vmOpName(VmOp op);

}  // namespace corvel_script
