// token_rules.hpp: how CorvelScript recognises a token by its text: names,
// string literals and their decoding, table literal keys, the boolean
// spellings and the precedence of the two-operand operators. Shared by every
// path that reads tokens. All tests are in ASCII, never through the locale's
// ctype.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvel_script {

inline bool isAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// A name: a letter, "_" or "$", then letters, digits, "_" or "$".
bool isIdentifier(std::string_view token);

// A quoted literal: at least two bytes, first and last the same quote.
bool isStringLiteral(std::string_view token);

// The contents of a quoted literal with its escapes resolved (\n, \r, \t;
// a backslash before any other byte gives that byte). Any other token comes
// back unchanged.
std::string decodeStringToken(std::string_view token);

// The key a table literal names with its key token, on every path: a quoted
// literal's decoded text, a name or a number as written (so 1.50 stays
// "1.50", where an index of 1.5 looks for "1.500000"); nothing for any other
// token.
std::optional<std::string> tableLiteralKey(std::string_view token);

// The spellings read as the literals true and false.
bool isTrueSpelling(std::string_view token);
bool isFalseSpelling(std::string_view token);

// Binding strength of a two-operand operator, 1 (or) to 6 (* / %); 0 when
// the token is not one.
int binaryPrecedence(std::string_view token);

// The statement assignment operators: = += -= *= /=.
bool isAssignmentOperator(std::string_view token);

}  // namespace corvel_script
