// lua_paths.hpp: when a Lua string may be handed to the system as a path.
#pragma once

#include <cstddef>
#include <cstring>

namespace corvel {

// A path must be the whole Lua string: the system reads a path up to its
// first NUL byte, so a string with one inside would name another file.
inline bool whole_path(const char* path, size_t length) { return std::memchr(path, '\0', length) == nullptr; }

}  // namespace corvel
