// pending_png_blit.cpp: entries without effect until PNG files and blitting land.
#include "graphics/gossam_api.hpp"

int saveImage(lua_State*) { return 0; }
int blitImage(lua_State*) { return 0; }
int loadPNG(lua_State*) { return 0; }
