// loop_budget.cpp: the test-only bound on loop iterations.
#include "script/loop_budget.hpp"

#include <stdexcept>

namespace corvel_script {

// Holds the budget that countLoopIteration checks and decrements; setting it replaces both limits
// at once, and exhaustion surfaces as an exception.
LoopBudget loopBudget;

void setLoopBudgetForTesting(uint64_t iterations, std::chrono::milliseconds time) {
    loopBudget.left = iterations;
    loopBudget.deadline = std::chrono::steady_clock::now() + time;
    loopBudget.set = true;
}

// A fresh LoopBudget has set false, which turns the check off.
void clearLoopBudgetForTesting() { loopBudget = LoopBudget{}; }

void loopBudgetExhausted() { throw std::runtime_error("Loop budget exhausted"); }

}  // namespace corvel_script
