// pending_raycast.cpp: entry without effect until the ray caster lands.
#include "graphics/gossam_api.hpp"

int raycast(lua_State*) { return 0; }
