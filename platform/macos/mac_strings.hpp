// mac_strings.hpp: the checks a Lua string passes before it becomes a path
// or a system string on macOS.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

// A path handed to the system must be the whole Lua string: one with a NUL
// byte inside would name another file.
inline bool whole_path(const char* path, size_t length) { return std::memchr(path, '\0', length) == nullptr; }

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF), as the system's string from UTF-8 bytes demands.
bool valid_utf8(std::string_view text);
