// The bytes of blits, pinned: a fixed table of blits (copies, blends with
// noisy and with sprite-like alpha, scales near and far from 1, turns,
// clipping at every edge, negative positions, an image onto itself) drawn
// on 1, 2 and 6 threads, each result's checksum against the value the
// first, pixel-by-pixel implementation gave. A faster path that rounds,
// clips or blends one pixel differently, or a band split that drops or
// repeats rows, changes a checksum. Beside the table, small blits placed at
// random are compared with a pixel-by-pixel reference written from the
// rules of a blit. Last, which jobs get helper threads at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/bands.hpp"
#include "graphics/blit.hpp"
#include "graphics/gossam_image.hpp"

namespace {

// An image of its own, outside the engine's registry: a blit needs only the
// sizes and the bytes.
struct Picture {
    // Sizes are in pixels; bytes holds height rows of width pixels, top row first, four bytes a
    // pixel with alpha last.
    int32_t width, height;
    std::vector<uint8_t> bytes;
    // The record borrows the vector's storage and owns nothing, so the Picture must outlive it and
    // bytes must not be resized meanwhile. Copying a Picture gives the copy new storage: take the
    // record from the copy, after the copy is made, or a blit writes into the wrong image.
    GossamImage record() { return GossamImage{width, height, bytes.data(), 0, 0, nullptr}; }
};

// A linear congruential step modulo 2^32 that advances the caller's state. Multiplier and
// increment are both odd, so the lowest bit of the state merely alternates and the bits just above
// it repeat soon; the shift drops the low eight. The pinned checksums depend on this exact
// sequence.
uint32_t next(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Every byte random: every alpha occurs, runs of equal alpha are short.
Picture noise(int32_t w, int32_t h, uint32_t seed) {
    // The cast comes first so that the whole product is computed in size_t rather than in 32 bits.
    Picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    // The seed was passed by value, so these draws do not advance the caller's copy; equal
    // arguments give equal pictures.
    for (uint8_t& b : p.bytes) b = static_cast<uint8_t>(next(seed));
    return p;
}

// Like a drawn sprite: each row alternates transparent stretches, soft
// edges of rising or falling alpha and opaque stretches; about half the
// pixels are transparent and two fifths opaque. Colours stay noisy.
Picture sprite(int32_t w, int32_t h, uint32_t seed) {
    // noise() leaves this seed untouched, so the lengths below are drawn from the start of the
    // same sequence that filled the bytes. Passing the seed on by reference would change each
    // sprite and the checksums built on it.
    Picture p = noise(w, h, seed);
    for (int32_t i = 0; i < h; ++i) {
        int32_t j = 0;
        while (j < w) {
            // One round draws three numbers in a fixed order and covers 16 to 90 pixels before the
            // row's end cuts it off. Swapping two of these lines gives different sprites.
            const int32_t clear = 8 + static_cast<int32_t>(next(seed) % 40);
            const int32_t edge = 1 + static_cast<int32_t>(next(seed) % 4);
            const int32_t solid = 6 + static_cast<int32_t>(next(seed) % 30);
            const int32_t lengths[4] = {clear, edge, solid, edge};
            for (int part = 0; part < 4; ++part) {
                // j runs on across the four parts while k restarts in each; the test on j ends a
                // part in the middle when the row is full.
                for (int32_t k = 0; k < lengths[part] && j < w; ++k, ++j) {
                    uint8_t& alpha = p.bytes[(static_cast<size_t>(i) * w + j) * 4 + 3];
                    if (part == 0) alpha = 0;
                    // Dividing by edge + 1 keeps a soft edge strictly between clear and opaque: an
                    // edge of 4 rises 51, 102, 153, 204, and an edge of 1 is the single value 127.
                    if (part == 1) alpha = static_cast<uint8_t>(255 * (k + 1) / (edge + 1));
                    if (part == 2) alpha = 255;
                    // The same steps backwards: an edge of 4 falls 204, 153, 102, 51.
                    if (part == 3) alpha = static_cast<uint8_t>(255 * (edge - k) / (edge + 1));
                }
            }
        }
    }
    return p;
}

// 64-bit FNV-1a: xor the byte in, then multiply, wrapping modulo 2^64. The result depends on the
// order of the bytes, so swapped rows or pixels show up as well as changed ones. The picture's
// size is not hashed.
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// The source pictures of the frame cases, built once and shared by all of them. Each has its own
// seed, and seed 1 is left to the frame they are drawn on, so no source repeats the target's
// noise. Changing a size or a seed invalidates the checksums of the cases that use it.
struct Sources {
    Picture noise700 = noise(700, 400, 2);
    Picture noise960 = noise(960, 544, 3);
    Picture noise480 = noise(480, 272, 4);
    Picture sprite960 = sprite(960, 544, 5);
    Picture sprite700 = sprite(700, 400, 6);
    Picture sprite1200 = sprite(1200, 700, 7);
    Picture sprite333 = sprite(333, 217, 8);
    Picture sprite31 = sprite(31, 17, 9);
    Picture sprite200 = sprite(200, 120, 10);
};

// self stands for the target of the blit and has no picture in Sources.
enum class Source { noise700, noise960, noise480, sprite960, sprite700, sprite1200, sprite333, sprite31, sprite200, self };

// Returns a reference, not a copy, because the record taken from it points into the picture's
// bytes and has to stay valid through the blit.
Picture& picture(Sources& s, Source which) {
    switch (which) {
        case Source::noise700: return s.noise700;
        case Source::noise960: return s.noise960;
        case Source::noise480: return s.noise480;
        case Source::sprite960: return s.sprite960;
        case Source::sprite700: return s.sprite700;
        case Source::sprite1200: return s.sprite1200;
        case Source::sprite333: return s.sprite333;
        case Source::sprite31: return s.sprite31;
        case Source::sprite200: return s.sprite200;
        // The frame test handles self before it calls this function; the return after the switch
        // merely gives this path a value.
        case Source::self: break;
    }
    return s.noise700;
}

// One row of the table. The placement lists x, y, blend, scale and rotation in degrees; expected
// is the fnv1a of the whole target after the blit, so pixels the blit should have left alone count
// too.
struct Case {
    const char* name;
    Source source;
    BlitPlacement placement;
    uint64_t expected;
};

// The band pool's wake-up of the machines the engine is tuned for: the
// pinned blits take helpers as there, whatever this machine measures.
constexpr double kTunedWakeUp = 40e6;

// Drawn into a 960x544 frame of noise, one blit a case.
const Case kFrameCases[] = {
    {"copy", Source::noise700, {130, 77, false, 1, 0}, 0x527635485ab385a9ull},
    {"copy, whole frame", Source::noise960, {0, 0, false, 1, 0}, 0xaff09d783e975ac5ull},
    {"copy, larger than the target", Source::sprite1200, {-100, -80, false, 1, 0}, 0x2c2f5d1c6dfbb9a7ull},
    {"blend, noise", Source::noise700, {130, 77, true, 1, 0}, 0x87c2f6fe1f6b7b17ull},
    {"blend, sprite, whole frame", Source::sprite960, {0, 0, true, 1, 0}, 0xed83ddae4e41b9a2ull},
    {"blend, sprite, negative position", Source::sprite960, {-37, -21, true, 1, 0}, 0xd7ad8d9c2fffeb17ull},
    {"blend, clipped left", Source::sprite700, {-500, 60, true, 1, 0}, 0xd4e87944421aabf8ull},
    {"blend, clipped right", Source::sprite700, {800, 60, true, 1, 0}, 0x060937d96d6f6782ull},
    {"blend, clipped top", Source::sprite700, {100, -350, true, 1, 0}, 0x6cd028c3cf45a0b3ull},
    {"blend, clipped bottom", Source::sprite700, {100, 500, true, 1, 0}, 0x2d383efb03d09f50ull},
    {"blend, top left corner", Source::sprite700, {-650, -380, true, 1, 0}, 0xd7ccf1f9d73c2533ull},
    {"blend, bottom right corner", Source::sprite700, {900, 520, true, 1, 0}, 0xd2e8d23fa6aa0e31ull},
    {"blend, larger than the target", Source::sprite1200, {-100, -80, true, 1, 0}, 0x34fdfa79e545d4b4ull},
    {"blend, fractional position", Source::sprite700, {-10.7, 33.9, true, 1, 0}, 0x4598fab8c610a445ull},
    {"scale 1.0001, blend, sprite", Source::sprite960, {0, 0, true, 1.0001, 0}, 0xed83ddae4e41b9a2ull},
    {"scale 1.0001, copy, noise", Source::noise960, {0, 0, false, 1.0001, 0}, 0xaff09d783e975ac5ull},
    {"scale 0.9999, blend", Source::sprite960, {3, -2, true, 0.9999, 0}, 0x9d6b4286e1d4972full},
    {"scale 0.5, blend", Source::sprite960, {10, 10, true, 0.5, 0}, 0xe3efc18985b751fcull},
    {"scale 1.37, blend, noise", Source::noise700, {-40, 20, true, 1.37, 0}, 0xf98b80d6194c3811ull},
    {"scale 2, blend", Source::noise480, {0, 0, true, 2, 0}, 0xada99d83a559c050ull},
    {"scale 3.3, copy", Source::sprite333, {-200, -100, false, 3.3, 0}, 0x6e03f26e81b16e09ull},
    {"scale 1.25, clipped right and bottom", Source::sprite700, {500, 300, true, 1.25, 0}, 0x0d5cafa683a08b64ull},
    {"scale 0.8, clipped left and top", Source::sprite1200, {-333, -222, true, 0.8, 0}, 0x094f4718eb07fbbcull},
    {"scale 40", Source::sprite31, {-300, -200, true, 40, 0}, 0xd307291712152f25ull},
    {"scale -1", Source::sprite700, {700, 400, true, -1, 0}, 0x4b1d76d5122d0f85ull},
    {"scale 1.5, turned 360", Source::sprite700, {20, 30, true, 1.5, 360}, 0x20c54b9e908396fcull},
    {"turned 30, blend, sprite", Source::sprite960, {0, 0, true, 1, 30}, 0xb8efdc45c03eaabdull},
    {"turned 30, copy, noise", Source::noise960, {0, 0, false, 1, 30}, 0x5cfe187067f0ae1aull},
    {"turned 45, scale 1.2, copy", Source::noise700, {100, 50, false, 1.2, 45}, 0x1aefb5f2beebbb9bull},
    {"turned 90", Source::sprite700, {130, 77, true, 1, 90}, 0x11b6f4c36d0d539full},
    {"turned 180", Source::sprite700, {130, 77, true, 1, 180}, 0x23d9dfe3ea06c45cull},
    {"turned 270", Source::sprite700, {130, 77, false, 1, 270}, 0x2eb020a1d13ee74eull},
    {"turned -30, scale 0.7", Source::sprite960, {50, 40, true, 0.7, -30}, 0x2780c630b6981273ull},
    {"turned 0.5", Source::sprite960, {0, 0, true, 1, 0.5}, 0x4a9a6dc4fe1df109ull},
    {"turned 359", Source::sprite960, {0, 0, false, 1, 359}, 0x297330524bc484d9ull},
    {"turned 1000, scale 1.0001", Source::sprite960, {0, 0, true, 1.0001, 1000}, 0xbb117c4fd1cd308aull},
    {"turned 33, clipped top left", Source::sprite700, {-400, -250, true, 1, 33}, 0x49e7e1177bbdbda1ull},
    {"turned 33, clipped bottom right", Source::sprite700, {700, 400, true, 1, 33}, 0xc0df95ab445d9ba7ull},
    {"turned 20, larger than the target", Source::sprite1200, {-120, -80, true, 1, 20}, 0x8b1687db677bbe84ull},
    {"turned 77, scale 2.5", Source::sprite200, {300, 200, true, 2.5, 77}, 0xa6f84b00af151514ull},
    {"turned 10, scale -1.5", Source::sprite700, {300, 200, true, -1.5, 10}, 0x53c4d41d703c04afull},
    {"turned 123, scale 0.01", Source::sprite1200, {480, 272, true, 0.01, 123}, 0xb616afda85074ff4ull},
    {"onto itself, blend", Source::self, {3, 5, true, 1, 0}, 0xa9409a4648f90076ull},
    {"onto itself, turned 15", Source::self, {-20, 8, false, 1.1, 15}, 0xfd8a8e2c9a24f239ull},
};

// Small blits that stay on the calling thread: an 11x7 sprite drawn at
// every side of a 37x23 target and past it, blended and not, all into one
// target per scale and turn.
const float kSmallScales[] = {1, 1.0001f, 0.6f, 1.7f, -1.3f};
// The order matters: row n of kSmallExpected belongs to turn n, and column m to scale m. An entry
// added here without its checksums leaves zeros in the table, which then fail the comparison.
const float kSmallTurns[] = {0, 30, 90, 200};
// The checksums, one row a turn, one column a scale.
const uint64_t kSmallExpected[std::size(kSmallTurns)][std::size(kSmallScales)] = {
    // turned 0
    {0xdf490574fedaea23ull, 0xdf490574fedaea23ull, 0x154e9a5f879a5a3cull,
     0x9865d401957a296bull, 0xed4c3d9726984272ull},
    // turned 30
    {0x0be93eac00cd4e23ull, 0x0be93eac00cd4e23ull, 0x1fc1d54f6f072cbfull,
     0xb603ea3486b99085ull, 0xaf9bd6e1b588f7ddull},
    // turned 90
    {0x6d081cc98e4eb15bull, 0x3da6c348e591d06bull, 0x187b5b0e761ed893ull,
     0x698431880d5ec98dull, 0x26653345d9733d9bull},
    // turned 200
    {0xc5aa58ef38ccbdbeull, 0xc5aa58ef38ccbdbeull, 0x510fd448deaa13c1ull,
     0x663f4d2eab28a4b2ull, 0x8c9081d8fd236cd3ull},
};

// Writes a checksum the way the tables spell it, so the value in a failure message can be compared
// with the source directly. The text takes 21 characters and a terminator, well within the buffer;
// the cast matches %llx where uint64_t is another type.
std::string hex(uint64_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(v));
    return text;
}

TEST(BlitBytes, FrameBlitsMatchThePinnedBytesOnEveryThreadCount) {
    Sources sources;
    const Picture frame = noise(960, 544, 1);
    for (const Case& c : kFrameCases) {
        for (int32_t threads : {1, 2, 6}) {
            Picture target = frame;
            GossamImage t = target.record();
            if (c.source == Source::self) {
                blit_image(t, t, c.placement, threads, kTunedWakeUp);
            } else {
                const GossamImage s = picture(sources, c.source).record();
                blit_image(t, s, c.placement, threads, kTunedWakeUp);
            }
            EXPECT_EQ(hex(fnv1a(target.bytes)), hex(c.expected)) << c.name << ", " << threads << " threads";
        }
    }
}

// Each checksum covers 112 blits: 8 columns by 7 rows of positions, each drawn first as a copy and
// then blended. They pile up in one target, so the order of the loops is part of the pinned value,
// and a mismatch names the scale and turn but not the blit.
TEST(BlitBytes, SmallBlitsAtEveryEdgeMatchThePinnedBytes) {
    Picture source = sprite(11, 7, 11);
    const GossamImage s = source.record();
    for (size_t turn = 0; turn < std::size(kSmallTurns); ++turn) {
        for (size_t scale = 0; scale < std::size(kSmallScales); ++scale) {
            // The target starts over for each pair of turn and scale, which keeps an error in one
            // pair out of the others.
            Picture target = noise(37, 23, 12);
            GossamImage t = target.record();
            // The sprite is 11 wide and 7 high and the target 37 by 23, so at scale 1 without a
            // turn -12 and 40 miss it entirely, -1 and 30 cut the sprite, and 36 leaves one
            // column.
            for (int x : {-12, -5, -1, 0, 13, 30, 36, 40})
                for (int y : {-8, -3, 0, 9, 20, 22, 24})
                    for (bool blend : {false, true})
                        blit_image(t, s, {double(x), double(y), blend, kSmallScales[scale], kSmallTurns[turn]}, 1);
            EXPECT_EQ(hex(fnv1a(target.bytes)), hex(kSmallExpected[turn][scale]))
                << "scale " << kSmallScales[scale] << ", turned " << kSmallTurns[turn];
        }
    }
}

// The blit as its rules state it, one target pixel at a time, every test
// spelled out; for placements with small finite coordinates.
void reference_blit(Picture& target, const Picture& source, const BlitPlacement& placement) {
    // The geometry is done in float, so the comparisons below see the rounded values: 1.0001 stays
    // different from 1, while a scale too small for a float becomes 0.
    const float scale = static_cast<float>(placement.scale);
    const float rotation = static_cast<float>(placement.rotation);
    // A zero scale draws nothing; without this return the mapping below would divide by it.
    if (scale == 0.0f) return;
    // The cast truncates toward zero: -10.7 becomes -10 and 33.9 becomes 33.
    const int32_t x = static_cast<int32_t>(placement.x), y = static_cast<int32_t>(placement.y);
    // fmod keeps the sign of its first operand, so -30 stays -30 here and the next line makes it
    // 330.
    float turn = std::fmod(rotation, 360.0f);
    if (turn < 0.0f) turn += 360.0f;
    // Angles next to a whole turn count as not turned. The bounds are strict: 0.00001 itself is
    // turned, while 359.9995 is not.
    const bool rotated = !(turn < 0.00001f || turn > 359.999f);
    // Writes one source pixel to one target pixel. It checks no bounds, so callers must have
    // tested both positions.
    auto put = [&](int64_t tj, int64_t ti, int64_t sj, int64_t si) {
        uint8_t* d = &target.bytes[static_cast<size_t>(ti * target.width + tj) * 4];
        const uint8_t* s = &source.bytes[static_cast<size_t>(si * source.width + sj) * 4];
        const int a = s[3];
        // A copy takes all four bytes, alpha included. With blending, an opaque pixel is copied as
        // well and a pixel of alpha 0 leaves the target as it was.
        if (!placement.blend || a == 255) {
            std::copy(s, s + 4, d);
        } else if (a != 0) {
            // Integer division drops the fraction: 200 at alpha 128 over 10 gives (25600 + 1270) /
            // 255 = 105.
            for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * a + d[c] * (255 - a)) / 255);
            // Alpha 100 over 40 gives 140 - 4000 / 255 = 140 - 15 = 125.
            d[3] = static_cast<uint8_t>(std::min(255, a + d[3] - (d[3] * a) / 255));
        }
    };
    // The plain case walks the source and skips pixels that fall outside the target, with no
    // rounding involved.
    if (scale == 1.0f && !rotated) {
        for (int64_t i = 0; i < source.height; ++i)
            for (int64_t j = 0; j < source.width; ++j)
                if (y + i >= 0 && y + i < target.height && x + j >= 0 && x + j < target.width) put(x + j, y + i, j, i);
        return;
    }
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float scaled_width = static_cast<float>(source.width) * scale;
    const float scaled_height = static_cast<float>(source.height) * scale;
    // The centre of the scaled image is the pivot of the turn, so x and y give the corner before
    // turning.
    const float cx = fx + scaled_width * 0.5f, cy = fy + scaled_height * 0.5f;
    // The angle goes in as given, not reduced to one turn: reducing it first could round the sine
    // and cosine differently and move a pixel.
    const float theta = rotation * 0.017453292f;
    const float cos_t = std::cos(theta), sin_t = std::sin(theta);
    // With a negative scale and no turn, right lies left of fx and the loops below run over
    // nothing.
    float left = fx, right = fx + scaled_width, top = fy, bottom = fy + scaled_height;
    if (rotated) {
        const float xs[4] = {fx, fx + scaled_width, fx, fx + scaled_width};
        const float ys[4] = {fy, fy, fy + scaled_height, fy + scaled_height};
        // Turned, the box is the extent of the four turned corners. Taking minimum and maximum
        // also orders them for a negative scale, so such an image is drawn once it is turned.
        left = top = INFINITY;
        right = bottom = -INFINITY;
        for (int k = 0; k < 4; ++k) {
            const float dx = xs[k] - cx, dy = ys[k] - cy;
            const float turned_x = cx + (dx * cos_t - dy * sin_t);
            const float turned_y = cy + (dx * sin_t + dy * cos_t);
            left = std::min(left, turned_x);
            right = std::max(right, turned_x);
            top = std::min(top, turned_y);
            bottom = std::max(bottom, turned_y);
        }
    }
    // The box is rounded outward and clamped to the target, with the upper ends exclusive. A box
    // wholly outside leaves an empty range.
    const int64_t min_x = static_cast<int64_t>(std::max(std::floor(left), 0.0f));
    const int64_t max_x = static_cast<int64_t>(std::min(std::ceil(right), static_cast<float>(target.width)));
    const int64_t min_y = static_cast<int64_t>(std::max(std::floor(top), 0.0f));
    const int64_t max_y = static_cast<int64_t>(std::min(std::ceil(bottom), static_cast<float>(target.height)));
    for (int64_t i = min_y; i < max_y; ++i) {
        for (int64_t j = min_x; j < max_x; ++j) {
            const float fj = static_cast<float>(j), fi = static_cast<float>(i);
            // The mapping runs backwards, from target pixel to source position, so an enlarged or
            // turned image has no holes.
            float u, v;
            if (!rotated) {
                // At scale 2, columns 0 to 3 give 0, 0.5, 1 and 1.5.
                u = (fj - fx) / scale;
                v = (fi - fy) / scale;
            } else {
                const float dx = fj - cx, dy = fi - cy;
                // Turns the offset from the centre back by the same angle, undoes the scale, then
                // measures from the source's corner again.
                u = (dx * cos_t + dy * sin_t) / scale + static_cast<float>(source.width) * 0.5f;
                v = (-dx * sin_t + dy * cos_t) / scale + static_cast<float>(source.height) * 0.5f;
            }
            // Halves round away from zero, so 0.5 reads pixel 1 and -0.5 becomes -1, off the
            // image. Positions that round to the width or height are skipped too.
            const float sx = std::round(u), sy = std::round(v);
            if (sx >= 0.0f && sx < static_cast<float>(source.width) && sy >= 0.0f &&
                sy < static_cast<float>(source.height))
                put(j, i, static_cast<int64_t>(sx), static_cast<int64_t>(sy));
        }
    }
}

