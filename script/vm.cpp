// vm.cpp: names of the stack machine's operations, for listings and tests.
#include "script/vm.hpp"

namespace corvel_script {

// Finds an operation's name by using its code as a table index, so the names must stay in VmOp
// order.
const char* vmOpName(VmOp op) {
    static const char* const names[kVmOpCount] = {
        "PushConst", "LoadVar",   "StoreVar", "Add",    "Sub",      "Mul",      "Div",
        "Mod",       "Eq",        "Ne",       "Lt",     "Gt",       "Le",       "Ge",
        "And",       "Or",        "Neg",      "Not",    "Index",    "MakeArray", "MakeTable",
        "Call",      "GetTimeMs", "Random",   "ToNumber", "ToString", "Len",    "Get",
        "Set",       "Gsub",      "Jump",     "JumpIfFalse", "Pop",  "Halt",
    };
    auto code = static_cast<unsigned>(op);
    // The bound is checked before the table is read: 33 gives "Halt", 34 gives "?".
    return code < static_cast<unsigned>(kVmOpCount) ? names[code] : "?";
}

}  // namespace corvel_script
