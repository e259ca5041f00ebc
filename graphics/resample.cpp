// resample.cpp: bilinear enlargement (Gossam.bilinear) and the smoothing of
// block-drawn images between their grid samples (Gossam.bilinearSolid).
//
// The enlargement allocates its destination before anything else: the size
// a factor asks for is untrusted, and the destination is what decides whether
// it can be had at all. Nothing else it allocates is larger than the
// destination, and a result without pixels does no row work.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "graphics/even_bands.hpp"
#include "graphics/image_ops.hpp"
#include "graphics/pixel_math.hpp"
#include "lua_common/lua_numbers.hpp"

namespace {

// An interpolated channel, truncated toward zero. Samples left of the first
// pixel centre or above the first row's extrapolate and may leave 0..255:
// they stick to the nearest bound, so a white image keeps white edges.
inline uint8_t upscaled_byte(float v) { return static_cast<uint8_t>(clamp_float(v, 0.0f, 255.0f)); }

// The source column (or row) of destination index d and its two neighbours.
struct Sample {
    int32_t lo, hi;   // clamped to the image
    float frac;       // taken from the clamped lo, so negative before the first centre
};

inline Sample upscale_sample(int64_t d, float factor, int64_t size) {
    const float s = (static_cast<float>(d) + 0.5f) / factor - 0.5f;
    const int64_t whole = static_cast<int64_t>(s);  // |s| < 2^31: d < 2^31 and factor > 1
    Sample out;
    out.lo = static_cast<int32_t>(std::clamp<int64_t>(whole, 0, size - 1));
    out.hi = static_cast<int32_t>(std::clamp<int64_t>(whole + 1, 0, size - 1));
    out.frac = s - static_cast<float>(out.lo);
    return out;
}

struct BytesDeleter {
    void operator()(uint8_t* bytes) const { gossam_free_bytes(bytes); }
};

// One band of destination rows of the enlargement; reads only the old
// buffer. column_at(j) gives the samples of destination column j.
template <class ColumnAt>
void upscaleGossamImageThreaded(const GossamImage& image, float factor, uint8_t* destination,
                                int64_t new_width, int64_t new_height, int64_t first_row, int64_t end_row,
                                const ColumnAt& column_at) {
    const int64_t width = image.width;
    const int64_t height = image.height;
    for (int64_t i = first_row; i < end_row && i < new_height; ++i) {
        const Sample y = upscale_sample(i, factor, height);
        const float fy = y.frac;
        const float gy = 1.0f - fy;
        const uint8_t* row0 = image.pixels + static_cast<size_t>(y.lo * width) * 4;
        const uint8_t* row1 = image.pixels + static_cast<size_t>(y.hi * width) * 4;
        uint8_t* out = destination + static_cast<size_t>(i * new_width) * 4;
        for (int64_t j = 0; j < new_width; ++j) {
            const Sample x = column_at(j);
            const float fx = x.frac;
            const float gx = 1.0f - fx;
            const uint8_t* p00 = row0 + x.lo * 4;
            const uint8_t* p10 = row0 + x.hi * 4;
            const uint8_t* p01 = row1 + x.lo * 4;
            const uint8_t* p11 = row1 + x.hi * 4;
            for (int c = 0; c < 4; ++c) {
                // Left to right: (P x (1 - fx)) x (1 - fy), and so on.
                const float v = static_cast<float>(p00[c]) * gx * gy + static_cast<float>(p10[c]) * fx * gy +
                                static_cast<float>(p01[c]) * gx * fy + static_cast<float>(p11[c]) * fx * fy;
                out[j * 4 + c] = upscaled_byte(v);
            }
        }
    }
}

// One band of rows of the block smoothing. Grid samples (both coordinates
// multiples of step) are never written and every other pixel reads only grid
// samples, so all bands work on the one buffer at once.
void bilinearRows(GossamImage& image, int64_t step, int64_t first_row, int64_t end_row) {
    const int64_t width = image.width;
    const int64_t height = image.height;
    const float s = static_cast<float>(step);
    for (int64_t i = first_row; i < end_row; ++i) {
        const int64_t b = i % step;
        const int64_t y0 = i - b;
        int64_t y1 = y0;
        float fy = 0.0f;
        if (y0 + step < height) {
            y1 = y0 + step;
            fy = static_cast<float>(b) / s;
        }
        const float gy = 1.0f - fy;
        const uint8_t* row0 = image.pixels + static_cast<size_t>(y0 * width) * 4;
        const uint8_t* row1 = image.pixels + static_cast<size_t>(y1 * width) * 4;
        uint8_t* out = image.pixels + static_cast<size_t>(i * width) * 4;
        // One block of columns at a time: x0 and x1 are the block's grid
        // columns, so its four corner samples are read once.
        for (int64_t x0 = 0; x0 < width; x0 += step) {
            const bool has_next = x0 + step < width;
            const int64_t x1 = has_next ? x0 + step : x0;
            const int64_t block_end = std::min(width, x0 + step);
            float p00[4], p10[4], p01[4], p11[4];
            for (int c = 0; c < 4; ++c) {
                p00[c] = row0[x0 * 4 + c];
                p10[c] = row0[x1 * 4 + c];
                p01[c] = row1[x0 * 4 + c];
                p11[c] = row1[x1 * 4 + c];
            }
            for (int64_t j = (b == 0 ? x0 + 1 : x0); j < block_end; ++j) {
                const float fx = has_next ? static_cast<float>(j - x0) / s : 0.0f;
                const float gx = 1.0f - fx;
                uint8_t* pixel = out + j * 4;
                for (int c = 0; c < 4; ++c) {
                    const float v = (p00[c] * gx + p10[c] * fx) * gy + (p01[c] * gx + p11[c] * fx) * fy;
                    pixel[c] = static_cast<uint8_t>(round_half_up_nonnegative(clamp_float(v, 0.0f, 255.0f)));
                }
            }
        }
    }
}

}  // namespace