TEST(BlitBytes, RandomPlacementsMatchAPixelByPixelReference) {
    // A fixed seed makes each run draw the same placements. An added or removed call to next()
    // shifts the ones after it.
    uint32_t seed = 2024;
    // Both ends can occur, in a million equal steps.
    auto uniform = [&seed](double lo, double hi) { return lo + (hi - lo) * (next(seed) % 1000001) / 1000000.0; };
    // 1 is listed twice here, and 0 twice among the angles, so that the unscaled, unturned path
    // comes up more often.
    const double scales[] = {1, 1, 1.0001, 0.9999, 2, 0.5, -1, 1e-3, 7};
    const double angles[] = {0, 0, 90, 180, 270, -90, 360, 0.00001, 359.9995, 45, 30};
    int mismatches = 0;
    for (int n = 0; n < 3000; ++n) {
        const int32_t w = 1 + static_cast<int32_t>(next(seed) % 40), h = 1 + static_cast<int32_t>(next(seed) % 30);
        // The picture takes the seed by value, so building it does not disturb the sequence of
        // placements.
        const Picture source = next(seed) % 2 ? sprite(w, h, seed) : noise(w, h, seed);
        BlitPlacement placement;
        placement.x = uniform(-60, 90);
        placement.y = uniform(-50, 70);
        placement.blend = next(seed) % 2 == 0;
        // Two times in three a listed special value, otherwise one from the whole range; the
        // rotation is picked likewise.
        placement.scale = next(seed) % 3 ? scales[next(seed) % std::size(scales)] : uniform(-4, 4);
        placement.rotation = next(seed) % 3 ? angles[next(seed) % std::size(angles)] : uniform(-720, 720);
        Picture expected = noise(64, 48, 77);
        // Copied before the reference draws, so both blits start from the same bytes.
        Picture got = expected;
        reference_blit(expected, source, placement);
        // record() needs a Picture that is not const, hence the copy.
        Picture source_copy = source;
        GossamImage t = got.record();
        const GossamImage s = source_copy.record();
        blit_image(t, s, placement, 1);
        // The counter goes up on a mismatch alone, and the first five are described; the check
        // after the loop reports the total.
        if (got.bytes != expected.bytes && ++mismatches <= 5)
            ADD_FAILURE() << w << "x" << h << " at " << placement.x << ", " << placement.y << ", scale "
                          << placement.scale << ", turned " << placement.rotation << ", blend " << placement.blend;
    }
    EXPECT_EQ(mismatches, 0);
}

