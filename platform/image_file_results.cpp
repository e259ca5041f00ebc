// image_file_results.cpp: the results of Gossam.loadPNG, shared by the
// backends.
#include "platform/image_file_results.hpp"

#include <exception>

int push_loaded_image(lua_State* L, GossamImage* image) {
    gossam_push_image(L, image);
    lua_pushinteger(L, image->height);
    lua_pushinteger(L, image->width);
    return 3;
}

void raise_failed_to_load(lua_State* L, std::string_view path) {
    lua_pushliteral(L, "Failed to load image: ");
    lua_pushlstring(L, path.data(), path.size());
    lua_concat(L, 2);
    lua_error(L);
    std::terminate();  // lua_error does not return
}
