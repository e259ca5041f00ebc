// image_file_lua.cpp: Gossam.saveImage and Gossam.loadPNG on macOS, through
// the system's image I/O. saveImage writes a PNG file of the image's pixels
// as they are (straight alpha); loadPNG reads the first image of any file
// the system decodes, which hands it back premultiplied, and undoes that.
#include <cstring>
#include <exception>
#include <limits>
#include <new>

#include "graphics/gossam_image.hpp"
#include "graphics/image_ops.hpp"
#include "lua_common/lua_paths.hpp"
#include "lua_common/regular_file.hpp"
#include "platform/backend.hpp"
#include "platform/image_file_results.hpp"
#include "platform/macos/mac_frameworks.hpp"
#include "platform/macos/mac_strings.hpp"

namespace {

// A pixel without alpha has no colour either.
void clear_transparent_colour(uint8_t* pixels, size_t pixel_count) {
    for (size_t i = 0; i < pixel_count; ++i) {
        uint8_t* p = pixels + i * 4;
        if (p[3] == 0) p[0] = p[1] = p[2] = 0;
    }
}

// The first image of the file, decoded into a new record; null when the
// file, its image or a bitmap of its size cannot be had.
GossamImage* decode_file(std::string_view path) {
    uint64_t width = 0, height = 0;
    SystemImageFile* file = mac_image_file_open(path, width, height);
    if (file == nullptr) return nullptr;
    struct FileClose {
        SystemImageFile* file;
        ~FileClose() { mac_image_file_close(file); }
    } close{file};
    constexpr uint64_t kMaxSide = std::numeric_limits<int32_t>::max();
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return nullptr;
    int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    uint8_t* pixels = nullptr;
    try {
        pixels = gossam_alloc_bytes(gossam_buffer_size(w, h));
    } catch (const std::bad_alloc&) {
        return nullptr;  // no bitmap of that size can be had
    }
    if (!mac_image_file_draw(file, pixels, w, h, kPremultipliedRgbaBitmapInfo, MacColourSpace::deviceRGB)) {
        gossam_free_bytes(pixels);
        return nullptr;
    }
    clear_transparent_colour(pixels, static_cast<size_t>(w) * static_cast<size_t>(h));
    try {
        GossamImage* image = gossam_adopt_image(w, h, pixels);  // frees the pixels when it fails
        // The decoder premultiplied the colours: divide them by alpha again.
        processGossamImagePixels(image, kAetherSet, 0, 0, 0);
        return image;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

int saveImage(lua_State* L) {
    GossamImage* image = gossam_checked_image(L, 2, "image");
    size_t length = 0;
    const char* path = luaL_checklstring(L, 1, &length);
    // Every failure is silent: an image without a size, a path that would
    // name another file, a file that cannot be written.
    if (image->width < 1 || image->height < 1 || !corvel::whole_path(path, length)) return 0;
    mac_png_write(std::string_view(path, length), image->pixels, image->width, image->height,
                  kStraightRgbaBitmapInfo, MacColourSpace::sRGB);
    return 0;
}

int loadPNG(lua_State* L) {
    size_t length = 0;
    const char* path = luaL_checklstring(L, 1, &length);
    // The system's image reader would wait on a FIFO and read a device
    // without end: only a regular file is handed to it.
    GossamImage* image = corvel::whole_path(path, length) && corvel::is_regular_file(std::string(path, length))
                             ? decode_file(std::string_view(path, length))
                             : nullptr;
    if (image == nullptr) raise_failed_to_load(L, std::string_view(path, length));
    return push_loaded_image(L, image);
}
