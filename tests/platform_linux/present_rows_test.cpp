// The row kernels of presenting against the rule written out pixel by pixel:
// every source channel at every alpha over several clear colours, in every
// word format, at every length (so that each vector width and each tail is
// met); and spreading mixed words over their columns for scales that take
// each of its branches.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/linux/present_rows.hpp"

namespace {

uint32_t mixed_channel(uint32_t s, uint32_t a, uint32_t c) { return (s * a + c * (255 - a)) / 255; }

uint32_t reference_word(const uint8_t* s, const ClearColour& clear, const WordFormat& f) {
    return mixed_channel(s[0], s[3], clear.rgba[0]) << f.redShift |
           mixed_channel(s[1], s[3], clear.rgba[1]) << f.greenShift |
           mixed_channel(s[2], s[3], clear.rgba[2]) << f.blueShift | f.constant;
}

const WordFormat kFormats[] = {{16, 8, 0, 0}, {0, 8, 16, 0}, kRgbaWords, {8, 16, 24, 0}};
const ClearColour kClears[] = {{{0, 0, 0, 255}}, {{255, 255, 255, 255}}, {{200, 100, 50, 255}}};

// Pixel i: red runs through every value at every alpha (alpha = i / 256).
std::vector<uint8_t> every_alpha_row() {
    std::vector<uint8_t> row(65536 * 4);
    for (uint32_t i = 0; i < 65536; ++i) {
        uint8_t* p = &row[4 * i];
        p[0] = static_cast<uint8_t>(i), p[1] = static_cast<uint8_t>(255 - i), p[2] = static_cast<uint8_t>(i * 7);
        p[3] = static_cast<uint8_t>(i >> 8);
    }
    return row;
}

TEST(PresentRows, MixRowFollowsTheRuleForEveryAlpha) {
    const std::vector<uint8_t> row = every_alpha_row();
    std::vector<uint32_t> out(65536);
    for (const WordFormat& f : kFormats)
        for (const ClearColour& clear : kClears) {
            mix_row(row.data(), 65536, clear, f, out.data());
            size_t bad = 0;
            for (uint32_t i = 0; i < 65536; ++i) bad += out[i] != reference_word(&row[4 * i], clear, f);
            EXPECT_EQ(bad, 0u) << "shifts " << f.redShift << "," << f.greenShift << "," << f.blueShift;
        }
}

TEST(PresentRows, MixRowAtEveryLength) {
    // Opaque rows take the packing alone; one other alpha anywhere in the
    // row, in a vector or in the tail, must make it mixed. Every length up
    // to past two vectors, starting at odd addresses too.
    const ClearColour clear = kClears[2];
    for (size_t count = 1; count <= 20; ++count)
        for (int translucent : {-1, 0, static_cast<int>(count / 2), static_cast<int>(count) - 1})
            for (size_t start = 0; start < 2; ++start) {
                std::vector<uint8_t> row(4 * (count + start));
                for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 29 + 3);
                uint8_t* src = row.data() + 4 * start;
                for (size_t i = 0; i < count; ++i) src[4 * i + 3] = static_cast<int>(i) == translucent ? 100 : 255;
                std::vector<uint32_t> out(count + 1, 0xdeadbeefu);
                mix_row(src, count, clear, kFormats[0], out.data());
                size_t bad = 0;
                for (size_t i = 0; i < count; ++i) bad += out[i] != reference_word(src + 4 * i, clear, kFormats[0]);
                EXPECT_EQ(bad, 0u) << count << " pixels, translucent " << translucent;
                EXPECT_EQ(out[count], 0xdeadbeefu) << "written past the row, count " << count;
            }
}

TEST(PresentRows, MixColumnsTakesTheGivenColumns) {
    const std::vector<uint8_t> row = every_alpha_row();
    const int32_t columns[] = {0, 0, 300, 40000, 65535, 2, 1};
    std::vector<uint32_t> out(std::size(columns));
    mix_columns(row.data(), columns, std::size(columns), kClears[2], kRgbaWords, out.data());
    for (size_t i = 0; i < std::size(columns); ++i)
        EXPECT_EQ(out[i], reference_word(&row[4 * static_cast<size_t>(columns[i])], kClears[2], kRgbaWords));
}

TEST(PresentRows, SpreadRowIsTheLookUpOfEachColumn) {
    // Exact doubling, near doubling (long stretches), 1.5 (many short
    // stretches), large factors, the 960-into-1906 of a 1080p window.
    struct Case {
        int32_t frameWidth, drawn;
    } cases[] = {{1, 1},  {1, 7},   {3, 3},   {8, 16},  {36, 72},   {76, 150},  {9, 17},
                 {20, 30}, {50, 66}, {8, 150}, {7, 100}, {960, 1906}, {960, 1920}, {17, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frameWidth) + " over " + std::to_string(c.drawn));
        ColumnSpread spread;
        plan_columns(spread, c.frameWidth, c.drawn);
        ASSERT_EQ(spread.columns.size(), static_cast<size_t>(c.drawn));
        std::vector<uint32_t> mixed(static_cast<size_t>(c.frameWidth));
        for (size_t j = 0; j < mixed.size(); ++j) mixed[j] = 0x01000000u + static_cast<uint32_t>(j);
        std::vector<uint32_t> out(static_cast<size_t>(c.drawn) + 1, 0xdeadbeefu);
        spread_row(spread, mixed.data(), out.data());
        size_t bad = 0;
        for (int32_t i = 0; i < c.drawn; ++i) {
            const int64_t column = int64_t{i} * c.frameWidth / c.drawn;
            bad += spread.columns[static_cast<size_t>(i)] != column;
            bad += out[static_cast<size_t>(i)] != mixed[static_cast<size_t>(column)];
        }
        EXPECT_EQ(bad, 0u);
        EXPECT_EQ(out.back(), 0xdeadbeefu);
    }
}

TEST(PresentRows, PlanColumnsOfAFrameDrawnSmaller) {
    ColumnSpread spread;
    plan_columns(spread, 300, 150);
    ASSERT_EQ(spread.columns.size(), 150u);
    EXPECT_EQ(spread.columns[1], 2);
    EXPECT_EQ(spread.columns[149], 298);
    EXPECT_TRUE(spread.stretches.empty());
    // A later plan for other sizes replaces it.
    plan_columns(spread, 2, 5);
    EXPECT_EQ(spread.columns, (std::vector<int32_t>{0, 0, 0, 1, 1}));
    ASSERT_EQ(spread.stretches.size(), 2u);
    EXPECT_EQ(spread.stretches[0].repeat, 3);
    EXPECT_EQ(spread.stretches[1].repeat, 2);
}

}  // namespace
