// gossam_image_guard.hpp: gossam_guard, kept apart so that gossam_image.hpp
// reads as the contract.
#pragma once

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

template <class Fn>
int gossam_guard(lua_State* L, Fn&& fn) {
    std::string message;
    try {
        return fn();
    } catch (const std::bad_alloc&) {
        message = "not enough memory for the image";
    } catch (const std::length_error&) {
        message = "not enough memory for the image";
    } catch (const std::system_error& e) {
        message = e.what();
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    // Raised outside the catch blocks, after every C++ object of fn is gone.
    return luaL_error(L, "%s", message.c_str());
}
