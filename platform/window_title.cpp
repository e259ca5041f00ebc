// window_title.cpp: the title store and Metal.getTitle, the same on every
// backend.
#include "platform/window_title.hpp"

#include "platform/backend.hpp"

std::optional<std::string> windowTitle;

int getName(lua_State* L) {
    if (windowTitle) lua_pushlstring(L, windowTitle->data(), windowTitle->size());
    else lua_pushnil(L);
    return 1;
}
