// The shared rules for numbers and tokens, and the stack budget of regular
// expressions checked against the real matcher at its limits.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "script/number_rules.hpp"
#include "script/regex_budget.hpp"
#include "script/script_engine.hpp"
#include "script/token_rules.hpp"

using namespace corvel_script;

namespace {

// Leading blanks are accepted and trailing ones are not: " 12" parses, "12 " does not. 2147483648
// is one past the largest 32-bit int, so it is refused as an int but accepted as a float. "1e39"
// and "1e-50" lie outside the range of a float and are refused instead of becoming infinity or
// zero, while the written words "inf" and "NaN" are accepted.
TEST(NumberRules, StrictParsing) {
    // `intValue` has a meaning only where `isInt` is true; the other rows carry a 0 that is not
    // compared.
    struct Case {
        const char* text;
        bool isInt;
        int32_t intValue;
        bool isFloat;
    } cases[] = {
        {"12", true, 12, true},          {" 12", true, 12, true},     {"+42", true, 42, true},
        {"-7", true, -7, true},          {"12 ", false, 0, false},    {"", false, 0, false},
        {"2147483647", true, 2147483647, true}, {"2147483648", false, 0, true},
        {"-2147483648", true, INT32_MIN, true}, {"99999999999999999999", false, 0, true},
        {"0x10", false, 0, true},        {"1.5", false, 0, true},     {"1e3", false, 0, true},
        {"inf", false, 0, true},         {"NaN", false, 0, true},     {"1e39", false, 0, false},
        {"1e-50", false, 0, false},      {"1,5", false, 0, false},    {"abc", false, 0, false},
    };
    for (const Case& c : cases) {
        int32_t i = 0;
        float f = 0;
        EXPECT_EQ(parseIntStrict(c.text, i), c.isInt) << c.text;
        if (c.isInt) {
            EXPECT_EQ(i, c.intValue) << c.text;
        }
        EXPECT_EQ(parseFloatStrict(c.text, f), c.isFloat) << c.text;
    }
    float f = 0;
    ASSERT_TRUE(parseFloatStrict("0x10", f));
    // Shows that the hexadecimal text is read by its value: 1 * 16 + 0, not the 0 before the x.
    EXPECT_EQ(f, 16.0f);
    ASSERT_TRUE(parseFloatStrict("0.1", f));
    // An exact comparison is right here: the text must round to the same float as the literal
    // 0.1f.
    EXPECT_EQ(f, 0.1f);
}

// The shape is digits with at most one point and at least one digit, with neither sign nor
// exponent. The number rule is wider: "1e5" has no number shape, yet numberFromText reads "1E2" as
// a float.
TEST(NumberRules, ShapesAndTheNumberRule) {
    for (const char* yes : {"5", "5.", ".5", "1.25", "007"}) EXPECT_TRUE(hasNumberShape(yes)) << yes;
    for (const char* no : {".", "1e5", "0x10", "1.2.3", "", "-1", "+1", "1a", "a1"}) EXPECT_FALSE(hasNumberShape(no)) << no;
    // The value does not fit a 32-bit int, so it becomes a float instead of wrapping. A float
    // holds 3000000000 exactly, which allows the exact comparison on the next line.
    EXPECT_EQ(numberFromText("3000000000")->type(), VarType::FLOAT);
    EXPECT_EQ(numberFromText("3000000000")->floatValue(), 3e9f);
    EXPECT_EQ(numberFromText("12")->type(), VarType::INT);
    EXPECT_EQ(numberFromText("1E2")->type(), VarType::FLOAT);
    // Forty digits are about 1.2e39, above the float maximum of about 3.4e38, so there is no
    // number at all.
    EXPECT_FALSE(numberFromText("1234567890123456789012345678901234567890"));
}

TEST(NumberRules, TextForms) {
    EXPECT_EQ(formatInt(0), "0");
    EXPECT_EQ(formatInt(-5), "-5");
    // The smallest 64-bit value has no positive counterpart in its type, so negating it first and
    // then printing the digits would overflow.
    EXPECT_EQ(formatInt(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(formatFloat(0.2f), "0.200000");
    EXPECT_EQ(formatFloat(-1.5), "-1.500000");
    EXPECT_EQ(formatFloat(1e10), "10000000000.000000");
    EXPECT_EQ(formatFloat(HUGE_VAL), "inf");
    EXPECT_EQ(formatFloat(-HUGE_VAL), "-inf");
    EXPECT_EQ(formatFloat(std::nan("")), "nan");
    // The largest double has 309 digits before the point; with the point and six decimals that
    // makes 309 + 1 + 6 = 316. A buffer sized for ordinary numbers would cut it short.
    EXPECT_EQ(formatFloat(1.7976931348623157e308).size(), 316u);
}

TEST(TokenRules, NamesLiteralsAndOperators) {
    for (const char* yes : {"a", "_", "$", "a1", "A_b$2", "$x_1"}) EXPECT_TRUE(isIdentifier(yes)) << yes;
    // The last two texts hold the two UTF-8 bytes of an accented letter: bytes outside ASCII are
    // refused both at the start and later in a name.
    for (const char* no : {"", "1a", "a.b", "a-b", "\xC3\xA9", "a\xC3\xA9"}) EXPECT_FALSE(isIdentifier(no)) << no;
    struct Case {
        const char* token;
        const char* decoded;
    } cases[] = {
        {"\"abc\"", "abc"},        {"'a\\'b'", "a'b"},       {"\"a\\tb\"", "a\tb"}, {"\"a\\nb\\rc\"", "a\nb\rc"},
        {"\"\\q\"", "q"},          {"\"a\\\\b\"", "a\\b"},   {"\"a\\\"", "a\\"},    {"\"\"", ""},
        {"abc", "abc"},            {"\"", "\""},             {"\"abc'", "\"abc'"},  {"'x\"", "'x\""},
    };
    // Quotes are removed only when the same quote stands at both ends of a token of at least two
    // characters; a lone quote or a mixed pair comes back unchanged. An unknown escape loses its
    // backslash, and a backslash right before the closing quote stays.
    for (const Case& c : cases) EXPECT_EQ(decodeStringToken(c.token), c.decoded) << c.token;
    EXPECT_EQ(binaryPrecedence("or"), 1);
    EXPECT_EQ(binaryPrecedence("&&"), 2);
    EXPECT_EQ(binaryPrecedence("~="), 3);
    EXPECT_EQ(binaryPrecedence(">="), 4);
    EXPECT_EQ(binaryPrecedence("-"), 5);
    EXPECT_EQ(binaryPrecedence("%"), 6);
    // Zero means that the token is no binary operator, so real precedences start at 1. This covers
    // assignment and the unary `not`.
    EXPECT_EQ(binaryPrecedence("="), 0);
    EXPECT_EQ(binaryPrecedence("not"), 0);
}

TEST(RegexBudget, GrowsWithLoopsAndCountsButNotWithPlainSubjects) {
    // Without a loop the estimate must not depend on the subject length at all, hence equality and
    // not a bound.
    EXPECT_EQ(regexStackEstimate("abc", 10), regexStackEstimate("abc", 10000000));
    EXPECT_GT(regexStackEstimate("a*", 10000), regexStackEstimate("a*", 10));
    // The count grows a hundredfold, but only more than tenfold growth is asked for, which leaves
    // room for a fixed part in the estimate.
    EXPECT_GT(regexStackEstimate("(?:ab){1000}", 1), 10 * regexStackEstimate("(?:ab){10}", 1));
    EXPECT_GT(regexStackEstimate("(a|b|c|d)*", 1000), regexStackEstimate("(a)*", 1000));
    EXPECT_EQ(regexSubjectLimit("abc"), SIZE_MAX);
    EXPECT_GT(regexSubjectLimit(".*"), size_t{131072});
    EXPECT_EQ(regexWorkerStackFor(1), size_t{64} << 20);
    // Stacks come in steps: one byte more than 64 MiB moves up to 256 MiB. A need above 1 GiB
    // gives 0, meaning that no stack size is offered.
    EXPECT_EQ(regexWorkerStackFor((size_t{64} << 20) + 1), size_t{256} << 20);
    EXPECT_EQ(regexWorkerStackFor((size_t{1} << 30) + 1), 0u);
}

// Numbers the standard library would read into an overflowing integer are
// found where the library reads them: not in classes, not after an escaped
// backslash or brace.
TEST(RegexBudget, NumbersBeyond32BitsAreFoundWhereTheyAreNumbers) {
    using P = RegexNumberProblem;
    const std::pair<const char*, P> cases[] = {
        {"(a)\\1", P::None},
        {"\\2147483647", P::None},
        {"\\2147483648", P::BackReference},
        {"[\\99999999999999999999]", P::None},  // the engine refuses it without reading the number
        {"\\\\99999999999999999999", P::None},
        {"\\099999999999999999999", P::None},
        {"a{2147483647}", P::None},
        {"a{2147483648}", P::Count},
        {"a{0,2147483648}", P::Count},
        {"a{0,99999999999999999999", P::Count},
        {"a{99999999999999999999,", P::Count},
        {"[{99999999999999999999}]", P::None},
        // "[]" and "[^]" close at once: what follows them is read as a pattern.
        {"[]{99999999999999999999}", P::Count},
        {"[]{99999999999999999999}]", P::Count},
        {"[^]{2,99999999999999999999}", P::Count},
        {"()[]\\99999999999999999999", P::BackReference},
        {"[\\]]{99999999999999999999}", P::Count},
        {"[[:alpha:]]{99999999999999999999}", P::Count},
        {"[[:]{99999999999999999999}:]]", P::None},  // a class name the compiler refuses
        {"\\{99999999999999999999}", P::None},
        {"\\c{99999999999999999999}", P::None},  // "\c" takes the brace as a plain byte
    };
    for (const auto& [pattern, problem] : cases) EXPECT_EQ(regexNumberProblem(pattern), problem) << pattern;
}

// Where a class ends, read against the compiler itself: the pattern cut
// right after the "]" the reader names compiles, and a "(" after it is
// outside the class (an unbalanced group); cut before it, the pattern is
// refused (the class is still open). A form the compiler refuses reads as open to the end.
TEST(RegexBudget, ClassEndsWhereTheCompilerEndsIt) {
    struct Case {
        const char* form;
        size_t end;  // the closing "]", or strlen(form) when nothing closes it
    } cases[] = {
        {"[]", 1},          {"[^]", 2},          {"[]a]", 1},          {"[^]a]", 2},
        {"[a]", 2},         {"[^ab]", 4},        {"[\\]]", 3},         {"[a\\]b]", 5},
        {"[\\\\]]", 3},       {"[\\c]]", 4},        {"[[:alpha:]]", 10},  {"[[.a.]]", 6},
        {"[[=a=]]", 6},     {"[[]", 2},          {"[a-]", 3},          {"[(]", 2},
        {"[\\b]", 3},       {"[\\x41]", 5},       {"[a", 2},            {"[", 1},
        {"[[:alpha]]", 10}, {"[\\", 2},          {"[^", 2},
    };
    for (const Case& c : cases) {
        const std::string form = c.form;
        ASSERT_EQ(regexClassEnd(form, 0), c.end) << form;
        auto compile_error = [](const std::string& pattern) {
            try {
                std::regex re(pattern, std::regex::ECMAScript);
                return std::regex_constants::error_type{};
            } catch (const std::regex_error& e) {
                return e.code();
            }
        };
        if (c.end == form.size()) {
            EXPECT_NE(compile_error(form), std::regex_constants::error_type{}) << form;
            continue;
        }
        const std::string closed = form.substr(0, c.end + 1);
        EXPECT_EQ(compile_error(closed), std::regex_constants::error_type{}) << closed;
        EXPECT_EQ(compile_error(closed + "("), std::regex_constants::error_paren) << closed;
        EXPECT_NE(compile_error(form.substr(0, c.end)), std::regex_constants::error_type{}) << form;
    }
    // The class as matched: "[]" takes nothing, "[^]" every byte.
    EXPECT_FALSE(std::regex_search("a]", std::regex("[]")));
    EXPECT_TRUE(std::regex_search("\n", std::regex("^[^]$")));
    EXPECT_TRUE(std::regex_search("xa]", std::regex("^[^]a]$")));
}

// Patterns whose class the reader once took as open to the end, so that a
// loop after it went uncounted: they now need a worker stack for a long
// subject. A pattern read with doubt never runs on the caller's stack.
TEST(RegexBudget, LoopsAfterEmptyClassesAreCounted) {
    for (const char* pattern : {"[]|(a|b)*", "[^]*", "[]a]*", "[\\]](a|b)*", "[[:alpha:]]*"})
        EXPECT_GT(regexStackEstimate(pattern, 50000), kRegexInlineStackBytes) << pattern;
    for (const char* pattern : {"[abc", "(a", "a)", "(?<a)", "[[:x"})
        EXPECT_GT(regexStackEstimate(pattern, 1), kRegexInlineStackBytes) << pattern;
    EXPECT_LE(regexStackEstimate("[]x", 50000), kRegexInlineStackBytes);
}

// At the longest subject the budget allows, the real matcher finishes: the
// estimate is an upper bound of what it uses.
TEST(RegexBudget, SubjectsAtTheLimitMatchSafely) {
    struct Case {
        const char* pattern;
        const char* unit;  // repeated to make the subject
        const char* tail;
    } cases[] = {
        {".*", "ab", ""},
        {"(.)*", "ab", ""},
        {"(a|b)*", "ab", ""},
        {"(?:a|b|c|d|e|f|g)*", "gf", ""},
        {"((a)|(b))*", "ba", ""},
        {"[ab]*c", "ab", "c"},
        {"(?:x?){20}[ab]+", "ab", ""},
        {"[]|(a|b)*", "ab", ""},
        {"[^]*", "ab", ""},
    };
    for (const Case& c : cases) {
        size_t limit = std::min<size_t>(regexSubjectLimit(c.pattern), 1500000);
        std::string subject;
        while (subject.size() + 2 + std::string(c.tail).size() <= limit) subject += c.unit;
        subject += c.tail;
        Variable result = ScriptEngine::gsubImpl(Variable(subject), Variable(std::string("re:") + c.pattern),
                                                 Variable(std::string("<\\0>")));
        EXPECT_GT(result.stringValue().size(), subject.size()) << c.pattern;
    }
}

}  // namespace
