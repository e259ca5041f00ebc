// asahi_present.cpp: drawing the last frame as the window shows it:
// letterboxed, nearest neighbour, alpha over the clear colour. At each
// present the pixels are packed once, straight into the X image, and the
// whole image reaches the window in one request (without shared memory, by
// way of a pixmap), so that the window never shows part of one frame and
// part of another. With shared memory the frame
// is drawn into the image the server is not reading: it reads the last
// frame while this one is drawn, so a frame costs about the longer of the
// two. When the script reads the window back the same pixels are made as
// RGBA. This is the per-frame hot loop: it allocates only when the window or
// the frame changes size.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "platform/linux/asahi_mixer.hpp"

namespace {

// Visuals whose channels are not 8 bits each: the packed value of each
// level of each channel, applied to words of kChannelWords.
struct PackTables {
    uint32_t red[256], green[256], blue[256];

    void pack(uint32_t* words, int32_t count) const {
        for (int32_t i = 0; i < count; ++i) {
            uint32_t v = words[i];
            words[i] = red[v & 0xff] | green[(v >> 8) & 0xff] | blue[(v >> 16) & 0xff];
        }
    }
};

// What every drawn row needs: the geometry, the clear colour, the frame and
// the room to draw in.
struct RowPlan {
    Letterbox box;
    ClearColour clear;
    const uint8_t* frame = nullptr;
    size_t frameStride = 0;
    int32_t frameWidth = 0, frameHeight = 0;
    int32_t width = 0;
    const ColumnSpread* columns = nullptr;
    uint32_t* mixed = nullptr;  // frameWidth words, when the frame is drawn at least at its size
};

// The words of the window row that shows source row sy (-1: the clear
// colour only), width words into dest.
void produceRow(const RowPlan& plan, int32_t sy, const WordFormat& f, uint32_t* dest) {
    const uint32_t clearWord = pack_word(plan.clear.rgba[0], plan.clear.rgba[1], plan.clear.rgba[2], f);
    if (sy < 0) {
        std::fill_n(dest, plan.width, clearWord);
        return;
    }
    const Letterbox& box = plan.box;
    std::fill_n(dest, box.ox, clearWord);
    uint32_t* out = dest + box.ox;
    const uint8_t* src = plan.frame + static_cast<size_t>(sy) * plan.frameStride;
    if (plan.mixed != nullptr) {
        mix_row(src, static_cast<size_t>(plan.frameWidth), plan.clear, f, plan.mixed);
        spread_row(*plan.columns, plan.mixed, out);
    } else {
        mix_columns(src, plan.columns->columns.data(), static_cast<size_t>(box.dw), plan.clear, f, out);
    }
    std::fill_n(out + box.dw, plan.width - box.ox - box.dw, clearWord);
}

// The source row that window row y shows, -1 for the clear colour.
int32_t sourceRow(const RowPlan& plan, int32_t y) {
    const Letterbox& box = plan.box;
    if (!box.draws || y < box.oy || y >= box.oy + box.dh) return -1;
    return source_index(y - box.oy, plan.frameHeight, box.dh);
}

// Draws rows first .. end - 1 straight into rows of native 32-bit words,
// stride bytes apart. A row that shows the same source row as the row above
// (or, like it, only the clear colour) is a copy of it.
void drawWordRows(const RowPlan& plan, int32_t first, int32_t end, const WordFormat& f, const PackTables* tables,
                  uint8_t* base, size_t stride) {
    const size_t rowBytes = static_cast<size_t>(plan.width) * 4;
    int32_t previous = -2;
    for (int32_t y = first; y < end; ++y) {
        uint8_t* row = base + static_cast<size_t>(y) * stride;
        const int32_t sy = sourceRow(plan, y);
        if (sy == previous) {
            std::memcpy(row, row - stride, rowBytes);
            continue;
        }
        previous = sy;
        uint32_t* words = reinterpret_cast<uint32_t*>(row);
        produceRow(plan, sy, f, words);
        if (tables != nullptr) tables->pack(words, plan.width);
    }
}

// The same for images that do not hold native 32-bit words: each row is
// made in scratch words, then stored pixel by pixel through XPutPixel.
void drawPutPixelRows(const RowPlan& plan, int32_t first, int32_t end, XImage* image, const PackTables& tables,
                      uint32_t* scratch) {
    const size_t stride = static_cast<size_t>(image->bytes_per_line);
    int32_t previous = -2;
    for (int32_t y = first; y < end; ++y) {
        const int32_t sy = sourceRow(plan, y);
        if (sy == previous) {
            uint8_t* row = reinterpret_cast<uint8_t*>(image->data) + static_cast<size_t>(y) * stride;
            std::memcpy(row, row - stride, stride);
            continue;
        }
        previous = sy;
        produceRow(plan, sy, kChannelWords, scratch);
        tables.pack(scratch, plan.width);
        for (int32_t x = 0; x < plan.width; ++x) XPutPixel(image, x, y, scratch[x]);
    }
}

// Lays the frame out for the window's size and makes room for the rows;
// without room to scale, the window shows the clear colour.
RowPlan planRows(AsahiWindow& w) {
    RowPlan plan;
    plan.width = w.width;
    plan.clear = ClearColour{{w.clearR, w.clearG, w.clearB, 255}};
    if (w.frame.empty() || w.frameWidth < 1 || w.frameHeight < 1) return plan;
    const Letterbox box = fit_frame(w.width, w.height, w.frameWidth, w.frameHeight);
    const bool spread = box.dw >= w.frameWidth;
    try {
        plan_columns(w.columns, w.frameWidth, box.dw);
        if (spread && w.mixedRow.size() < static_cast<size_t>(w.frameWidth))
            w.mixedRow.resize(static_cast<size_t>(w.frameWidth));
    } catch (const std::bad_alloc&) {
        return plan;
    }
    plan.box = box;
    plan.frame = w.frame.data();
    plan.frameStride = static_cast<size_t>(w.frameWidth) * 4;
    plan.frameWidth = w.frameWidth;
    plan.frameHeight = w.frameHeight;
    plan.columns = &w.columns;
    plan.mixed = spread ? w.mixedRow.data() : nullptr;
    return plan;
}

bool isByteChannel(const ChannelFormat& f) {
    return f.bits == 8 && f.shift <= 24 && f.mask == uint64_t{0xff} << f.shift;
}

void fillPackTables(const ChannelFormat& red, const ChannelFormat& green, const ChannelFormat& blue,
                    PackTables& t) {
    for (uint32_t c = 0; c < 256; ++c) {
        t.red[c] = static_cast<uint32_t>(pack_channel(c, red));
        t.green[c] = static_cast<uint32_t>(pack_channel(c, green));
        t.blue[c] = static_cast<uint32_t>(pack_channel(c, blue));
    }
}

// What drawing one frame into the X image needs, worked out once a frame:
// the rows, and how words are packed and stored for this image.
struct ImagePainter {
    RowPlan plan;
    XImage* image = nullptr;
    WordFormat format{};
    PackTables tables;
    bool tablesNeeded = false;    // channels that are not 8 bits each
    uint32_t* scratch = nullptr;  // a window row, for images that do not hold native 32-bit words

