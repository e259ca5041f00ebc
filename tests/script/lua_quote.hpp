// lua_quote.hpp: script texts written into generated game scripts.
#pragma once

#include <cctype>
#include <cstdio>
#include <string>

namespace corvel_corpus {

// A Lua string literal of any bytes: everything but plain letters, digits
// and blanks as three-digit decimal escapes, so that no byte (a carriage
// return included) is changed on the way.
inline std::string luaQuote(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (std::isalnum(c) || c == ' ') {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03u", c);
            out += escape;
        }
    }
    return out + "\"";
}

}  // namespace corvel_corpus
