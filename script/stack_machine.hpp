// stack_machine.hpp: executes a compiled program over a stack of values,
// with the script's variables in the engine's slots.
#pragma once

#include <vector>

#include "script/script_engine.hpp"
#include "script/vm.hpp"

namespace corvel_script {

// How a program whose stack depths verify is run: with its common sequences
// joined (what runScript does), or one instruction at a time with every
// check, the way a program that does not verify runs. Both give the same
// results and messages; the tests compare them.
enum class Dispatch { Joined, Stepwise };

// Runs the program from its first instruction until Halt or past the last
// instruction. The engine's lineIndex and lineText show the line of the
// instruction running whenever a host function is called, after a failure
// and at the end. Every failure is a std::runtime_error with a bare message
// (no line, token or hint) and ends the run; stores made before it stay in
// the engine.
void runProgram(ScriptEngine& state, const CompiledProgram& program,
                const std::vector<ScriptEngine::ParsedLine>& lines, Dispatch dispatch = Dispatch::Joined);

}  // namespace corvel_script
