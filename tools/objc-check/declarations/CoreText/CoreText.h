// CoreText as the macOS backend uses it: fonts from graphics fonts, sized
// copies, lines of attributed text and their bounds, with the types,
// constness and nullability of Apple's documentation (CTFontRef and
// CTLineRef point at const structures, unlike CGImageRef). Only for
// tools/check-objc.sh.
#pragma once
#include <CoreGraphics/CoreGraphics.h>
#ifdef __cplusplus
extern "C" {
#endif
#pragma clang assume_nonnull begin

typedef const struct __CTFont* CTFontRef;
typedef const struct __CTFontDescriptor* CTFontDescriptorRef;
typedef const struct __CTLine* CTLineRef;

extern const CFStringRef kCTFontAttributeName;
extern const CFStringRef kCTForegroundColorAttributeName;

CTFontRef CTFontCreateWithGraphicsFont(CGFontRef graphicsFont, CGFloat size, const CGAffineTransform* _Nullable matrix,
                                       CTFontDescriptorRef _Nullable attributes);
CTFontRef CTFontCreateCopyWithAttributes(CTFontRef font, CGFloat size, const CGAffineTransform* _Nullable matrix,
                                         CTFontDescriptorRef _Nullable attributes);
CGFloat CTFontGetSize(CTFontRef font);

CTLineRef CTLineCreateWithAttributedString(CFAttributedStringRef attrString);
double CTLineGetTypographicBounds(CTLineRef line, CGFloat* _Nullable ascent, CGFloat* _Nullable descent,
                                  CGFloat* _Nullable leading);
void CTLineDraw(CTLineRef line, CGContextRef context);

#pragma clang assume_nonnull end
#ifdef __cplusplus
}
#endif
