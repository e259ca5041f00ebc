// gossam_image.cpp: making, replacing and releasing image records under the
// image contract, and reading image handles from Lua.
#include "graphics/gossam_image.hpp"

#include <cstdlib>
#include <limits>
#include <new>

// Tracks image records by address in two sets: adopting a buffer enters the new record in the live
// set, and killing it moves the address to the freed set. A handle from Lua is looked up in the
// live set before anything behind it is read. Each record owns its two malloc buffers, so
// replacing a buffer or releasing the record frees them.
uint8_t* gossam_alloc_bytes(size_t size) {
    void* bytes = std::malloc(size == 0 ? 1 : size);
    if (bytes == nullptr) throw std::bad_alloc();
    return static_cast<uint8_t*>(bytes);
}

void gossam_free_bytes(uint8_t* bytes) { std::free(bytes); }

size_t gossam_buffer_size(int64_t width, int64_t height) {
    if (width < 0 || height < 0) throw std::bad_alloc();
    // Both are at most 2^31, so the product fits in 63 bits; times 4 it may not.
    uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // Checked before the multiplication by 4, which could wrap: 2^31-1 squared is about 4.6e18
    // pixels, above the 2.3e18 limit, and throws.
    if (pixels > std::numeric_limits<size_t>::max() / 4 ||
        pixels > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / 4)
        throw std::bad_alloc();
    return static_cast<size_t>(pixels * 4);
}

// Owns pixels from the moment of the call, even when it throws, so the caller must not free them
// afterwards.
GossamImage* gossam_adopt_image(int32_t width, int32_t height, uint8_t* pixels) {
    GossamImage* image = nullptr;
    try {
        image = new GossamImage{width, height, pixels, 0, 0, nullptr};
        liveGossamImages.insert(image);
    } catch (...) {
        // Still null when new itself failed, which delete ignores; otherwise the insert failed and
        // the record goes too.
        delete image;
        gossam_free_bytes(pixels);
        throw;
    }
    // The allocator may hand out the address of a killed record again; left in the freed set, it
    // would make gossam_kill_image ignore this new record.
    freedGossamImages.erase(image);
    return image;
}

GossamImage* gossam_make_image(int32_t width, int32_t height) {
    uint8_t* pixels = nullptr;
    if (width > 0 && height > 0) pixels = gossam_alloc_bytes(gossam_buffer_size(width, height));
    return gossam_adopt_image(width, height, pixels);
}

void gossam_replace_pixels(GossamImage* image, int32_t width, int32_t height, uint8_t* pixels) {
    // The old buffer goes first, so new pixels computed from it must be finished before this call
    // and must not be the same buffer.
    gossam_free_bytes(image->pixels);
    image->pixels = pixels;
    image->width = width;
    image->height = height;
}

void gossam_replace_reflection(GossamImage* image, int32_t width, int32_t height, uint8_t* pixels) {
    gossam_free_bytes(image->reflPixels);
    // An unusable map still has its buffer freed: ownership passes in on this path as well.
    if (width <= 0 || height <= 0 || pixels == nullptr) {
        gossam_free_bytes(pixels);
        image->reflPixels = nullptr;
        image->reflWidth = 0;
        image->reflHeight = 0;
        return;
    }
    image->reflPixels = pixels;
    image->reflWidth = width;
    image->reflHeight = height;
}

void gossam_kill_image(GossamImage* image) {
    if (image == nullptr || freedGossamImages.count(image) != 0) return;
    auto live = liveGossamImages.find(image);
    if (live == liveGossamImages.end()) return;
    // Reserve room in the freed set first, so that recording the address
    // cannot fail after the record is gone.
    freedGossamImages.reserve(freedGossamImages.size() + 1);
    liveGossamImages.erase(live);
    gossam_free_bytes(image->pixels);
    gossam_free_bytes(image->reflPixels);
    delete image;
    freedGossamImages.insert(image);
}

void gossam_release_all_images() {
    for (const GossamImage* image : liveGossamImages) {
        gossam_free_bytes(image->pixels);
        gossam_free_bytes(image->reflPixels);
        delete image;
    }
    liveGossamImages.clear();
}

GossamImage* gossam_live_image(const void* address) {
    if (address == nullptr) return nullptr;
    auto found = liveGossamImages.find(static_cast<const GossamImage*>(address));
    // The set stores const pointers, but records are created non-const, so casting the const away
    // is valid.
    return found == liveGossamImages.end() ? nullptr : const_cast<GossamImage*>(*found);
}

GossamImage* gossam_image_arg(lua_State* L, int arg) {
    return gossam_live_image(lua_touserdata(L, arg));
}

GossamImage* gossam_checked_image(lua_State* L, int arg, const char* what) {
    GossamImage* image = gossam_image_arg(L, arg);
    if (image == nullptr || image->pixels == nullptr)
        luaL_error(L, "Invalid GossamImage userdata (%s)", what);
    return image;
}

void gossam_push_image(lua_State* L, GossamImage* image) { lua_pushlightuserdata(L, image); }
