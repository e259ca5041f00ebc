// lexer.cpp: script text to lines and tokens. Each line loses its "@@"
// comment (outside strings) and its outer spaces and tabs, then splits into
// quoted strings, operators and words in one left-to-right pass.
#include "script/lexer.hpp"

#include <string_view>

namespace {

bool isWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isTwoCharOperator(char a, char b) {
    switch (a) {
        case '=': case '~': case '!': case '<': case '>': case '+': case '-': case '*': case '/':
            return b == '=';
        case '&':
            return b == '&';
        case '|':
            return b == '|';
        default:
            return false;
    }
}

bool isOneCharOperator(char c) {
    switch (c) {
        case '!': case '%': case '(': case ')': case '*': case '+': case ',': case '-': case '/':
        case ':': case ';': case '<': case '=': case '>': case '[': case ']': case '{': case '}':
            return true;
        default:
            return false;
    }
}

// Where a left-to-right scan stands with respect to quoted literals: a " or
// a ' opens one, the same quote closes it, and inside one a backslash makes
// the next byte plain. Comments and tokens follow the same rule.
class QuoteScan {
  public:
    bool inside() const { return quote_ != 0; }
    // Outside a literal: true when c is a quote, which opens one.
    bool opens(char c) {
        if (c != '"' && c != '\'') return false;
        quote_ = c;
        return true;
    }
    // Inside a literal: takes c; true when it closes the literal.
    bool closes(char c) {
        if (escaped_) {
            escaped_ = false;
        } else if (c == '\\') {
            escaped_ = true;
        } else if (c == quote_) {
            quote_ = 0;
            return true;
        }
        return false;
    }

  private:
    char quote_ = 0;  // the open literal's quote, 0 outside one
    bool escaped_ = false;
};

// The line up to its first "@@" outside a string.
std::string_view withoutComment(std::string_view line) {
    QuoteScan scan;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (scan.inside()) {
            scan.closes(c);
        } else if (!scan.opens(c) && c == '@' && i + 1 < line.size() && line[i + 1] == '@') {
            return line.substr(0, i);
        }
    }
    return line;
}

std::string_view trimSpacesAndTabs(std::string_view s) {
    size_t begin = 0, end = s.size();
    while (begin < end && (s[begin] == ' ' || s[begin] == '\t')) ++begin;
    while (end > begin && (s[end - 1] == ' ' || s[end - 1] == '\t')) --end;
    return s.substr(begin, end - begin);
}

void tokenize(ScriptEngine& state, const std::string& text, std::vector<std::string>& tokens) {
    tokens.reserve(text.size() / 2 + 8);
    std::string current;
    current.reserve(32);
    auto flush = [&] {
        if (!current.empty()) {
            tokens.push_back(std::move(current));
            current.clear();
            current.reserve(32);
        }
    };
    QuoteScan scan;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (scan.inside()) {
            current += c;
            if (scan.closes(c)) flush();
        } else if (scan.opens(c)) {
            flush();
            current += c;
        } else if (isWhitespace(c)) {
            flush();
        } else if (i + 1 < text.size() && isTwoCharOperator(c, text[i + 1])) {
            flush();
            tokens.emplace_back(text, i, 2);
            ++i;
        } else if (isOneCharOperator(c)) {
            flush();
            tokens.emplace_back(1, c);
        } else {
            current += c;
        }
    }
    if (scan.inside()) state.throwError("Unterminated string literal", current);
    flush();
}

}  // namespace

std::vector<ScriptEngine::ParsedLine> lexScript(ScriptEngine& state, const std::string& text) {
    std::vector<ScriptEngine::ParsedLine> lines;
    std::string_view rest = text;
    uint64_t index = 0;
    while (!rest.empty()) {
        size_t newline = rest.find('\n');
        std::string_view raw = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);

        ScriptEngine::ParsedLine line;
        line.text = std::string(trimSpacesAndTabs(withoutComment(raw)));
        state.lineIndex = index;
        state.lineText = line.text;
        if (!line.text.empty()) tokenize(state, line.text, line.tokens);
        lines.push_back(std::move(line));
        ++index;
    }
    return lines;
}
