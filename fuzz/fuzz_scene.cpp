// fuzz_scene.cpp: the scene as a game loads it and draws it. Gossam.setMap
// with a small grid of every layer, textures and quads whose corners come
// from a palette of hostile numbers (NaN, +-inf, huge, tiny, negative),
// lights, the camera and the render settings (size, distance, field of
// view, tilt, accuracy, reflections and the thread count) set to such
// numbers too; then a ray-cast frame, a projected frame, a point
// projected, the movement functions and setQuads once more.
//
// Input: two bytes for the grid (1 to 8 rows and columns), five bytes a
// cell for the layers, a byte for the number of quads (0 to 7) and thirteen
// a quad, a byte for the number of lights (0 to 3) and seven a light, then
// one byte a setting and four for the frame. Each number is a palette
// entry chosen by one byte.
//
// Every input starts from the scene as it was before the first one.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "graphics/scene_state.hpp"

namespace {

lua_State* L = nullptr;

const double kNumbers[] = {
    0, 1, -1, 0.5, 2, 3, 8, 16, 24, 47.99, 100, -8, -100, 255, 1000, 1e6,
    1e30, -1e30, 1e300, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(), 1e-30, -1e-30, 2147483648.0, -2147483649.0, 4294967296.0,
    9.3e18, 0.0001, 6.2831853, -1.5707963, 90,
};

double number(corvel_fuzz::InputReader& in) { return kNumbers[in.byte() % (sizeof kNumbers / sizeof kNumbers[0])]; }

// Calls Gossam.<name> with the numbers given; errors are the function's own.
void gossam(const char* name, std::initializer_list<double> args) {
    lua_getglobal(L, "Gossam");
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
    for (double a : args) lua_pushnumber(L, a);
    if (lua_pcall(L, static_cast<int>(args.size()), 0, 0) != LUA_OK) lua_pop(L, 1);
}

// Calls Gossam.<name>(image) for the image at index.
void draw(const char* name, int image) {
    lua_getglobal(L, "Gossam");
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
    lua_pushvalue(L, image);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) lua_pop(L, 1);
}

int create_image(int w, int h, int r, int g, int b) {
    lua_getglobal(L, "Gossam");
    lua_getfield(L, -1, "createImage");
    lua_remove(L, -2);
    for (int v : {w, h, r, g, b, 255}) lua_pushinteger(L, v);
    lua_call(L, 6, 1);
    return lua_gettop(L);
}

void kill_image(int index) {
    lua_getglobal(L, "Gossam");
    lua_getfield(L, -1, "killImage");
    lua_remove(L, -2);
    lua_pushvalue(L, index);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) lua_pop(L, 1);
}

// A layer of rows x cols cells, each value from one input byte.
void push_layer(corvel_fuzz::InputReader& in, int rows, int cols, int (*value)(uint8_t)) {
    lua_createtable(L, rows, 0);
    for (int i = 1; i <= rows; ++i) {
        lua_createtable(L, cols, 0);
        for (int j = 1; j <= cols; ++j) {
            lua_pushinteger(L, value(in.byte()));
            lua_rawseti(L, -2, j);
        }
        lua_rawseti(L, -2, i);
    }
}

void push_quads(corvel_fuzz::InputReader& in) {
    int count = in.byte() % 8;
    lua_createtable(L, count, 0);
    for (int k = 1; k <= count; ++k) {
        lua_createtable(L, 0, 5);
        for (const char* corner : {"tl", "tr", "br", "bl"}) {
            lua_createtable(L, 3, 0);
            for (int c = 1; c <= 3; ++c) {
                lua_pushnumber(L, number(in));
                lua_rawseti(L, -2, c);
            }
            lua_setfield(L, -2, corner);
        }
        lua_pushinteger(L, static_cast<int>(in.byte() % 6) - 1);
        lua_setfield(L, -2, "texture");
        lua_rawseti(L, -2, k);
    }
}

