// pending_audio.cpp: entries without effect until ALSA sound lands.
#include "platform/platform_api.hpp"

int OpenAudio(lua_State*) { return 0; }
int PlayAudio(lua_State*) { return 0; }
int PauseAudio(lua_State*) { return 0; }
int FreeAudio(lua_State*) { return 0; }
int ClearAudio(lua_State*) { return 0; }
