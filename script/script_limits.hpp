// script_limits.hpp: the bounds the interpreter keeps so that no script can
// exhaust the process's stack or memory. Every path that runs scripts (the
// line interpreter, the compiler and the stack machine) uses these same
// numbers, so a script is refused at the same point whichever path runs it.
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

}  // namespace corvel_script
