// compiler.hpp: CorvelScript text (the lexed lines of one run) to a flat
// program for the stack machine.
//
// The whole text is compiled before any of it runs, and compiling stops at
// the first error, so a syntax error or an unknown function anywhere stops
// the run before its first statement. Errors are full reports raised through
// ScriptEngine::throwError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/script_engine.hpp"
#include "script/vm.hpp"

namespace corvel_script {

// Thrown, without content, for the one construct the compiler leaves to the
// line interpreter: a statement that begins with a name followed by "[".
// It is not an error: the run driver catches it and runs the whole text on
// the line interpreter instead.
struct UnsupportedCompilePath {};

// Compiles the lines of one run. Sets the engine's lineIndex and lineText to
// each line it compiles; creates slots for the names it meets (they stay in
// the engine, undefined until a store reaches them).
CompiledProgram compileScript(ScriptEngine& state, const std::vector<ScriptEngine::ParsedLine>& lines);

// The slot of a variable name: the existing one, or a new slot holding int 0,
// not yet defined.
int32_t slotFor(ScriptEngine& state, const std::string& name);

}  // namespace corvel_script
