// backend.hpp: what a platform backend gives the engine. Exactly one backend
// is linked into a program; the top CMakeLists.txt picks it.
//
// A backend provides:
//   - the native functions of the Metal, Font and Audio tables, declared
//     below and bound by host/lua_api.cpp (Metal's killTexture,
//     exchangeBuffer and setup2D are the host's own doNothing, and getName
//     is shared: platform/window_title.cpp, whose title store the backend's
//     spawnWindow and renameWindow set);
//   - the two image-file functions of the Gossam table, saveImage and
//     loadPNG (the rest of that table is the graphics library's);
//   - its sound records in the engine-wide table of open sounds
//     (platform/sound_table.hpp), which engine_state.cpp constructs last of
//     all engine-wide objects, so it is destroyed first;
//   - in Metal.updateInput, the key bytes and the mouse position of the
//     shared input state (platform/input_state.hpp), read from its own
//     keyboard and window, then published by publish_input;
//   - in the Touch Bar functions, what to do with a valid call: the argument
//     checks are shared (platform/touch_bar_args.hpp).
// Its window, fonts and other process-wide records are its own.
#pragma once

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

// Gossam's image files
int saveImage(lua_State* L);
int loadPNG(lua_State* L);
