// touch_bar_args.cpp: the shared argument rules of the Touch Bar functions.
#include "platform/touch_bar_args.hpp"

namespace {

// For a number, lua_tolstring rewrites the stack slot itself as a string. The view points into
// memory Lua owns and stays good only while that argument is on the stack.
std::string_view string_arg(lua_State* L, int arg) {
    size_t length = 0;
    const char* text = lua_tolstring(L, arg, &length);  // a number becomes its text
    return std::string_view(text, length);
}

void ask_for_image(TouchBarButtonRequest& request, lua_State* L, int arg) {
    request.isImage = true;
    request.image = gossam_image_arg(L, arg);
}

}  // namespace

TouchBarButtonRequest read_touch_bar_button(lua_State* L) {
    TouchBarButtonRequest request;
    request.index = luaL_checkinteger(L, 1);
    // Counted after the index is read, so a bad index is reported first. An explicit nil counts as
    // an argument: (1) raises, (1, nil) gives the empty text.
    if (lua_gettop(L) < 2) luaL_error(L, "Expected button index and label/mode");
    switch (lua_type(L, 2)) {
        case LUA_TSTRING:
        case LUA_TNUMBER: {
            std::string_view value = string_arg(L, 2);
            if (value == "space") return request;
            if (value != "active") {
                request.text = value;
                return request;
            }
            // "active" takes its text or image from the third argument.
            if (lua_type(L, 3) == LUA_TSTRING) request.text = string_arg(L, 3);
            else if (lua_isuserdata(L, 3)) ask_for_image(request, L, 3);
            // A number in third place has type LUA_TNUMBER, not LUA_TSTRING, so ("active", 5)
            // shows the empty text, whereas 5 as the second argument shows "5".
            return request;
        }
        case LUA_TUSERDATA:
        case LUA_TLIGHTUSERDATA:
            ask_for_image(request, L, 2);
            return request;
        case LUA_TNIL:
            return request;
        default:
            luaL_error(L, "Touch Bar input must be string, image userdata, or nil");
            // Not reached, since luaL_error does not return.
            return request;
    }
}

TouchBarImageRequest read_touch_bar_image(lua_State* L) {
    TouchBarImageRequest request;
    request.index = luaL_checkinteger(L, 1);
    request.image = gossam_image_arg(L, 2);
    if (request.image == nullptr || request.image->pixels == nullptr)
        luaL_error(L, "Touch Bar image must be a valid GossamImage userdata");
    return request;
}
