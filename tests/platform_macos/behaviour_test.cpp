// The macOS backend's plain rules, called directly: the letterbox and the
// first vertex buffer, the Touch Bar models and the panel's geometry and
// place, text lines and layout, milliseconds of the sound player, the key
// map's bit test and the keys held from key events, the mouse flip, UTF-8, the BGRA swap and the bounded wait
// for a capture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/macos/mac_keys.hpp"
#include "platform/macos/mac_sound.hpp"
#include "platform/macos/mac_strings.hpp"
#include "platform/macos/metal_view.hpp"
#include "platform/macos/metal_window.hpp"
#include "platform/macos/text_layout.hpp"
#include "platform/macos/touch_bar.hpp"

// The image keeps its aspect, so the tighter axis gets 1 and the other the share of the view it
// covers. For 960x544 in 800x600 the fit is 800/960 = 0.8333, the height becomes 453.3, and
// 453.3/600 = 0.7556.
TEST(MacBehaviour, LetterboxScale) {
    struct Case {
        int32_t w, h;
        double vw, vh;
        float sx, sy;
    } cases[] = {
        {960, 544, 800, 600, 1.0f, 0.7556f},   // wider than the view: bands above and below
        {544, 960, 800, 600, 0.4250f, 1.0f},   // taller: bands left and right
        {800, 600, 800, 600, 1.0f, 1.0f},      // the same aspect fills the view
        {100, 50, 50, 100, 1.0f, 0.25f},
        {1, 1, 1, 1000, 1.0f, 0.001f},
    };
    for (const Case& c : cases) {
        LetterboxScale s = letterbox_scale(c.w, c.h, c.vw, c.vh);
        // The expected values are rounded to four decimals, so the tolerance is half a unit of the
        // last one.
        EXPECT_NEAR(s.sx, c.sx, 5e-5) << c.w << "x" << c.h << " in " << c.vw << "x" << c.vh;
        EXPECT_NEAR(s.sy, c.sy, 5e-5) << c.w << "x" << c.h << " in " << c.vw << "x" << c.vh;
    }
}

// Six vertices of four floats make the 96 bytes: x, y, then the texture coordinates u, v. They
// form two triangles. y points up while v points down, so the top left corner (-1, 1) takes
// texture (0, 0).
TEST(MacBehaviour, TheFirstVertexBufferFillsTheView) {
    ViewVertices v = letterbox_vertices(LetterboxScale{});
    EXPECT_EQ(sizeof(v), 96u);
    EXPECT_EQ(v, (ViewVertices{-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, -1, 1, 1, 1, 1, 1, 0}));
    ViewVertices half = letterbox_vertices({0.5f, 0.25f});
    // With four floats a vertex, 0 and 1 are the first vertex's x and y, 5 is the second's y and
    // 20 the sixth's x.
    EXPECT_EQ(half[0], -0.5f);
    EXPECT_EQ(half[1], 0.25f);
    EXPECT_EQ(half[5], -0.25f);
    EXPECT_EQ(half[20], 0.5f);
}

TEST(MacBehaviour, TouchBarModels) {
    for (const char* model : {"MacBookPro13,2", "MacBookPro13,3", "MacBookPro14,2", "MacBookPro14,3",
                              "MacBookPro15,1", "MacBookPro15,2", "MacBookPro15,3", "MacBookPro15,4",
                              "MacBookPro16,1", "MacBookPro16,2", "MacBookPro16,3", "MacBookPro16,4",
                              "MacBookPro17,1", "Mac14,7"})
        EXPECT_TRUE(model_has_built_in_touch_bar(model)) << model;
    using namespace std::string_literals;
    for (const std::string& model : {"MacBookPro13,1"s, "MacBookPro14,1"s, "MacBookPro18,1"s, "Mac14,2"s, "MacBookAir10,1"s, ""s,
                                     "\0MacBookPro16,4"s, "MacBookPro16,4\n"s, " MacBookPro16,4"s})
        EXPECT_FALSE(model_has_built_in_touch_bar(model)) << model;
    EXPECT_TRUE(model_has_built_in_touch_bar("Mac14,7\0\0\0"s));
}

