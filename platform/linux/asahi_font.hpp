// asahi_font.hpp: text drawn with the X server's core font "fixed" and
// turned into single-colour images whose alpha marks the glyphs.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>

#include <X11/Xlib.h>

#include "graphics/gossam_image.hpp"
#include "platform/linux/x11_limits.hpp"

struct AsahiFont {
    Display* display = nullptr;     // opened for this font alone
    int32_t screen = 0;
    XFontStruct* fontInfo = nullptr;
    int32_t pixelSize = 1;          // height of the images renderText makes
    bool loadedFont = false;        // fontInfo names a font we loaded (not the GC's)

    AsahiFont() = default;
    AsahiFont(const AsahiFont&) = delete;
    AsahiFont& operator=(const AsahiFont&) = delete;
    ~AsahiFont();  // frees the font structure and closes the connection
};

// Fonts handed to scripts and not yet killed, by handle. A handle that is not
// here (killed, an image or sound, a stray address) is no font.
extern std::unordered_map<const void*, std::unique_ptr<AsahiFont>> liveFonts;

// Opens a connection and the core font; null when either cannot be had.
std::unique_ptr<AsahiFont> asahi_font_load(double size);

// The colour of rendered text, each component 0 .. 255.
struct TextColour {
    uint8_t r, g, b, a;
};

// Renders text (up to its first NUL, one byte a character, on one line) as
// an image of pixelSize rows; null when X cannot draw or read it back.
// Throws std::bad_alloc when the image cannot be had.
GossamImage* asahi_render_text(AsahiFont& font, std::string_view text, TextColour colour);

// Scales a w x h RGBA buffer to W x H by nearest neighbour into out.
void scale_nearest(const uint8_t* in, uint32_t w, uint32_t h, uint8_t* out, uint32_t W, uint32_t H);
