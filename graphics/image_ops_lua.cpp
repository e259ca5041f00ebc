// image_ops_lua.cpp: the Lua bindings of the in-place image operations.
// Each reads its arguments with Lua's plain number conversion, reads the
// scene settings here on the script thread, and calls a plain function of
// image_ops.hpp.
#include <cstdio>

#include "graphics/bands.hpp"
#include "graphics/gossam_api.hpp"
#include "graphics/image_ops.hpp"
#include "graphics/scene_state.hpp"
#include "lua_common/lua_numbers.hpp"

namespace {

inline float number_as_float(lua_State* L, int arg) { return static_cast<float>(gossam_number(L, arg)); }

inline int64_t number_as_integer(lua_State* L, int arg) { return corvel::saturate_int64(gossam_number(L, arg)); }

// A fill colour component: the number over 255, in double, then single precision.
inline float colour_fraction(lua_State* L, int arg) { return static_cast<float>(gossam_number(L, arg) / 255.0); }

}  // namespace

int bilinear(lua_State* L) {
    GossamImage* image = gossam_image_arg(L, 1);
    const float factor = number_as_float(L, 2);
    if (image == nullptr) return 0;
    return gossam_guard(L, [&] {
        upscaleGossamImage(*image, factor, AllowedThreads);
        return 0;
    });
}

int bilinearFuzz(lua_State* L) {
    GossamImage* image = gossam_image_arg(L, 1);
    if (image == nullptr || image->pixels == nullptr) return 0;
    return gossam_guard(L, [&] {
        bilinearInPlace(*image, step, AllowedThreads, hardware_threads());
        return 0;
    });
}

int trimImage(lua_State* L) {
    GossamImage* image = gossam_image_arg(L, 1);
    const int64_t width = number_as_integer(L, 2);
    const int64_t height = number_as_integer(L, 3);
    if (image == nullptr) return 0;
    return gossam_guard(L, [&] {
        trimGossamImage(*image, width, height, AllowedThreads);
        return 0;
    });
}

int modifyImage(lua_State* L) {
    GossamImage* image = gossam_checked_image(L, 1, "image");
    const int mode = corvel::saturate_int32(gossam_number(L, 2));
    processGossamImagePixels(image, mode, colour_fraction(L, 3), colour_fraction(L, 4), colour_fraction(L, 5));
    return 0;
}

int mirrorImage(lua_State* L) {
    GossamImage* image = gossam_checked_image(L, 1, "image");
    mirrorGossamImage(*image, lua_toboolean(L, 2) != 0);
    return 0;
}

int gossamDither(lua_State* L) {
    GossamImage* image = gossam_image_arg(L, 1);
    const float amount = number_as_float(L, 2);
    const bool doubled = lua_toboolean(L, 3) != 0;
    if (image == nullptr) return 0;
    return gossam_guard(L, [&] {
        ditherImage(*image, amount, doubled, AllowedThreads);
        return 0;
    });
}

int skew(lua_State* L) {
    GossamImage* source = gossam_image_arg(L, 1);
    GossamImage* target = gossam_image_arg(L, 2);
    // Coordinates are whole pixels, used as single-precision numbers.
    float c[8];
    for (int k = 0; k < 8; ++k) c[k] = static_cast<float>(corvel::saturate_int32(gossam_number(L, 3 + k)));
    if (source == nullptr || target == nullptr) return 0;
    const SkewCorners corners{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
    return gossam_guard(L, [&] {
        skewGossamImage(*source, *target, corners, AllowedThreads);
        return 0;
    });
}

// Written through C stdio, so the frame stays in order with Lua's print.
int printImage(lua_State* L) {
    GossamImage* image = gossam_image_arg(L, 1);
    const int64_t columns = number_as_integer(L, 2);
    const int64_t rows = number_as_integer(L, 3);
    if (image == nullptr || image->pixels == nullptr || image->width < 1 || image->height < 1 || columns < 1 ||
        rows < 1) {
        std::fputs("Invalid input parameters.\n", stderr);
        std::fflush(stderr);
        return 0;
    }
    return gossam_guard(L, [&] {
        const std::string text = gossamImageText(*image, columns, rows);
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    });
}
