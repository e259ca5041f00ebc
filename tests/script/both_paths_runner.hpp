// both_paths_runner.hpp: runs corpus cases on an engine of their own in this
// process, with the script's standard output captured and the variables
// described as Corvel.getVar would give them to Lua.
#pragma once

#include <functional>
#include <string>

#include "script/script_engine.hpp"
#include "tests/script/corpus_runner.hpp"

namespace corvel_both_paths {

using RunFn = std::function<void(ScriptEngine&, const std::string&)>;

// Runs every script of the case in order on a new engine.
corvel_corpus::CaseResult runOnEngine(const corvel_corpus::CorpusCase& c, const RunFn& run);

// The line that, appended to a text, makes the compiler decline it, so the
// whole text runs on the line interpreter.
inline const char* const kForceLineInterpreter = "\nzz[0] = 0";

}  // namespace corvel_both_paths
