// compiled_differences.hpp: where a corpus case run compiled differs from
// the same text run line by line.
//
// The corpus tables hold what a text gives on the line interpreter. A script
// text normally runs compiled; an error-free text gives the same output,
// variables and random draws on both paths, and every case not named in the
// difference table is expected to be the same on both. The table names each
// case that differs, with the kind of intended difference and what the
// compiled run gives instead.
#pragma once

#include <string>

#include "tests/script/corpus.hpp"

namespace corvel_both_paths {

// The case as it reads when its scripts run compiled (as written).
corvel_corpus::CorpusCase onCompiledPath(const std::string& group, const corvel_corpus::CorpusCase& c);

// The case as it reads when every script of it ends with the line that makes
// the compiler decline it (kForceLineInterpreter). That runs the whole text
// on the line interpreter, except where an earlier line already fails to
// compile: the compile error is then reported first.
corvel_corpus::CorpusCase onForcedLinePath(const std::string& group, const corvel_corpus::CorpusCase& c);

// Problems of the difference table itself: entries that name no case of the
// corpus, or that change nothing. Empty when the table is sound.
std::string differenceTableProblems();

}  // namespace corvel_both_paths
