// engine_state.hpp: the engine-wide objects that exist before main runs.
//
// They are all defined in engine_state.cpp, in one translation unit, so that
// their construction order is the order written there and their destruction
// the reverse.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// A rectangular screen button: two horizontal edges, two vertical edges (each
// pair in either order) and the value a hit returns.
struct buttonVec {
    int32_t x1, x2, y1, y2, id;
};

using WallClock = std::chrono::system_clock;

extern std::string path;                 // program directory, set by main
extern std::vector<buttonVec> buttons;   // screen buttons, in push order
extern WallClock::time_point wtime;      // origin of Corvel.getClock, moved by each call
extern WallClock::time_point gtime;      // origin of Corvel.getGlobalTime, fixed
