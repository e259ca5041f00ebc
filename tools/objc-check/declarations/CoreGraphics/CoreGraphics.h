// CoreGraphics as the macOS backend uses it: colour spaces, colours,
// bitmap contexts, images, data providers and fonts, with the types,
// constness, enum types and values and nullability of Apple's documentation
// (CF_ENUM and CF_OPTIONS as C++ sees them). CGFloat and the geometry are
// GNUstep's, which has them as AppKit's NSRect, NSSize and NSPoint, the same
// structures as CGRect, CGSize and CGPoint on a Mac. Only for
// tools/check-objc.sh.
#pragma once
#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/NSGeometry.h>
#ifdef __cplusplus
extern "C" {
#endif
#pragma clang assume_nonnull begin

typedef NSRect CGRect;
typedef NSSize CGSize;
typedef NSPoint CGPoint;
static inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
    CGRect rect;
    rect.origin.x = x;
    rect.origin.y = y;
    rect.size.width = width;
    rect.size.height = height;
    return rect;
}
typedef struct CGAffineTransform {
    CGFloat a, b, c, d;
    CGFloat tx, ty;
} CGAffineTransform;
extern const CGAffineTransform CGAffineTransformIdentity;

typedef struct CGColor* CGColorRef;  // as GNUstep's NSColor.h also declares it
typedef struct CGColorSpace* CGColorSpaceRef;
typedef struct CGContext* CGContextRef;
typedef struct CGDataProvider* CGDataProviderRef;
typedef struct CGImage* CGImageRef;
typedef struct CGFont* CGFontRef;

typedef enum CGImageAlphaInfo : uint32_t CGImageAlphaInfo;
enum CGImageAlphaInfo : uint32_t {
    kCGImageAlphaNone,
    kCGImageAlphaPremultipliedLast,
    kCGImageAlphaPremultipliedFirst,
    kCGImageAlphaLast,
    kCGImageAlphaFirst,
    kCGImageAlphaNoneSkipLast,
    kCGImageAlphaNoneSkipFirst,
    kCGImageAlphaOnly,
};
typedef uint32_t CGBitmapInfo;
enum : uint32_t {
    kCGBitmapAlphaInfoMask = 0x1F,
    kCGBitmapByteOrder32Little = (2 << 12),
    kCGBitmapByteOrder32Big = (4 << 12),
};
typedef enum CGColorRenderingIntent : int32_t CGColorRenderingIntent;
enum CGColorRenderingIntent : int32_t { kCGRenderingIntentDefault };
typedef enum CGBlendMode : int32_t CGBlendMode;
enum CGBlendMode : int32_t { kCGBlendModeNormal = 0, kCGBlendModeCopy = 17 };

typedef void (*CGDataProviderReleaseDataCallback)(void* _Nullable info, const void* data, size_t size);

extern const CFStringRef kCGColorSpaceSRGB;
CGColorSpaceRef _Nullable CGColorSpaceCreateWithName(CFStringRef _Nullable name);
CGColorSpaceRef _Nullable CGColorSpaceCreateDeviceRGB(void);
void CGColorSpaceRelease(CGColorSpaceRef _Nullable space);

CGColorRef _Nullable CGColorCreate(CGColorSpaceRef _Nullable space, const CGFloat* _Nullable components);
void CGColorRelease(CGColorRef _Nullable color);

CGContextRef _Nullable CGBitmapContextCreate(void* _Nullable data, size_t width, size_t height,
                                             size_t bitsPerComponent, size_t bytesPerRow,
                                             CGColorSpaceRef _Nullable space, uint32_t bitmapInfo);
void CGContextRelease(CGContextRef _Nullable c);
void CGContextSetRGBFillColor(CGContextRef _Nullable c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
void CGContextFillRect(CGContextRef _Nullable c, CGRect rect);
void CGContextSetTextMatrix(CGContextRef _Nullable c, CGAffineTransform t);
void CGContextSetTextPosition(CGContextRef _Nullable c, CGFloat x, CGFloat y);
void CGContextSetBlendMode(CGContextRef _Nullable c, CGBlendMode mode);
void CGContextDrawImage(CGContextRef _Nullable c, CGRect rect, CGImageRef _Nullable image);

CGImageRef _Nullable CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                                   size_t bytesPerRow, CGColorSpaceRef _Nullable space, CGBitmapInfo bitmapInfo,
                                   CGDataProviderRef _Nullable provider, const CGFloat* _Nullable decode,
                                   bool shouldInterpolate, CGColorRenderingIntent intent);
void CGImageRelease(CGImageRef _Nullable image);
size_t CGImageGetWidth(CGImageRef _Nullable image);
size_t CGImageGetHeight(CGImageRef _Nullable image);

CGDataProviderRef _Nullable CGDataProviderCreateWithData(void* _Nullable info, const void* _Nullable data, size_t size,
                                                         CGDataProviderReleaseDataCallback _Nullable releaseData);
CGDataProviderRef _Nullable CGDataProviderCreateWithURL(CFURLRef _Nullable url);
void CGDataProviderRelease(CGDataProviderRef _Nullable provider);

CGFontRef _Nullable CGFontCreateWithDataProvider(CGDataProviderRef _Nullable provider);
void CGFontRelease(CGFontRef _Nullable font);

#pragma clang assume_nonnull end
#ifdef __cplusplus
}
#endif
