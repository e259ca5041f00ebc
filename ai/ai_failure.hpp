// ai_failure.hpp: the text of a failure caught as a standard exception.
// Allocation failures become the fixed "not enough memory", which needs no
// allocation of its own; copying any other message may itself run out of
// memory, which then gives the same fixed text.
#pragma once

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

namespace kx_ai {

inline constexpr const char* kNotEnoughMemory = "not enough memory";

// Sets memory_message to kNotEnoughMemory, or message to e's text.
inline void ai_describe_failure(const std::exception& e, std::string& message,
                                const char*& memory_message) noexcept {
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr ||
        dynamic_cast<const std::length_error*>(&e) != nullptr) {
        memory_message = kNotEnoughMemory;
        return;
    }
    try {
        message = e.what();
    } catch (const std::bad_alloc&) {
        memory_message = kNotEnoughMemory;
    }
}

}  // namespace kx_ai
