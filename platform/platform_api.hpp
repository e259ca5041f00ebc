// platform_api.hpp: what every platform backend gives the engine: the native
// functions of the Metal, Font and Audio tables and the input state that
// Metal.updateInput publishes.
#pragma once

#include <cstdint>

#include <lua.hpp>

// Metal
int renderImage(lua_State* L);
int updateInput(lua_State* L);
int forceUpdate(lua_State* L);
int getName(lua_State* L);
int getWindow(lua_State* L);
int clearTouchBarButtons(lua_State* L);
int setTouchBarButton(lua_State* L);
int setTouchBarButtonImage(lua_State* L);
int renameWindow(lua_State* L);
int clearBuffer(lua_State* L);
int checkClose(lua_State* L);
int killWindow(lua_State* L);
int spawnWindow(lua_State* L);

// Audio
int OpenAudio(lua_State* L);
int PlayAudio(lua_State* L);
int PauseAudio(lua_State* L);
int FreeAudio(lua_State* L);
int ClearAudio(lua_State* L);

// Font
int renderText(lua_State* L);
int resizeFont(lua_State* L);
int killFont(lua_State* L);
int loadFont(lua_State* L);

// The input state: the mouse position (-1 until the first Metal.updateInput)
// and one byte per key, false until Metal.updateInput first sets it.
extern int32_t mousex, mousey;
extern bool keyreturn, keyup, keydown, keyleft, keyright;
extern bool keya, keyb, keyc, keyd, keye, keyf, keyg, keyh, keyi, keyj, keyk, keyl, keym,
    keyn, keyo, keyp, keyq, keyr, keys, keyt, keyu, keyv, keyw, keyx, keyy, keyz;
extern bool key1, key2, key3, key4, key5, key6, key7, key8, key9, key0;
extern bool keyback, keydelete, keyspace;
