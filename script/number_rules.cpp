// number_rules.cpp: number reading and writing in the "C" locale.
//
// The C library's conversions follow the calling thread's locale; each one
// here runs with the "C" locale made current for the thread for just that
// call, so the rules stay those of the "C" locale whatever the process's
// locale is.
#include "script/number_rules.hpp"

#include <cerrno>
#include <charconv>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

#include "script/token_rules.hpp"

namespace corvel_script {

namespace {

locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Makes the "C" locale current for this thread while it lives.
class CLocaleScope {
  public:
    CLocaleScope() : previous_(cLocale() ? uselocale(cLocale()) : static_cast<locale_t>(nullptr)) {}
    ~CLocaleScope() {
        if (previous_) uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

  private:
    locale_t previous_;
};

// Runs one C conversion, convert(text, &end), over the whole text in the
// "C" locale. False for an empty text, a range error or a text the
// conversion does not consume to its end; out is set only on success.
template <typename Number, typename Convert>
bool convertWhole(std::string_view text, Convert convert, Number& out) {
    if (text.empty()) return false;
    std::string copy(text);  // the C conversion needs a terminated text
    char* end = nullptr;
    Number value;
    {
        CLocaleScope c;
        errno = 0;
        value = convert(copy.c_str(), &end);
        if (errno == ERANGE) return false;
    }
    if (end != copy.c_str() + copy.size()) return false;
    out = value;
    return true;
}

}  // namespace

bool parseIntStrict(std::string_view text, int32_t& out) {
    long value;
    if (!convertWhole(text, [](const char* s, char** end) { return std::strtol(s, end, 10); }, value)) return false;
    if (value < INT32_MIN || value > INT32_MAX) return false;
    out = static_cast<int32_t>(value);
    return true;
}

bool parseFloatStrict(std::string_view text, float& out) {
    return convertWhole(text, [](const char* s, char** end) { return std::strtof(s, end); }, out);
}

bool hasNumberShape(std::string_view token) {
    size_t i = 0;
    size_t before = 0;
    while (i < token.size() && isAsciiDigit(static_cast<unsigned char>(token[i]))) ++i, ++before;
    if (i == token.size()) return before > 0;  // digits only
    if (token[i] != '.') return false;
    ++i;
    size_t after = 0;
    while (i < token.size() && isAsciiDigit(static_cast<unsigned char>(token[i]))) ++i, ++after;
    if (i != token.size()) return false;
    return before > 0 || after > 0;  // "5.", ".5", "1.25"; not "."
}

std::optional<Variable> numberFromText(std::string_view text) {
    if (text.find_first_of(".eE") == std::string_view::npos) {
        int32_t i;
        if (parseIntStrict(text, i)) return Variable::ofInt(i);
    }
    float f;
    if (parseFloatStrict(text, f)) return Variable::ofFloat(f);
    return std::nullopt;
}

std::string formatInt(int64_t v) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

std::string formatFloat(double v) {
    // The largest double has 309 digits before the point.
    char buffer[400];
    int length;
    {
        CLocaleScope c;
        length = std::snprintf(buffer, sizeof buffer, "%f", v);
    }
    if (length < 0) return std::string();
    return std::string(buffer, static_cast<size_t>(length) < sizeof buffer ? length : sizeof buffer - 1);
}

}  // namespace corvel_script
