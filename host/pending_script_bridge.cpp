// pending_script_bridge.cpp: entries without effect for the script bridge
// until the script interpreter lands.
#include "host/script_bridge.hpp"

int CorvelScript(lua_State*) { return 0; }
int CorvelGet(lua_State*) { return 0; }
int CorvelSet(lua_State*) { return 0; }
