// standin_lua.cpp: the table Standin, which only the test program registers,
// through which game scripts of the tests drive the stand-in:
//
//   Standin.set{scale = 2, hwModel = "MacBookPro16,4" | false,
//               screen = {x, y, w, h} | false,
//               inputMonitoring = false}           the machine (false: unreadable, no
//                                                  screen, GetKeys without the permission)
//   Standin.hold(code, down)                       a key of the key map held or released
//   Standin.keyDown(code), Standin.keyUp(code)     a key event for the key monitor
//   Standin.flags(code, modifierFlags)             a flags-changed event for it
//   Standin.deactivate()                           the application stops being active
//   Standin.mouse(kind, x, y [, button])           a mouse event at (x, y) in the window
//                                                  (points, origin bottom left); kind is
//                                                  leftDown, leftUp, rightDown, rightUp,
//                                                  otherDown, otherUp, moved, leftDragged,
//                                                  rightDragged or otherDragged
//   Standin.closeButton()                          a click on the window's close button
//   Standin.moved()                                the window moved (windowDidMove:)
//   Standin.panel("down" | "up", x, y)             a left button press or release at (x, y)
//                                                  in the panel's content (origin bottom left)
//   Standin.tap(i)                                 a tap on button i of the built-in strip
//   Standin.advance(ms)                            moves the clock
//   Standin.window() -> table or nil               what the front window shows
//   Standin.button(i) -> table or nil              what button i (1 to 4) shows
//   Standin.sound(handle) -> table or nil          the player of an open sound
//
// Events are queued and dispatched at the next Metal.forceUpdate (or while
// Metal.getWindow waits), for the window that is in front when they are
// queued.
#include <lua.hpp>

#include <string>

#include "platform/macos/mac_sound.hpp"
#include "platform/sound_table.hpp"
#include "tests/macos_standin/standin_world.hpp"

