// builtins.hpp: the twenty built-in functions every engine starts with.
#pragma once

#include "script/script_engine.hpp"

namespace corvel_script {

// Enters the built-ins into the engine's function table, in their fixed
// order; each holds a reference to the engine for its clock and generator.
void registerBuiltins(ScriptEngine& state);

}  // namespace corvel_script