// Across, 12 + 4 * 192 + 3 gaps of 10 + 12 = 822; down, 12 + 60 + 12 = 84. Changing a button's
// size or gap means changing the panel's too.
TEST(MacBehaviour, PanelGeometry) {
    MacPanelLayout layout = touch_bar_panel_layout();
    EXPECT_EQ(layout.width, 822);
    EXPECT_EQ(layout.height, 84);
    EXPECT_STREQ(layout.title, "Touch Bar");
    const double lefts[4] = {12, 214, 416, 618};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(layout.buttons[i].x, lefts[i]);
        EXPECT_EQ(layout.buttons[i].y, 12);
        EXPECT_EQ(layout.buttons[i].width, 192);
        EXPECT_EQ(layout.buttons[i].height, 60);
    }
    EXPECT_EQ(layout.buttons[3].x + layout.buttons[3].width + layout.trailingInset, layout.width);
}

// x is centred, held to a right limit of 12 from the edge, then to a left limit of 12, which wins
// when the two conflict. At width 840 the centre is 9 and the right limit 840 - 822 - 12 = 6, yet
// the result is 12. y is 12 above the visible bottom. In the last case 309.9 and 22.5 round to 310
// and 23.
TEST(MacBehaviour, PanelPlacement) {
    struct Case {
        MacRect visible;
        double panel_width;
        double x, y;
    } cases[] = {
        {{0, 25, 1440, 875}, 822, 309, 37},      // centred
        {{0, 0, 800, 600}, 822, 12, 12},         // too narrow: 12 from the left
        {{-1440, 40, 1440, 860}, 822, -1131, 52},  // a screen left of the main one
        {{0, 0, 1000, 600}, 822, 89, 12},        // centred = 89 < right limit 166
        {{0, 0, 840, 600}, 822, 12, 12},         // right limit 6 below the left limit 12
        {{0.4, 10.5, 1441, 900}, 822, 310, 23},  // rounded
    };
    for (const Case& c : cases) {
        PanelOrigin o = panel_origin(c.visible, c.panel_width);
        EXPECT_EQ(o.x, c.x) << c.visible.x << " " << c.visible.width;
        EXPECT_EQ(o.y, c.y) << c.visible.y;
    }
}

