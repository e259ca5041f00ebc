// font_lua.cpp: the Font functions on macOS: a font loaded from the file the
// script names, and text drawn with it into a new image whose pixels are
// premultiplied (the render stack refills their colour with the text's).
//
// A font handle is a cell holding one system font. The live cells are kept
// by handle, so killFont twice, or on an image or sound handle, finds no
// cell and does nothing.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

#include "graphics/gossam_image.hpp"
#include "lua_common/lua_numbers.hpp"
#include "platform/backend.hpp"
#include "platform/macos/mac_frameworks.hpp"
#include "platform/macos/mac_strings.hpp"
#include "platform/macos/text_layout.hpp"

namespace {

struct FontCell {
    SystemFont* font = nullptr;  // owned
};

// Fonts handed to scripts and not yet killed. A cell still here at exit is
// left to the end of the process with its font.
std::unordered_map<const void*, std::unique_ptr<FontCell>> liveFonts;

FontCell* font_arg(lua_State* L, int arg) {
    auto found = liveFonts.find(lua_touserdata(L, arg));
    return found == liveFonts.end() ? nullptr : found->second.get();
}

// A colour argument: its integer part over 255, not clamped; a missing or
// non-numeric value counts 0.
double colour_fraction(lua_State* L, int arg) {
    return static_cast<double>(corvel::saturate_int64(gossam_number(L, arg))) / 255.0;
}

// Lays the text out and draws it; null when a line cannot be made, the
// image would be too large, or the bitmap cannot be had.
GossamImage* draw_text(SystemFont* font, std::string_view text, const MacTextColour& colour) {
    SystemTextRun* run = mac_text_begin(font, colour);
    if (run == nullptr) return nullptr;
    struct RunEnd {
        SystemTextRun* run;
        ~RunEnd() { mac_text_end(run); }
    } end{run};

    std::vector<std::string_view> lines = split_text_lines(text);
    std::vector<MacLineMetrics> metrics(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        if (!mac_text_add_line(run, lines[i], metrics[i])) return nullptr;
    TextLayout layout;
    if (!layout_text_lines(metrics, mac_font_point_size(font), layout)) return nullptr;

    uint8_t* pixels = gossam_alloc_bytes(gossam_buffer_size(layout.width, layout.height));
    std::memset(pixels, 0, gossam_buffer_size(layout.width, layout.height));
    if (!mac_text_draw(run, pixels, layout.width, layout.height, layout.baselines.data(),
                       kPremultipliedRgbaBitmapInfo, MacColourSpace::deviceRGB)) {
        gossam_free_bytes(pixels);
        return nullptr;
    }
    return gossam_adopt_image(layout.width, layout.height, pixels);
}

}  // namespace

int loadFont(lua_State* L) {
    size_t length = 0;
    const char* path = luaL_checklstring(L, 1, &length);
    float size = corvel::to_single(luaL_checknumber(L, 2));
    SystemFont* font = corvel::whole_path(path, length) ? mac_font_load(std::string_view(path, length), size) : nullptr;
    if (font == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    try {
        auto cell = std::make_unique<FontCell>();
        cell->font = font;
        void* handle = cell.get();
        liveFonts.emplace(handle, std::move(cell));
        lua_pushlightuserdata(L, handle);
    } catch (const std::bad_alloc&) {
        mac_font_release(font);
        lua_pushnil(L);
    }
    return 1;
}

int resizeFont(lua_State* L) {
    float size = corvel::to_single(luaL_checknumber(L, 2));
    FontCell* cell = font_arg(L, 1);
    if (cell == nullptr || cell->font == nullptr) return 0;
    // On failure the old font stays.
    if (SystemFont* resized = mac_font_resized(cell->font, size)) {
        mac_font_release(cell->font);
        cell->font = resized;
    }
    return 0;
}

int renderText(lua_State* L) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    FontCell* cell = font_arg(L, 2);
    MacTextColour colour{colour_fraction(L, 3), colour_fraction(L, 4), colour_fraction(L, 5), colour_fraction(L, 6)};
    GossamImage* image = nullptr;
    if (cell != nullptr && cell->font != nullptr) {
        try {
            // The empty text has no lines to draw: a 0 x 0 image without pixels.
            image = length == 0 ? gossam_make_image(0, 0) : draw_text(cell->font, std::string_view(text, length), colour);
        } catch (const std::bad_alloc&) {
            image = nullptr;  // too large to hold: no image, as for any failure
        }
    }
    if (image == nullptr) lua_pushnil(L);
    else gossam_push_image(L, image);
    return 1;
}

int killFont(lua_State* L) {
    auto found = liveFonts.find(lua_touserdata(L, 1));
    if (found == liveFonts.end()) return 0;
    if (found->second->font != nullptr) mac_font_release(found->second->font);
    liveFonts.erase(found);
    return 0;
}
