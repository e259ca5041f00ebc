// touch_bar_args.hpp: the argument rules of Metal.setTouchBarButton and
// Metal.setTouchBarButtonImage, the same on every backend. The readers raise
// the Lua errors of a misused call; what a valid call then does is the
// backend's (on Linux, nothing).
#pragma once

#include <string_view>

#include <lua.hpp>

#include "graphics/gossam_image.hpp"

// What a valid Metal.setTouchBarButton(index, value [, extra]) asks for.
struct TouchBarButtonRequest {
    lua_Integer index = 0;   // as given; backends ignore indices outside 1 .. 4
    bool isImage = false;    // show an image rather than a text
    // With isImage: the live image the userdata names, or null for any other
    // userdata (which clears the button's picture and title).
    GossamImage* image = nullptr;
    // Otherwise the text: "space", nil, and "active" without a usable third
    // argument give the empty text. It views a Lua string on the stack.
    std::string_view text;
};

// Reads the arguments, raising "Expected button index and label/mode" with
// fewer than two and "Touch Bar input must be string, image userdata, or nil"
// for a value of any other type.
TouchBarButtonRequest read_touch_bar_button(lua_State* L);

// What a valid Metal.setTouchBarButtonImage(index, image) asks for.
struct TouchBarImageRequest {
    lua_Integer index = 0;
    GossamImage* image = nullptr;  // live, with pixels
};

// Reads the arguments, raising "Touch Bar image must be a valid GossamImage
// userdata" unless the image is a live one with pixels.
TouchBarImageRequest read_touch_bar_image(lua_State* L);
