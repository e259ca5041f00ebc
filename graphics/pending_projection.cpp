// pending_projection.cpp: entries without effect until the projection rasterizer lands.
#include "graphics/gossam_api.hpp"

int gossamProject(lua_State*) { return 0; }
int projection(lua_State*) { return 0; }
int GossamSort(lua_State*) { return 0; }
