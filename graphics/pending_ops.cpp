// pending_ops.cpp: entries without effect until the image operations land.
#include "graphics/gossam_api.hpp"

int printImage(lua_State*) { return 0; }
int gossamDither(lua_State*) { return 0; }
int skew(lua_State*) { return 0; }
int bilinear(lua_State*) { return 0; }
int trimImage(lua_State*) { return 0; }
int bilinearFuzz(lua_State*) { return 0; }
int modifyImage(lua_State*) { return 0; }
int mirrorImage(lua_State*) { return 0; }
