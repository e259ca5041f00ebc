// engine_state.cpp: every process-wide object of the engine, in construction
// order. Keep them in this one file: C++ constructs objects of one
// translation unit in the order they are defined, and the engine relies on
// that order (the script engine first, the sound table last).
#include "host/engine_state.hpp"

#include "graphics/gossam_image.hpp"
#include "graphics/scene_state.hpp"
#include "platform/sound_table.hpp"
#include "script/script_engine.hpp"

// 1. The script engine.
ScriptEngine engine;

// 2. The program directory: a single space until main sets it.
std::string path = " ";

// 3. The screen-button list.
std::vector<buttonVec> buttons;

// 4. The two wall-clock origins, each from a reading of its own.
WallClock::time_point wtime = WallClock::now();
WallClock::time_point gtime = WallClock::now();

// 5. The scene containers, with the freed-image set (and beside it the
//    registry of live images) between the textures and the faces.
MapLayer walls;
MapLayer roofs;
MapLayer floors;
MapLayer roofsOff;
MapLayer floorsOff;
std::vector<GossamImage*> textures;
std::unordered_set<const GossamImage*> freedGossamImages;
std::unordered_set<const GossamImage*> liveGossamImages;
namespace {
// Destroyed just before the registry: releases the images still alive.
struct LiveImageReaper {
    ~LiveImageReaper() { gossam_release_all_images(); }
} live_image_reaper;
}  // namespace
std::vector<Quad> faces;
std::vector<std::vector<int32_t>> quadGrid;
int64_t quadGridColumns = 0;
std::vector<LightSource> lights;

// 6. The platform backend's table of open sounds, after the mutex that
//    guards it. Destroyed first at exit: each sound still open is stopped
//    and released there by its backend's record, so no playback outlives
//    the engine.
std::mutex playersMutex;
std::unordered_map<const void*, std::unique_ptr<OpenSound>> players;
