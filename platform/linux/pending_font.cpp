// pending_font.cpp: entries without effect until core-font text lands.
#include "platform/platform_api.hpp"

int renderText(lua_State*) { return 0; }
int resizeFont(lua_State*) { return 0; }
int killFont(lua_State*) { return 0; }
int loadFont(lua_State*) { return 0; }
