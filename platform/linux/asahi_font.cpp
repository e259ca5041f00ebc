// asahi_font.cpp: loading the core font and rendering text through an
// off-screen pixmap read back from the server.
#include "platform/linux/asahi_font.hpp"

#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/linux/x11_session.hpp"

// Turns text into images by drawing it with an X core font into an off-screen pixmap, reading the
// pixels back and scaling them to the font's pixel height. asahi_font_load gives each font its own
// server connection, which asahi_render_text then uses through drawText before colouring and
// resizing the result. liveFonts owns its entries, so erasing one runs the destructor that closes
// that connection.
std::unordered_map<const void*, std::unique_ptr<AsahiFont>> liveFonts;

namespace {

// Returns a buffer from gossam_alloc_bytes to its own allocator, also when a later allocation
// throws.
struct PixelsDeleter {
    void operator()(uint8_t* p) const { gossam_free_bytes(p); }
};
using Pixels = std::unique_ptr<uint8_t, PixelsDeleter>;

struct ImageDeleter {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// The drawn text as the server made it, white glyphs on black.
struct Readback {
    std::unique_ptr<XImage, ImageDeleter> image;
    // The screen's pixel value for black, which need not be 0.
    unsigned long black = 0;
};

// Draws the text into a pixmap of w x h and reads it back; the image is null
// when any step failed.
Readback drawText(AsahiFont& font, std::string_view text, int32_t w, int32_t h, int32_t originX) {
    Display* d = font.display;
    Readback back;
    back.black = BlackPixel(d, font.screen);
    // X errors arrive asynchronously, so the count is taken before the first request and compared
    // after the later ones.
    unsigned long mark = x11_error_count();
    Pixmap pixmap = XCreatePixmap(d, RootWindow(d, font.screen), static_cast<unsigned int>(w),
                                  static_cast<unsigned int>(h),
                                  static_cast<unsigned int>(DefaultDepth(d, font.screen)));
    // A pixmap the server could not make is only reported with the next
    // round trip: check before drawing into it.
    if (!x11_no_errors_since(d, mark)) return back;
    GC gc = XCreateGC(d, pixmap, 0, nullptr);
    if (gc == nullptr) {
        XFreePixmap(d, pixmap);
        return back;
    }
    XSetForeground(d, gc, back.black);
    XFillRectangle(d, pixmap, gc, 0, 0, static_cast<unsigned int>(w), static_cast<unsigned int>(h));
    XSetForeground(d, gc, WhitePixel(d, font.screen));
    XSetBackground(d, gc, back.black);
    // The fallback fontInfo was queried from a graphics context, so its fid is not a font that
    // XSetFont accepts.
    if (font.loadedFont) XSetFont(d, gc, font.fontInfo->fid);  // else the GC's own font
    if (!text.empty())
        XDrawString(d, pixmap, gc, originX, font.fontInfo->ascent, text.data(), static_cast<int>(text.size()));
    back.image.reset(XGetImage(d, pixmap, 0, 0, static_cast<unsigned int>(w), static_cast<unsigned int>(h),
                               AllPlanes, ZPixmap));
    XFreeGC(d, gc);
    XFreePixmap(d, pixmap);
    // An error in any step discards the image, even if XGetImage returned one.
    if (!x11_no_errors_since(d, mark)) back.image.reset();
    return back;
}

}  // namespace

AsahiFont::~AsahiFont() {
    if (display == nullptr) return;
    if (fontInfo != nullptr) {
        // A loaded font is unloaded together with its description; the fallback belongs to the
        // default GC, so only the description is freed. Both must happen before the connection
        // closes.
        if (loadedFont) XFreeFont(display, fontInfo);
        else XFreeFontInfo(nullptr, fontInfo, 1);
    }
    XCloseDisplay(display);
}

std::unique_ptr<AsahiFont> asahi_font_load(double size) {
    x11_init_once();
    auto font = std::make_unique<AsahiFont>();  // before the connection, which it then owns
    font->display = XOpenDisplay(nullptr);
    if (font->display == nullptr) return nullptr;
    Display* display = font->display;
    font->screen = DefaultScreen(display);
    font->pixelSize = font_pixel_size(size);
    font->fontInfo = XLoadQueryFont(display, "fixed");
    font->loadedFont = font->fontInfo != nullptr;
    if (font->fontInfo == nullptr)
        font->fontInfo = XQueryFont(display, XGContextFromGC(DefaultGC(display, font->screen)));
    if (font->fontInfo == nullptr) return nullptr;  // closes the connection
    return font;
}

// Each output pixel copies the input pixel at x * w / W, rounded down: widening 4 to 6 reads
// columns 0, 0, 1, 2, 2, 3. The products are 64-bit so they cannot wrap. Both input sides must be
// at least 1, or w - 1 and h - 1 would wrap.
void scale_nearest(const uint8_t* in, uint32_t w, uint32_t h, uint8_t* out, uint32_t W, uint32_t H) {
    for (uint32_t y = 0; y < H; ++y) {
        uint64_t sy = std::min<uint64_t>(uint64_t{y} * h / H, h - 1);
        const uint8_t* row = in + sy * w * 4;
        uint8_t* target = out + uint64_t{y} * W * 4;
        for (uint32_t x = 0; x < W; ++x) {
            uint64_t sx = std::min<uint64_t>(uint64_t{x} * w / W, w - 1);
            std::memcpy(target + uint64_t{x} * 4, row + sx * 4, 4);
        }
    }
}

// Answers null when the text is too large or a server step fails, and throws std::bad_alloc when
// the scaled width exceeds int32.
GossamImage* asahi_render_text(AsahiFont& font, std::string_view text, TextColour colour) {
    if (font.display == nullptr || font.fontInfo == nullptr) return nullptr;
    text = text.substr(0, std::min(text.size(), text.find('\0')));

    // The text must fit in a pixmap side. Checking against the widest glyph
    // first also keeps X's 16-bit extents from wrapping.
    const XFontStruct* info = font.fontInfo;
    // The floor of 1 keeps the length limited even if the font reports zero widths. Ten characters
    // at most 6 wide, with a left overhang of 2, count as 62.
    int64_t widest = std::max<int64_t>({info->max_bounds.width, info->max_bounds.rbearing, 1});
    int64_t overhang = std::max<int64_t>(0, -static_cast<int64_t>(info->min_bounds.lbearing));
    if (static_cast<int64_t>(text.size()) * widest + overhang > kMaxWindowSide) return nullptr;

    int direction = 0, ascent = 0, descent = 0;
    XCharStruct overall{};
    XTextExtents(font.fontInfo, text.data(), static_cast<int>(text.size()), &direction, &ascent, &descent,
                 &overall);
    // Ink left of the origin widens the pixmap and shifts the drawing right: lbearing -2, rbearing
    // 58 and width 60 give w = 62 and an origin of 2.
    int32_t left = std::min<int32_t>(overall.lbearing, 0);
    int32_t w = std::max<int32_t>(std::max<int32_t>(overall.rbearing, overall.width) - left, 1);
    int32_t h = std::max<int32_t>(info->ascent + info->descent, 1);
    if (w > kMaxWindowSide || h > kMaxWindowSide) return nullptr;

    Readback back = drawText(font, text, w, h, -left);
    if (!back.image) return nullptr;

    Pixels drawn(gossam_alloc_bytes(gossam_buffer_size(w, h)));
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = drawn.get() + (static_cast<size_t>(y) * static_cast<size_t>(w) + x) * 4;
            // Any pixel that is not black counts as glyph. Background pixels keep the text colour
            // with alpha 0, so alpha alone separates them.
            bool glyph = XGetPixel(back.image.get(), x, y) != back.black;
            p[0] = colour.r, p[1] = colour.g, p[2] = colour.b, p[3] = glyph ? colour.a : 0;
        }
    }
    back.image.reset();

    int32_t H = font.pixelSize;
    // The width follows the height's ratio: 62 x 13 at pixel size 26 becomes 124 x 26. The range
    // is checked before the cast, which would be undefined for a larger value.
    double scaled = std::round(static_cast<double>(w) * H / h);
    if (!(scaled <= 2147483647.0)) throw std::bad_alloc();
    int32_t W = std::max<int32_t>(static_cast<int32_t>(scaled), 1);
    if (W == w && H == h) return gossam_adopt_image(w, h, drawn.release());

    Pixels target(gossam_alloc_bytes(gossam_buffer_size(W, H)));
    scale_nearest(drawn.get(), static_cast<uint32_t>(w), static_cast<uint32_t>(h), target.get(),
                  static_cast<uint32_t>(W), static_cast<uint32_t>(H));
    drawn.reset();
    return gossam_adopt_image(W, H, target.release());
}