// A figure on a clear ground, as a character or a layer is drawn: on each
// row a transparent margin, a soft edge, an opaque body, a soft edge and a
// margin again. Most blocks of pixels are all clear or all opaque.
Picture figure(int32_t w, int32_t h) {
    Picture p = noise(w, h, 21);
    const int32_t body = w / 5, edge = w / 20;
    for (int32_t i = 0; i < h; ++i)
        for (int32_t j = 0; j < w; ++j) {
            const int32_t from_body = std::abs(j - w / 2) - body;
            uint8_t& alpha = p.bytes[(static_cast<size_t>(i) * w + j) * 4 + 3];
            if (from_body <= 0) alpha = 255;
            else if (from_body <= edge) alpha = static_cast<uint8_t>(255 * (edge + 1 - from_body) / (edge + 2));
            else alpha = 0;
        }
    return p;
}

// Which jobs get helpers: a job of 180000 pixels of work or more that one
// thread would take well over the band pool's wake-up to do, on machines
// whose pool wakes in 10 us, in 40 us (the machines the engine is tuned
// for) and in 100 us. Drawn into a 960x544 frame with 6 threads allowed,
// "many" meaning as many as the hardware and the setting allow.
TEST(BlitThreads, OnlyJobsLongOnOneThreadGetHelpers) {
    const Picture noise960 = noise(960, 544, 3), noise600 = noise(600, 400, 4), figure960 = figure(960, 544);
    const Picture noise440 = noise(440, 440, 5), noise400 = noise(400, 440, 6), small = sprite(11, 7, 9);
    const Picture sprite960 = sprite(960, 544, 5);
    const double wake_ups[] = {10e6, 40e6, 100e6};
    struct ThreadCase {
        const char* name;
        const Picture* source;
        BlitPlacement placement;
        bool helped[std::size(wake_ups)];
    };
    const ThreadCase cases[] = {
        {"figure on a clear ground, blended, whole frame", &figure960, {0, 0, true, 1, 0}, {true, false, false}},
        {"the same, scale 1.0001", &figure960, {0, 0, true, 1.0001, 0}, {true, false, false}},
        {"noise alpha, blended, whole frame", &noise960, {0, 0, true, 1, 0}, {true, true, false}},
        {"sprite alpha in short runs, blended, whole frame", &sprite960, {0, 0, true, 1, 0}, {true, true, false}},
        {"copy of the whole frame", &noise960, {0, 0, false, 1, 0}, {true, false, false}},
        {"copy of 600x400 (240000 pixels)", &noise600, {100, 50, false, 1, 0}, {false, false, false}},
        {"noise alpha, scale 2", &noise960, {0, 0, true, 2, 0}, {true, true, false}},
        {"figure, turned 30, whole frame", &figure960, {0, 0, true, 1, 30}, {true, true, true}},
        {"noise 440x440 turned 90 (193600 pixels)", &noise440, {100, 50, true, 1, 90}, {true, true, false}},
        {"noise 400x440 turned 90 (176000 pixels, under the floor)", &noise400, {100, 50, true, 1, 90},
         {false, false, false}},
        {"small sprite", &small, {10, 10, true, 1.5, 30}, {false, false, false}},
    };
    const int64_t many = std::min<int64_t>(hardware_threads(), 6);
    Picture frame = noise(960, 544, 1);
    const GossamImage t = frame.record();
    for (const ThreadCase& c : cases) {
        Picture source = *c.source;
        for (size_t k = 0; k < std::size(wake_ups); ++k)
            EXPECT_EQ(blit_image_threads(t, source.record(), c.placement, 6, wake_ups[k]), c.helped[k] ? many : 1)
                << c.name << ", pool waking in " << wake_ups[k] / 1e6 << " us";
    }
    // The setting and the hardware bound the helpers.
    Picture source = noise960;
    const GossamImage s = source.record();
    EXPECT_EQ(blit_image_threads(t, s, {0, 0, true, 1, 0}, 1, kTunedWakeUp), 1);
    EXPECT_EQ(blit_image_threads(t, s, {0, 0, true, 1, 0}, 2, kTunedWakeUp), std::min<int64_t>(hardware_threads(), 2));
    EXPECT_EQ(blit_image_threads(t, s, {0, 0, true, 1, 0}, 64, kTunedWakeUp),
              std::min<int64_t>(hardware_threads(), 64));
    // Asking draws nothing.
    EXPECT_EQ(frame.bytes, noise(960, 544, 1).bytes);
}

// The pinned table above runs every path on helpers too, or it would pin
// the bytes of one thread only.
TEST(BlitThreads, ThePinnedFrameBlitsTakeHelpersOnEveryPath) {
    if (hardware_threads() < 2) GTEST_SKIP() << "one hardware thread: every blit stays on the calling thread";
    Sources sources;
    Picture frame = noise(960, 544, 1);
    const GossamImage t = frame.record();
    bool copy = false, scaled = false, turned = false;
    for (const Case& c : kFrameCases) {
        if (c.source == Source::self) continue;
        const GossamImage s = picture(sources, c.source).record();
        if (blit_image_threads(t, s, c.placement, 6, kTunedWakeUp) < 2) continue;
        const double turn = std::fmod(std::fmod(c.placement.rotation, 360.0) + 360.0, 360.0);
        const bool unturned = turn < 0.00001 || turn > 359.999;
        (unturned ? (c.placement.scale == 1 ? copy : scaled) : turned) = true;
    }
    EXPECT_TRUE(copy);
    EXPECT_TRUE(scaled);
    EXPECT_TRUE(turned);
}

}  // namespace
