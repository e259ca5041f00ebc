// game_cases.hpp: runs a table of Lua expressions inside one game script
// of the real program and hands back what each gave, so a test can compare
// many helper results at the cost of one run.
//
// Each expression runs in protected mode after the prelude (Lua statements
// of the game). Its results are shown joined by ", ": texts as they are,
// numbers as Lua writes them (1.0 is a float, 1 an integer), nil, booleans,
// and tables as {key=value,...} with sorted keys; an error shows as
// "error: " and the message.
#pragma once

#include <string>
#include <vector>

#include "tests/harness/app_dir.hpp"

namespace corvel_test {

struct GameCase {
    std::string expression;
    std::string expected;
};

// The shown results, one for each expression, in order. Fails the test
// (and returns fewer) when the run does not end normally.
std::vector<std::string> eval_in_game(const AppDir& app, const std::vector<std::string>& expressions,
                                      const std::string& prelude = "");

// A number as "%.17g" writes it, so every bit is compared.
std::string g17(double value);

// A case expression that first runs Lua statements, then gives the
// results: (function() statements return results end)().
inline std::string then(const std::string& statements, const std::string& results) {
    return "(function() " + statements + "\n return " + results + " end)()";
}

// Runs every case in one game and expects each shown result.
void expect_game_cases(const AppDir& app, const std::vector<GameCase>& cases,
                       const std::string& prelude = "");

}  // namespace corvel_test
