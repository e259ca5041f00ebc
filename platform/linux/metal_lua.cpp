// metal_lua.cpp: the Metal functions on Linux: the one X11 window, its
// frame, title, clear colour and close request.
#include <new>

#include "graphics/gossam_image.hpp"
#include "lua_common/lua_numbers.hpp"
#include "platform/linux/asahi_mixer.hpp"
#include "platform/backend.hpp"
#include "platform/window_title.hpp"

namespace {

bool has_window_id(const AsahiWindow& w) { return w.display != nullptr && w.window != None; }

}  // namespace

int spawnWindow(lua_State* L) {
    int32_t width = corvel::check_int32(L, 1);
    int32_t height = corvel::check_int32(L, 2);
    size_t length = 0;
    const char* text = luaL_checklstring(L, 3, &length);
    std::string title(text, length);
    windowTitle = title;
    // One window a process: the earlier one is closed rather than left
    // open where no Metal function reaches it any more.
    closeCurrentWindow();
    try {
        win = createWindow(width, height, title);
    } catch (const std::bad_alloc&) {
        win.reset();  // no memory for the record: no window, as for any failure
    }
    gActiveWindow = win.get();
    return 0;
}

int killWindow(lua_State*) {
    closeCurrentWindow();
    return 0;
}

int forceUpdate(lua_State*) {
    if (!win || !has_window_id(*win)) return 0;
    AsahiWindow& w = *win;
    pumpEvents(w);
    if (w.dirty && has_window_id(w) && w.image != nullptr && w.width >= 1 && w.height >= 1) {
        presentFrame(w);
        w.dirty = false;
    }
    gActiveWindow = win.get();
    return 0;
}

int renderImage(lua_State* L) {
    GossamImage* image = gossam_image_arg(L, 1);
    if (image == nullptr || image->pixels == nullptr) return luaL_error(L, "Invalid image data");
    if (!win || image->width < 1 || image->height < 1) return 0;
    return gossam_guard(L, [&] {
        AsahiWindow& w = *win;
        size_t bytes = gossam_buffer_size(image->width, image->height);
        w.frame.assign(image->pixels, image->pixels + bytes);
        w.frameWidth = image->width;
        w.frameHeight = image->height;
        w.dirty = true;
        return 0;
    });
}

int getWindow(lua_State* L) {
    GossamImage* capture = nullptr;
    // Without an X image the window has nothing to show (its image could
    // not be had at the last resize): the null handle, as without memory.
    if (win && win->width >= 1 && win->height >= 1 && win->image != nullptr) {
        try {
            capture = gossam_make_image(win->width, win->height);
            renderWindowRgba(*win, capture->pixels);
        } catch (const std::bad_alloc&) {
            capture = nullptr;  // no memory: the null handle
        }
    }
    lua_pushlightuserdata(L, capture);
    return 1;
}

int renameWindow(lua_State* L) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    std::string title(text, length);
    windowTitle = title;
    if (win) {
        win->title = title;
        if (has_window_id(*win)) {
            XStoreName(win->display, win->window, title.c_str());
            XFlush(win->display);
        }
    }
    return 0;
}

int clearBuffer(lua_State* L) {
    lua_Integer r = luaL_checkinteger(L, 1);
    lua_Integer g = luaL_checkinteger(L, 2);
    lua_Integer b = luaL_checkinteger(L, 3);
    if (!win) return 0;
    auto low_byte = [](lua_Integer v) { return static_cast<uint8_t>(static_cast<uint64_t>(v) & 0xFF); };
    win->clearR = low_byte(r);
    win->clearG = low_byte(g);
    win->clearB = low_byte(b);
    win->dirty = true;
    return 0;
}

int checkClose(lua_State* L) {
    lua_pushboolean(L, !win || win->closeRequested);
    return 1;
}
