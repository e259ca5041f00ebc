// metal_lua.cpp: the Metal functions on macOS: the one window with its Metal
// view, its frame, clear colour, title and close request, and reading the
// drawn frame back.
#include <algorithm>

#include "graphics/gossam_image.hpp"
#include "lua_common/lua_numbers.hpp"
#include "platform/backend.hpp"
#include "platform/window_title.hpp"
#include "platform/macos/metal_window.hpp"

namespace {

std::string_view string_arg(lua_State* L, int arg) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, arg, &length);
    return std::string_view(text, length);
}

// A clear-colour component: the low 8 bits, as a fraction.
float colour_fraction(lua_Integer v) {
    return static_cast<float>(static_cast<uint64_t>(v) & 0xFF) / 255.0f;
}

}  // namespace

int spawnWindow(lua_State* L) {
    int32_t width = corvel::check_int32(L, 1);
    int32_t height = corvel::check_int32(L, 2);
    std::string_view title = string_arg(L, 3);
    windowTitle = std::string(title);
    ensureApplication();
    // A window has at least one point a side.
    spawnCurrentWindow(std::max(width, 1), std::max(height, 1), title);
    return 0;
}

int killWindow(lua_State*) {
    closeCurrentWindow();
    return 0;
}

int forceUpdate(lua_State*) {
    mac_pump_events();
    return 0;
}

int renderImage(lua_State* L) {
    GossamImage* image = gossam_image_arg(L, 1);
    if (image == nullptr || image->pixels == nullptr) return luaL_error(L, "Invalid image data");
    if (win) view_show_image(win->view, win->object, *image);
    return 0;
}

int getWindow(lua_State* L) {
    GossamImage* capture = win ? view_capture(win->view, win->object) : nullptr;
    lua_pushlightuserdata(L, capture);
    return 1;
}

int renameWindow(lua_State* L) {
    std::string_view title = string_arg(L, 1);
    if (win) mac_window_set_title(win->object, title);
    windowTitle = std::string(title);
    return 0;
}

int clearBuffer(lua_State* L) {
    lua_Integer r = luaL_checkinteger(L, 1);
    lua_Integer g = luaL_checkinteger(L, 2);
    lua_Integer b = luaL_checkinteger(L, 3);
    if (win) view_set_clear_colour(win->view, win->object, colour_fraction(r), colour_fraction(g), colour_fraction(b));
    return 0;
}

int checkClose(lua_State* L) {
    lua_pushboolean(L, win && win->shouldClose);
    return 1;
}