// Each newline starts another line, so even the empty text has one. A single carriage return is
// dropped at a line's end, including the last line's; one anywhere else stays.
TEST(MacBehaviour, TextLines) {
    using Lines = std::vector<std::string_view>;
    struct Case {
        std::string_view text;
        Lines lines;
    } cases[] = {
        {"", {""}},
        {"one", {"one"}},
        {"a\nb", {"a", "b"}},
        {"a\n", {"a", ""}},
        {"a\r\nb\r", {"a", "b"}},
        {"a\r\r\n", {"a\r", ""}},
        {"\n\n", {"", "", ""}},
        {"\ra", {"\ra"}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_text_lines(c.text), c.lines) << c.text;
}

TEST(MacBehaviour, TextLayout) {
    // The fallback is the size times 1.2, rounded up and at least 1: 12.5 gives 15, and 0.4 gives
    // 0.48, so 1.
    EXPECT_EQ(fallback_line_height(15), 18);
    EXPECT_EQ(fallback_line_height(12.5), 15);
    EXPECT_EQ(fallback_line_height(0.4), 1);
    EXPECT_EQ(fallback_line_height(0), 1);

    // Two lines with leading and an empty one between.
    TextLayout layout;
    // Each line is width, ascent, descent, leading. The middle one sums to 0 and takes the
    // fallback for size 10, which is 12. The width is the widest line, 20.5, rounded up.
    ASSERT_TRUE(layout_text_lines({{10.2, 8, 2, 1}, {0, 0, 0, 0}, {20.5, 9, 3, 0.5}}, 10, layout));
    EXPECT_EQ(layout.width, 21);
    EXPECT_EQ(layout.height, 36);  // 11 + 12 + 12.5 = 35.5, rounded up
    ASSERT_EQ(layout.baselines.size(), 3u);
    // Baselines count up from the image's bottom: the height less the lines above and the line's
    // own ascent. The third is 36 - 23 - 9 = 4.
    EXPECT_EQ(layout.baselines[0], 36 - 8);
    EXPECT_EQ(layout.baselines[1], 36 - 11);
    EXPECT_EQ(layout.baselines[2], 36 - 11 - 12 - 9);

    // A negative sum takes the fallback too; nothing drawn is 1 x 1.
    ASSERT_TRUE(layout_text_lines({{0, -3, 1, 0}}, 10, layout));
    EXPECT_EQ(layout.height, 12);
    ASSERT_TRUE(layout_text_lines({{0, 0, 0, 0}}, 0.1, layout));
    EXPECT_EQ(layout.width, 1);
    EXPECT_EQ(layout.height, 1);
    // Beyond an image's sides: no layout.
    EXPECT_FALSE(layout_text_lines({{3e9, 1, 1, 0}}, 10, layout));
    EXPECT_FALSE(layout_text_lines({{1, 3e9, 1, 0}}, 10, layout));
}

// Fractions are cut off, so 1.5 ms is 1. Negative and NaN give 0, and values too large saturate,
// since converting them directly is undefined in C++. The last case times 1000 rounds to 2^64 as a
// double, just past the largest uint64_t.
TEST(MacBehaviour, SoundMilliseconds) {
    struct Case {
        double seconds;
        uint64_t ms;
    } cases[] = {
        {2.5, 2500}, {0.0015, 1}, {0, 0}, {-1, 0}, {std::nan(""), 0}, {1e30, UINT64_MAX},
        {18446744073709551.615, UINT64_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(seconds_to_ms(c.seconds), c.ms) << c.seconds;
    EXPECT_EQ(start_seconds(2500), 2.5);
    EXPECT_EQ(start_seconds(-1), 18446744073709551615.0 / 1000.0);
}

// Key code k is bit k & 7 of byte k >> 3: 53 is bit 5 of byte 6, hence 0x20. Code 255 would lie in
// byte 31, past the 16 of the map, and must read as up.
TEST(MacBehaviour, KeyMapBits) {
    uint8_t map[16] = {};
    map[0] = 0x01;          // key code 0 (A)
    map[6] = 0x20;          // 53: Escape
    map[15] = 0x80;         // 127
    map[36 >> 3] |= 1 << (36 & 7);  // Return
    EXPECT_TRUE(key_code_down(map, 0));
    EXPECT_FALSE(key_code_down(map, 1));
    EXPECT_TRUE(key_code_down(map, 53));
    EXPECT_TRUE(key_code_down(map, 36));
    EXPECT_FALSE(key_code_down(map, 37));
    EXPECT_TRUE(key_code_down(map, 127));
    EXPECT_FALSE(key_code_down(map, 255));
}

TEST(MacBehaviour, KeyEventsChangeTheKeysHeld) {
    const uint64_t shift = kModifierShift, command = kModifierCommand;
    struct Step {
        int type;
        uint16_t code;
        uint64_t flags;
        std::vector<int> held;  // the key codes held afterwards
    } steps[] = {
        {kEventKeyDown, 0, 0, {0}},
        {kEventKeyDown, 0, 0, {0}},           // a repeat
        {kEventKeyDown, 126, command, {0, 126}},
        {kEventKeyUp, 0, 0, {126}},
        {kEventKeyUp, 0, 0, {126}},           // an up without a down
        {kEventKeyDown, 200, 0, {126}},       // outside the map
        // Left shift, then right shift while it is held; letting go of one
        // leaves the other; the flag gone lets go of both.
        {kEventFlagsChanged, 56, shift, {56, 126}},
        {kEventFlagsChanged, 60, shift, {56, 60, 126}},
        {kEventFlagsChanged, 56, shift, {60, 126}},
        {kEventFlagsChanged, 56, shift, {56, 60, 126}},
        {kEventFlagsChanged, 60, 0, {126}},
        {kEventFlagsChanged, 55, command | shift, {55, 126}},
        {kEventFlagsChanged, 63, kModifierFunction, {55, 63, 126}},
        {kEventFlagsChanged, 54, 0, {63, 126}},
        // Caps Lock's flag is the lock, not the key; no other key is a modifier.
        {kEventFlagsChanged, 57, uint64_t{1} << 16, {63, 126}},
        {kEventFlagsChanged, 0, shift, {63, 126}},
        {kEventKeyUp, 126, 0, {63}},
    };
    KeyBits held{};
    for (const Step& step : steps) {
        key_map_take_event(held, step.type, step.code, step.flags);
        std::vector<int> down;
        for (int code = 0; code < 128; ++code)
            if (key_code_down(held.data(), static_cast<uint8_t>(code))) down.push_back(code);
        EXPECT_EQ(down, step.held) << "event " << step.type << " of " << step.code;
    }
}

// y is the height less the given y, and fractions are cut toward zero: 600 - 20.2 = 579.8 gives
// 579, and -5.5 gives -5. Only values beyond int32_t are limited, as in the last case.
TEST(MacBehaviour, MouseFlip) {
    struct Case {
        double x, y, height;
        int32_t mx, my;
    } cases[] = {
        {10.7, 20.2, 600, 10, 579},
        {0, 600, 600, 0, 0},
        {-5.5, 700, 600, -5, -100},   // outside the window: not clamped
        {799.99, 0.01, 600, 799, 599},
        {1e12, -1e12, 600, INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases) {
        MousePosition p = mouse_position(c.x, c.y, c.height);
        EXPECT_EQ(p.x, c.mx) << c.x;
        EXPECT_EQ(p.y, c.my) << c.y;
    }
}

TEST(MacBehaviour, Utf8) {
    using namespace std::string_literals;
    for (const std::string& good : {""s, "plain"s, "h\xc3\xa9llo"s, "\xe2\x82\xac"s, "\xf0\x9f\x98\x80"s, "a\0b"s})
        EXPECT_TRUE(valid_utf8(good)) << good;
    // In order: a byte UTF-8 never uses, a cut sequence, two overlong forms of a slash, a
    // surrogate, a value above U+10FFFF, a lone continuation byte, and a sequence cut at the end.
    for (const std::string& bad : {"\xff"s, "\xc3"s, "\xc0\xaf"s, "\xe0\x80\xaf"s, "\xed\xa0\x80"s,
                                   "\xf4\x90\x80\x80"s, "\x80"s, "ab\xe2\x82"s})
        EXPECT_FALSE(valid_utf8(bad)) << bad;
    EXPECT_TRUE(corvel::whole_path("a/b", 3));
    // A zero byte is valid UTF-8 but not valid in a path, where C calls would stop at it and use
    // "a".
    EXPECT_FALSE(corvel::whole_path("a\0b", 3));
}

// The count is in pixels, not bytes. Bytes 0 and 2 of each pixel change places; green and alpha
// stay.
TEST(MacBehaviour, BgraBecomesRgba) {
    uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    bgra_to_rgba(pixels, 2);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 8), (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
}

TEST(MacBehaviour, TheCaptureWaitIsBounded) {
    // A clock that each run-loop turn moves by the turn's length.
    double now = 100;
    int turns = 0;
    auto clock = [&] { return now; };
    auto turn = [&](double seconds) {
        ++turns;
        now += seconds;
        return true;
    };
    bool done = false;
    auto is_done = [&] { return done; };

    EXPECT_EQ(wait_for_capture(is_done, turn, clock, kCaptureWaitSeconds), CaptureWait::TimedOut);
    // A range, not an exact count, because turn lengths added up in a double may round to either
    // side of the limit.
    EXPECT_GE(turns, 19);
    EXPECT_LE(turns, 21);

    // Done at the third turn.
    turns = 0;
    auto drawing = [&](double seconds) {
        now += seconds;
        done = ++turns == 3;
        return true;
    };
    EXPECT_EQ(wait_for_capture(is_done, drawing, clock, kCaptureWaitSeconds), CaptureWait::Done);
    EXPECT_EQ(turns, 3);

    // Already done: no turn at all; a run loop with nothing to run: one.
    turns = 0;
    // done is still true from the wait before, which shows that it is tested ahead of the first
    // turn.
    EXPECT_EQ(wait_for_capture(is_done, turn, clock, kCaptureWaitSeconds), CaptureWait::Done);
    EXPECT_EQ(turns, 0);
    done = false;
    // This turn leaves the clock alone, so a wait that watched only the time would never end;
    // returning false is what stops it.
    auto idle = [&](double) {
        ++turns;
        return false;
    };
    EXPECT_EQ(wait_for_capture(is_done, idle, clock, kCaptureWaitSeconds), CaptureWait::NothingToRun);
    EXPECT_EQ(turns, 1);
}