    void drawRows(int32_t first, int32_t end) const {
        uint8_t* base = reinterpret_cast<uint8_t*>(image->data);
        const size_t stride = static_cast<size_t>(image->bytes_per_line);
        if (scratch != nullptr)
            drawPutPixelRows(plan, first, end, image, tables, scratch);
        else
            drawWordRows(plan, first, end, format, tablesNeeded ? &tables : nullptr, base, stride);
    }
};

// False when there is no room for a row: nothing can be drawn then.
bool makePainter(AsahiWindow& w, ImagePainter& painter) {
    painter.plan = planRows(w);
    painter.image = w.image;
    const ChannelFormat red{w.redMask, w.redShift, w.redBits};
    const ChannelFormat green{w.greenMask, w.greenShift, w.greenBits};
    const ChannelFormat blue{w.blueMask, w.blueShift, w.blueBits};
    const int native = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    const bool words = w.image->bits_per_pixel == 32 && w.image->byte_order == native;
    if (words && isByteChannel(red) && isByteChannel(green) && isByteChannel(blue)) {
        painter.format = WordFormat{static_cast<uint32_t>(red.shift), static_cast<uint32_t>(green.shift),
                                    static_cast<uint32_t>(blue.shift), 0};
        return true;
    }
    painter.format = kChannelWords;
    painter.tablesNeeded = true;
    fillPackTables(red, green, blue, painter.tables);
    if (words) return true;
    try {
        if (w.rowWords.size() < static_cast<size_t>(w.width)) w.rowWords.resize(static_cast<size_t>(w.width));
    } catch (const std::bad_alloc&) {
        return false;
    }
    painter.scratch = w.rowWords.data();
    return true;
}

// Draws the frame into the X image, once the server no longer reads that
// image; false when there is no room to draw.
bool drawIntoImage(AsahiWindow& w) {
    const int k = shm_index(w.shm, w.image);
    if (k >= 0) shm_wait_for_put(w.display, k, w.shm);
    ImagePainter painter;
    if (!makePainter(w, painter)) return false;
    painter.drawRows(0, w.height);
    return true;
}

}  // namespace

void presentFrame(AsahiWindow& w) {
    if (w.image == nullptr || w.width < 1 || w.height < 1) return;
    if (!drawIntoImage(w)) return;  // no room to draw: the window keeps its last picture
    const int k = shm_index(w.shm, w.image);
    if (k >= 0) {
        shm_put(w.display, w.window, w.gc, k, w.shm);
        w.image = w.shm.images[(k + 1) % kSharedImages];
    } else {
        const unsigned int width = static_cast<unsigned int>(w.width), height = static_cast<unsigned int>(w.height);
        XPutImage(w.display, w.stage != None ? w.stage : w.window, w.gc, w.image, 0, 0, 0, 0, width, height);
        if (w.stage != None) XCopyArea(w.display, w.stage, w.window, w.gc, 0, 0, width, height, 0, 0);
    }
    XFlush(w.display);
}

void drawWindowImage(AsahiWindow& w) {
    if (w.image == nullptr || w.width < 1 || w.height < 1) return;
    drawIntoImage(w);
}

void renderWindowRgba(AsahiWindow& w, uint8_t* rgba) {
    drawWordRows(planRows(w), 0, w.height, kRgbaWords, nullptr, rgba, static_cast<size_t>(w.width) * 4);
}
