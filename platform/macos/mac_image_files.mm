// mac_image_files.mm: engine pixels as system images (Mac-only): PNG files
// written and image files of any format read with ImageIO, and the NSImages
// of Touch Bar buttons. The bitmap-info numbers of mac_frameworks.hpp are
// tied here to CoreGraphics' own constants.
#import <AppKit/AppKit.h>
#import <ImageIO/ImageIO.h>

#include <cstdlib>
#include <cstring>

#include "platform/macos/mac_frameworks.hpp"
#include "platform/macos/mac_objc.h"
#include "platform/macos/mac_quartz.h"

static_assert(kPremultipliedRgbaBitmapInfo ==
              (static_cast<uint32_t>(kCGImageAlphaPremultipliedLast) | static_cast<uint32_t>(kCGBitmapByteOrder32Big)));
static_assert(kStraightRgbaBitmapInfo ==
              (static_cast<uint32_t>(kCGImageAlphaLast) | static_cast<uint32_t>(kCGBitmapByteOrder32Big)));

namespace {

CGImageRef image_of(SystemImageFile* handle) { return cf_ref<CGImageRef>(handle); }

SystemImageFile* handle_of(CGImageRef image) { return cf_handle<SystemImageFile>(image); }

size_t byte_count(int32_t width, int32_t height) {
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

// An image of the pixels that the provider hands out.
CGImageRef image_from(CGDataProviderRef provider, int32_t width, int32_t height, uint32_t bitmapInfo,
                      MacColourSpace space) {
    CGColorSpaceRef colours = colour_space(space);
    if (colours == nullptr) return nullptr;
    CGImageRef image = CGImageCreate(static_cast<size_t>(width), static_cast<size_t>(height), 8, 32,
                                     static_cast<size_t>(width) * 4, colours, bitmapInfo, provider, nullptr, false,
                                     kCGRenderingIntentDefault);
    CGColorSpaceRelease(colours);
    return image;
}

// The data provider's release callback of a Touch Bar image: frees the
// copy of the pixels behind it.
void releaseTouchBarImageData(void*, const void* data, size_t) { std::free(const_cast<void*>(data)); }

}  // namespace

SystemImage* mac_image_make(const uint8_t* rgba, int32_t width, int32_t height, uint32_t bitmapInfo,
                            MacColourSpace space) {
    @autoreleasepool {
        size_t bytes = byte_count(width, height);
        void* copy = std::malloc(bytes);
        if (copy == nullptr) return nullptr;
        std::memcpy(copy, rgba, bytes);
        CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, copy, bytes, releaseTouchBarImageData);
        if (provider == nullptr) {
            std::free(copy);
            return nullptr;
        }
        // From here the provider owns the copy.
        CGImageRef image = image_from(provider, width, height, bitmapInfo, space);
        CGDataProviderRelease(provider);
        if (image == nullptr) return nullptr;
        NSImage* shown = [[NSImage alloc] initWithCGImage:image size:NSMakeSize(width, height)];
        CGImageRelease(image);
        return shown != nil ? retained_handle<SystemImage>(shown) : nullptr;
    }
}

void mac_image_release(SystemImage* image) { give_up_handle(image); }

bool mac_png_write(std::string_view path, const uint8_t* rgba, int32_t width, int32_t height, uint32_t bitmapInfo,
                   MacColourSpace space) {
    // The image reads the engine's own buffer, which outlives this call.
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, rgba, byte_count(width, height), nullptr);
    if (provider == nullptr) return false;
    CGImageRef image = image_from(provider, width, height, bitmapInfo, space);
    CGDataProviderRelease(provider);
    if (image == nullptr) return false;
    bool written = false;
    if (CFURLRef url = file_url(path)) {
        // The system's type identifier of PNG (kUTTypePNG, UTTypePNG), which
        // is the same on every macOS the programs run on.
        CFStringRef png = CFSTR("public.png");
        if (CGImageDestinationRef destination = CGImageDestinationCreateWithURL(url, png, 1, nullptr)) {
            CGImageDestinationAddImage(destination, image, nullptr);
            written = CGImageDestinationFinalize(destination);
            CFRelease(destination);
        }
        CFRelease(url);
    }
    CGImageRelease(image);
    return written;
}

SystemImageFile* mac_image_file_open(std::string_view path, uint64_t& width, uint64_t& height) {
    CFURLRef url = file_url(path);
    if (url == nullptr) return nullptr;
    CGImageSourceRef source = CGImageSourceCreateWithURL(url, nullptr);
    CFRelease(url);
    if (source == nullptr) return nullptr;
    CGImageRef image = CGImageSourceCreateImageAtIndex(source, 0, nullptr);
    CFRelease(source);
    if (image == nullptr) return nullptr;
    width = CGImageGetWidth(image);
    height = CGImageGetHeight(image);
    return handle_of(image);
}

bool mac_image_file_draw(SystemImageFile* file, uint8_t* rgba, int32_t width, int32_t height, uint32_t bitmapInfo,
                         MacColourSpace space) {
    CGContextRef context = bitmap_context(rgba, width, height, bitmapInfo, space);
    if (context == nullptr) return false;
    CGRect whole = CGRectMake(0, 0, width, height);
    CGContextSetBlendMode(context, kCGBlendModeCopy);
    CGContextSetRGBFillColor(context, 0, 0, 0, 0);
    CGContextFillRect(context, whole);
    CGContextDrawImage(context, whole, image_of(file));
    CGContextRelease(context);
    return true;
}

void mac_image_file_close(SystemImageFile* file) { CGImageRelease(image_of(file)); }
