// regex_budget.cpp: the stack estimate for regular-expression substitution.
#include "script/regex_budget.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace corvel_script {

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define CORVEL_REGEX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVEL_REGEX_ASAN 1
#endif
#endif

// Stack per matcher state on the path, and per pattern byte while
// compiling. Measured at about 80 to 160 and 100 to 210 bytes (350 to 700
// and 500 to 1060 under AddressSanitizer); the constants leave room.
#if defined(CORVEL_REGEX_ASAN)
constexpr double kStateFrameBytes = 1024;
constexpr double kCompileBytesPerChar = 2048;
#else
constexpr double kStateFrameBytes = 256;
constexpr double kCompileBytesPerChar = 512;
#endif
constexpr double kSlackBytes = 64 * 1024;

constexpr size_t kWorkerStacks[] = {size_t{64} << 20, size_t{256} << 20, size_t{1} << 30};
constexpr double kLargestStack = static_cast<double>(size_t{1} << 30);

struct PatternShape {
    double states = 0;    // automaton states, counted repetitions expanded
    bool loops = false;   // some state can be passed again for every subject byte
    bool certain = true;  // false where the text was read in a way the compiler may not
};

// Reads a counted repetition "{m}", "{m,}" or "{m,n}" at s[i]; returns
// false when the text there is not one (the brace is then a plain byte).
bool readCount(const std::string& s, size_t& i, double& count, bool& open) {
    size_t j = i + 1;
    double m = 0, n = 0;
    bool digits = false, comma = false, second = false;
    for (; j < s.size() && s[j] != '}'; ++j) {
        char c = s[j];
        if (c >= '0' && c <= '9') {
            double& target = comma ? n : m;
            target = std::min(target * 10 + (c - '0'), 1e9);
            (comma ? second : digits) = true;
        } else if (c == ',' && !comma) {
            comma = true;
        } else {
            return false;
        }
    }
    if (j == s.size() || !digits) return false;
    open = comma && !second;
    count = open ? m + 1 : std::max(m, n);
    i = j;
    return true;
}

PatternShape shapeOf(const std::string& s) {
    struct Group {
        double total = 0;  // states of the finished terms
        double last = 0;   // states of the last term, which a quantifier applies to
    };
    std::vector<Group> groups(1);
    PatternShape shape;
    auto term = [&](double states) {
        Group& g = groups.back();
        g.total += g.last;
        g.last = states;
    };
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        Group& g = groups.back();
        switch (c) {
            case '\\':
                i = regexEscapeEnd(s, i);
                term(1);
                break;
            case '[':
                i = regexClassEnd(s, i);
                if (i == s.size()) shape.certain = false;  // open to the end: refused, or misread
                term(1);
                break;
            case '(':
                groups.emplace_back();
                if (i + 1 < s.size() && s[i + 1] == '?') {
                    if (i + 2 >= s.size() || (s[i + 2] != ':' && s[i + 2] != '=' && s[i + 2] != '!'))
                        shape.certain = false;
                    i += 2;  // (?: (?= (?!
                }
                break;
            case ')':
                if (groups.size() > 1) {
                    Group inner = groups.back();
                    groups.pop_back();
                    term(inner.total + inner.last + 2);
                } else {
                    shape.certain = false;
                    term(1);
                }
                break;
            case '|':
                g.total += g.last + 2;
                g.last = 0;
                break;
            case '*':
            case '+':
            case '?':
                if (c != '?') shape.loops = true;
                g.last = g.last * (c == '+' ? 2 : 1) + 2;
                if (i + 1 < s.size() && s[i + 1] == '?') ++i;  // lazy form
                break;
            case '{': {
                double count = 0;
                bool open = false;
                if (!readCount(s, i, count, open)) {
                    term(1);
                    break;
                }
                if (open) shape.loops = true;
                g.last = std::min(g.last * (count + 1) + 2 * (count + 1), 1e15);
                if (i + 1 < s.size() && s[i + 1] == '?') ++i;
                break;
            }
            default:
                term(1);
                break;
        }
    }
    if (groups.size() > 1) shape.certain = false;
    while (groups.size() > 1) {  // unclosed groups: the compiler refuses them anyway
        Group inner = groups.back();
        groups.pop_back();
        term(inner.total + inner.last + 2);
    }
    shape.states = groups.back().total + groups.back().last + 3;
    if (!shape.certain) {  // as if every byte were a state in a loop
        shape.loops = true;
        shape.states = std::max(shape.states, static_cast<double>(s.size()) + 3);
    }
    return shape;
}

