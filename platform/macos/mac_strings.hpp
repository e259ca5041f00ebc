// mac_strings.hpp: the checks a Lua string passes before it becomes a path
// (lua_common/lua_paths.hpp) or a system string on macOS.
#pragma once

#include <string_view>

#include "lua_common/lua_paths.hpp"

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF), as the system's string from UTF-8 bytes demands.
bool valid_utf8(std::string_view text);
