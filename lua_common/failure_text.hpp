// failure_text.hpp: the text of a failure caught as a standard exception.
//
// An allocation failure (std::bad_alloc, or std::length_error from a size no
// container can hold) is described by a fixed text the caller chooses, which
// needs no memory of its own. Any other exception gives its what() text;
// copying that text may itself run out of memory, which then gives the fixed
// text too. Nothing here throws.
#pragma once

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvel {

struct FailureText {
    const char* fixed = nullptr;  // set for allocation failures: points at static text
    std::string copied;           // the exception's own text otherwise

    std::string_view view() const { return fixed != nullptr ? std::string_view(fixed) : std::string_view(copied); }
};

inline bool is_allocation_failure(const std::exception& e) noexcept {
    return dynamic_cast<const std::bad_alloc*>(&e) != nullptr ||
           dynamic_cast<const std::length_error*>(&e) != nullptr;
}

inline FailureText describe_failure(const std::exception& e, const char* memory_text) noexcept {
    FailureText text;
    if (is_allocation_failure(e)) {
        text.fixed = memory_text;
        return text;
    }
    try {
        text.copied = e.what();
    } catch (const std::bad_alloc&) {
        text.copied.clear();
        text.fixed = memory_text;
    }
    return text;
}

}  // namespace corvel
