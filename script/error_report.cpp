// error_report.cpp: the five-line script error report: message, line and
// token, the line itself, a caret (and tildes) under the token, and a hint.
#include <stdexcept>

#include "script/script_engine.hpp"

void ScriptEngine::throwError(const std::string& message, const std::string& token) {
    size_t caret = lineText.size();
    if (!token.empty() && token != "EOF") {
        size_t found = lineText.find(token);
        if (found != std::string::npos) caret = found;
    }

    std::string report = "CorvelScript error: " + message + "\n";
    report += "  at line " + std::to_string(lineIndex + 1);
    if (!token.empty()) report += ", near token '" + token + "'";
    report += "\n  " + lineText + "\n  ";
    report.append(caret, ' ');
    report += '^';
    if (token.size() > 1 && caret + token.size() <= lineText.size()) report.append(token.size() - 1, '~');
    report += "\n  hint: check spelling, operators, parentheses, and quote matching\n";
    throw std::runtime_error(report);
}
