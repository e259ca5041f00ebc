// png_file.cpp: PNG files through lodepng. saveImage encodes an image's
// 8-bit RGBA bytes in memory with the encoder's defaults and then replaces
// the file whole (lua_common/replace_file.hpp), so a failed write never
// destroys the previous picture; loadPNG reads any PNG the decoder takes
// from a regular file, converted to 8-bit RGBA, into a new image.
#include <lodepng.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "graphics/gossam_image.hpp"
#include "lua_common/lua_paths.hpp"
#include "lua_common/regular_file.hpp"
#include "lua_common/replace_file.hpp"
#include "platform/backend.hpp"
#include "platform/image_file_results.hpp"

namespace {

// lodepng's codes for a file that cannot be opened or read, and for memory
// that cannot be had.
constexpr unsigned kCannotOpen = 78;
constexpr unsigned kNoMemory = 83;

struct FreeDeleter {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};
using LodeBytes = std::unique_ptr<unsigned char, FreeDeleter>;

// Decodes the file to 8-bit RGBA. Returns lodepng's error code; on success
// pixels holds width * height * 4 bytes.
unsigned decode_png(const char* path, size_t len, LodeBytes& pixels, unsigned& width, unsigned& height) {
    if (!corvel::whole_path(path, len)) return kCannotOpen;
    // Read here rather than by lodepng_load_file, which would open a FIFO
    // and wait for a writer: only a regular file, and no further than its
    // size. Anything else is, for the decoder, a file that cannot be opened.
    std::string file;
    try {
        if (!corvel::read_regular_file(std::string(path, len), file)) return kCannotOpen;
    } catch (const std::exception&) {
        return kNoMemory;
    }
    unsigned char* decoded = nullptr;
    unsigned error = lodepng_decode32(&decoded, &width, &height,
                                      reinterpret_cast<const unsigned char*>(file.data()), file.size());
    pixels.reset(decoded);
    return error;
}

}  // namespace

int saveImage(lua_State* L) {
    GossamImage* image = gossam_checked_image(L, 2, "image");
    size_t len = 0;
    const char* path = luaL_checklstring(L, 1, &len);
    // A failed write is silent; a path that would name another file is one.
    if (!corvel::whole_path(path, len)) return 0;
    unsigned char* png = nullptr;
    size_t png_size = 0;
    unsigned error = lodepng_encode32(&png, &png_size, image->pixels, static_cast<unsigned>(image->width),
                                      static_cast<unsigned>(image->height));
    LodeBytes png_bytes(png);
    if (error != 0) return 0;
    corvel::replace_file(path, [&](std::FILE* f) { return std::fwrite(png, 1, png_size, f) == png_size; });
    return 0;
}

int loadPNG(lua_State* L) {
    size_t len = 0;
    const char* path = luaL_checklstring(L, 1, &len);
    LodeBytes pixels;
    unsigned width = 0, height = 0;
    unsigned error = decode_png(path, len, pixels, width, height);
    if (error == 0 && (width > static_cast<unsigned>(std::numeric_limits<int32_t>::max()) ||
                       height > static_cast<unsigned>(std::numeric_limits<int32_t>::max())))
        error = 92;  // lodepng's code for a size too large to hold
    if (error != 0) {
        pixels.reset();
        std::printf("error %u: %s\n", error, lodepng_error_text(error));
        std::fflush(stdout);
        raise_failed_to_load(L, std::string_view(path, len));
    }
    return gossam_guard(L, [&] {
        // lodepng's buffers come from malloc, the allocator of image bytes,
        // so the decoded pixels become the image's buffer as they are.
        return push_loaded_image(L, gossam_adopt_image(static_cast<int32_t>(width), static_cast<int32_t>(height),
                                                       pixels.release()));
    });
}
