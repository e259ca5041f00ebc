// ai_lua_support.hpp: what the AI table's bindings share: the model
// userdata, model arguments and the guard that turns C++ exceptions into
// Lua errors.
#pragma once

#include <string>
#include <utility>

#include <lua.hpp>

#include "ai/ai_failure.hpp"
#include "ai/ai_model.hpp"
#include "lua_common/lua_guard.hpp"

namespace kx_ai {

inline constexpr const char* kModelMetatable = "kx_ai.model";

// Pushes a new model userdata owning a new model into which model is moved.
void push_model(lua_State* L, AIModel&& model);

// The model argument at arg: a live model userdata (used in place) or a
// table in the table form (converted into temporary, which is returned).
// A released model raises the argument error "invalid AI model"; any other
// value Lua's argument error for an expected table.
const AIModel& model_argument(lua_State* L, int arg, AIModel& temporary);

// Raises message as a Lua error, byte for byte (NUL bytes included).
[[noreturn]] void raise_message(lua_State* L, const std::string& message);

// How the AI functions raise a C++ failure: a failed allocation as "not
// enough memory" after the caller's position; any other failure with its
// own text byte for byte (NUL bytes included), without a position.
inline constexpr corvel::LuaErrorForm kAIErrorForm{kNotEnoughMemory, true, false};

// Runs body, which returns the number of Lua results. A C++ exception from
// it becomes a Lua error, raised after body's objects are gone. Lua errors
// raised inside body are not caught here and pass through.
template <class Body>
int ai_guard(lua_State* L, Body&& body) {
    return corvel::lua_guard(L, kAIErrorForm, std::forward<Body>(body));
}

}  // namespace kx_ai