void upscaleGossamImage(GossamImage& image, float factor, int64_t allowed_threads) {
    if (!std::isfinite(factor) || !(factor > 1.0f) || image.pixels == nullptr) return;
    // Sizes in single precision as the filter sees them, checked in 64 bits.
    const int64_t new_width = corvel::saturate_int64(static_cast<float>(image.width) * factor);
    const int64_t new_height = corvel::saturate_int64(static_cast<float>(image.height) * factor);
    constexpr int64_t kMaxSide = std::numeric_limits<int32_t>::max();
    if (new_width > kMaxSide || new_height > kMaxSide) throw std::bad_alloc();
    const size_t destination_bytes = gossam_buffer_size(new_width, new_height);
    std::unique_ptr<uint8_t, BytesDeleter> destination(gossam_alloc_bytes(destination_bytes));
    if (destination_bytes > 0) {
        const auto enlarge = [&](const auto& column_at) {
            run_in_even_bands(new_height, std::min(allowed_threads, new_height), [&](int64_t first, int64_t end) {
                upscaleGossamImageThreaded(image, factor, destination.get(), new_width, new_height, first, end,
                                           column_at);
            });
        };
        if (sizeof(Sample) * static_cast<size_t>(new_width) <= destination_bytes) {
            // The samples of every destination column, computed once for all rows.
            std::vector<Sample> columns(static_cast<size_t>(new_width));
            for (int64_t j = 0; j < new_width; ++j)
                columns[static_cast<size_t>(j)] = upscale_sample(j, factor, image.width);
            enlarge([&](int64_t j) { return columns[static_cast<size_t>(j)]; });
        } else {
            // One or two rows: a table of the columns would outweigh them.
            enlarge([&](int64_t j) { return upscale_sample(j, factor, image.width); });
        }
    }
    gossam_replace_pixels(&image, static_cast<int32_t>(new_width), static_cast<int32_t>(new_height),
                          destination.release());
}

void bilinearInPlace(GossamImage& image, int64_t step, int64_t allowed_threads, int64_t hardware) {
    if (image.pixels == nullptr || step <= 0 || allowed_threads <= 0) return;
    if (image.width <= 0 || image.height <= 0) return;
    // A processor that reports no thread count counts as one thread.
    const int64_t threads = std::min(std::max<int64_t>(hardware, 1), allowed_threads);
    run_in_even_bands(image.height, threads,
                      [&](int64_t first, int64_t end) { bilinearRows(image, step, first, end); });
}
