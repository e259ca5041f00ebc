// mac_text.mm: fonts from font files and lines of text drawn with CoreText
// into bitmap contexts (Mac-only). Font handles are CTFontRefs; a text run
// holds one renderText call's attributes and its lines.
#import <CoreText/CoreText.h>
#import <Foundation/Foundation.h>

#include <new>
#include <vector>

#include "platform/macos/mac_frameworks.hpp"
#include "platform/macos/mac_quartz.h"

struct SystemTextRun {
    CFDictionaryRef attributes = nullptr;
    std::vector<CTLineRef> lines;
};

namespace {

CTFontRef font_of(SystemFont* handle) { return cf_ref<CTFontRef>(handle); }

SystemFont* handle_of(CTFontRef font) { return cf_handle<SystemFont>(font); }

}  // namespace

SystemFont* mac_font_load(std::string_view path, float size) {
    CFURLRef url = file_url(path);
    if (url == nullptr) return nullptr;
    CGDataProviderRef provider = CGDataProviderCreateWithURL(url);
    CFRelease(url);
    if (provider == nullptr) return nullptr;
    CGFontRef graphicsFont = CGFontCreateWithDataProvider(provider);
    CGDataProviderRelease(provider);
    if (graphicsFont == nullptr) return nullptr;
    CTFontRef font = CTFontCreateWithGraphicsFont(graphicsFont, size, nullptr, nullptr);
    CGFontRelease(graphicsFont);
    return font != nullptr ? handle_of(font) : nullptr;
}

SystemFont* mac_font_resized(SystemFont* handle, float size) {
    // A copy of the font itself: a font made from a file's data is not
    // registered with the system, so looking it up again by its descriptor
    // (its name) could give another font.
    CTFontRef resized = CTFontCreateCopyWithAttributes(font_of(handle), size, nullptr, nullptr);
    return resized != nullptr ? handle_of(resized) : nullptr;
}

double mac_font_point_size(SystemFont* handle) { return CTFontGetSize(font_of(handle)); }

void mac_font_release(SystemFont* handle) { CFRelease(font_of(handle)); }

SystemTextRun* mac_text_begin(SystemFont* handle, const MacTextColour& colour) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    const CGFloat components[4] = {colour.red, colour.green, colour.blue, colour.alpha};
    CGColorRef foreground = space != nullptr ? CGColorCreate(space, components) : nullptr;
    CGColorSpaceRelease(space);

    const void* keys[2] = {kCTFontAttributeName, kCTForegroundColorAttributeName};
    const void* values[2] = {font_of(handle), foreground};
    // Without a colour the attributes carry the font alone.
    CFIndex count = foreground != nullptr ? 2 : 1;
    CFDictionaryRef attributes = CFDictionaryCreate(kCFAllocatorDefault, keys, values, count,
                                                    &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    if (foreground != nullptr) CGColorRelease(foreground);
    if (attributes == nullptr) return nullptr;
    SystemTextRun* run = new (std::nothrow) SystemTextRun;
    if (run == nullptr) {
        CFRelease(attributes);
        return nullptr;
    }
    run->attributes = attributes;
    return run;
}

bool mac_text_add_line(SystemTextRun* run, std::string_view utf8, MacLineMetrics& metrics) {
    CFStringRef string = CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(utf8.data()),
                                                 static_cast<CFIndex>(utf8.size()), kCFStringEncodingUTF8, false);
    if (string == nullptr) return false;
    CFAttributedStringRef attributed = CFAttributedStringCreate(kCFAllocatorDefault, string, run->attributes);
    CFRelease(string);
    if (attributed == nullptr) return false;
    CTLineRef line = CTLineCreateWithAttributedString(attributed);
    CFRelease(attributed);
    if (line == nullptr) return false;
    try {
        run->lines.push_back(line);
    } catch (...) {
        CFRelease(line);
        return false;
    }
    CGFloat ascent = 0, descent = 0, leading = 0;
    metrics.width = CTLineGetTypographicBounds(line, &ascent, &descent, &leading);
    metrics.ascent = ascent;
    metrics.descent = descent;
    metrics.leading = leading;
    return true;
}

bool mac_text_draw(SystemTextRun* run, uint8_t* rgba, int32_t width, int32_t height, const double* baselines,
                   uint32_t bitmapInfo, MacColourSpace space) {
    CGContextRef context = bitmap_context(rgba, width, height, bitmapInfo, space);
    if (context == nullptr) return false;
    // White of alpha 0: the buffer stays fully transparent.
    CGContextSetRGBFillColor(context, 1, 1, 1, 0);
    CGContextFillRect(context, CGRectMake(0, 0, width, height));
    CGContextSetTextMatrix(context, CGAffineTransformIdentity);
    for (size_t i = 0; i < run->lines.size(); ++i) {
        CGContextSetTextPosition(context, 0, baselines[i]);
        CTLineDraw(run->lines[i], context);
    }
    CGContextRelease(context);
    return true;
}

void mac_text_end(SystemTextRun* run) {
    for (CTLineRef line : run->lines) CFRelease(line);
    CFRelease(run->attributes);
    delete run;
}
