// asahi_present.cpp: drawing the last frame into the window-sized backbuffer
// and X image: letterboxed, nearest neighbour, alpha over the clear colour,
// packed for the visual. This is the per-frame hot loop: it allocates only
// when the drawn width grows.
#include <bit>
#include <cstring>

#include "platform/linux/asahi_mixer.hpp"

namespace {

// The packed value of each 8-bit level of each channel.
struct PackTables {
    unsigned long red[256], green[256], blue[256];

    unsigned long pixel(uint8_t r, uint8_t g, uint8_t b) const { return red[r] | green[g] | blue[b]; }
};

void fillPackTables(const AsahiWindow& w, PackTables& t) {
    ChannelFormat red{w.redMask, w.redShift, w.redBits};
    ChannelFormat green{w.greenMask, w.greenShift, w.greenBits};
    ChannelFormat blue{w.blueMask, w.blueShift, w.blueBits};
    for (uint32_t c = 0; c < 256; ++c) {
        t.red[c] = static_cast<unsigned long>(pack_channel(c, red));
        t.green[c] = static_cast<unsigned long>(pack_channel(c, green));
        t.blue[c] = static_cast<unsigned long>(pack_channel(c, blue));
    }
}

// Stores packed pixels into the X image: straight 32-bit stores when it
// holds native 32-bit words, XPutPixel for every other layout.
template <bool NativeWords>
struct PixelSink {
    XImage* image;
    int32_t y = 0;
    uint8_t* row = nullptr;

    void begin(int32_t rowIndex) {
        y = rowIndex;
        row = reinterpret_cast<uint8_t*>(image->data) + static_cast<int64_t>(rowIndex) * image->bytes_per_line;
    }

    void put(int32_t x, unsigned long pixel) {
        if constexpr (NativeWords) {
            uint32_t word = static_cast<uint32_t>(pixel);
            std::memcpy(row + static_cast<int64_t>(x) * 4, &word, 4);
        } else {
            XPutPixel(image, x, y, pixel);
        }
    }
};

inline void putBack(uint8_t* back, int32_t x, uint8_t r, uint8_t g, uint8_t b) {
    back[x * 4] = r;
    back[x * 4 + 1] = g;
    back[x * 4 + 2] = b;
    back[x * 4 + 3] = 255;
}

// A window row shows the same pixels as the row above whenever both show the
// same source row (or both only the clear colour), so such rows are copied;
// inside a row, a source pixel drawn over several columns is mixed once.
template <bool NativeWords>
void drawRows(AsahiWindow& w, const Letterbox& box, const PackTables& tables) {
    const int32_t width = w.width, height = w.height;
    const uint8_t cr = w.clearR, cg = w.clearG, cb = w.clearB;
    const unsigned long clearPixel = tables.pixel(cr, cg, cb);
    const int32_t* columns = w.sourceColumns.data();
    const size_t backStride = static_cast<size_t>(width) * 4;
    const size_t imageStride = static_cast<size_t>(w.image->bytes_per_line);
    PixelSink<NativeWords> out{w.image};
    int32_t previousSource = -1;

    for (int32_t y = 0; y < height; ++y) {
        uint8_t* back = w.backbuffer.data() + static_cast<size_t>(y) * backStride;
        out.begin(y);
        bool rowDrawn = box.draws && y >= box.oy && y < box.oy + box.dh;
        int32_t sy = rowDrawn ? source_index(y - box.oy, w.frameHeight, box.dh) : -1;
        if (y > 0 && sy == previousSource) {
            std::memcpy(back, back - backStride, backStride);
            std::memcpy(out.row, out.row - imageStride, imageStride);
            continue;
        }
        previousSource = sy;

        int32_t x0 = rowDrawn ? box.ox : width, x1 = rowDrawn ? box.ox + box.dw : width;
        for (int32_t x = 0; x < x0; ++x) {
            putBack(back, x, cr, cg, cb);
            out.put(x, clearPixel);
        }
        if (rowDrawn) {
            const uint8_t* src = w.frame.data() + static_cast<size_t>(sy) * static_cast<size_t>(w.frameWidth) * 4;
            int32_t mixedColumn = -1;
            uint8_t r = 0, g = 0, b = 0;
            unsigned long pixel = 0;
            for (int32_t x = x0; x < x1; ++x) {
                int32_t column = columns[x - x0];
                if (column != mixedColumn) {
                    const uint8_t* s = src + static_cast<size_t>(column) * 4;
                    uint32_t a = s[3];
                    if (a == 255) {  // the usual opaque frame: no mixing (same result)
                        r = s[0], g = s[1], b = s[2];
                    } else {
                        r = blend_over(s[0], a, cr), g = blend_over(s[1], a, cg), b = blend_over(s[2], a, cb);
                    }
                    pixel = tables.pixel(r, g, b);
                    mixedColumn = column;
                }
                putBack(back, x, r, g, b);
                out.put(x, pixel);
            }
        }
        for (int32_t x = x1; x < width; ++x) {
            putBack(back, x, cr, cg, cb);
            out.put(x, clearPixel);
        }
    }
}

}  // namespace

void renderIntoBackbuffer(AsahiWindow& w) {
    if (w.image == nullptr || w.width < 1 || w.height < 1) return;
    const int32_t width = w.width, height = w.height;
    if (w.backbuffer.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) return;

    Letterbox box;
    if (!w.frame.empty() && w.frameWidth >= 1 && w.frameHeight >= 1)
        box = fit_frame(width, height, w.frameWidth, w.frameHeight);
    if (box.draws && w.sourceColumns.size() < static_cast<size_t>(box.dw)) {
        try {
            w.sourceColumns.resize(static_cast<size_t>(box.dw));
        } catch (const std::bad_alloc&) {
            box = Letterbox();  // no room to scale: show the clear colour
        }
    }
    for (int32_t i = 0; i < box.dw; ++i) w.sourceColumns[i] = source_index(i, w.frameWidth, box.dw);

    PackTables tables;
    fillPackTables(w, tables);
    int native = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    if (w.image->bits_per_pixel == 32 && w.image->byte_order == native)
        drawRows<true>(w, box, tables);
    else
        drawRows<false>(w, box, tables);
}
