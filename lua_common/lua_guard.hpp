// lua_guard.hpp: the one guard between C++ code that throws and the Lua API.
//
// A native function runs its body inside lua_guard. A standard exception
// from the body becomes the Lua error the function must raise,
// in the form the caller picks (with or without the caller's position, with
// a prefix). The error is raised only after the catch block has ended and
// every C++ object of the body is gone: Lua's C++ build unwinds with an
// exception of its own, and raising from inside a handler would leave the
// caught exception alive across it. Lua's own errors raised inside the body
// are not standard exceptions and pass through untouched.
#pragma once

#include <exception>
#include <string_view>

#include <lua.hpp>

#include "lua_common/failure_text.hpp"

namespace corvel {

// How a caught failure reaches Lua.
struct LuaErrorForm {
    const char* memory_text;         // the whole message of an allocation failure
    bool position_before_memory;     // the caller's position before memory_text
    bool position_before_text;       // the caller's position before any other text
    const char* prefix = "";         // stands before the text, memory_text included
    bool text_ends_at_nul = false;   // the exception's text is cut at its first NUL byte
};

// Raises the described failure as a Lua error in the given form.
[[noreturn]] inline void raise_failure(lua_State* L, const FailureText& failure, const LuaErrorForm& form) {
    bool memory = failure.fixed != nullptr;
    int parts = 0;
    if (memory ? form.position_before_memory : form.position_before_text) {
        luaL_where(L, 1);
        ++parts;
    }
    lua_pushstring(L, form.prefix);
    ++parts;
    std::string_view text = failure.view();
    if (!memory && form.text_ends_at_nul) text = text.substr(0, text.find('\0'));
    lua_pushlstring(L, text.data(), text.size());
    ++parts;
    lua_concat(L, parts);
    lua_error(L);
    std::terminate();  // lua_error does not return
}

// Runs body, which returns the number of Lua results it pushed.
template <class Body>
int lua_guard(lua_State* L, const LuaErrorForm& form, Body&& body) {
    FailureText failure;
    try {
        return body();
    } catch (const std::exception& e) {
        failure = describe_failure(e, form.memory_text);
    }
    raise_failure(L, failure, form);
}

}  // namespace corvel
