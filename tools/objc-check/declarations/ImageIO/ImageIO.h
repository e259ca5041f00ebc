// ImageIO as the macOS backend uses it: an image destination of one PNG
// image, and the first image of an image source, with the types and
// nullability of Apple's documentation. Only for tools/check-objc.sh.
#pragma once
#include <CoreGraphics/CoreGraphics.h>
#ifdef __cplusplus
extern "C" {
#endif
#pragma clang assume_nonnull begin

typedef struct CGImageDestination* CGImageDestinationRef;
typedef struct CGImageSource* CGImageSourceRef;

CGImageDestinationRef _Nullable CGImageDestinationCreateWithURL(CFURLRef url, CFStringRef type, size_t count,
                                                                CFDictionaryRef _Nullable options);
void CGImageDestinationAddImage(CGImageDestinationRef idst, CGImageRef image, CFDictionaryRef _Nullable properties);
bool CGImageDestinationFinalize(CGImageDestinationRef idst);

CGImageSourceRef _Nullable CGImageSourceCreateWithURL(CFURLRef url, CFDictionaryRef _Nullable options);
CGImageRef _Nullable CGImageSourceCreateImageAtIndex(CGImageSourceRef isrc, size_t index,
                                                     CFDictionaryRef _Nullable options);

#pragma clang assume_nonnull end
#ifdef __cplusplus
}
#endif
