// fuzz_gsub.cpp: ScriptEngine::gsubImpl with literal patterns and regular
// expressions ("re:" and /source/flags), template and table replacements.
//
// Input: one byte of choices (bit 0: a table replacement; bits 4 to 7: the
// subject is repeated 2^k times, k up to 12, so a small input can make a
// long subject), then the subject, the pattern and the replacement, each
// ended by a 0xFF byte. A table replacement is pairs ended by 0xFE, each a
// key and a value parted by 0xFD.
//
// Patterns that can backtrack catastrophically are skipped: the standard
// library's matcher then runs until it returns, which is a known limit
// (like an endless loop), not a fault. Those are a quantifier on a
// quantifier or on a group holding one, more than three quantifiers, a
// quantified group with alternatives on a subject over 12 bytes, and any
// quantifier on a subject over 64 bytes: within these, a match takes
// milliseconds. One quantifier that ends the pattern, outside any group,
// is kept on subjects of every length: the matcher takes the first path
// that reaches the end of the pattern, so each match costs its length, and
// the depth of that path is what the stack budget must cover.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "script/regex_budget.hpp"
#include "script/script_engine.hpp"

namespace {

struct Group {
    bool quantified_inside = false;
    bool alternatives = false;
};

// Reads a counted repetition "{m}", "{m,}" or "{m,n}" starting at s[i].
bool counted_repetition(std::string_view s, size_t& i) {
    size_t j = i + 1;
    bool digits = false;
    while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ',')) {
        digits = digits || s[j] != ',';
        ++j;
    }
    if (j == s.size() || s[j] != '}' || !digits) return false;
    i = j;
    return true;
}

bool backtracks_badly(std::string_view pattern, size_t subject_length) {
    std::vector<Group> groups(1);
    Group last_atom;          // the group just closed, or a plain atom
    bool after_quantifier = false;
    int quantifiers = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        bool quantifier = c == '*' || c == '+' || c == '?' || (c == '{' && counted_repetition(pattern, i));
        if (quantifier) {
            if (c == '?' && after_quantifier) continue;  // the lazy form
            if (after_quantifier || last_atom.quantified_inside) return true;
            const bool lazy = i + 1 < pattern.size() && pattern[i + 1] == '?';
            const bool ends_alone =
                quantifiers == 0 && groups.size() == 1 && i + 1 + (lazy ? 1 : 0) == pattern.size();
            if (ends_alone) return false;
            if (last_atom.alternatives && subject_length > 12) return true;
            if (++quantifiers > 3 || subject_length > 64) return true;
            groups.back().quantified_inside = true;
            after_quantifier = true;
            continue;
        }
        after_quantifier = false;
        last_atom = Group{};
        if (c == '\\') {
            i = corvel_script::regexEscapeEnd(pattern, i);
        } else if (c == '[') {
            i = corvel_script::regexClassEnd(pattern, i);
        } else if (c == '(') {
            groups.emplace_back();
        } else if (c == ')' && groups.size() > 1) {
            last_atom = groups.back();
            groups.pop_back();
            groups.back().quantified_inside |= last_atom.quantified_inside;
            groups.back().alternatives |= last_atom.alternatives;
        } else if (c == '|') {
            groups.back().alternatives = true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    corvel_fuzz::InputReader in(data, size);
    const uint8_t choices = in.byte();
    const std::string_view unit = in.until(0xFF);
    const std::string_view pattern = in.until(0xFF);
    const std::string_view replacement_text = in.until(0xFF);
    const unsigned repeats = 1u << std::min(choices >> 4, 12);
    std::string subject;
    subject.reserve(unit.size() * repeats);
    for (unsigned k = 0; k < repeats; ++k) subject += unit;
    if (backtracks_badly(pattern, subject.size())) return -1;

    Variable replacement(std::string{replacement_text});
    if (choices & 1) {
        replacement = Variable::newTable();
        corvel_fuzz::InputReader pairs(reinterpret_cast<const uint8_t*>(replacement_text.data()),
                                       replacement_text.size());
        while (!pairs.empty()) {
            std::string_view pair = pairs.until(0xFE);
            size_t cut = pair.find('\xFD');
            (*replacement.tableRef())[std::string(pair.substr(0, cut))] =
                Variable(std::string(cut == std::string_view::npos ? "" : pair.substr(cut + 1)));
        }
    }
    try {
        Variable result = ScriptEngine::gsubImpl(Variable(subject), Variable(std::string{pattern}), replacement);
    } catch (const std::exception&) {
    }
    return 0;
}
