// gsub.cpp: substitution of every occurrence of a pattern in a string. The
// pattern is literal text, or an ECMAScript regular expression marked by
// "re:" or written /source/flags; the replacement is a template string
// (backslash references for regular expressions) or a table from matched
// text to replacement values.
//
// The standard library's regular-expression matcher recurses once per state
// it passes, so its depth grows with the subject's length and the pattern's
// size; on the main thread's stack a long subject would crash the process.
// Matching therefore runs on a worker thread with a stack sized for the
// worst case this pattern and subject can need, and a pair whose worst case
// exceeds the largest such stack is refused with a script error.
//
// The result never grows past the text-form limit: a template such as "\`"
// copies the whole subject before each match, so a subject of a few
// kilobytes could otherwise expand into gigabytes.
// GCC 12 reports a false "may be used uninitialized" inside the standard
// library's regex compiler when it is inlined here (sanitizer builds).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <locale>
#include <regex>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "script/number_rules.hpp"
#include "script/regex_budget.hpp"
#include "script/script_engine.hpp"
#include "script/script_limits.hpp"
#include "script/token_rules.hpp"

using namespace corvel_script;

namespace {

// The result, grown in one string and refused past kMaxTextFormBytes.
class GsubResult {
  public:
    void append(std::string_view text) {
        makeRoom(text.size());
        text_.append(text);
    }
    void append(std::string::const_iterator first, std::string::const_iterator last) {
        makeRoom(static_cast<size_t>(last - first));
        text_.append(first, last);
    }
    void push(char c) {
        makeRoom(1);
        text_ += c;
    }
    // Reserves the final size when it is known in advance.
    void expect(size_t size) {
        makeRoom(size);
        text_.reserve(size);
    }
    std::string take() { return std::move(text_); }

