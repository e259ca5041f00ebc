// sound_table.hpp: the engine-wide table of open sounds, the last of the
// engine-wide objects (engine_state.cpp defines it after all the others, so
// at exit it is destroyed first and no sound outlives the engine).
//
// Each backend derives its sound record from OpenSound. The table owns the
// records by handle until Audio.free; the virtual destructor lets it release
// a record without knowing the backend, so whatever links the engine-wide
// state links no sound library.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

struct OpenSound {
    OpenSound() = default;
    OpenSound(const OpenSound&) = delete;
    OpenSound& operator=(const OpenSound&) = delete;
    virtual ~OpenSound() = default;
};

// Held while the table is searched or changed; how much more a backend does
// under it is the backend's rule.
extern std::mutex playersMutex;
// Handle given to Lua -> the record behind it.
extern std::unordered_map<const void*, std::unique_ptr<OpenSound>> players;
