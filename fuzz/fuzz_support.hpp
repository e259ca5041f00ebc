// fuzz_support.hpp: what the libFuzzer targets share: a scratch folder of
// the process's own, standard output silenced, files made from input bytes,
// a reader that takes an input apart, a Lua state with the engine's API,
// and snapshots of the script variables and the scene that an input may
// change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <lua.hpp>

#include "graphics/scene_state.hpp"
#include "script/script_engine.hpp"
#include "script/variable.hpp"

namespace corvel_fuzz {

// A folder under /tmp that belongs to this process, made at the first call
// and removed with everything in it when the process exits.
const std::string& scratch_dir();

// Writes the bytes to scratch_dir()/name and answers the file's path.
std::string write_scratch(const std::string& name, std::string_view bytes);

// Standard output goes to /dev/null: the engine's print functions write
// there, and libFuzzer reports on standard error.
void silence_stdout();

// A Lua state as main makes it: the standard libraries and the engine's
// six tables and globals. The caller closes it.
lua_State* new_engine_state();

// The script engine's variables at one moment.
struct ScriptVariables {
    std::unordered_map<std::string, uint64_t> slotByName;
    std::vector<Variable> slots;
    decltype(ScriptEngine::defined) defined;
};
ScriptVariables save_script_variables();
// Puts the variables back. What the run made is released as the engine
// releases it at exit, arrays and tables that hold themselves included.
void restore_script_variables(const ScriptVariables& saved);

// The scene at one moment: the settings, the map layers, the textures,
// the quads with their index, and the lights.
struct SceneSnapshot {
    int32_t allowed_threads, accuracy, raytrace;
    float tile, distance, x, z, height, fov, reflection, min_bright, max_bright, fog_r, fog_g, fog_b, angle, tilt;
    MapLayer walls, roofs, floors, roofs_off, floors_off;
    std::vector<GossamImage*> textures;
    std::vector<Quad> faces;
    std::vector<std::vector<int32_t>> quad_grid;
    int64_t quad_grid_columns;
    std::vector<LightSource> lights;
};
SceneSnapshot save_scene();
void restore_scene(const SceneSnapshot& saved);

// Takes an input apart from the front; past its end every read gives 0 or
// the empty text.
class InputReader {
  public:
    InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ == size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
    // The next n bytes, or fewer at the end.
    std::string_view take(size_t n);
    // Up to (not including) the next separator byte, which is skipped.
    std::string_view until(uint8_t separator);
    std::string_view rest() { return take(size_ - at_); }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace corvel_fuzz
