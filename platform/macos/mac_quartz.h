// mac_quartz.h: what the Mac-only files drawing with CoreGraphics share:
// the handles of mac_frameworks.hpp as CoreFoundation references (owned,
// released with CFRelease or the type's own release), file URLs of paths,
// and the colour spaces the behaviour names.
#pragma once

#import <CoreGraphics/CoreGraphics.h>

#include <string_view>

#include "platform/macos/mac_frameworks.hpp"

// The reference behind a handle, and back. Through void*: a CTFontRef
// points at a const structure, a CGImageRef at one that is not.
template <class Ref, class Handle>
inline Ref cf_ref(Handle* handle) {
    return static_cast<Ref>(static_cast<void*>(handle));
}
template <class Handle>
inline Handle* cf_handle(CFTypeRef ref) {
    return static_cast<Handle*>(const_cast<void*>(ref));
}

// A file URL of the path's bytes, as a file-system representation; null when
// none can be made. The caller releases it.
inline CFURLRef file_url(std::string_view path) {
    return CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.data()),
                                                   static_cast<CFIndex>(path.size()), false);
}

// A new colour space (the caller releases it), or null.
inline CGColorSpaceRef colour_space(MacColourSpace space) {
    return space == MacColourSpace::sRGB ? CGColorSpaceCreateWithName(kCGColorSpaceSRGB) : CGColorSpaceCreateDeviceRGB();
}

// A bitmap context over rgba (width x height pixels of 4 bytes, rows of
// width * 4 bytes, 8 bits a component), or null. The caller releases it.
inline CGContextRef bitmap_context(uint8_t* rgba, int32_t width, int32_t height, uint32_t bitmapInfo,
                                   MacColourSpace space) {
    CGColorSpaceRef colours = colour_space(space);
    if (colours == nullptr) return nullptr;
    CGContextRef context = CGBitmapContextCreate(rgba, static_cast<size_t>(width), static_cast<size_t>(height), 8,
                                                 static_cast<size_t>(width) * 4, colours, bitmapInfo);
    CGColorSpaceRelease(colours);
    return context;
}