  private:
    void makeRoom(size_t more) const {
        if (more > kMaxTextFormBytes - text_.size())
            throw std::runtime_error("gsub: the result would be longer than " +
                                     formatInt(static_cast<int64_t>(kMaxTextFormBytes)) + " bytes");
    }
    std::string text_;
};

std::string invalidPatternMessage(const std::string& source, const char* description) {
    return "gsub: invalid regex pattern '" + source + "': " + description;
}

struct GsubPattern {
    bool isRegex = false;
    std::string text;  // the literal text, or the expression's source
    bool caseInsensitive = false;
    bool dotAll = false;
};

GsubPattern classify(const std::string& pattern) {
    GsubPattern parsed;
    if (pattern.compare(0, 3, "re:") == 0) {
        parsed.isRegex = true;
        parsed.text = pattern.substr(3);
        return parsed;
    }
    parsed.text = pattern;
    if (pattern.size() < 2 || pattern[0] != '/') return parsed;
    size_t closing = std::string::npos;
    for (size_t i = 1; i < pattern.size(); ++i) {
        if (pattern[i] == '\\') ++i;  // the next character is ordinary
        else if (pattern[i] == '/') closing = i;
    }
    if (closing == std::string::npos) return parsed;
    std::string flags = pattern.substr(closing + 1);
    if (!std::all_of(flags.begin(), flags.end(), [](char c) { return isAsciiLetter(static_cast<unsigned char>(c)); }))
        return parsed;
    for (char f : flags) {
        if (f == 'i') parsed.caseInsensitive = true;
        else if (f == 'm') parsed.dotAll = true;
        else throw std::runtime_error(std::string("gsub: unsupported regex flag '") + f + "' (supported: i, m)");
    }
    parsed.isRegex = true;
    parsed.text = pattern.substr(1, closing - 1);
    return parsed;
}

// With "m", "." outside a class matches every character, line feeds too.
std::string rewriteDotAll(const std::string& source) {
    std::string out;
    out.reserve(source.size());
    bool escaped = false, inClass = false;
    for (char c : source) {
        if (escaped) {
            out += c;
            escaped = false;
        } else if (c == '\\') {
            out += c;
            escaped = true;
        } else if (c == '.' && !inClass) {
            out += "[\\s\\S]";
        } else {
            if (c == '[') inClass = true;
            else if (c == ']') inClass = false;
            out += c;
        }
    }
    return out;
}

std::string replacementFromTable(const Variable& replacement, const std::string& key) {
    if (!replacement.tableRef()) throw std::runtime_error("gsub internal error: replacement table missing");
    const Variable::Table& map = *replacement.tableRef();
    auto found = map.find(key);
    if (found == map.end()) throw std::runtime_error("gsub replacement table missing key: " + key);
    return found->second.toString();
}

// Appends the template expanded for one match.
void expandTemplate(GsubResult& out, const std::string& tmpl, const std::smatch& m,
                    const std::string& subject) {
    size_t groups = m.size() - 1;
    for (size_t i = 0; i < tmpl.size(); ++i) {
        char c = tmpl[i];
        if (c != '\\' || i + 1 == tmpl.size()) {
            out.push(c);  // a final backslash stays
            continue;
        }
        char r = tmpl[++i];
        if (r == '&' || r == '0') {
            out.append(m[0].first, m[0].second);
        } else if (r == '`') {
            out.append(subject.cbegin(), m[0].first);  // from the subject's start
        } else if (r == '\'') {
            out.append(m[0].second, subject.cend());
        } else if (r == '+') {
            for (size_t g = groups; g >= 1; --g) {
                if (m[g].matched) {
                    out.append(m[g].first, m[g].second);
                    break;
                }
            }
        } else if (r == '\\') {
            out.push('\\');
        } else if (r >= '1' && r <= '9') {
            size_t number = static_cast<size_t>(r - '0');
            while (i + 1 < tmpl.size() && tmpl[i + 1] >= '0' && tmpl[i + 1] <= '9' &&
                   number * 10 + static_cast<size_t>(tmpl[i + 1] - '0') < groups + 1) {
                number = number * 10 + static_cast<size_t>(tmpl[++i] - '0');
            }
            if (number <= groups && m[number].matched) out.append(m[number].first, m[number].second);
        } else {
            out.push(r);
        }
    }
}

std::string regexSubstitute(const std::string& subject, const GsubPattern& parsed,
                            const Variable& replacement) {
    std::regex re;
    re.imbue(std::locale::classic());  // the same character classes whatever the locale
    auto flags = std::regex::ECMAScript;
    if (parsed.caseInsensitive) flags |= std::regex::icase;
    try {
        re.assign(parsed.text, flags);
    } catch (const std::regex_error& e) {
        throw std::runtime_error(invalidPatternMessage(parsed.text, e.what()));
    }
    GsubResult out;
    auto last = subject.cbegin();
    for (std::sregex_iterator it(subject.cbegin(), subject.cend(), re), end; it != end; ++it) {
        const std::smatch& m = *it;
        out.append(last, m[0].first);
        if (replacement.type() == VarType::STRING)
            expandTemplate(out, replacement.stringValue(), m, subject);
        else
            out.append(replacementFromTable(replacement, m.str(0)));
        last = m[0].second;
    }
    out.append(last, subject.cend());
    return out.take();
}

std::string literalSubstitute(const std::string& subject, const std::string& literal,
                              const Variable& replacement) {
    auto replacementFor = [&](const std::string& key) {
        return replacement.type() == VarType::STRING ? replacement.stringValue()
                                                   : replacementFromTable(replacement, key);
    };
    GsubResult out;
    std::string_view rest(subject);
    if (literal.empty()) {
        std::string insert = replacementFor(literal);
        size_t n = subject.size();
        // n + 1 copies of the replacement and the n characters, refused
        // before anything is reserved when that passes the limit.
        bool fits = n <= kMaxTextFormBytes &&
                    (insert.empty() || n + 1 <= (kMaxTextFormBytes - n) / insert.size());
        out.expect(fits ? insert.size() * (n + 1) + n : kMaxTextFormBytes + 1);
        for (char c : subject) {
            out.append(insert);
            out.push(c);
        }
        out.append(insert);
        return out.take();
    }
    size_t from = 0;
    for (size_t at; (at = subject.find(literal, from)) != std::string::npos; from = at + literal.size()) {
        out.append(rest.substr(from, at - from));
        out.append(replacementFor(literal));
    }
    out.append(rest.substr(from));
    return out.take();
}

// Runs a regular-expression substitution on a thread of its own with the
// given stack, and hands back its result or its exception.
struct RegexJob {
    const std::string* subject;
    const GsubPattern* parsed;
    const Variable* replacement;
    std::string result;
    std::exception_ptr error;
};

void* runRegexJob(void* arg) {
    auto* job = static_cast<RegexJob*>(arg);
    try {
        job->result = regexSubstitute(*job->subject, *job->parsed, *job->replacement);
    } catch (const std::exception&) {
        job->error = std::current_exception();
    }
    return nullptr;
}

std::string substituteOnLargeStack(const std::string& subject, const GsubPattern& parsed,
                                   const Variable& replacement, size_t stackBytes) {
    RegexJob job{&subject, &parsed, &replacement, {}, {}};
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) throw std::runtime_error("gsub: cannot start the regex matcher");
    int rc = pthread_attr_setstacksize(&attr, stackBytes);
    pthread_t thread;
    if (rc == 0) rc = pthread_create(&thread, &attr, runRegexJob, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) throw std::runtime_error("gsub: not enough memory to match this regular expression");
    pthread_join(thread, nullptr);
    if (job.error) std::rethrow_exception(job.error);
    return std::move(job.result);
}

}  // namespace

