// mac_strings.cpp: the UTF-8 check of strings handed to the system.
#include "platform/macos/mac_strings.hpp"

#include <cstdint>

bool valid_utf8(std::string_view text) {
    size_t i = 0, n = text.size();
    while (i < n) {
        uint8_t lead = static_cast<uint8_t>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t code, least;
        // Leads 0xC0 and 0xC1 could only start overlong forms and 0xF5 upwards would pass
        // U+10FFFF, so they are refused with the stray continuation bytes.
        if (lead >= 0xC2 && lead <= 0xDF) extra = 1, code = lead & 0x1F, least = 0x80;
        else if (lead >= 0xE0 && lead <= 0xEF) extra = 2, code = lead & 0x0F, least = 0x800;
        else if (lead >= 0xF0 && lead <= 0xF4) extra = 3, code = lead & 0x07, least = 0x10000;
        else return false;
        // The lead counts in n - i, so a two-byte form needs at least 2 left.
        if (n - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            uint8_t next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // E0 80 80 decodes to 0, below its least of 0x800; ED A0 80 decodes to the surrogate
        // 0xD800.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}
