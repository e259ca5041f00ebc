// ai_failure.hpp: the text that every failed allocation of the text
// generator gives, in a request's error and in a Lua error alike.
#pragma once

namespace kx_ai {

inline constexpr const char* kNotEnoughMemory = "not enough memory";

}  // namespace kx_ai
