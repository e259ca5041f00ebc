// The threaded image operations give the same bytes on 1, 6 and 64 threads:
// through Gossam.threads as a game sets it, and through the plain functions
// with a chosen hardware thread count. Also the even band split itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "graphics/even_bands.hpp"
#include "graphics/image_ops.hpp"
#include "tests/harness/app_dir.hpp"
#include "tests/harness/image_lua.hpp"

using namespace corvel_test;

namespace {

// Compares whole pixel buffers, since a wrong split would show as differing bytes. One test drives
// the operations from a Lua script and prints a verdict for each. The next two call the C++
// functions on TestImage records, which start with equal bytes whenever their sizes are equal, so
// a difference in the results can come only from the thread arguments. The last test looks at the
// row ranges themselves, collected from the callback of run_in_even_bands.
TEST(ImageThreads, EveryOperationGivesTheSameBytesOnAnyThreadCount) {
    AppDir app;
    RunResult r = app.run_game(std::string(kImageLua) + R"(
-- A fixture of noisy bytes, odd-sized so that bands come out uneven.
local seed = 12345
local t = {}
for k = 1, 83 * 70 * 4 do
  seed = (seed * 1103515245 + 12345) % 2147483648
  t[k] = string.char(seed // 65536 % 256)
end
local fixture = table.concat(t)
local ops = {
  {'bilinear', function(img) Gossam.bilinear(img, 2.3) end},
  {'bilinearSolid', function(img) Gossam.setAccuracy(3) Gossam.bilinearSolid(img) end},
  {'trimImage', function(img) Gossam.trimImage(img, 80, 67) end},
  {'dither', function(img) Gossam.dither(img, 37) end},
  {'dither doubled', function(img) Gossam.dither(img, 5, true) end},
  {'skew', function(img)
     local target = image_from(83, 70, string.rep('\1\2\3\4', 83 * 70))
     Gossam.skew(img, target, 70, 3, 2, 9, 80, 66, 5, 60)
     Gossam.killImage(img)
     return target
   end},
}
for _, op in ipairs(ops) do
  local results = {}
  for _, n in ipairs({1, 6, 64}) do
    Gossam.threads(n)
    local img = image_from(83, 70, fixture)
    img = op[2](img) or img
    local w, h, bytes = image_dump(img)
    results[#results + 1] = w .. 'x' .. h .. ':' .. bytes
    Gossam.killImage(img)
  end
  local size = results[1]:match('^%d+x%d+')
  io.write(op[1], ' ', size, ' ', tostring(results[1] == results[2] and results[1] == results[3]),
           ' ', tostring(results[1]:sub(#size + 2) ~= fixture), '\n')
end
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // The first flag says that the three runs agree, the second that the result differs from the
    // fixture, so an in-place operation that did nothing would fail. Sizes drop the fraction: 83 *
    // 2.3 = 190.9 gives 190.
    EXPECT_EQ(r.out,
              "bilinear 190x161 true true\n"
              "bilinearSolid 83x70 true true\n"
              "trimImage 80x67 true true\n"
              "dither 83x70 true true\n"
              "dither doubled 166x140 true true\n"
              "skew 83x70 true true\n");
}

// A record of w x h bytes from a simple generator, released by the test.
struct TestImage {
    GossamImage* image;
    TestImage(int32_t w, int32_t h) : image(gossam_make_image(w, h)) {
        uint32_t seed = 99;
        const size_t size = gossam_buffer_size(w, h);
        for (size_t k = 0; k < size; ++k) {
            // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every
            // platform. The top byte is used because the low bits of such a generator repeat
            // quickly.
            seed = seed * 1664525u + 1013904223u;
            image->pixels[k] = static_cast<uint8_t>(seed >> 24);
        }
    }
    ~TestImage() { gossam_kill_image(image); }
    std::string bytes() const {
        // The size comes from the record's present width and height, not the constructor's
        // arguments, so the copy still fits after an operation that resizes the image.
        return std::string(reinterpret_cast<const char*>(image->pixels),
                           gossam_buffer_size(image->width, image->height));
    }
};

TEST(ImageThreads, BlockSmoothingUsesTheHardwareCountAsABound) {
    std::vector<std::string> results;
    // Pairs are hardware count first, while the call below takes the allowed count first. A
    // hardware count of 0 is what the standard library reports when it cannot tell.
    for (auto [hardware, allowed] : std::vector<std::pair<int64_t, int64_t>>{{1, 64}, {8, 6}, {64, 64}, {0, 6}}) {
        TestImage img(131, 77);
        const std::string before = img.bytes();
        bilinearInPlace(*img.image, 4, allowed, hardware);
        results.push_back(img.bytes());
        EXPECT_NE(results.back(), before);
    }
    for (const std::string& r : results) EXPECT_EQ(r, results[0]);
}

TEST(ImageThreads, PlainFunctionsAgreeAcrossThreadCounts) {
    // 300 rows divide evenly by 6 but not by 64 or 200, so both kinds of split occur.
    for (int64_t threads : {6, 64, 200}) {
        TestImage a(97, 300), b(97, 300);
        upscaleGossamImage(*a.image, 1.7f, 1);
        upscaleGossamImage(*b.image, 1.7f, threads);
        EXPECT_EQ(a.bytes(), b.bytes()) << threads;
        TestImage c(97, 300), d(97, 300);
        ditherImage(*c.image, 9.0f, false, 1);
        ditherImage(*d.image, 9.0f, false, threads);
        EXPECT_EQ(c.bytes(), d.bytes()) << threads;
        // The targets start with the same noise, so pixels the skew leaves alone compare equal
        // too.
        TestImage src(40, 30), e(97, 300), f(97, 300);
        const SkewCorners corners{90, 0, 0, 20, 96, 299, 3, 250};
        skewGossamImage(*src.image, *e.image, corners, 1);
        skewGossamImage(*src.image, *f.image, corners, threads);
        EXPECT_EQ(e.bytes(), f.bytes()) << threads;
    }
}

TEST(ImageThreads, EvenBandsShareRowsOutAsEvenlyAsTheyCan) {
    struct Case {
        int64_t rows, n;
        std::vector<std::pair<int64_t, int64_t>> bands;
    };
    // 10 rows in 4 bands are 2 each with 2 left over, which go to the first bands: 3, 3, 2, 2.
    // Bands are never empty, so 3 rows give 3 bands even when 64 are asked for. A count of 0 or
    // less means one band, and no rows means no call.
    const std::vector<Case> cases = {
        {10, 4, {{0, 3}, {3, 6}, {6, 8}, {8, 10}}},
        {7, 6, {{0, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}}},
        {3, 64, {{0, 1}, {1, 2}, {2, 3}}},
        {5, 1, {{0, 5}}},
        {5, 0, {{0, 5}}},
        {5, -3, {{0, 5}}},
        {0, 6, {}},
    };
    for (const Case& c : cases) {
        std::mutex m;
        std::vector<std::pair<int64_t, int64_t>> seen;
        run_in_even_bands(c.rows, c.n, [&](int64_t first, int64_t end) {
            // Bands may arrive from several threads at once, and the vector must not grow
            // concurrently.
            std::lock_guard<std::mutex> lock(m);
            seen.emplace_back(first, end);
        });
        // Arrival order is not fixed, so sort before comparing. Reading without the lock relies on
        // every band having finished when the call returns.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, c.bands) << c.rows << " rows, " << c.n << " bands";
    }
}

}  // namespace
