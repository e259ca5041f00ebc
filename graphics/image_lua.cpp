// image_lua.cpp: the Gossam functions that make, check, measure and release
// images and attach reflection maps.
#include <algorithm>
#include <cstring>

#include "graphics/gossam_api.hpp"
#include "graphics/gossam_image.hpp"
#include "graphics/scene_state.hpp"
#include "lua_common/lua_numbers.hpp"

namespace {

// A colour component: truncated to 64 bits, then its low 8 bits.
uint8_t colour_byte(double v) {
    // Out-of-range values wrap instead of clamping: 300 gives 44 and -1 gives 255.
    return static_cast<uint8_t>(static_cast<uint64_t>(corvel::saturate_int64(v)) & 0xFFu);
}

}  // namespace

int createImage(lua_State* L) {
    // A missing, zero or negative side becomes 1, so the record gets a pixel buffer for the fill
    // below.
    int32_t width = std::max(corvel::saturate_int32(gossam_number(L, 1)), 1);
    int32_t height = std::max(corvel::saturate_int32(gossam_number(L, 2)), 1);
    const uint8_t rgba[4] = {colour_byte(gossam_number(L, 3)), colour_byte(gossam_number(L, 4)),
                             colour_byte(gossam_number(L, 5)), colour_byte(gossam_number(L, 6))};
    return gossam_guard(L, [&] {
        GossamImage* image = gossam_make_image(width, height);
        size_t bytes = gossam_buffer_size(width, height);
        for (size_t i = 0; i < bytes; i += 4) std::memcpy(image->pixels + i, rgba, 4);
        gossam_push_image(L, image);
        return 1;
    });
}

int killImage(lua_State* L) {
    GossamImage* image = gossam_image_arg(L, 1);
    // A second kill of the same handle ends here, since the first took the record out of the live
    // set.
    if (image == nullptr) return 0;
    // Must come before the kill, while the pointer still names a live record.
    scene_forget_texture(image);
    gossam_kill_image(image);
    return 0;
}

// Reports whether size and buffer agree, and resets a record where they don't. A 0 by 5 image
// gives false once and is cleared to 0 by 0, so the next check gives true. A dead handle gives
// false every time.
int checkImage(lua_State* L) {
    GossamImage* image = gossam_image_arg(L, 1);
    bool consistent = false;
    if (image != nullptr) {
        if (image->width == 0 && image->height == 0) {
            consistent = true;
        } else if (image->width > 0 && image->height > 0 && image->pixels != nullptr) {
            consistent = true;
        } else {
            // Clearing drops the buffer; release it rather than leak it.
            gossam_replace_pixels(image, 0, 0, nullptr);
        }
    }
    lua_pushboolean(L, consistent);
    return 1;
}

int imageSize(lua_State* L) {
    GossamImage* image = gossam_checked_image(L, 1, "image");
    lua_pushinteger(L, image->width);
    lua_pushinteger(L, image->height);
    return 2;
}

int insertReflection(lua_State* L) {
    GossamImage* image = gossam_checked_image(L, 1, "image");
    GossamImage* map = gossam_checked_image(L, 2, "reflectmap");
    return gossam_guard(L, [&] {
        size_t bytes = gossam_buffer_size(map->width, map->height);
        // The map is copied, so it can be killed or changed later without affecting the
        // reflection, and image and map may be the same record. If this allocation throws, the old
        // reflection is still in place.
        uint8_t* copy = gossam_alloc_bytes(bytes);
        std::memcpy(copy, map->pixels, bytes);
        // The image owns the copy from here on.
        gossam_replace_reflection(image, map->width, map->height, copy);
        return 0;
    });
}
