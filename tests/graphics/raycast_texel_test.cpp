// The texel wrap of the ray caster: its shortcut for coordinates in [0, 1]
// gives what the plain remainder gives, for coordinates in and out of that
// range, at texture sizes that are and are not powers of two.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "graphics/raycast_geometry.hpp"

namespace {

// trunc(coordinate * size) mod size by the remainder alone.
int64_t plainWrap(float coordinate, int32_t size) {
    const int64_t k = raycast::truncate(coordinate * static_cast<float>(size)) % size;
    return k < 0 ? k + size : k;
}

TEST(RaycastTexelWrap, ShortcutGivesThePlainRemainder) {
    const int32_t sizes[] = {1, 2, 3, 4, 5, 7, 16, 63, 64, 65, 255, 1000, 4096, 16777217, 2147483647};
    const float inf = std::numeric_limits<float>::infinity();
    const float special[] = {0.0f, -0.0f, 1e-30f, 0.5f, std::nextafter(1.0f, 0.0f), 1.0f, std::nextafter(1.0f, 2.0f),
                             -1e-30f, -0.5f, -1.0f, 2.0f, -2.0f, 1e10f, -1e10f, 3e38f, -3e38f, inf, -inf,
                             std::numeric_limits<float>::quiet_NaN()};
    for (int32_t size : sizes) {
        for (float c : special) ASSERT_EQ(raycast::wrap(c, size), plainWrap(c, size)) << c << " size " << size;
        // A sweep over [-3, 3], and the floats on either side of every k / size
        // in [0, 1] for the small sizes, where the products fall on and beside
        // whole numbers.
        for (int n = -3 << 16; n <= 3 << 16; ++n) {
            const float c = static_cast<float>(n) / 65536.0f;
            ASSERT_EQ(raycast::wrap(c, size), plainWrap(c, size)) << c << " size " << size;
        }
        if (size > 4096) continue;
        for (int32_t k = 0; k <= size; ++k) {
            const float at = static_cast<float>(k) / static_cast<float>(size);
            for (float c : {std::nextafter(at, -1.0f), at, std::nextafter(at, 2.0f)}) {
                const int64_t got = raycast::wrap(c, size);
                ASSERT_EQ(got, plainWrap(c, size)) << c << " size " << size;
                ASSERT_TRUE(got >= 0 && got < size) << c << " size " << size;
            }
        }
    }
}

}  // namespace
