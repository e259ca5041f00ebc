// touch_bar_lua.cpp: the Touch Bar functions of the Metal table. Linux has
// no Touch Bar; they check their arguments as on macOS, so a game that is
// wrong there is wrong here too, and do nothing else.
#include <string_view>

#include "graphics/gossam_image.hpp"
#include "platform/platform_api.hpp"

namespace {

bool is_active(lua_State* L) {
    size_t length = 0;
    const char* text = lua_tolstring(L, 2, &length);
    return std::string_view(text, length) == "active";
}

}  // namespace

int clearTouchBarButtons(lua_State*) { return 0; }

int setTouchBarButton(lua_State* L) {
    luaL_checkinteger(L, 1);
    if (lua_gettop(L) < 2) return luaL_error(L, "Expected button index and label/mode");
    switch (lua_type(L, 2)) {
        case LUA_TSTRING:
        case LUA_TNUMBER:
            // "active" takes its text or image from a third argument, which
            // is only read here.
            if (lua_type(L, 2) == LUA_TSTRING && is_active(L)) {
                if (lua_type(L, 3) == LUA_TSTRING) lua_tostring(L, 3);
                else if (lua_isuserdata(L, 3)) lua_touserdata(L, 3);
            }
            return 0;
        case LUA_TUSERDATA:
        case LUA_TLIGHTUSERDATA:
        case LUA_TNIL:
            return 0;
        default:
            return luaL_error(L, "Touch Bar input must be string, image userdata, or nil");
    }
}

int setTouchBarButtonImage(lua_State* L) {
    luaL_checkinteger(L, 1);
    GossamImage* image = gossam_image_arg(L, 2);
    if (image == nullptr || image->pixels == nullptr)
        return luaL_error(L, "Touch Bar image must be a valid GossamImage userdata");
    return 0;
}
