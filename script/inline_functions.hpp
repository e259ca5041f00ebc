// inline_functions.hpp: what getTimeMs, random, toNumber, toString, len,
// get and set do once their arguments are in hand. Written once and used by
// the evaluator, by the built-in functions of the same names and by the
// stack machine; each caller checks its argument count and syntax first.
// Failures are std::runtime_error with the bare message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/script_engine.hpp"

namespace corvel_script {

// Whole milliseconds since the engine's start, kept to 32 bits.
Variable timeSinceStart(const ScriptEngine& state);

// One raw 32-bit output of the engine's generator.
uint32_t drawRandom(ScriptEngine& state);

// The result of random for a value u already drawn and 0, 1 or 2 arguments:
// a float in 0..1, an int in 0..n-1, or an int in lo..hi-1.
Variable randomFromDraw(uint32_t u, const Variable* args, size_t count);

Variable toNumberValue(const Variable& v);
Variable toStringValue(const Variable& v);
Variable lengthOf(const Variable& v);

// get with a default: any failure of the lookup gives the default.
Variable getOrDefault(const Variable& container, const Variable& key, const Variable& fallback);

// set: writes with creation into a copy of the container; returns the
// changed string for a string container, else the value written.
Variable setElement(const Variable& container, const Variable& key, const Variable& value);

}  // namespace corvel_script
