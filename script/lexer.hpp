// lexer.hpp: script text to the lines and tokens of one run.
#pragma once

#include <string>
#include <vector>

#include "script/script_engine.hpp"

// Lexes script text into one ParsedLine per source line, recording each line
// as the current position of `state`; an unterminated string is a script error.
std::vector<ScriptEngine::ParsedLine> lexScript(ScriptEngine& state, const std::string& text);