// The scene as it was before the first input.
corvel_fuzz::SceneSnapshot initial;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    corvel_fuzz::silence_stdout();
    L = corvel_fuzz::new_engine_state();
    initial = corvel_fuzz::save_scene();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    corvel_fuzz::InputReader in(data, size);
    lua_settop(L, 0);
    const int rows = in.byte() % 8 + 1, cols = in.byte() % 8 + 1;
    // Textures 1 to 3 (a quad's texture may be -1 to 4). One may be freed before the frame.
    const int tex1 = create_image(4, 4, 200, 10, 10), tex2 = create_image(1, 3, 10, 200, 10),
              tex3 = create_image(2, 2, 10, 10, 200);
    // setMap(walls, floors, roofs, roofsOffset, floorsOffset, textures, quads)
    lua_getglobal(L, "Gossam");
    lua_getfield(L, -1, "setMap");
    lua_remove(L, -2);
    push_layer(in, rows, cols, [](uint8_t b) { return b < 160 ? 0 : b % 5 - 1; });
    push_layer(in, rows, cols, [](uint8_t b) { return static_cast<int>(b % 5); });
    push_layer(in, rows, cols, [](uint8_t b) { return static_cast<int>(b % 5); });
    push_layer(in, rows, cols, [](uint8_t b) { return b < 200 ? static_cast<int>(b % 9) - 4 : (b & 1 ? INT32_MAX : INT32_MIN); });
    push_layer(in, rows, cols, [](uint8_t b) { return b < 200 ? static_cast<int>(b % 9) - 4 : (b & 1 ? INT32_MAX : INT32_MIN); });
    lua_createtable(L, 4, 0);  // {nil, tex1, tex2, tex3}: its array part gives the raw length 4
    for (int k = 0; k < 3; ++k) {
        lua_pushvalue(L, tex1 + k);
        lua_rawseti(L, -2, k + 2);
    }
    push_quads(in);
    if (lua_pcall(L, 7, 0, 0) != LUA_OK) lua_pop(L, 1);

    for (int k = in.byte() % 4; k > 0; --k) {
        double v[7];
        for (double& x : v) x = number(in);
        gossam("spawnLight", {v[0], v[1], v[2], v[3], v[4], v[5], v[6]});
    }
    const uint8_t which = in.byte();
    if (which & 1) gossam("setSize", {number(in)});
    gossam("setPlayerPosition", {number(in), number(in)});
    gossam("setPlayerRotation", {number(in)});
    gossam("setTilt", {number(in)});
    gossam("setPlayerHeight", {number(in), number(in)});
    if (which & 2) gossam("setFov", {number(in)});
    if (which & 4) gossam("setRenderDistance", {number(in)});
    gossam("threads", {(which & 8) ? number(in) : static_cast<double>(in.byte() % 9)});
    gossam("setAccuracy", {(which & 16) ? number(in) : static_cast<double>(in.byte() % 9)});
    gossam("setReflection", {number(in)});
    gossam("setRaytrace", {(which & 32) ? number(in) : static_cast<double>(in.byte() % 4)});
    gossam("fog", {number(in), number(in), number(in)});
    gossam("setLightLevel", {number(in), number(in)});
    if (which & 64) kill_image(tex2);  // a texture freed while the map still lists it

    const int frame = create_image(in.byte() % 64 + 1, in.byte() % 48 + 1, 0, 0, 0);
    draw("raycast", frame);
    draw("projection", frame);
    gossam("project", {std::trunc(in.byte() - 128.0), std::trunc(in.byte() - 128.0), 5, 1});
    gossam("movePlayer", {number(in), 1});
    gossam("dontMovePlayer", {number(in), 0});
    if (which & 128) {
        lua_getglobal(L, "Gossam");
        lua_getfield(L, -1, "setQuads");
        lua_remove(L, -2);
        push_quads(in);
        if (lua_pcall(L, 1, 0, 0) != LUA_OK) lua_pop(L, 1);
        draw("raycast", frame);
    }
    kill_image(frame);
    kill_image(tex1);
    if (!(which & 64)) kill_image(tex2);
    kill_image(tex3);
    gossam("clearLights", {});
    corvel_fuzz::restore_scene(initial);
    lua_settop(L, 0);
    return 0;
}
