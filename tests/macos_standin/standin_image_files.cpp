// standin_image_files.cpp: the stand-in's image I/O, through lodepng. The
// reader decodes PNG files only; drawing into a bitmap context premultiplies
// the colours, as the system's does. The writer stores PNG's straight alpha:
// pixels described as premultiplied (bitmap info 16385) have their colours
// divided by alpha on the way, pixels described as straight (16387) are
// written as they are.
#include <lodepng.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/macos_standin/standin_world.hpp"

bool mac_png_write(std::string_view path, const uint8_t* rgba, int32_t width, int32_t height, uint32_t bitmapInfo,
                   MacColourSpace) {
    std::vector<uint8_t> pixels(rgba, rgba + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (bitmapInfo == kPremultipliedRgbaBitmapInfo) standin_unpremultiply(pixels);
    else if (bitmapInfo != kStraightRgbaBitmapInfo) return false;
    return lodepng_encode32_file(std::string(path).c_str(), pixels.data(), static_cast<unsigned>(width),
                                 static_cast<unsigned>(height)) == 0;
}

SystemImageFile* mac_image_file_open(std::string_view path, uint64_t& width, uint64_t& height) {
    unsigned char* decoded = nullptr;
    unsigned w = 0, h = 0;
    unsigned error = lodepng_decode32_file(&decoded, &w, &h, std::string(path).c_str());
    if (error != 0) {
        std::free(decoded);
        return nullptr;
    }
    auto file = std::make_unique<SystemImageFile>();
    file->width = w;
    file->height = h;
    file->rgba.assign(decoded, decoded + static_cast<size_t>(w) * h * 4);
    std::free(decoded);
    width = w;
    height = h;
    SystemImageFile* made = file.get();
    standin().files.push_back(std::move(file));
    return made;
}

bool mac_image_file_draw(SystemImageFile* file, uint8_t* rgba, int32_t width, int32_t height, uint32_t bitmapInfo,
                         MacColourSpace) {
    if (bitmapInfo != kPremultipliedRgbaBitmapInfo) return false;  // a bitmap context is premultiplied
    if (static_cast<uint32_t>(width) != file->width || static_cast<uint32_t>(height) != file->height) return false;
    for (size_t i = 0; i < file->rgba.size(); i += 4) {
        uint32_t a = file->rgba[i + 3];
        for (int c = 0; c < 3; ++c) rgba[i + c] = static_cast<uint8_t>((file->rgba[i + c] * a + 127) / 255);
        rgba[i + 3] = static_cast<uint8_t>(a);
    }
    return true;
}

void mac_image_file_close(SystemImageFile* file) { standin_erase(standin().files, file); }
