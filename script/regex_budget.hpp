// regex_budget.hpp: how much stack the standard regular-expression engine
// may need to compile a pattern and match it against a subject.
//
// The engine compiles with one recursion per term of the pattern and matches
// depth-first with one recursion per automaton state it passes, and a loop
// (* + {n}) can pass its states again for every subject byte. The estimate
// is an upper bound from the pattern's text: its length and the number of
// automaton states it compiles to (counted repetitions multiply their
// operand), times a per-frame cost measured with room to spare.
//
// Some patterns are refused before the engine sees them at all: the
// standard library reads the digits of a back-reference or of a counted
// repetition into a signed integer without a bound, so a long run of
// digits overflows it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvel_script {

// A number in a pattern that does not fit in 32 signed bits: in a
// back-reference (a backslash and a digit 1 to 9, then more digits) or in a
// counted repetition ("{m", "{m,n", closed or not). No pattern has that
// many groups, and the engine refuses such counts anyway.
enum class RegexNumberProblem { None, BackReference, Count };
RegexNumberProblem regexNumberProblem(const std::string& source);

// The index of the "]" that closes the class opening at source[open], read
// as the ECMAScript grammar of the standard library reads it: "]" closes
// at once ("[]" matches nothing, "[^]" any byte), a backslash escapes the
// byte after it ("\c" the two after it), and "[:name:]", "[.name.]" and
// "[=name=]" are members. source.size() when nothing closes it (the
// compiler then refuses the pattern at that class).
size_t regexClassEnd(std::string_view source, size_t open);

// The index of the last byte of the escape at source[backslash]: the byte
// after the backslash, or after "\c" the one after that.
size_t regexEscapeEnd(std::string_view source, size_t backslash);

// Up to this much stack, matching runs on the calling thread.
inline constexpr size_t kRegexInlineStackBytes = size_t{1} << 20;

// Bytes of stack the pattern (as compiled) and a subject of this length may
// need at worst. A pattern read with doubt (a class or group the compiler
// may read otherwise) counts as a loop over every byte and is never
// matched on the caller's stack.
size_t regexStackEstimate(const std::string& source, size_t subjectLength);

// The smallest worker stack that covers `needed`, or 0 when none does.
size_t regexWorkerStackFor(size_t needed);

// The longest subject this pattern can be matched against on the largest
// worker stack: 0 when the pattern alone needs too much, SIZE_MAX when the
// subject's length does not matter (a pattern without loops).
size_t regexSubjectLimit(const std::string& source);

}  // namespace corvel_script
