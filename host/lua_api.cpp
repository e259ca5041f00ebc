// lua_api.cpp: the engine's Lua API as data: which Lua name binds to which
// native function in which table, and every global constant with its value.
// The order of each array is the order of registration.
#include "host/lua_api.hpp"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <variant>

#include "ai/ai_api.hpp"
#include "graphics/gossam_api.hpp"
#include "host/corvel_table.hpp"
#include "host/script_bridge.hpp"
#include "platform/backend.hpp"
#include "platform/input_state.hpp"

int doNothing(lua_State*) { return 0; }

#ifdef CORVEL_REGISTER_TEST_TABLES
// A test program's backend adds its own tables last (host/CMakeLists.txt:
// corvel_engine_with ... TEST_TABLES); no program that ships has any.
void register_test_tables(lua_State* L);
#endif

namespace {

const luaL_Reg metal_functions[] = {
    {"killTexture", doNothing},
    {"renderImage", renderImage},
    {"updateInput", updateInput},
    {"forceUpdate", forceUpdate},
    {"exchangeBuffer", doNothing},
    {"setup2D", doNothing},
    {"getTitle", getName},
    {"getWindow", getWindow},
    {"clearTouchBar", clearTouchBarButtons},
    {"setTouchBarButton", setTouchBarButton},
    {"setTouchBarButtonImage", setTouchBarButtonImage},
    {"setTitle", renameWindow},
    {"clearBuffer", clearBuffer},
    {"checkClose", checkClose},
    {"killWindow", killWindow},
    {"spawnWindow", spawnWindow},
    {nullptr, nullptr},
};

const luaL_Reg corvel_functions[] = {
    {"runScript", CorvelScript},
    {"getVar", CorvelGet},
    {"setVar", CorvelSet},
    {"getGlobalTime", getGClock},
    {"getClock", getClock},
    {"sleep", lua_sleep},
    {"checkButton", lua_checkbounds},
    {"pushButton", pushButton},
    {"clearButtons", clearButtons},
    {"checksum", lua_calculateChecksum},
    {"getPath", getPath},
    {nullptr, nullptr},
};

const luaL_Reg audio_functions[] = {
    {"open", OpenAudio}, {"play", PlayAudio}, {"pause", PauseAudio},
    {"free", FreeAudio}, {"clear", ClearAudio}, {nullptr, nullptr},
};

const luaL_Reg font_functions[] = {
    {"renderText", renderText}, {"resizeFont", resizeFont},
    {"killFont", killFont},     {"loadFont", loadFont},
    {nullptr, nullptr},
};

// A global constant's initial value. The key globals and the mouse position
// are read from the engine's input state at registration time; the key
// globals stand in the list as one row that stands for the whole key table.
struct AllKeys {};
struct MouseCoord { const int32_t* coord; };
using ConstantValue = std::variant<bool, lua_Integer, const char*, AllKeys, MouseCoord>;

struct Constant {
    const char* name;
    ConstantValue value;
};

constexpr lua_Integer I(lua_Integer v) { return v; }

const Constant constants[] = {
    // platform flags (their final values)
    {"METAL_ENABLED", true}, {"QUARTZ_ENABLED", false}, {"MIXER_ENABLED", true},
    {"CORVELSCRIPT_ENABLED", true}, {"MIXER_SKIP_SLIDE", false},
    // Lua version: the major version as an integer, not Lua's version text
    {"LUA_VERSION_MAJOR", I(5)}, {"LUA_VERSION_MINOR", I(4)}, {"LUA_VERSION_PATCH", I(8)},
    {"LUA_VERSION", I(5)},
    // game script
    {"CORVEL_SCRIPT", "visual-novel.lua"},
    // Corvel.setVar type codes
    {"CORVEL_INT", I(0)}, {"CORVEL_FLOAT", I(1)}, {"CORVEL_BOOL", I(2)},
    {"CORVEL_STRING", I(3)}, {"CORVEL_FUNCTION", I(4)}, {"CORVEL_POINTER", I(5)},
    // screen
    {"CORVEL_SCREEN_Y", I(544)}, {"CORVEL_SCREEN_X", I(960)}, {"CORVEL_SCREEN_CULL_FAR", I(100)},
    {"CORVEL_SCREEN_CULL_NEAR", I(0)}, {"CORVEL_SCREEN_FOV", I(90)},
    // debug switches
    {"debugger", false}, {"debuggerdeep", false}, {"textframebuffer", false},
    {"checksumBypass", false},
    // machine profile, filled in by the bootstrap
    {"CORVEL_PROCESSOR_NAME", I(0)}, {"CORVEL_PROCESSOR", I(0)}, {"CORVEL_OS_PLATFORM", I(0)},
    {"CORVEL_OS_VERSION", I(0)},
    // engine version
    {"CORVEL_ENGINE_VERSION", "v0.9"}, {"CORVEL_ENGINE_POSTFIX", "BETA"},
    // frame time in milliseconds
    {"CORVEL_FRAMERATE", I(41)},
    // player
    {"CORVEL_FEMALE", false},
    // audio
    {"CORVEL_AUDIO_OFFSET", I(0)}, {"CORVEL_AUDIO_PLAYING", false},
    // keys: the 44 key globals of the shared key table, in its order
    {"CORVEL_KEY_*", AllKeys{}},
    // Touch Bar
    {"CORVEL_TOUCHBAR_1", false}, {"CORVEL_TOUCHBAR_2", false}, {"CORVEL_TOUCHBAR_3", false},
    {"CORVEL_TOUCHBAR_4", false},
    // mouse button codes
    {"CORVEL_MOUSE_NIL", I(0)}, {"CORVEL_MOUSE_LEFT", I(1)}, {"CORVEL_MOUSE_MIDDLE", I(2)},
    {"CORVEL_MOUSE_RIGHT", I(3)},
    // mouse buttons held: 1 left, 2 right, 3 middle
    {"CORVEL_MOUSE_1", false}, {"CORVEL_MOUSE_2", false}, {"CORVEL_MOUSE_3", false},
    // mouse position
    {"CORVEL_MOUSE_X", MouseCoord{&mousex}}, {"CORVEL_MOUSE_Y", MouseCoord{&mousey}},
    // scratch values
    {"CORVEL_TMP0", I(0)}, {"CORVEL_TMP1", I(0)}, {"CORVEL_TMP2", I(0)}, {"CORVEL_TMP3", I(0)},
    {"CORVEL_TMP4", I(0)}, {"CORVEL_TMP5", I(0)}, {"CORVEL_TMP6", I(0)}, {"CORVEL_TMP7", I(0)},
    {"CORVEL_TMP8", I(0)}, {"CORVEL_TMP9", I(0)},
    // render scratch
    {"CORVEL_RENDER_TMP", I(-1)}, {"CORVEL_RENDER_TMP2", I(-1)},
    // render codes
    {"CORVEL_RENDER_1", I(1)}, {"CORVEL_RENDER_2", I(2)}, {"CORVEL_RENDER_3", I(3)},
    {"CORVEL_RENDER_4", I(4)}, {"CORVEL_RENDER_5", I(5)}, {"CORVEL_RENDER_6", I(6)},
    {"CORVEL_RENDER_7", I(7)}, {"CORVEL_RENDER_8", I(8)}, {"CORVEL_RENDER_9", I(9)},
    {"CORVEL_RENDER_10", I(10)}, {"CORVEL_RENDER_11", I(11)}, {"CORVEL_RENDER_12", I(12)},
    {"CORVEL_RENDER_13", I(13)},
    {"CORVEL_RENDER_S1", I(1)}, {"CORVEL_RENDER_S2", I(2)}, {"CORVEL_RENDER_S3", I(3)},
    {"CORVEL_RENDER_S4", I(4)}, {"CORVEL_RENDER_S5", I(5)}, {"CORVEL_RENDER_S6", I(6)},
    {"CORVEL_RENDER_S7", I(7)}, {"CORVEL_RENDER_S8", I(8)}, {"CORVEL_RENDER_S9", I(9)},
    {"CORVEL_RENDER_S10", I(10)}, {"CORVEL_RENDER_S11", I(11)}, {"CORVEL_RENDER_S12", I(12)},
    {"CORVEL_RENDER_S13", I(13)},
    {"CORVEL_RENDER_SKIP_PARALLAX", false},
    // weather
    {"CORVEL_WEATHER_LAYER", I(-1)}, {"CORVEL_WEATHER_CLEAR", I(0)}, {"CORVEL_WEATHER_LEAF", I(1)},
    {"CORVEL_WEATHER_LAYER_IMAGE1", I(0)}, {"CORVEL_WEATHER_LAYER_IMAGE2", I(0)},
    {"CORVEL_WEATHER_LAYER_IMAGE3", I(0)}, {"CORVEL_WEATHER_LAYER_IMAGE4", I(0)},
    {"CORVEL_WEATHER_LAYER_IMAGE5", I(0)},
    {"CORVEL_WEATHER_LAYER_PATH1", I(0)}, {"CORVEL_WEATHER_LAYER_PATH2", I(0)},
    {"CORVEL_WEATHER_LAYER_PATH3", I(0)}, {"CORVEL_WEATHER_LAYER_PATH4", I(0)},
    {"CORVEL_WEATHER_LAYER_PATH5", I(0)},
    // colour modes of Gossam.modifyImage
    {"CORVEL_GREYSCALE", I(1)}, {"CORVEL_INACTIVE", I(2)}, {"CORVEL_COLOUR_INVERT", I(4)},
    {"CORVEL_COLOUR_FILL", I(5)}, {"CORVEL_AETHER_INVERT", I(3)}, {"CORVEL_AETHER_CLEANUP", I(6)},
    {"CORVEL_AETHER_FILL", I(7)}, {"CORVEL_AETHER_SET", I(8)},
    // inactive characters
    {"CORVEL_INACTIVE_1", false}, {"CORVEL_INACTIVE_2", false}, {"CORVEL_INACTIVE_3", false},
    {"CORVEL_INACTIVE_4", false},
    // render layers
    {"CORVEL_LAYER_FRAMEBUFFER", I(1)}, {"CORVEL_LAYER_BACKGROUND", I(2)},
    {"CORVEL_LAYER_CHARACTER", I(3)}, {"CORVEL_LAYER_FOREGROUND", I(4)},
    {"CORVEL_LAYER_SUPERGROUND", I(5)},
    // render items and interface elements (there is no code 30)
    {"CORVEL_SKIP", I(10)}, {"CORVEL_IMAGE", I(11)}, {"CORVEL_TEXT", I(12)},
    {"CORVEL_TEXT_SLIDE_RIGHT", I(13)}, {"CORVEL_TEXT_SLIDE_LEFT", I(14)},
    {"CORVEL_CHARACTER1", I(15)}, {"CORVEL_CHARACTER2", I(16)}, {"CORVEL_CHARACTER3", I(17)},
    {"CORVEL_CHARACTER4", I(18)}, {"CORVEL_PARALLAX", I(19)}, {"CORVEL_PARALLAX_UIFG", false},
    {"CORVEL_BACKGROUND", I(20)}, {"CORVEL_INTERFACE", I(21)}, {"CORVEL_MESSAGE", I(22)},
    {"CORVEL_DATE", I(23)}, {"CORVEL_TIME", I(24)}, {"CORVEL_NAME", I(25)},
    {"CORVEL_TITLE", I(26)}, {"CORVEL_LOCATION", I(27)}, {"CORVEL_REGION", I(28)},
    {"CORVEL_WEATHER", I(29)}, {"CORVEL_OPTION_1", I(31)}, {"CORVEL_OPTION_2", I(32)},
    {"CORVEL_OPTION_3", I(33)},
    // menus and game modes
    {"CORVEL_MENU_MAIN", I(50)}, {"CORVEL_MENU_PAUSE", I(51)}, {"CORVEL_MENU_SAVE", I(52)},
    {"CORVEL_MENU_OPTION", I(53)}, {"CORVEL_GAME_VISUAL_NOVEL", I(54)},
    {"CORVEL_GAME_TARGET", I(54)}, {"CORVEL_CREDIT", I(55)}, {"CORVEL_GAME_NEW", I(56)},
    {"CORVEL_GAME_LOAD", I(57)}, {"CORVEL_RENDER_EXIT", I(58)},
    // misspelt booleans that game scripts use
    {"fasle", false}, {"flase", false}, {"flse", false},
    {"tre", true}, {"tue", true}, {"ture", true},
};

static_assert(std::size(constants) - 1 + kKeyCount == 201);

// Sets the constant's global (for the key row, every key's global). The
// value is read with std::get_if, which cannot throw: std::visit and
// std::get need the library's bad_variant_access, which the oldest macOS
// the programs run on does not have.
void set_constant(lua_State* L, const Constant& c) {
    static_assert(std::variant_size_v<ConstantValue> == 5, "every kind of value is pushed below");
    if (std::holds_alternative<AllKeys>(c.value)) {
        for (const KeyRow& key : kKeyTable) {
            lua_pushboolean(L, *key.state);
            lua_setglobal(L, key.global);
        }
        return;
    }
    if (const bool* b = std::get_if<bool>(&c.value)) lua_pushboolean(L, *b);
    else if (const lua_Integer* i = std::get_if<lua_Integer>(&c.value)) lua_pushinteger(L, *i);
    else if (const char* const* s = std::get_if<const char*>(&c.value)) lua_pushstring(L, *s);
    else if (const MouseCoord* m = std::get_if<MouseCoord>(&c.value)) lua_pushinteger(L, *m->coord);
    lua_setglobal(L, c.name);
}

// A new global table of the entries; then each binding's function goes to
// its placeholder entry, which keeps the table's order.
void set_table(lua_State* L, const char* name, const luaL_Reg* functions, const luaL_Reg* bindings = nullptr) {
    lua_newtable(L);
    luaL_setfuncs(L, functions, 0);
    for (; bindings != nullptr && bindings->name != nullptr; ++bindings) {
        lua_pushcfunction(L, bindings->func);
        lua_setfield(L, -2, bindings->name);
    }
    lua_setglobal(L, name);
}

// The backend's entries of the Gossam table.
const luaL_Reg backend_image_files[] = {
    {"saveImage", saveImage},
    {"loadPNG", loadPNG},
    {nullptr, nullptr},
};

}  // namespace

const luaL_Reg* registered_entries(const char* table) {
    const struct {
        const char* name;
        const luaL_Reg* entries;
    } tables[] = {
        {"Metal", metal_functions},   {"Corvel", corvel_functions}, {"Audio", audio_functions},
        {"Font", font_functions},     {"Gossam", gossam_functions}, {"AI", kx_ai::get_ai_functions()},
    };
    for (const auto& t : tables)
        if (std::strcmp(t.name, table) == 0) return t.entries;
    return nullptr;
}

void register_functions(lua_State* L) {
    set_table(L, "Metal", metal_functions);
    set_table(L, "Corvel", corvel_functions);
    set_table(L, "Audio", audio_functions);
    set_table(L, "Font", font_functions);
    set_table(L, "Gossam", gossam_functions, backend_image_files);

    if (luaL_newmetatable(L, "kx_ai.model")) {
        lua_pushcfunction(L, kx_ai::ai_model_gc);
        lua_setfield(L, -2, "__gc");
    }
    lua_pop(L, 1);

    set_table(L, "AI", kx_ai::get_ai_functions());

    for (const Constant& c : constants) set_constant(L, c);
#ifdef CORVEL_REGISTER_TEST_TABLES
    register_test_tables(L);
#endif
}
