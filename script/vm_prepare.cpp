// vm_prepare.cpp: checks a compiled program once and turns it into the form
// the stack machine runs (see vm_prepare.hpp).
#include "script/vm_prepare.hpp"

#include <algorithm>

namespace corvel_script {

namespace {

// The messages of Fail instructions, by code.
enum FailCode : int32_t {
    kBadConstantIndex,
    kBadJumpTarget,
    kBadArraySize,
    kBadTableSize,
    kBadFunctionIndex,
    kBadFunctionArgCount,
    kBadOperationCode,
    kGetTimeMsCount,
    kRandomCount,
    kToNumberCount,
    kToStringCount,
    kLenCount,
    kGetCount,
    kSetCount,
    kGsubCount,
};

const char* const kFailMessages[] = {
    "Bad constant index",
    "Bad jump target",
    "Bad array size",
    "Bad table size",
    "Bad function index",
    "Bad function arg count",
    "Bad operation code",
    "getTimeMs function takes no arguments",
    "random function takes 0, 1, or 2 arguments",
    "toNumber function requires exactly 1 argument",
    "toString function requires exactly 1 argument",
    "len(x) requires exactly 1 argument",
    "get(container, keyOrIndex[, defaultValue]) requires 2 or 3 arguments",
    "set(container, keyOrIndex, value) requires exactly 3 arguments",
    "gsub(string, pattern, replacement) requires exactly 3 arguments",
};

// A verified program's stack is made this deep up front; a program that
// could need more runs with checks and a stack that grows.
constexpr int64_t kMaxVerifiedDepth = int64_t{1} << 20;

RunInstruction failing(FailCode code) { return {RunOp::Fail, code, 0, 0}; }

// What one instruction of the 1:1 form does to the stack and where control
// goes after it.
struct Effect {
    int64_t pops = 0;
    int64_t pushes = 0;
    bool next = true;   // may continue with the following instruction
    int32_t jump = -1;  // may continue at this instruction
};

Effect effect(int64_t pops, int64_t pushes, VmFlow flow, int32_t target) {
    bool jumps = flow == VmFlow::Jump || flow == VmFlow::Branch;
    return {pops, pushes, flow == VmFlow::Next || flow == VmFlow::Branch, jumps ? target : -1};
}

// The stack effects of the operation lists, for one instruction.
Effect effectOf(const RunInstruction& ins) {
    [[maybe_unused]] const int64_t a = ins.a, b = ins.b;
    switch (ins.op) {
#define CORVEL_EFFECT(name, operandA, operandB, pops, pushes, flow) \
    case RunOp::name: return effect(pops, pushes, VmFlow::flow, ins.a);
        CORVEL_VM_OPERATIONS(CORVEL_EFFECT)
        CORVEL_RUN_CHECKS(CORVEL_EFFECT)
#undef CORVEL_EFFECT
        default: return {0, 0, false};  // joined forms, which are never measured
    }
}

// What the operands of a compiled code's own operation are.
struct Operands {
    VmOperand a, b;
};
#define CORVEL_OPERANDS(name, operandA, operandB, ...) {VmOperand::operandA, VmOperand::operandB},
constexpr Operands kOperands[] = {CORVEL_VM_OPERATIONS(CORVEL_OPERANDS)};
#undef CORVEL_OPERANDS

// Forms of a binary operation's operands.
enum class Form : int { Stack, Const, Var, VarConst, VarVar };

// The joined operations of each binary operation, by Form: its result in
// place or pushed, stored (arithmetic) and tested by a jump (comparisons).
using Forms = RunOp[5];
#define CORVEL_FORMS(name, ...) {RunOp::name, RunOp::name##K, RunOp::name##V, RunOp::name##VK, RunOp::name##VV},
#define CORVEL_STORE_FORMS(name, ...) \
    {RunOp::name##Store, RunOp::name##KStore, RunOp::name##VStore, RunOp::name##VKStore, RunOp::name##VVStore},
#define CORVEL_BRANCH_FORMS(name, ...) \
    {RunOp::name##Branch, RunOp::name##KBranch, RunOp::name##VBranch, RunOp::name##VKBranch, RunOp::name##VVBranch},
constexpr Forms kArithmeticForms[] = {CORVEL_VM_ARITHMETIC(CORVEL_FORMS)};
constexpr Forms kComparisonForms[] = {CORVEL_VM_COMPARISONS(CORVEL_FORMS)};
constexpr Forms kStoreForms[] = {CORVEL_VM_ARITHMETIC(CORVEL_STORE_FORMS)};
constexpr Forms kBranchForms[] = {CORVEL_VM_COMPARISONS(CORVEL_BRANCH_FORMS)};
#undef CORVEL_FORMS
#undef CORVEL_STORE_FORMS
#undef CORVEL_BRANCH_FORMS
static_assert(kStoreForms[4][static_cast<int>(Form::VarConst)] == RunOp::ModVKStore &&
                  kBranchForms[5][static_cast<int>(Form::Const)] == RunOp::GeKBranch,
              "the columns of the tables follow Form");

// The row of `op` in a table of forms: its place in its list, or -1.
#define CORVEL_ROW(name, ...) \
    if (op == RunOp::name) return row; \
    ++row;
constexpr int arithmeticRow(RunOp op) {
    int row = 0;
    CORVEL_VM_ARITHMETIC(CORVEL_ROW)
    return -1;
}
constexpr int comparisonRow(RunOp op) {
    int row = 0;
    CORVEL_VM_COMPARISONS(CORVEL_ROW)
    return -1;
}
#undef CORVEL_ROW

bool isComparison(RunOp op) { return comparisonRow(op) >= 0; }
bool isBinary(RunOp op) { return arithmeticRow(op) >= 0 || isComparison(op); }

RunOp form(const Forms* table, int row, Form f) { return table[row][static_cast<int>(f)]; }

// The form's own operation for binary operation `op`: left operand on the
// stack or named, result pushed or in place.
RunOp formOp(RunOp op, Form f) {
    return isComparison(op) ? form(kComparisonForms, comparisonRow(op), f) : form(kArithmeticForms, arithmeticRow(op), f);
}
RunOp storeOp(RunOp op, Form f) { return form(kStoreForms, arithmeticRow(op), f); }
RunOp branchOp(RunOp op, Form f) { return form(kBranchForms, comparisonRow(op), f); }

// Joined operations that jump to instruction c.
bool jumpsToC(RunOp op) {
#define CORVEL_BRANCH_CASES(name, ...) \
    case RunOp::name##Branch: case RunOp::name##KBranch: case RunOp::name##VBranch: \
    case RunOp::name##VKBranch: case RunOp::name##VVBranch:
    switch (op) {
        CORVEL_VM_COMPARISONS(CORVEL_BRANCH_CASES)
        return true;
        default: return false;
    }
#undef CORVEL_BRANCH_CASES
}

class Preparer {
  public:
    Preparer(const CompiledProgram& program, size_t slotCount, size_t lineCount)
        : program_(program), slotCount_(slotCount), lineCount_(lineCount), n_(program.code.size()) {}

    PreparedProgram run(bool verify) {
        plain_.reserve(n_);
        lines_.reserve(n_);
        for (const VmInstruction& ins : program_.code) {
            plain_.push_back(translate(ins));
            lines_.push_back(lineOf(ins));
        }
        int32_t lastLine = n_ > 0 ? lines_.back() : -1;
        PreparedProgram out;
        out.verified = verify && uniformLines() && measureDepths(out.stackDepth);
        if (out.verified)
            join(out);
        else
            copyPlain(out);
        out.code.push_back({RunOp::End, 0, 0, 0});
        out.lines.push_back(lastLine);
        return out;
    }

  private:
    // The 1:1 form of one instruction, with its operands settled: the same
    // operation with the operands the list gives it (an unused one is 0),
    // or the check or failure a bad operand leaves to the run.
    RunInstruction translate(const VmInstruction& ins) const {
        if (static_cast<unsigned>(ins.op) >= static_cast<unsigned>(kVmOpCount)) return failing(kBadOperationCode);
        const Operands& operands = kOperands[static_cast<size_t>(ins.op)];
        int32_t a = operands.a == VmOperand::None ? 0 : ins.a;
        int32_t b = operands.b == VmOperand::None ? 0 : ins.b;
        RunInstruction same{runOpOf(ins.op), a, b, 0};
        auto checked = [&](bool valid, FailCode code) { return valid ? same : failing(code); };
        switch (ins.op) {
            case VmOp::PushConst:
                return checked(a >= 0 && static_cast<size_t>(a) < program_.constants.size(), kBadConstantIndex);
            case VmOp::LoadVar: return {inSlots(a) ? RunOp::LoadVar : RunOp::LoadVarAny, a, 0, 0};
            case VmOp::StoreVar:
                if (a < 0) return {RunOp::StoreVarBadSlot, a, 0, 0};
                return {inSlots(a) ? RunOp::StoreVar : RunOp::StoreVarGrow, a, 0, 0};
            case VmOp::MakeArray: return checked(a >= 0, kBadArraySize);
            case VmOp::MakeTable: return checked(a >= 0, kBadTableSize);
            case VmOp::Call:
                if (a < 0 || static_cast<size_t>(a) >= program_.callTargets.size()) return failing(kBadFunctionIndex);
                return checked(b >= 0, kBadFunctionArgCount);
            case VmOp::GetTimeMs: return checked(a == 0, kGetTimeMsCount);
            case VmOp::Random: return checked(a >= 0 && a <= 2, kRandomCount);
            case VmOp::ToNumber: return checked(a == 1, kToNumberCount);
            case VmOp::ToString: return checked(a == 1, kToStringCount);
            case VmOp::Len: return checked(a == 1, kLenCount);
            case VmOp::Get: return checked(a == 2 || a == 3, kGetCount);
            case VmOp::Set: return checked(a == 3, kSetCount);
            case VmOp::Gsub: return checked(a == 3, kGsubCount);
            case VmOp::Jump: return checked(isTarget(a), kBadJumpTarget);
            case VmOp::JumpIfFalse: return {isTarget(a) ? RunOp::JumpIfFalse : RunOp::JumpIfFalseBadTarget, a, 0, 0};
            default: return same;
        }
    }

    bool inSlots(int32_t slot) const { return slot >= 0 && static_cast<size_t>(slot) < slotCount_; }
    bool isTarget(int32_t target) const { return target >= 0 && static_cast<size_t>(target) < n_; }

    // A negative line counts as line 0; a line past the text as none.
    int32_t lineOf(const VmInstruction& ins) const {
        int32_t line = std::max(ins.line, int32_t{0});
        return static_cast<size_t>(line) < lineCount_ ? line : -1;
    }
    bool uniformLines() const {
        bool someValid = std::any_of(lines_.begin(), lines_.end(), [](int32_t l) { return l >= 0; });
        bool someNot = std::any_of(lines_.begin(), lines_.end(), [](int32_t l) { return l < 0; });
        return !(someValid && someNot);
    }

    // Follows every path from the first instruction: true when each
    // reachable instruction is always reached with the same depth and never
    // pops more than that. Sets `deepest` to the largest depth.
    bool measureDepths(size_t& deepest) {
        std::vector<int64_t> depth(n_, -1);
        std::vector<size_t> work;
        int64_t most = 0;
        auto reach = [&](size_t at, int64_t d) {
            if (at >= n_) return true;  // the run ends there
            if (depth[at] < 0) {
                depth[at] = d;
                work.push_back(at);
                return true;
            }
            return depth[at] == d;
        };
        if (n_ > 0 && !reach(0, 0)) return false;
        while (!work.empty()) {
            size_t at = work.back();
            work.pop_back();
            Effect e = effectOf(plain_[at]);
            int64_t d = depth[at];
            if (d < e.pops) return false;
            int64_t after = d - e.pops + e.pushes;
            most = std::max(most, after);
            if (most > kMaxVerifiedDepth) return false;
            if (e.next && !reach(at + 1, after)) return false;
            if (e.jump >= 0 && !reach(static_cast<size_t>(e.jump), after)) return false;
        }
        deepest = static_cast<size_t>(most);
        return true;
    }

    void copyPlain(PreparedProgram& out) {
        out.code = std::move(plain_);
        out.lines = std::move(lines_);
    }

    // Instructions [at, at + count) may run as one: they exist, share the
    // first one's line, and no jump lands after the first.
    bool joinable(size_t at, size_t count) const {
        if (at + count > n_) return false;
        for (size_t i = at + 1; i < at + count; ++i)
            if (target_[i] || lines_[i] != lines_[at]) return false;
        return true;
    }
    bool opAt(size_t at, RunOp op) const { return at < n_ && plain_[at].op == op; }

    // The joined instruction starting at `at`, or a plain one; returns how
    // many instructions it stands for.
    size_t joinAt(size_t at, RunInstruction& out) const {
        const RunInstruction& first = plain_[at];
        if (size_t used = joinContainerOperation(at, out)) return used;
        if (first.op == RunOp::Set && opAt(at + 1, RunOp::Pop) && joinable(at, 2)) {
            out = {RunOp::SetDiscard, first.a, 0, 0};
            return 2;
        }
        // The operands: a variable or constant pushed just before the
        // operation is taken straight from its slot or the constants.
        struct Candidate {
            Form form;
            size_t operands;  // instructions before the operation
        };
        const Candidate candidates[] = {
            {Form::VarConst, 2}, {Form::VarVar, 2}, {Form::Const, 1}, {Form::Var, 1}, {Form::Stack, 0}};
        for (const Candidate& c : candidates) {
            size_t opIndex = at + c.operands;
            if (!matches(at, c.form) || opIndex >= n_ || !isBinary(plain_[opIndex].op)) continue;
            RunOp op = plain_[opIndex].op;
            RunInstruction r = operandsOf(at, c.form);
            size_t used = c.operands + 1;
            if (isComparison(op) && opAt(opIndex + 1, RunOp::JumpIfFalse) && joinable(at, used + 1)) {
                r.op = branchOp(op, c.form);
                r.c = plain_[opIndex + 1].a;
                out = r;
                return used + 1;
            }
            if (!isComparison(op) && opAt(opIndex + 1, RunOp::StoreVar) && joinable(at, used + 1)) {
                r.op = storeOp(op, c.form);
                r.c = plain_[opIndex + 1].a;
                out = r;
                return used + 1;
            }
            if (c.form != Form::Stack && joinable(at, used)) {
                r.op = formOp(op, c.form);
                out = r;
                return used;
            }
        }
        out = first;
        return 1;
    }

    // A pushed variable or constant: its kind, or neither.
    bool isNamed(size_t at) const { return opAt(at, RunOp::LoadVar) || opAt(at, RunOp::PushConst); }

    // get, set and indexing of a container held by a variable, with named
    // key and value: the container is read in its slot instead of being
    // copied onto the stack. Returns how many instructions were joined.
    size_t joinContainerOperation(size_t at, RunInstruction& out) const {
        if (!opAt(at, RunOp::LoadVar) || !isNamed(at + 1)) return 0;
        bool keyIsVar = plain_[at + 1].op == RunOp::LoadVar;
        bool indexing = opAt(at + 2, RunOp::Index) || (opAt(at + 2, RunOp::Get) && plain_[at + 2].a == 2);
        if (indexing && joinable(at, 3)) {
            out = {keyIsVar ? RunOp::IndexVV : RunOp::IndexVK, plain_[at].a, plain_[at + 1].a, 0};
            return 3;
        }
        if (isNamed(at + 2) && opAt(at + 3, RunOp::Set) && plain_[at + 3].a == 3 && opAt(at + 4, RunOp::Pop) &&
            joinable(at, 5)) {
            bool valueIsVar = plain_[at + 2].op == RunOp::LoadVar;
            RunOp op =
                keyIsVar ? (valueIsVar ? RunOp::SetVVV : RunOp::SetVVK) : (valueIsVar ? RunOp::SetVKV : RunOp::SetVKK);
            out = {op, plain_[at].a, plain_[at + 1].a, plain_[at + 2].a};
            return 5;
        }
        return 0;
    }

    bool matches(size_t at, Form form) const {
        switch (form) {
            case Form::VarConst: return opAt(at, RunOp::LoadVar) && opAt(at + 1, RunOp::PushConst);
            case Form::VarVar: return opAt(at, RunOp::LoadVar) && opAt(at + 1, RunOp::LoadVar);
            case Form::Const: return opAt(at, RunOp::PushConst);
            case Form::Var: return opAt(at, RunOp::LoadVar);
            default: return true;
        }
    }
    // a: the left operand's slot, b: the right operand's constant or slot.
    RunInstruction operandsOf(size_t at, Form form) const {
        switch (form) {
            case Form::VarConst:
            case Form::VarVar: return {RunOp::End, plain_[at].a, plain_[at + 1].a, 0};
            case Form::Const:
            case Form::Var: return {RunOp::End, 0, plain_[at].a, 0};
            default: return {};
        }
    }

    void join(PreparedProgram& out) {
        target_.assign(n_, false);
        for (const RunInstruction& ins : plain_)
            if (ins.op == RunOp::Jump || ins.op == RunOp::JumpIfFalse) target_[static_cast<size_t>(ins.a)] = true;
        std::vector<int32_t> newIndex(n_, -1);
        out.code.reserve(n_ + 1);
        out.lines.reserve(n_ + 1);
        for (size_t at = 0; at < n_;) {
            newIndex[at] = static_cast<int32_t>(out.code.size());
            RunInstruction ins;
            size_t used = joinAt(at, ins);
            out.code.push_back(ins);
            out.lines.push_back(lines_[at]);
            at += used;
        }
        // Jump targets start instructions of their own, so each has a new index.
        for (RunInstruction& ins : out.code) {
            if (ins.op == RunOp::Jump || ins.op == RunOp::JumpIfFalse)
                ins.a = newIndex[static_cast<size_t>(ins.a)];
            else if (jumpsToC(ins.op))
                ins.c = newIndex[static_cast<size_t>(ins.c)];
        }
    }

    const CompiledProgram& program_;
    const size_t slotCount_;
    const size_t lineCount_;
    const size_t n_;
    std::vector<RunInstruction> plain_;
    std::vector<int32_t> lines_;
    std::vector<bool> target_;  // some jump lands on this instruction
};

}  // namespace

PreparedProgram prepareProgram(const CompiledProgram& program, size_t slotCount, size_t lineCount, bool verify) {
    return Preparer(program, slotCount, lineCount).run(verify);
}

const char* failMessage(int32_t code) { return kFailMessages[code]; }

}  // namespace corvel_script
