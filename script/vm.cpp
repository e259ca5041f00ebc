// vm.cpp: names of the stack machine's operations, for listings and tests.
#include "script/vm.hpp"

namespace corvel_script {

const char* vmOpName(VmOp op) {
#define CORVEL_VM_NAME(name, ...) #name,
    static const char* const names[] = {CORVEL_VM_OPERATIONS(CORVEL_VM_NAME)};
#undef CORVEL_VM_NAME
    auto code = static_cast<unsigned>(op);
    return code < static_cast<unsigned>(kVmOpCount) ? names[code] : "?";
}

}  // namespace corvel_script
