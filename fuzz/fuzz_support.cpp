// fuzz_support.cpp: the scratch folder, the silenced output, the input
// reader, the engine's Lua state and the scene's snapshot for the fuzzing
// targets.
#include "fuzz/fuzz_support.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "host/lua_api.hpp"
#include "script/script_engine.hpp"

namespace corvel_fuzz {

namespace {

struct ScratchDir {
    std::string path;
    ScratchDir() {
        // mkdtemp overwrites the six X's in place, so afterwards base holds the name of the folder
        // it made.
        std::string base = "/tmp/corvel-fuzz-XXXXXX";
        if (mkdtemp(base.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = base;
    }
    ~ScratchDir() {
        // The overload with an error code reports a failed removal instead of throwing, since an
        // exception leaving a destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

const std::string& scratch_dir() {
    static ScratchDir dir;
    return dir.path;
}

std::string write_scratch(const std::string& name, std::string_view bytes) {
    std::string path = scratch_dir() + "/" + name;
    // Truncating matters because targets reuse one name: a 10-byte input after a 50-byte one must
    // not keep 40 old bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

void silence_stdout() {
    // Text still buffered goes to the old output before descriptor 1 is replaced.
    std::fflush(stdout);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, 1);
        close(null);
    }
}

lua_State* new_engine_state() {
    lua_State* L = luaL_newstate();
    if (L == nullptr) std::abort();
    luaL_openlibs(L);
    register_functions(L);
    return L;
}

ScriptVariables save_script_variables() { return {engine.slotByName, engine.slots, engine.defined}; }

void restore_script_variables(const ScriptVariables& saved) {
    {
        // An engine's destructor empties every array and table its slots
        // reach, which breaks the cycles a script may have made.
        ScriptEngine released;
        // released dies at the closing brace, so the run's values are torn down before the saved
        // ones are copied in.
        released.slots = std::move(engine.slots);
    }
    // The three go back together, as a slot number indexes both slots and defined.
    engine.slotByName = saved.slotByName;
    engine.slots = saved.slots;
    engine.defined = saved.defined;
}

std::string_view InputReader::take(size_t n) {
    // at_ never passes size_, so the subtraction cannot wrap. With 10 bytes, at_ 8 and n 5, this
    // gives 2. The view points into the input and owns nothing.
    n = std::min(n, size_ - at_);
    std::string_view out(reinterpret_cast<const char*>(data_) + at_, n);
    at_ += n;
    return out;
}

std::string_view InputReader::until(uint8_t separator) {
    size_t end = at_;
    while (end < size_ && data_[end] != separator) ++end;
    std::string_view out(reinterpret_cast<const char*>(data_) + at_, end - at_);
    // For "ab,c" split at a comma, the first call gives "ab" and moves at_ to 3, the second gives
    // "c" and stops at 4.
    at_ = end < size_ ? end + 1 : end;
    return out;
}

SceneSnapshot save_scene() {
    // Values are matched to SceneSnapshot's fields by position, so a swap of two neighbouring
    // floats would still compile.
    return {AllowedThreads, step,      maxRaytrace, tileSize,        maxDistance,     playerx,    playery,
            cameraHeightOffset, hFOV,  reflectionIntensity, minBright,  maxBright,   fogR,      fogG,
            fogB,           cameraangle, cameratilt, walls,    roofs,           floors,      roofsOff,
            floorsOff,      textures,  faces,       quadGrid, quadGridColumns, lights};
}

void restore_scene(const SceneSnapshot& s) {
    AllowedThreads = s.allowed_threads;
    step = s.accuracy;
    maxRaytrace = s.raytrace;
    tileSize = s.tile;
    maxDistance = s.distance;
    playerx = s.x;
    playery = s.z;
    cameraHeightOffset = s.height;
    hFOV = s.fov;
    reflectionIntensity = s.reflection;
    minBright = s.min_bright;
    maxBright = s.max_bright;
    fogR = s.fog_r;
    fogG = s.fog_g;
    fogB = s.fog_b;
    cameraangle = s.angle;
    cameratilt = s.tilt;
    walls = s.walls;
    roofs = s.roofs;
    floors = s.floors;
    roofsOff = s.roofs_off;
    floorsOff = s.floors_off;
    // Only the pointers are copied: restoring neither frees images made since nor brings back
    // freed ones.
    textures = s.textures;
    faces = s.faces;
    // quadGrid and its column count belong to faces, so all three are restored together.
    quadGrid = s.quad_grid;
    quadGridColumns = s.quad_grid_columns;
    lights = s.lights;
}

}  // namespace corvel_fuzz