namespace {

void set_number(lua_State* L, const char* key, double value) {
    lua_pushnumber(L, value);
    lua_setfield(L, -2, key);
}

void set_integer(lua_State* L, const char* key, lua_Integer value) {
    lua_pushinteger(L, value);
    lua_setfield(L, -2, key);
}

void set_boolean(lua_State* L, const char* key, bool value) {
    lua_pushboolean(L, value);
    lua_setfield(L, -2, key);
}

void set_string(lua_State* L, const char* key, const std::string& value) {
    lua_pushlstring(L, value.data(), value.size());
    lua_setfield(L, -2, key);
}

double field_number(lua_State* L, int table, int index) {
    lua_rawgeti(L, table, index);
    double value = luaL_checknumber(L, -1);
    lua_pop(L, 1);
    return value;
}

// The front window, or a Lua error: events need a window to go to.
MetalWindowObject& front(lua_State* L) {
    MetalWindowObject* window = standin_front_window();
    if (window == nullptr) luaL_error(L, "Standin: no window");
    return *window;
}

void queue(std::function<void()> event) { standin().events.push_back(std::move(event)); }

int set(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    StandinWorld& w = standin();
    if (lua_getfield(L, 1, "scale") != LUA_TNIL) w.scale = luaL_checknumber(L, -1);
    lua_pop(L, 1);
    int type = lua_getfield(L, 1, "hwModel");
    if (type == LUA_TSTRING) {
        size_t length = 0;
        const char* model = lua_tolstring(L, -1, &length);
        w.hwModel = std::string(model, length);
    } else if (type == LUA_TBOOLEAN) {
        w.hwModel.reset();
    }
    lua_pop(L, 1);
    if (lua_getfield(L, 1, "inputMonitoring") != LUA_TNIL) w.inputMonitoring = lua_toboolean(L, -1);
    lua_pop(L, 1);
    type = lua_getfield(L, 1, "screen");
    if (type == LUA_TTABLE) {
        int t = lua_gettop(L);
        w.visibleFrame = MacRect{field_number(L, t, 1), field_number(L, t, 2), field_number(L, t, 3),
                                 field_number(L, t, 4)};
    } else if (type == LUA_TBOOLEAN) {
        w.visibleFrame.reset();
    }
    lua_pop(L, 1);
    return 0;
}

int hold(lua_State* L) {
    lua_Integer code = luaL_checkinteger(L, 1);
    luaL_argcheck(L, code >= 0 && code < 128, 1, "key code 0 .. 127");
    uint8_t bit = static_cast<uint8_t>(1u << (code & 7));
    uint8_t& byte = standin().keyMap[static_cast<size_t>(code >> 3)];
    byte = lua_toboolean(L, 2) ? (byte | bit) : (byte & ~bit);
    return 0;
}

void queue_key_event(lua_State* L, int type, uint64_t modifierFlags) {
    uint16_t code = static_cast<uint16_t>(luaL_checkinteger(L, 1));
    uint64_t id = front(L).id;
    queue([=] { macos_on_key(id, type, code, modifierFlags); });
}

int key_down(lua_State* L) {
    queue_key_event(L, kEventKeyDown, 0);
    return 0;
}

int key_up(lua_State* L) {
    queue_key_event(L, kEventKeyUp, 0);
    return 0;
}

int flags(lua_State* L) {
    queue_key_event(L, kEventFlagsChanged, static_cast<uint64_t>(luaL_checkinteger(L, 2)));
    return 0;
}

int deactivate(lua_State* L) {
    uint64_t id = front(L).id;
    queue([id] { macos_on_app_deactivated(id); });
    return 0;
}

int mouse(lua_State* L) {
    static const char* const kKinds[] = {"leftDown", "leftUp", "rightDown", "rightUp", "otherDown", "otherUp",
                                         "moved", "leftDragged", "rightDragged", "otherDragged", nullptr};
    static const int kTypes[] = {kEventLeftMouseDown, kEventLeftMouseUp, kEventRightMouseDown, kEventRightMouseUp,
                                 kEventOtherMouseDown, kEventOtherMouseUp, kEventMouseMoved, kEventLeftMouseDragged,
                                 kEventRightMouseDragged, kEventOtherMouseDragged};
    int type = kTypes[luaL_checkoption(L, 1, nullptr, kKinds)];
    double x = luaL_checknumber(L, 2), y = luaL_checknumber(L, 3);
    lua_Integer button = luaL_optinteger(L, 4, 0);
    MetalWindowObject& window = front(L);
    uint64_t id = window.id;
    double height = window.height;
    queue([=] { macos_on_mouse(id, type, button, x, y, height); });
    return 0;
}

// The close button sends performClose: to the window.
int close_button(lua_State* L) {
    uint64_t id = front(L).id;
    queue([id] {
        for (auto& window : standin().windows)
            if (window->id == id && !window->closed) mac_window_perform_close(window.get());
    });
    return 0;
}

int moved(lua_State* L) {
    uint64_t id = front(L).id;
    queue([id] { macos_on_window_moved(id); });
    return 0;
}

int panel(lua_State* L) {
    static const char* const kActions[] = {"down", "up", nullptr};
    int type = luaL_checkoption(L, 1, nullptr, kActions) == 0 ? kEventLeftMouseDown : kEventLeftMouseUp;
    double x = luaL_checknumber(L, 2), y = luaL_checknumber(L, 3);
    MetalWindowObject& window = front(L);
    if (!window.panelOpen) return luaL_error(L, "Standin: no panel");
    for (int tag = 0; tag < 4; ++tag) {
        const MacRect& b = window.panel.buttons[tag];
        if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height) {
            uint64_t id = window.id;
            queue([=] { macos_on_touch_bar_action(id, tag, type); });
        }
    }
    return 0;
}

// A tap on the strip comes with no mouse event as the current event.
int tap(lua_State* L) {
    lua_Integer index = luaL_checkinteger(L, 1);
    MetalWindowObject& window = front(L);
    if (!window.strip) return luaL_error(L, "Standin: no Touch Bar strip");
    uint64_t id = window.id;
    queue([=] { macos_on_touch_bar_action(id, index - 1, 0); });
    return 0;
}

