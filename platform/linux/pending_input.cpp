// pending_input.cpp: entry without effect until keyboard and mouse polling land.
#include "platform/platform_api.hpp"

int updateInput(lua_State*) { return 0; }
