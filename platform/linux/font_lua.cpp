// font_lua.cpp: the Font functions on Linux. The path given to loadFont is
// not read: every font is the server's core font "fixed", scaled to the
// requested pixel height.
#include <algorithm>

#include "lua_common/lua_numbers.hpp"
#include "platform/linux/asahi_font.hpp"
#include "platform/backend.hpp"

namespace {

AsahiFont* font_arg(lua_State* L, int arg) {
    auto found = liveFonts.find(lua_touserdata(L, arg));
    return found == liveFonts.end() ? nullptr : found->second.get();
}

// A colour component: missing or non-numeric is 0, truncated, 0 .. 255.
uint8_t colour_component(lua_State* L, int arg) {
    return static_cast<uint8_t>(std::clamp(corvel::saturate_int32(gossam_number(L, arg)), 0, 255));
}

}  // namespace

int loadFont(lua_State* L) {
    luaL_checkstring(L, 1);
    double size = luaL_checknumber(L, 2);
    return gossam_guard(L, [&] {
        std::unique_ptr<AsahiFont> font = asahi_font_load(size);
        if (!font) {
            lua_pushnil(L);
            return 1;
        }
        AsahiFont* handle = font.get();
        liveFonts.emplace(handle, std::move(font));
        lua_pushlightuserdata(L, handle);
        return 1;
    });
}

int resizeFont(lua_State* L) {
    double size = luaL_checknumber(L, 2);
    if (AsahiFont* font = font_arg(L, 1)) font->pixelSize = font_pixel_size(size);
    return 0;
}

int renderText(lua_State* L) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    TextColour colour{colour_component(L, 3), colour_component(L, 4), colour_component(L, 5),
                      colour_component(L, 6)};
    AsahiFont* font = font_arg(L, 2);
    GossamImage* image = nullptr;
    if (font != nullptr) {
        try {
            image = asahi_render_text(*font, std::string_view(text, length), colour);
        } catch (const std::bad_alloc&) {
            image = nullptr;  // too large to hold: no image, as for any failure
        }
    }
    if (image == nullptr) lua_pushnil(L);
    else gossam_push_image(L, image);
    return 1;
}

int killFont(lua_State* L) {
    liveFonts.erase(lua_touserdata(L, 1));
    return 0;
}
