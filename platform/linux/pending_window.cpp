// pending_window.cpp: entries without effect until the X11 window lands.
#include "platform/platform_api.hpp"

// metal_lua.cpp also defines renderImage and others of these names, so linking both gives
// duplicate symbols.
int renderImage(lua_State*) { return 0; }
int forceUpdate(lua_State*) { return 0; }
int getName(lua_State*) { return 0; }
int getWindow(lua_State*) { return 0; }
int clearTouchBarButtons(lua_State*) { return 0; }
int setTouchBarButton(lua_State*) { return 0; }
int setTouchBarButtonImage(lua_State*) { return 0; }
int renameWindow(lua_State*) { return 0; }
int clearBuffer(lua_State*) { return 0; }
// Returns no Lua value, so a script that assigns the result gets nil, which tests as false.
int checkClose(lua_State*) { return 0; }
int killWindow(lua_State*) { return 0; }
int spawnWindow(lua_State*) { return 0; }
