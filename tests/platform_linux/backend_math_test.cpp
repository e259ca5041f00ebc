// The plain arithmetic of the backend, where the cases are easier to state
// than to show through a window or a sound: letterbox geometry, channel
// packing for unusual visuals, font pixel sizes, start offsets and shell
// quoting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/linux/asahi_audio.hpp"
#include "platform/linux/x11_limits.hpp"
#include "platform/linux/frame_layout.hpp"

namespace {

TEST(BackendMath, LetterboxGeometry) {
    struct Case {
        int32_t width, height, fw, fh;
        Letterbox expected;
    } cases[] = {
        {1920, 1200, 960, 544, {true, 0, 56, 1920, 1088}},
        {1920, 1080, 960, 544, {true, 7, 0, 1906, 1080}},  // 960 * 1080 / 544 = 1905.88 rounds up
        {100, 100, 1, 1, {true, 0, 0, 100, 100}},
        {7, 3, 2, 1, {true, 0, 0, 6, 3}},                 // dw 6, odd spare column on the right
        {1, 1, 100000, 1, {true, 0, 0, 1, 1}},            // scale floor 0.0001, clamped to 1
        {10, 10, 0, 5, {}},                               // no frame: clear colour only
    };
    for (const Case& c : cases) {
        Letterbox box = fit_frame(c.width, c.height, c.fw, c.fh);
        EXPECT_EQ(box.draws, c.expected.draws);
        EXPECT_EQ(box.ox, c.expected.ox) << c.width << "x" << c.height << " " << c.fw << "x" << c.fh;
        EXPECT_EQ(box.oy, c.expected.oy) << c.width << "x" << c.height << " " << c.fw << "x" << c.fh;
        EXPECT_EQ(box.dw, c.expected.dw) << c.width << "x" << c.height << " " << c.fw << "x" << c.fh;
        EXPECT_EQ(box.dh, c.expected.dh) << c.width << "x" << c.height << " " << c.fw << "x" << c.fh;
    }
}

TEST(BackendMath, SourceIndexNeverOverflowsOrLeavesTheFrame) {
    EXPECT_EQ(source_index(0, 960, 1920), 0);
    EXPECT_EQ(source_index(1919, 960, 1920), 959);
    // A frame far wider than the window: the product needs more than 32 bits.
    EXPECT_EQ(source_index(32766, 2000000000, 32767), static_cast<int32_t>(int64_t{32766} * 2000000000 / 32767));
    EXPECT_EQ(source_index(5, 3, 5), 2);  // clamped to the last pixel
}

TEST(BackendMath, ChannelPacking) {
    ChannelFormat red = channel_format(0xf800), green = channel_format(0x07e0), blue = channel_format(0x001f);
    EXPECT_EQ(red.shift, 11);
    EXPECT_EQ(red.bits, 5);
    EXPECT_EQ(green.shift, 5);
    EXPECT_EQ(green.bits, 6);
    EXPECT_EQ(pack_channel(255, red), 0xf800u);
    EXPECT_EQ(pack_channel(128, green), uint64_t{(128 * 63 + 127) / 255} << 5);
    EXPECT_EQ(pack_channel(0, blue), 0u);
    // 10-bit channels of a 30-bit visual
    EXPECT_EQ(pack_channel(255, channel_format(0x3ff00000)), 0x3ff00000u);
    EXPECT_EQ(pack_channel(1, channel_format(0x3ff)), (1u * 1023 + 127) / 255);
    // a mask of 31 or more bits uses 2^31 - 1 as its top value
    EXPECT_EQ(pack_channel(255, channel_format(0xffffffff00000000ull)), uint64_t{2147483647} << 32);
    EXPECT_EQ(pack_channel(200, channel_format(0)), 0u);
}

TEST(BackendMath, BlendOverClear) {
    EXPECT_EQ(blend_over(255, 128, 0), 128);
    EXPECT_EQ(blend_over(200, 0, 17), 17);
    EXPECT_EQ(blend_over(200, 255, 17), 200);
}

TEST(BackendMath, FontPixelSize) {
    struct Case {
        double size;
        int32_t expected;
    } cases[] = {{24, 24}, {0.4, 1}, {0.6, 1}, {6.5, 7}, {-3, 1}, {1e9, 32767}, {32766.6, 32767},
                 {std::nan(""), 1}, {std::numeric_limits<double>::infinity(), 32767}};
    for (const Case& c : cases) EXPECT_EQ(font_pixel_size(c.size), c.expected) << c.size;
}

TEST(BackendMath, StartFrameNeverWrapsAround) {
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(start_frame(1500, 44100, 88200), 66150u);
    EXPECT_EQ(start_frame(3000, 44100, 88200), 88200u);
    EXPECT_EQ(start_frame(static_cast<uint64_t>(-1), 44100, 88200), 88200u);
    // would wrap to 25 frames if multiplied in 64 bits
    EXPECT_EQ(start_frame(418293516410648u, 44100, 88200), 88200u);
    EXPECT_EQ(start_frame(max / 44100, 44100, max), max / 44100 * 44100 / 1000);
}

// The position heard: the frames handed to the device less those it still
// holds, from the start of the play; a sound server's buffer can hold more
// than has been handed over in this play (its own output's latency).
TEST(BackendMath, HeardFrame) {
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    struct Case {
        uint64_t start, handed, held, total;
        bool loop;
        uint64_t expected;
    } cases[] = {
        {0, 44100, 22050, 88200, false, 22050},
        {66150, 22050, 22050, 88200, false, 66150},   // nothing heard yet: the start
        {66150, 1000, 30000, 88200, false, 66150},    // never before the start
        {66150, 22050, 0, 88200, false, 88200},       // all heard: the end
        {88200, 0, 0, 88200, false, 88200},           // a start beyond the end
        {80000, 20000, 5000, 88200, true, 6800},      // into the second pass: 80000 + 15000 - 88200
        {0, 88200 * 3 + 10, 10, 88200, true, 0},      // three whole passes
        {88200, 500, 100, 88200, true, 400},          // with loop a start beyond the end starts over at 0
        {0, 5000, 8000, 88200, true, 0},              // nothing heard yet on a loop: its start
        {max - 1, max - 1, 0, max, true, max - 2},    // no overflow
        {0, 10, 0, 0, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(heard_frame(c.start, c.handed, c.held, c.total, c.loop), c.expected)
            << c.start << " " << c.handed << " " << c.held << " " << c.total << " " << c.loop;
}

TEST(BackendMath, ShellQuote) {
    EXPECT_EQ(shellQuote("plain"), "'plain'");
    EXPECT_EQ(shellQuote("it's"), "'it'\\''s'");
    EXPECT_EQ(shellQuote(""), "''");
    EXPECT_EQ(shellQuote("$(rm -rf ~) `x` \"y\""), "'$(rm -rf ~) `x` \"y\"'");
}

}  // namespace
