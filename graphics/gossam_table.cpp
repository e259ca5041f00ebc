// gossam_table.cpp: the Gossam table's entries in registration order. The
// table is the graphics library's but for its two image-file functions,
// which each backend provides (platform/backend.hpp): they stand here as
// placeholders, so that the table keeps its order, and the registration
// binds the backend's functions to them. A program without a backend (the
// graphics tests) sees them as false.
#include "graphics/gossam_api.hpp"

extern const luaL_Reg gossam_functions[] = {
    {"setSize", setSize},
    {"project", gossamProject},
    {"setQuads", setQuads},
    {"raycast", raycast},
    {"projection", projection},
    {"setLightLevel", setLightLevel},
    {"spawnLight", spawnLight},
    {"clearLights", clearLights},
    {"setPlayerHeight", setPlayerHeight},
    {"getPlayerHeight", getPlayerHeight},
    {"setPlayerPosition", setPlayerPosition},
    {"getPlayerPosition", getPlayerPosition},
    {"setPlayerRotation", setPlayerRotation},
    {"getPlayerRotation", getPlayerRotation},
    {"setRenderDistance", setRenderDistance},
    {"getRenderDistance", getRenderDistance},
    {"setTilt", setTilt},
    {"getTilt", getTilt},
    {"setMap", setMap},
    {"movePlayer", movePlayer},
    {"printImage", printImage},
    {"threads", setThreading},
    {"fog", setFog},
    {"setFov", setFov},
    {"getFov", getFov},
    {"setAccuracy", setAccuracy},
    {"getAccuracy", getAccuracy},
    {"dither", gossamDither},
    {"skew", skew},
    {"sortVertex", GossamSort},
    {"bilinear", bilinear},
    {"trimImage", trimImage},
    {"bilinearSolid", bilinearFuzz},
    {"dontMovePlayer", dontMovePlayer},
    {"createImage", createImage},
    {"checkImage", checkImage},
    {"saveImage", nullptr},  // the backend's
    {"blitImage", blitImage},
    {"modifyImage", modifyImage},
    {"mirrorImage", mirrorImage},
    {"killImage", killImage},
    {"imageSize", imageSize},
    {"setReflection", setReflection},
    {"setRaytrace", setRaytrace},
    {"insertReflection", insertReflection},
    {"loadPNG", nullptr},    // the backend's
    {"saveGossamImage", saveImageRaw},
    {"loadGossamImage", loadImageRaw},
    {nullptr, nullptr},
};
