// script_limits.hpp: the bounds the interpreter keeps so that no script can
// exhaust the process's stack or memory, and the guard that counts nesting
// against them. Every path that runs scripts (the line interpreter, the
// compiler and the stack machine) uses these same numbers, so a script is
// refused at the same point whichever path runs it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvel_script {

// Deepest nesting of parentheses, prefix operators, literals, calls and
// indexes inside one expression. Each level costs a few native frames; this
// keeps a run far below the main thread's stack even in sanitizer builds.
inline constexpr int kMaxExpressionDepth = 200;

// Deepest nesting of if / while / repeat blocks run by the line interpreter.
inline constexpr int kMaxBlockDepth = 200;

// Largest element count an array may reach by an indexed write, by push or
// by reserve. A script asking for more gets a script error instead of the
// process running out of memory.
inline constexpr size_t kMaxArrayLength = size_t{1} << 24;  // 16777216

// Text forms of containers stop at this depth (a container that contains
// itself would otherwise recurse without end).
inline constexpr int kMaxTextFormDepth = 100;

// Largest text form of one value, in bytes; a structure whose text would be
// larger (shared sub-arrays can make it grow exponentially) is refused.
inline constexpr size_t kMaxTextFormBytes = size_t{64} << 20;

// One level of nesting (of expressions, blocks or calls), counted in `depth`
// for as long as the guard lives. A level that would go past `limit` is not
// entered: `refuse` is called instead and must throw the error its path
// reports, so the count stays as it was and unwinding keeps it balanced.
class NestingGuard {
  public:
    template <typename Refuse>
    NestingGuard(int& depth, int limit, Refuse&& refuse) : depth_(depth) {
        if (depth_ >= limit) refuse();
        ++depth_;
    }
    ~NestingGuard() { --depth_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

  private:
    int& depth_;
};

}  // namespace corvel_script
