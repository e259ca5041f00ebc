// gossam_api.hpp: the native functions bound in the Gossam table, in the
// order the table lists them, and the table itself (saveImage and loadPNG
// are the backend's: platform/backend.hpp).
#pragma once

#include <lua.hpp>

int setSize(lua_State* L);
int gossamProject(lua_State* L);
int setQuads(lua_State* L);
int raycast(lua_State* L);
int projection(lua_State* L);
int setLightLevel(lua_State* L);
int spawnLight(lua_State* L);
int clearLights(lua_State* L);
int setPlayerHeight(lua_State* L);
int getPlayerHeight(lua_State* L);
int setPlayerPosition(lua_State* L);
int getPlayerPosition(lua_State* L);
int setPlayerRotation(lua_State* L);
int getPlayerRotation(lua_State* L);
int setRenderDistance(lua_State* L);
int getRenderDistance(lua_State* L);
int setTilt(lua_State* L);
int getTilt(lua_State* L);
int setMap(lua_State* L);
int movePlayer(lua_State* L);
int printImage(lua_State* L);
int setThreading(lua_State* L);
int setFog(lua_State* L);
int setFov(lua_State* L);
int getFov(lua_State* L);
int setAccuracy(lua_State* L);
int getAccuracy(lua_State* L);
int gossamDither(lua_State* L);
int skew(lua_State* L);
int GossamSort(lua_State* L);
int bilinear(lua_State* L);
int trimImage(lua_State* L);
int bilinearFuzz(lua_State* L);
int dontMovePlayer(lua_State* L);
int createImage(lua_State* L);
int checkImage(lua_State* L);
int blitImage(lua_State* L);
int modifyImage(lua_State* L);
int mirrorImage(lua_State* L);
int killImage(lua_State* L);
int imageSize(lua_State* L);
int setReflection(lua_State* L);
int setRaytrace(lua_State* L);
int insertReflection(lua_State* L);
int saveImageRaw(lua_State* L);
int loadImageRaw(lua_State* L);

// The Gossam table's entries, ended by {nullptr, nullptr}; saveImage and
// loadPNG are placeholders (null functions) that the registration binds.
extern const luaL_Reg gossam_functions[];
