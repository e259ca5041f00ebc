// number_rules.hpp: how CorvelScript reads and writes numbers. One set of
// rules for number literals, toNumber and text forms, shared by every path
// that runs scripts. None of it depends on the process's locale: a decimal
// point is always ".", whatever a Lua os.setlocale has chosen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "script/variable.hpp"

namespace corvel_script {

// True when the whole text is a base-10 integer in the signed 32-bit range,
// as the C library's strtol reads it in the "C" locale (leading white space
// and a sign allowed). The empty text is not a number.
bool parseIntStrict(std::string_view text, int32_t& out);

// True when the whole text reads as a single-precision number without a
// range error, as the C library's strtof reads it in the "C" locale
// (decimal or hexadecimal forms, inf, infinity and nan included).
bool parseFloatStrict(std::string_view text, float& out);

// The number shape of a literal token: digits; optional digits, "." and
// digits; or digits and a final ".". No sign and no exponent.
bool hasNumberShape(std::string_view token);

// The number rule shared by literals and toNumber: an int when the text has
// none of ".", "e", "E" and fits 32 bits, else a float when it reads as one,
// else nothing.
std::optional<Variable> numberFromText(std::string_view text);

// Decimal text of an int ("-5").
std::string formatInt(int64_t v);

// The "%f" text of a value: fixed point, six digits after the point,
// infinities and NaNs as the C library writes them.
std::string formatFloat(double v);

}  // namespace corvel_script
