// stack_machine.hpp: executes a compiled program over a stack of values,
// with the script's variables in the engine's slots.
#pragma once

#include <vector>

#include "script/script_engine.hpp"
#include "script/vm.hpp"

namespace corvel_script {

// Runs the program from its first instruction until Halt or past the last
// instruction. Keeps the engine's lineIndex and lineText on the line of the
// instruction running. Every failure is a std::runtime_error with a bare
// message (no line, token or hint) and ends the run; stores made before it
// stay in the engine.
void runProgram(ScriptEngine& state, const CompiledProgram& program,
                const std::vector<ScriptEngine::ParsedLine>& lines);

}  // namespace corvel_script
