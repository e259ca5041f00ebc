// pending_scene.cpp: entries without effect until the scene functions land.
#include "graphics/gossam_api.hpp"

// Answers scene calls from Lua by ignoring the arguments and returning 0, the number of results
// handed back, so no argument is checked and no scene state changes.
int setSize(lua_State*) { return 0; }
int setQuads(lua_State*) { return 0; }
int setLightLevel(lua_State*) { return 0; }
int spawnLight(lua_State*) { return 0; }
int clearLights(lua_State*) { return 0; }
int setPlayerHeight(lua_State*) { return 0; }
// With zero results, a script's `local h = getPlayerHeight()` leaves h nil rather than 0, and
// arithmetic on h then raises a Lua error.
int getPlayerHeight(lua_State*) { return 0; }
int setPlayerPosition(lua_State*) { return 0; }
int getPlayerPosition(lua_State*) { return 0; }
int setPlayerRotation(lua_State*) { return 0; }
int getPlayerRotation(lua_State*) { return 0; }
int setRenderDistance(lua_State*) { return 0; }
int getRenderDistance(lua_State*) { return 0; }
int setTilt(lua_State*) { return 0; }
int getTilt(lua_State*) { return 0; }
int setMap(lua_State*) { return 0; }
int movePlayer(lua_State*) { return 0; }
int setThreading(lua_State*) { return 0; }
int setFog(lua_State*) { return 0; }
int setFov(lua_State*) { return 0; }
int getFov(lua_State*) { return 0; }
int setAccuracy(lua_State*) { return 0; }
int getAccuracy(lua_State*) { return 0; }
int dontMovePlayer(lua_State*) { return 0; }
int setReflection(lua_State*) { return 0; }
// External linkage allows one definition per name in a program, so a working version must replace
// its entry here.
int setRaytrace(lua_State*) { return 0; }