double compileBytes(const std::string& source) {
    return kSlackBytes + kCompileBytesPerChar * static_cast<double>(source.size());
}

}  // namespace

size_t regexEscapeEnd(std::string_view source, size_t backslash) {
    size_t last = backslash + 1;
    if (last < source.size() && source[last] == 'c') ++last;  // "\c" takes the next byte as it is
    return std::min(last, source.size());
}

size_t regexClassEnd(std::string_view source, size_t open) {
    const size_t n = source.size();
    size_t j = open + 1;
    if (j < n && source[j] == '^') ++j;
    while (j < n) {
        char c = source[j];
        if (c == ']') return j;  // at once too: "[]" is empty, "[^]" any byte
        if (c == '\\') {
            j = regexEscapeEnd(source, j) + 1;
        } else if (c == '[' && j + 1 < n && (source[j + 1] == ':' || source[j + 1] == '.' || source[j + 1] == '=')) {
            // "[:name:]", "[.name.]", "[=name=]" end at the first such
            // mark, which must be followed by "]"; else the compiler stops.
            size_t mark = source.find(source[j + 1], j + 2);
            if (mark == std::string_view::npos || mark + 1 >= n || source[mark + 1] != ']') return n;
            j = mark + 2;
        } else {
            ++j;
        }
    }
    return n;
}

RegexNumberProblem regexNumberProblem(const std::string& source) {
    // Reads the digits from i on; false when their number passes 2^31 - 1.
    auto fits = [&](size_t& i) {
        uint64_t number = 0;
        for (; i < source.size() && source[i] >= '0' && source[i] <= '9'; ++i) {
            number = number * 10 + static_cast<uint64_t>(source[i] - '0');
            if (number > static_cast<uint64_t>(INT32_MAX)) return false;
        }
        return true;
    };
    for (size_t i = 0; i < source.size(); ++i) {
        char c = source[i];
        if (c == '\\') {
            size_t j = i + 1;
            if (j < source.size() && source[j] >= '1' && source[j] <= '9') {
                if (!fits(j)) return RegexNumberProblem::BackReference;
                i = j - 1;
            } else {
                i = regexEscapeEnd(source, i);  // an escaped byte never starts a number
            }
        } else if (c == '[') {
            i = regexClassEnd(source, i);  // inside a class a brace is a plain byte
        } else if (c == '{') {
            size_t j = i + 1;
            if (!fits(j)) return RegexNumberProblem::Count;
            if (j < source.size() && source[j] == ',' && !fits(++j)) return RegexNumberProblem::Count;
            i = j - 1;
        }
    }
    return RegexNumberProblem::None;
}

size_t regexStackEstimate(const std::string& source, size_t subjectLength) {
    PatternShape shape = shapeOf(source);
    double passes = shape.loops ? static_cast<double>(subjectLength) + 1 : 1;
    double bytes = compileBytes(source) + kStateFrameBytes * shape.states * passes;
    // A shape read with doubt never runs on the caller's stack.
    if (!shape.certain) bytes = std::max(bytes, static_cast<double>(kRegexInlineStackBytes) + 1);
    return bytes >= 1e18 ? SIZE_MAX : static_cast<size_t>(bytes);
}

size_t regexWorkerStackFor(size_t needed) {
    for (size_t stack : kWorkerStacks)
        if (needed <= stack) return stack;
    return 0;
}

size_t regexSubjectLimit(const std::string& source) {
    PatternShape shape = shapeOf(source);
    double room = kLargestStack - compileBytes(source) - kStateFrameBytes * shape.states;
    if (room < 0) return 0;
    if (!shape.loops) return SIZE_MAX;
    return static_cast<size_t>(room / (kStateFrameBytes * shape.states));
}

}  // namespace corvel_script
