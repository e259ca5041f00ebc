// token_rules.cpp: token recognition by text.
#include "script/token_rules.hpp"

#include "script/number_rules.hpp"

namespace corvel_script {

// Classifies tokens by their text alone and keeps no state, so calls may come in any order.
// Decoding and table keys build on the string literal test. Words such as true and and also pass
// the name test, so a caller that must tell them from names has to check for them separately.
bool isIdentifier(std::string_view token) {
    if (token.empty()) return false;
    auto first = static_cast<unsigned char>(token[0]);
    if (!isAsciiLetter(first) && first != '_' && first != '$') return false;
    for (size_t i = 1; i < token.size(); ++i) {
        auto c = static_cast<unsigned char>(token[i]);
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '_' && c != '$') return false;
    }
    return true;
}

// The size test comes first so that front and back are never read on an empty token and a lone
// quote cannot match itself. Quotes inside are not examined.
bool isStringLiteral(std::string_view token) {
    return token.size() >= 2 && (token.front() == '"' || token.front() == '\'') &&
           token.back() == token.front();
}

std::string decodeStringToken(std::string_view token) {
    if (!isStringLiteral(token)) return std::string(token);
    std::string_view body = token.substr(1, token.size() - 2);
    std::string out;
    out.reserve(body.size());
    for (size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        // Testing i + 1 here keeps the ++i below inside body.
        if (c != '\\' || i + 1 == body.size()) {
            out += c;  // a final backslash stays
            continue;
        }
        // Advancing i consumes the escaped byte, so two backslashes followed by n give one
        // backslash and an n, not a newline.
        char next = body[++i];
        switch (next) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            default: out += next; break;
        }
    }
    return out;
}

std::optional<std::string> tableLiteralKey(std::string_view token) {
    // Quoted "a" and bare a therefore name the same key.
    if (isStringLiteral(token)) return decodeStringToken(token);
    if (isIdentifier(token) || hasNumberShape(token)) return std::string(token);
    return std::nullopt;
}

// Matching is exact and case-sensitive, so True is not accepted.
bool isTrueSpelling(std::string_view token) {
    return token == "true" || token == "ture" || token == "tre" || token == "tue";
}

bool isFalseSpelling(std::string_view token) {
    return token == "false" || token == "flase" || token == "fasle" || token == "flse";
}

// In a + b * c, 6 beats 5, so the product groups first. Equal levels leave grouping to the caller.
int binaryPrecedence(std::string_view token) {
    if (token == "or" || token == "||") return 1;
    if (token == "and" || token == "&&") return 2;
    if (token == "==" || token == "!=" || token == "~=") return 3;
    if (token == "<" || token == ">" || token == "<=" || token == ">=") return 4;
    if (token == "+" || token == "-") return 5;
    if (token == "*" || token == "/" || token == "%") return 6;
    return 0;
}

bool isAssignmentOperator(std::string_view token) {
    return token == "=" || token == "+=" || token == "-=" || token == "*=" || token == "/=";
}

}  // namespace corvel_script
