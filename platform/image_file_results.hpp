// image_file_results.hpp: what Gossam.loadPNG gives back on every backend,
// whatever decodes the file: the image, then its height, then its width;
// or, for a file that cannot be read, the Lua error "Failed to load image: "
// with the path.
#pragma once

#include <string_view>

#include <lua.hpp>

#include "graphics/gossam_image.hpp"

// Pushes the image's handle, its height and its width; answers 3.
int push_loaded_image(lua_State* L, GossamImage* image);

[[noreturn]] void raise_failed_to_load(lua_State* L, std::string_view path);
