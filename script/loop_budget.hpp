// loop_budget.hpp: a bound on the loop iterations of script runs, set only
// by test programs (the fuzzing targets), so that an endless loop in
// generated script text ends with an error instead of hanging the program.
// The bound is a count of iterations and a deadline: one iteration may copy
// tens of megabytes, so a count alone could still take minutes.
//
// Games never set it: the language imposes no step or time limit on a run.
// Unset, the check costs one well-predicted branch per loop iteration (each
// jump of the stack machine, each round of a line-interpreter loop).
#pragma once

#include <chrono>
#include <cstdint>

namespace corvel_script {

struct LoopBudget {
    bool set = false;
    uint64_t left = 0;
    std::chrono::steady_clock::time_point deadline;
};

// The process's budget; runs happen on the script thread only.
extern LoopBudget loopBudget;

// From now on, the iteration past `iterations` more, or the first one after
// `time` has passed (over all runs until the next call), fails with the
// script error "Loop budget exhausted".
void setLoopBudgetForTesting(uint64_t iterations, std::chrono::milliseconds time);
// Back to no limit.
void clearLoopBudgetForTesting();

[[noreturn]] void loopBudgetExhausted();

// Called once per loop iteration by every path that runs scripts.
inline void countLoopIteration() {
    if (loopBudget.set) [[unlikely]] {
        if (loopBudget.left == 0 || std::chrono::steady_clock::now() > loopBudget.deadline) loopBudgetExhausted();
        --loopBudget.left;
    }
}

}  // namespace corvel_script
