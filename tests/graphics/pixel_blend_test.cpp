// The blending rule over spans: every source alpha over every target alpha,
// at every position of a span, and spans of long transparent and opaque
// stretches among soft ones, against the rule written out case by case.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/pixel_blend.hpp"

namespace {

// The rule as a blit states it: alpha 0 keeps the target, 255 takes the
// source, anything else mixes in integers with a capped alpha.
void reference_blend(uint8_t* d, const uint8_t* s) {
    const int a = s[3];
    if (a == 0) return;
    if (a == 255) {
        for (int c = 0; c < 4; ++c) d[c] = s[c];
        return;
    }
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * a + d[c] * (255 - a)) / 255);
    int alpha = a + d[3] - (d[3] * a) / 255;
    d[3] = static_cast<uint8_t>(alpha > 255 ? 255 : alpha);
}

TEST(PixelBlend, SpansMatchTheRuleForEveryAlphaPair) {
    // One span per target alpha: pixel c carries source alpha c, so each
    // alpha meets each target alpha, at every lane of the vector width.
    std::vector<uint8_t> s(256 * 4), d(256 * 4), expected(256 * 4), got(256 * 4);
    size_t mismatches = 0;
    for (int target_alpha = 0; target_alpha < 256; ++target_alpha) {
        for (int shift = 0; shift < 3; ++shift) {
            for (int c = 0; c < 256; ++c) {
                s[4 * c + 0] = static_cast<uint8_t>(c * 7 + shift * 85);
                s[4 * c + 1] = static_cast<uint8_t>(255 - c);
                s[4 * c + 2] = static_cast<uint8_t>(c * 31 + target_alpha);
                s[4 * c + 3] = static_cast<uint8_t>(c);
                d[4 * c + 0] = static_cast<uint8_t>(c * 13 + target_alpha);
                d[4 * c + 1] = static_cast<uint8_t>(c + shift * 100);
                d[4 * c + 2] = static_cast<uint8_t>(255 - c * 3);
                d[4 * c + 3] = static_cast<uint8_t>(target_alpha);
            }
            expected = d;
            got = d;
            for (int c = 0; c < 256; ++c) reference_blend(&expected[4 * c], &s[4 * c]);
            blend_span(got.data(), s.data(), 256);
            mismatches += expected != got;
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(PixelBlend, EveryChannelValueAtEveryAlpha) {
    // Red runs through all 256 values against a fixed target, for every alpha.
    std::vector<uint8_t> s(256 * 4), d(256 * 4);
    for (int a = 0; a < 256; ++a) {
        for (int target = 0; target < 256; target += 51) {
            for (int v = 0; v < 256; ++v) {
                const uint8_t src[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v), 0,
                                        static_cast<uint8_t>(a)};
                const uint8_t dst[4] = {static_cast<uint8_t>(target), static_cast<uint8_t>(v), 255,
                                        static_cast<uint8_t>(255 - target)};
                for (int c = 0; c < 4; ++c) {
                    s[4 * v + c] = src[c];
                    d[4 * v + c] = dst[c];
                }
            }
            std::vector<uint8_t> expected = d;
            for (int v = 0; v < 256; ++v) reference_blend(&expected[4 * v], &s[4 * v]);
            blend_span(d.data(), s.data(), 256);
            ASSERT_EQ(d, expected) << "alpha " << a << ", target " << target;
        }
    }
}

TEST(PixelBlend, ShortSpansAndTailsTouchOnlyTheirPixels) {
    for (size_t count = 0; count <= 19; ++count) {
        std::vector<uint8_t> s((count + 2) * 4, 0), d((count + 2) * 4, 0);
        for (size_t k = 0; k < s.size(); ++k) {
            s[k] = static_cast<uint8_t>(k * 37 + 11);
            d[k] = static_cast<uint8_t>(k * 53 + 5);
        }
        std::vector<uint8_t> expected = d;
        for (size_t p = 1; p <= count; ++p) reference_blend(&expected[4 * p], &s[4 * p]);
        blend_span(d.data() + 4, s.data() + 4, count);
        EXPECT_EQ(d, expected) << count << " pixels";
    }
}

TEST(PixelBlend, TransparentAndOpaqueStretchesAmongOthers) {
    // Stretches of alpha 0, of 255 and of anything between, of lengths from
    // 1 to 80, so that groups of every kind and every mix meet at every
    // offset from the span's start.
    uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int trial = 0; trial < 400; ++trial) {
        const size_t count = 1 + next() % 300;
        std::vector<uint8_t> s(count * 4), d(count * 4);
        for (uint8_t& b : s) b = static_cast<uint8_t>(next());
        for (uint8_t& b : d) b = static_cast<uint8_t>(next());
        for (size_t p = 0; p < count;) {
            const uint32_t kind = next() % 3;
            const size_t length = 1 + next() % 80;
            for (size_t k = 0; k < length && p < count; ++k, ++p) {
                if (kind == 0) s[4 * p + 3] = 0;
                if (kind == 1) s[4 * p + 3] = 255;
            }
        }
        std::vector<uint8_t> expected = d;
        for (size_t p = 0; p < count; ++p) reference_blend(&expected[4 * p], &s[4 * p]);
        blend_span(d.data(), s.data(), count);
        ASSERT_EQ(d, expected) << "trial " << trial << ", " << count << " pixels";
    }
}

}  // namespace
