// scene_settings_lua.cpp: the Gossam setters and getters of the scene's
// settings and camera, the light list and camera movement.
//
// Numbers are read with Lua's plain conversion (anything else reads as 0);
// float settings keep the number rounded to single precision, integer
// settings its truncation toward zero. Getters that return integers truncate.
#include <cmath>

#include "graphics/gossam_api.hpp"
#include "graphics/gossam_image.hpp"
#include "graphics/scene_state.hpp"
#include "lua_common/lua_numbers.hpp"

namespace {

// The degree-to-radian factor the engine has always used; a round trip
// through setFov and getFov therefore loses a degree.
constexpr double kDegree = 0.0174533;

float float_arg(lua_State* L, int arg) { return corvel::to_single(gossam_number(L, arg)); }
int32_t int_arg(lua_State* L, int arg) { return corvel::saturate_int32(gossam_number(L, arg)); }

int push_truncated(lua_State* L, double v) {
    lua_pushinteger(L, corvel::saturate_int64(v));
    return 1;
}

// Where movePlayer would take the camera.
void moved_position(double distance, bool forward, float& x, float& z) {
    const float d = corvel::to_single(distance);
    const float a = cameraangle;
    x = playerx;
    z = playery;
    if (forward) {
        x += d * std::cos(a);
        z += d * std::sin(a);
    } else {
        x -= d * std::sin(a);
        z += d * std::cos(a);
    }
}

}  // namespace

int setSize(lua_State* L) {
    tileSize = float_arg(L, 1);
    return 0;
}

int setLightLevel(lua_State* L) {
    minBright = float_arg(L, 1);
    maxBright = float_arg(L, 2);
    return 0;
}

int spawnLight(lua_State* L) {
    // Each colour is cut to a whole number before it is scaled to 0..1.
    auto channel = [&](int arg) {
        return static_cast<float>(std::trunc(gossam_number(L, arg))) / 255.0f;
    };
    LightSource light{float_arg(L, 1), tileSize - float_arg(L, 3), float_arg(L, 2),
                      channel(4),      channel(5),                 channel(6),
                      float_arg(L, 7)};
    return gossam_guard(L, [&] {
        lights.push_back(light);
        return 0;
    });
}

int clearLights(lua_State* L) {
    lights.clear();
    return 0;
}

int setPlayerHeight(lua_State* L) {
    cameraHeightOffset = corvel::to_single(gossam_number(L, 1) + gossam_number(L, 2) / 12.0);
    return 0;
}

int getPlayerHeight(lua_State* L) {
    lua_pushnumber(L, cameraHeightOffset);
    return 1;
}

int setPlayerPosition(lua_State* L) {
    playerx = float_arg(L, 1);
    playery = float_arg(L, 2);
    return 0;
}

int getPlayerPosition(lua_State* L) {
    push_truncated(L, playerx);
    push_truncated(L, playery);
    return 2;
}

int setPlayerRotation(lua_State* L) {
    cameraangle = float_arg(L, 1);
    return 0;
}

int getPlayerRotation(lua_State* L) { return push_truncated(L, cameraangle); }

int setTilt(lua_State* L) {
    cameratilt = float_arg(L, 1);
    return 0;
}

int getTilt(lua_State* L) { return push_truncated(L, cameratilt); }

int setRenderDistance(lua_State* L) {
    maxDistance = float_arg(L, 1);
    return 0;
}

int getRenderDistance(lua_State* L) { return push_truncated(L, maxDistance); }

int setFov(lua_State* L) {
    hFOV = corvel::to_single(gossam_number(L, 1) * kDegree);
    return 0;
}

int getFov(lua_State* L) { return push_truncated(L, hFOV / kDegree); }

int setAccuracy(lua_State* L) {
    step = int_arg(L, 1);
    return 0;
}

int getAccuracy(lua_State* L) {
    lua_pushinteger(L, step);
    return 1;
}

int setThreading(lua_State* L) {
    AllowedThreads = int_arg(L, 1);
    return 0;
}

int setFog(lua_State* L) {
    fogR = float_arg(L, 1);
    fogG = float_arg(L, 2);
    fogB = float_arg(L, 3);
    return 0;
}

int setReflection(lua_State* L) {
    reflectionIntensity = float_arg(L, 1);
    return 0;
}

int setRaytrace(lua_State* L) {
    maxRaytrace = int_arg(L, 1);
    return 0;
}

int movePlayer(lua_State* L) {
    moved_position(gossam_number(L, 1), lua_toboolean(L, 2), playerx, playery);
    return 0;
}

int dontMovePlayer(lua_State* L) {
    float x = 0, z = 0;
    moved_position(gossam_number(L, 1), lua_toboolean(L, 2), x, z);
    push_truncated(L, x);
    push_truncated(L, z);
    return 2;
}