int advance(lua_State* L) {
    standin().clock += luaL_checknumber(L, 1);
    return 0;
}

int window(lua_State* L) {
    MetalWindowObject* w = standin_front_window();
    if (w == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    lua_createtable(L, 0, 16);
    set_string(L, "title", w->title);
    set_integer(L, "width", w->width);
    set_integer(L, "height", w->height);
    set_boolean(L, "closed", w->closed);
    set_integer(L, "renders", w->renders);
    set_integer(L, "setups", standin().appSetups);
    set_integer(L, "windows", static_cast<lua_Integer>(standin().windows.size()));
    set_boolean(L, "strip", w->strip);
    set_integer(L, "panelsMade", w->panelsMade);
    set_integer(L, "buttons", static_cast<lua_Integer>(w->buttons.size()));
    if (w->textureWidth > 0) set_string(L, "texture", std::to_string(w->textureWidth) + "x" + std::to_string(w->textureHeight));
    lua_createtable(L, kVertexFloats, 0);
    for (int i = 0; i < kVertexFloats; ++i) {
        lua_pushnumber(L, w->vertices[i]);
        lua_rawseti(L, -2, i + 1);
    }
    lua_setfield(L, -2, "vertices");
    if (w->panelOpen) {
        lua_createtable(L, 0, 6);
        set_string(L, "title", w->panel.title);
        set_number(L, "x", w->panelX);
        set_number(L, "y", w->panelY);
        set_number(L, "width", w->panel.width);
        set_number(L, "height", w->panel.height);
        set_boolean(L, "front", w->panelFront);
        lua_setfield(L, -2, "panel");
    }
    return 1;
}

int button(lua_State* L) {
    lua_Integer index = luaL_checkinteger(L, 1);
    MetalWindowObject* w = standin_front_window();
    if (w == nullptr || index < 1 || index > static_cast<lua_Integer>(w->buttons.size())) {
        lua_pushnil(L);
        return 1;
    }
    const StandinButton& b = w->buttons[static_cast<size_t>(index - 1)];
    lua_createtable(L, 0, 4);
    set_string(L, "title", b.title);
    set_boolean(L, "imageOnly", b.imageOnly);
    if (b.image) {
        set_string(L, "image", std::to_string(b.image->width) + "x" + std::to_string(b.image->height));
        const uint8_t* p = b.image->rgba.data();
        set_string(L, "pixel", std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
                                   std::to_string(p[3]));
    }
    return 1;
}

int sound(lua_State* L) {
    const void* handle = lua_touserdata(L, 1);
    std::lock_guard<std::mutex> lock(playersMutex);
    auto found = players.find(handle);
    if (found == players.end()) {
        lua_pushnil(L);
        return 1;
    }
    const SystemPlayer& p = *static_cast<MacSound*>(found->second.get())->player;
    lua_createtable(L, 0, 5);
    set_number(L, "start", p.lastStart);
    set_boolean(L, "loop", p.loop);
    set_boolean(L, "playing", p.playing);
    set_number(L, "time", standin_player_time(p));
    set_integer(L, "plays", p.plays);
    return 1;
}

const luaL_Reg kStandinFunctions[] = {
    {"set", set},         {"hold", hold},       {"keyDown", key_down}, {"keyUp", key_up},
    {"flags", flags},     {"deactivate", deactivate}, {"mouse", mouse},
    {"closeButton", close_button}, {"moved", moved}, {"panel", panel}, {"tap", tap},
    {"advance", advance}, {"window", window},   {"button", button},   {"sound", sound},
    {nullptr, nullptr},
};

}  // namespace

void register_test_tables(lua_State* L) {
    luaL_newlib(L, kStandinFunctions);
    lua_setglobal(L, "Standin");
}