Variable ScriptEngine::gsubImpl(const Variable& subject, const Variable& pattern, const Variable& replacement) {
    if (subject.type() != VarType::STRING)
        throw std::runtime_error("gsub(string, pattern, replacement): first argument must be a string");
    if (pattern.type() != VarType::STRING)
        throw std::runtime_error("gsub(string, pattern, replacement): second argument must be a string pattern");
    if (replacement.type() != VarType::STRING && replacement.type() != VarType::TABLE)
        throw std::runtime_error("gsub(string, pattern, replacement): replacement must be a string or table");

    GsubPattern parsed = classify(pattern.stringValue());
    const std::string& text = subject.stringValue();
    if (!parsed.isRegex) return Variable(literalSubstitute(text, parsed.text, replacement));
    if (parsed.dotAll) parsed.text = rewriteDotAll(parsed.text);
    // Refused before compiling: the engine's own reading of such a number
    // overflows a signed integer.
    switch (regexNumberProblem(parsed.text)) {
        case RegexNumberProblem::None:
            break;
        case RegexNumberProblem::BackReference:
            throw std::runtime_error(
                invalidPatternMessage(parsed.text, std::regex_error(std::regex_constants::error_backref).what()));
        case RegexNumberProblem::Count:
            throw std::runtime_error(
                invalidPatternMessage(parsed.text, std::regex_error(std::regex_constants::error_badbrace).what()));
    }

    size_t needed = regexStackEstimate(parsed.text, text.size());
    if (needed <= kRegexInlineStackBytes) return Variable(regexSubstitute(text, parsed, replacement));
    size_t stack = regexWorkerStackFor(needed);
    if (stack == 0) {
        size_t limit = regexSubjectLimit(parsed.text);
        if (limit == 0 || limit == SIZE_MAX)
            throw std::runtime_error("gsub: regular expression is too complex to match safely");
        throw std::runtime_error("gsub: subject of " + formatInt(static_cast<int64_t>(text.size())) +
                                 " bytes is too long for this regular expression (at most " +
                                 formatInt(static_cast<int64_t>(limit)) + " bytes)");
    }
    return Variable(substituteOnLargeStack(text, parsed, replacement, stack));
}
