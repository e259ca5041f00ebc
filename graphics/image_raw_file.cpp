// image_raw_file.cpp: the engine's raw image files (".gmg"): a little-endian
// dump of a GossamImage with its reflection map and no magic number.
//
//   int64 width, int64 height, width*height*4 bytes,
//   int64 reflWidth, int64 reflHeight, reflWidth*reflHeight*4 bytes
//
// Sizes read from a file are untrusted: only their low 32 bits count, and a
// size that the rest of the file cannot hold is refused before anything is
// allocated. Only a regular file is read (lua_common/regular_file.hpp), and
// no further than the size it had when opened. Saving replaces the target only once the whole file is written
// (lua_common/replace_file.hpp), so a failed save never destroys the
// previous file.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "graphics/gossam_api.hpp"
#include "graphics/gossam_image.hpp"
#include "lua_common/lua_numbers.hpp"
#include "lua_common/lua_paths.hpp"
#include "lua_common/regular_file.hpp"
#include "lua_common/replace_file.hpp"

namespace {

struct BytesDeleter {
    void operator()(uint8_t* bytes) const { gossam_free_bytes(bytes); }
};
using Bytes = std::unique_ptr<uint8_t, BytesDeleter>;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The name must end in ".gmg" exactly and hold no NUL byte.
bool raw_path_ok(const char* path, size_t len) {
    return len >= 4 && corvel::whole_path(path, len) && std::memcmp(path + len - 4, ".gmg", 4) == 0;
}

void put_int64(uint8_t out[8], int64_t v) {
    uint64_t u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t low_int32_of(const uint8_t in[8]) {
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(in[i]) << (8 * i);
    return corvel::low_bits_int32(static_cast<lua_Integer>(u));
}

bool write_section(std::FILE* f, int32_t width, int32_t height, const uint8_t* bytes) {
    uint8_t header[16];
    put_int64(header, width);
    put_int64(header + 8, height);
    if (std::fwrite(header, 1, 16, f) != 16) return false;
    if (width <= 0 || height <= 0 || bytes == nullptr) return true;
    size_t size = gossam_buffer_size(width, height);
    return std::fwrite(bytes, 1, size, f) == size;
}

bool save_raw(const GossamImage& image, const std::string& path) {
    return corvel::replace_file(path, [&](std::FILE* f) {
        return write_section(f, image.width, image.height, image.pixels) &&
               write_section(f, image.reflWidth, image.reflHeight, image.reflPixels);
    });
}

// Reads one size header and its bytes. remaining counts the bytes left in
// the file, as its size was when opened, and is reduced by what was read.
bool read_section(std::FILE* f, int64_t& remaining, int32_t& width, int32_t& height, Bytes& bytes,
                  bool allocate_empty) {
    uint8_t header[16];
    if (remaining < 16 || std::fread(header, 1, 16, f) != 16) return false;
    remaining -= 16;
    width = low_int32_of(header);
    height = low_int32_of(header + 8);
    if (width < 0 || height < 0) return false;
    if ((width == 0 || height == 0) && !allocate_empty) return true;
    // Both sizes are below 2^31, so their product fits in 64 bits.
    uint64_t pixel_count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (pixel_count > static_cast<uint64_t>(remaining) / 4) return false;
    size_t size = gossam_buffer_size(width, height);
    bytes.reset(gossam_alloc_bytes(size));
    if (std::fread(bytes.get(), 1, size, f) != size) return false;
    remaining -= static_cast<int64_t>(size);
    return true;
}

GossamImage* load_raw(const std::string& path) {
    int64_t remaining = 0;
    File f(corvel::open_regular_file(path, remaining));
    if (!f) return nullptr;
    int32_t width = 0, height = 0, refl_width = 0, refl_height = 0;
    Bytes pixels, refl;
    // A 0-by-0 image read from a file still gets a (0-byte) pixel buffer.
    if (!read_section(f.get(), remaining, width, height, pixels, true)) return nullptr;
    if (!read_section(f.get(), remaining, refl_width, refl_height, refl, false)) return nullptr;
    GossamImage* image = gossam_adopt_image(width, height, pixels.release());
    if (refl) gossam_replace_reflection(image, refl_width, refl_height, refl.release());
    return image;
}

}  // namespace

int saveImageRaw(lua_State* L) {
    GossamImage* image = gossam_image_arg(L, 1);
    size_t len = 0;
    const char* path = luaL_checklstring(L, 2, &len);
    if (image == nullptr || !raw_path_ok(path, len)) {
        lua_pushboolean(L, false);
        return 1;
    }
    return gossam_guard(L, [&] {
        lua_pushboolean(L, save_raw(*image, std::string(path, len)));
        return 1;
    });
}

int loadImageRaw(lua_State* L) {
    size_t len = 0;
    const char* path = luaL_checklstring(L, 1, &len);
    return gossam_guard(L, [&] {
        GossamImage* image = raw_path_ok(path, len) ? load_raw(std::string(path, len)) : nullptr;
        gossam_push_image(L, image);
        lua_pushinteger(L, image ? image->width : 0);
        lua_pushinteger(L, image ? image->height : 0);
        return 3;
    });
}
