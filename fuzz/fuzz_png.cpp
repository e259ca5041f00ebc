// fuzz_png.cpp: Gossam.loadPNG on a file of the input's bytes, and the round
// trips of what it loads: through a ".gmg" file (saveGossamImage, then
// loadGossamImage) and through a PNG file (saveImage, then loadPNG). Each
// must give back the very pixels it was given; a difference is a finding.
// The same bytes are also read as a ".gmg" file, whose image then goes
// through a PNG file the same way.
//
// Input: the file's bytes. A PNG whose header asks for more than 2^22
// pixels is skipped: the decoder would take as much memory as the header
// says, which is how pictures are (a game checks an untrusted picture's
// size before loading it), and every later step on it takes seconds here.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "graphics/gossam_image.hpp"

namespace {

lua_State* L = nullptr;
std::string png_path, gmg_path, out_png, out_gmg;

// Calls Gossam.<name> with the values on top of the stack as arguments;
// true when it returned, its `results` results then on the stack.
bool call(const char* name, int args, int results) {
    lua_getglobal(L, "Gossam");
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
    lua_insert(L, -(args + 1));
    if (lua_pcall(L, args, results, 0) == LUA_OK) return true;
    lua_pop(L, 1);
    return false;
}

GossamImage* image_at(int index) { return static_cast<GossamImage*>(lua_touserdata(L, index)); }

void expect_same_pixels(const GossamImage* a, const GossamImage* b, const char* how) {
    size_t size = gossam_buffer_size(a->width, a->height);
    if (b == nullptr || b->width != a->width || b->height != a->height ||
        (size > 0 && std::memcmp(a->pixels, b->pixels, size) != 0)) {
        std::fprintf(stderr, "the %s round trip changed the image\n", how);
        std::abort();
    }
}

// Loads the image at the top of the stack back through a ".gmg" file and,
// when it has pixels, through a PNG file; compares and frees each copy.
void round_trips(bool through_gmg) {
    GossamImage* image = image_at(-1);
    if (image == nullptr) return;
    const int top = lua_gettop(L);
    if (through_gmg) {
        lua_pushvalue(L, -1);
        lua_pushstring(L, out_gmg.c_str());
        if (!call("saveGossamImage", 2, 1) || !lua_toboolean(L, -1)) {
            std::fprintf(stderr, "a loaded image does not save as .gmg\n");
            std::abort();
        }
        lua_pushstring(L, out_gmg.c_str());
        if (!call("loadGossamImage", 1, 1)) std::abort();
        expect_same_pixels(image, image_at(-1), ".gmg");
        call("killImage", 1, 0);
        lua_settop(L, top);
    }
    if (image->width < 1 || image->height < 1 || image->pixels == nullptr ||
        static_cast<uint64_t>(image->width) * static_cast<uint64_t>(image->height) > (uint64_t{1} << 22))
        return;
    std::remove(out_png.c_str());
    lua_pushstring(L, out_png.c_str());
    lua_pushvalue(L, -2);
    call("saveImage", 2, 0);
    lua_pushstring(L, out_png.c_str());
    if (!call("loadPNG", 1, 1)) {
        std::fprintf(stderr, "a saved PNG does not load\n");
        std::abort();
    }
    expect_same_pixels(image, image_at(-1), "PNG");
    call("killImage", 1, 0);
}

// The pixel count a PNG's header asks for, or 0 when it has no header.
uint64_t png_pixels(const uint8_t* data, size_t size) {
    if (size < 24) return 0;
    auto big = [&](size_t at) {
        return (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) | (uint32_t{data[at + 2]} << 8) | data[at + 3];
    };
    return static_cast<uint64_t>(big(16)) * big(20);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    corvel_fuzz::silence_stdout();
    L = corvel_fuzz::new_engine_state();
    const std::string& dir = corvel_fuzz::scratch_dir();
    out_png = dir + "/out.png";
    out_gmg = dir + "/out.gmg";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (png_pixels(data, size) > (uint64_t{1} << 22)) return -1;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    png_path = corvel_fuzz::write_scratch("input.png", bytes);
    lua_settop(L, 0);
    lua_pushstring(L, png_path.c_str());
    if (call("loadPNG", 1, 1)) {
        round_trips(true);
        call("killImage", 1, 0);
    }
    lua_settop(L, 0);
    gmg_path = corvel_fuzz::write_scratch("input.gmg", bytes);
    lua_pushstring(L, gmg_path.c_str());
    if (call("loadGossamImage", 1, 1) && image_at(-1) != nullptr) {
        round_trips(false);
        call("killImage", 1, 0);
    }
    lua_settop(L, 0);
    return 0;
}
