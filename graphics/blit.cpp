// blit.cpp: the two drawing paths of a blit. The copy path (scale 1, no
// rotation) copies or blends clipped rows with integer work only; the mapping
// path visits the clipped bounding box of the scaled, turned image and takes
// for each target pixel its nearest source pixel. All geometry is in single
// precision, in the order written here, so results are exact to the bit on
// every target; every float is range-checked before it becomes an integer.
#include "graphics/blit.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "graphics/bands.hpp"
#include "graphics/gossam_image.hpp"
#include "graphics/pixel_blend.hpp"
#include "lua_common/lua_numbers.hpp"

namespace {

// Jobs smaller than this many pixels stay on the calling thread, so the many
// small blits of a frame start no threads.
constexpr int64_t kThreadedWork = 180000;

constexpr float kDegreesToRadians = 0.017453292f;

struct SourceView {
    int64_t width;
    int64_t height;
    const uint8_t* pixels;
};

struct TargetView {
    int64_t width;
    int64_t height;
    uint8_t* pixels;
};

// Whole pixels of a coordinate: truncated toward zero to 64 bits, then its
// low 32 bits. False for a value that no 64-bit integer holds (NaN, the
// infinities, and beyond): such a coordinate lies off every image.
bool coordinate(double v, int32_t& pixels) {
    if (!(std::fabs(v) < 9223372036854775808.0)) return false;
    pixels = corvel::low_bits_int32(static_cast<lua_Integer>(v));
    return true;
}

// v (finite) in single precision; a value past the float range becomes an
// infinity, as the conversion itself would give, without relying on it.
float to_single(double v) {
    constexpr double kRoundsToInfinity = 0x1.ffffffp127;
    if (v >= kRoundsToInfinity) return std::numeric_limits<float>::infinity();
    if (v <= -kRoundsToInfinity) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// round(v) to nearest, halves away from zero, when that index lies in
// 0 .. size - 1; false otherwise (NaN included). Done in double, where
// v + 0.5 is exact whenever it matters, so no rounding call is needed.
inline bool nearest_index(float v, double size_less_half, int64_t& index) {
    const double d = v;
    if (!(d > -0.5 && d < size_less_half)) return false;
    index = static_cast<int64_t>(d + 0.5);
    return true;
}

// The span floor(lo) .. ceil(hi) - 1 clipped to 0 .. size - 1; false when it
// is empty or undefined.
bool clip_span(float lo, float hi, int64_t size, int64_t& first, int64_t& end) {
    double low = std::floor(static_cast<double>(lo));
    double high = std::ceil(static_cast<double>(hi));
    if (std::isnan(low) || std::isnan(high)) return false;
    const double top = static_cast<double>(size);
    low = std::clamp(low, 0.0, top);
    high = std::clamp(high, 0.0, top);
    first = static_cast<int64_t>(low);
    end = static_cast<int64_t>(high);
    return first < end;
}

int64_t band_threads(int64_t rows, int64_t work, int32_t allowed_threads) {
    int64_t n = work >= kThreadedWork ? std::min<int64_t>(hardware_threads(), allowed_threads) : 1;
    return std::min(n, rows);
}

// ---- copy path ----

struct CopyJob {
    TargetView target;
    SourceView source;
    int64_t x, y;
    int64_t first_column, end_column;  // source columns that land inside the target
    bool blend;
};

void copy_rows(const CopyJob& job, int64_t first, int64_t end) {
    const size_t count = static_cast<size_t>(job.end_column - job.first_column);
    for (int64_t i = first; i < end; ++i) {
        const int64_t ty = job.y + i;
        if (ty < 0 || ty >= job.target.height) continue;
        const uint8_t* s = job.source.pixels + static_cast<size_t>(i * job.source.width + job.first_column) * 4;
        uint8_t* d = job.target.pixels + static_cast<size_t>(ty * job.target.width + job.x + job.first_column) * 4;
        if (job.blend)
            blend_span(d, s, count);
        else
            std::memcpy(d, s, count * 4);
    }
}

void copy_path(const TargetView& target, const SourceView& source, int64_t x, int64_t y, bool blend,
               int32_t allowed_threads) {
    CopyJob job{target, source, x, y, std::max<int64_t>(0, -x), std::min(source.width, target.width - x), blend};
    const int64_t first_row = std::max<int64_t>(0, -y);
    const int64_t end_row = std::min(source.height, target.height - y);
    if (job.first_column >= job.end_column || first_row >= end_row) return;
    const int64_t rows = source.height;
    run_in_bands(rows, band_threads(rows, source.width * source.height, allowed_threads),
                 [&job](int64_t first, int64_t end) { copy_rows(job, first, end); });
}

// ---- mapping path ----

struct MapJob {
    TargetView target;
    SourceView source;
    float y, scale;
    float cx, cy, cos_t, sin_t;
    float half_width, half_height;      // source width and height times 0.5
    double width_limit, height_limit;   // source width and height less 0.5
    int64_t min_x, max_x, min_y;
    const int32_t* columns;             // unrotated: source column of each box column, -1 for none
};

// Pixels handled together: offsets are worked out for this many columns,
// and blended pixels gathered in runs of at most this many.
constexpr size_t kChunk = 256;

// Puts the pixels base + offsets[k] (in pixels; negative for none) at
// d + k, for k below count, by the pixel rule.
template <bool Blend, class Offset>
void put_span(uint8_t* d, const uint8_t* base, const Offset* offsets, size_t count) {
    size_t k = 0;
    while (k < count) {
        if (offsets[k] < 0) {
            ++k;
            continue;
        }
        if constexpr (Blend) {
            uint8_t gathered[kChunk * 4];
            size_t run = 0;
            while (k + run < count && run < kChunk && offsets[k + run] >= 0) {
                std::memcpy(gathered + run * 4, base + static_cast<size_t>(offsets[k + run]) * 4, 4);
                ++run;
            }
            blend_span(d + k * 4, gathered, run);
            k += run;
        } else {
            std::memcpy(d + k * 4, base + static_cast<size_t>(offsets[k]) * 4, 4);
            ++k;
        }
    }
}

// Unrotated: a target column always maps to the same source column, so the
// columns were worked out once, and every row only finds its source row.
template <bool Blend>
void map_rows_unrotated(const MapJob& job, int64_t first, int64_t end) {
    const size_t count = static_cast<size_t>(job.max_x - job.min_x);
    for (int64_t r = first; r < end; ++r) {
        const int64_t i = job.min_y + r;
        int64_t sy = 0;
        if (!nearest_index((static_cast<float>(i) - job.y) / job.scale, job.height_limit, sy)) continue;
        put_span<Blend>(job.target.pixels + static_cast<size_t>(i * job.target.width + job.min_x) * 4,
                        job.source.pixels + static_cast<size_t>(sy * job.source.width) * 4, job.columns, count);
    }
}

// Rotated: each target pixel turned back about the centre into the source.
// Dividing by a scale of exactly 1 changes nothing, so that case skips it.
template <bool Blend, bool UnitScale>
void map_rows_rotated(const MapJob& job, int64_t first, int64_t end) {
    // Locals, so that storing offsets cannot make the compiler reread the job.
    const float cx = job.cx, cos_t = job.cos_t, sin_t = job.sin_t, scale = job.scale;
    const float half_width = job.half_width, half_height = job.half_height;
    const double width_limit = job.width_limit, height_limit = job.height_limit;
    const int64_t source_width = job.source.width;
    int64_t offsets[kChunk];
    for (int64_t r = first; r < end; ++r) {
        const int64_t i = job.min_y + r;
        const float dy = static_cast<float>(i) - job.cy;
        const float dy_sin = dy * sin_t;
        const float dy_cos = dy * cos_t;
        uint8_t* target_row = job.target.pixels + static_cast<size_t>(i * job.target.width) * 4;
        for (int64_t chunk = job.min_x; chunk < job.max_x; chunk += static_cast<int64_t>(kChunk)) {
            const size_t count = static_cast<size_t>(std::min<int64_t>(kChunk, job.max_x - chunk));
            for (size_t k = 0; k < count; ++k) {
                const float dx = static_cast<float>(chunk + static_cast<int64_t>(k)) - cx;
                float u = dx * cos_t + dy_sin;
                float v = -dx * sin_t + dy_cos;
                if constexpr (!UnitScale) {
                    u = u / scale;
                    v = v / scale;
                }
                int64_t sx = 0, sy = 0;
                const bool inside = nearest_index(u + half_width, width_limit, sx) &&
                                    nearest_index(v + half_height, height_limit, sy);
                offsets[k] = inside ? sy * source_width + sx : -1;
            }
            put_span<Blend>(target_row + chunk * 4, job.source.pixels, offsets, count);
        }
    }
}

void mapping_path(const TargetView& target, const SourceView& source, int32_t x, int32_t y, bool blend,
                  float scale, float rotation, bool rotated, int32_t allowed_threads) {
    MapJob job{};
    job.target = target;
    job.source = source;
    const float fx = static_cast<float>(x);
    job.y = static_cast<float>(y);
    job.scale = scale;
    const float scaled_width = static_cast<float>(source.width) * scale;
    const float scaled_height = static_cast<float>(source.height) * scale;
    job.cx = fx + scaled_width * 0.5f;
    job.cy = job.y + scaled_height * 0.5f;
    const float theta = rotation * kDegreesToRadians;
    job.cos_t = std::cos(theta);
    job.sin_t = std::sin(theta);
    job.half_width = static_cast<float>(source.width) * 0.5f;
    job.half_height = static_cast<float>(source.height) * 0.5f;
    job.width_limit = static_cast<double>(source.width) - 0.5;
    job.height_limit = static_cast<double>(source.height) - 0.5;

    // The bounding box: the scaled rectangle, or its four corners turned.
    float left = fx, right = fx + scaled_width;
    float top = job.y, bottom = job.y + scaled_height;
    if (rotated) {
        const float corners[4][2] = {{fx, job.y},
                                     {fx + scaled_width, job.y},
                                     {fx, job.y + scaled_height},
                                     {fx + scaled_width, job.y + scaled_height}};
        for (int k = 0; k < 4; ++k) {
            const float dx = corners[k][0] - job.cx;
            const float dy = corners[k][1] - job.cy;
            const float turned_x = job.cx + (dx * job.cos_t - dy * job.sin_t);
            const float turned_y = job.cy + (dx * job.sin_t + dy * job.cos_t);
            if (std::isnan(turned_x) || std::isnan(turned_y)) return;
            if (k == 0) {
                left = right = turned_x;
                top = bottom = turned_y;
            } else {
                left = std::min(left, turned_x);
                right = std::max(right, turned_x);
                top = std::min(top, turned_y);
                bottom = std::max(bottom, turned_y);
            }
        }
    }
    int64_t max_y = 0;
    if (!clip_span(left, right, target.width, job.min_x, job.max_x)) return;
    if (!clip_span(top, bottom, target.height, job.min_y, max_y)) return;

    std::unique_ptr<int32_t[]> columns;
    if (!rotated) {
        const int64_t count = job.max_x - job.min_x;
        columns.reset(new int32_t[static_cast<size_t>(count)]);
        for (int64_t k = 0; k < count; ++k) {
            int64_t sx = 0;
            const bool inside =
                nearest_index((static_cast<float>(job.min_x + k) - fx) / scale, job.width_limit, sx);
            columns[static_cast<size_t>(k)] = inside ? static_cast<int32_t>(sx) : -1;
        }
        job.columns = columns.get();
    }

    const int64_t rows = max_y - job.min_y;
    const int64_t threads = band_threads(rows, (job.max_x - job.min_x) * rows, allowed_threads);
    void (*rows_fn)(const MapJob&, int64_t, int64_t);
    if (!rotated)
        rows_fn = blend ? map_rows_unrotated<true> : map_rows_unrotated<false>;
    else if (scale == 1.0f)
        rows_fn = blend ? map_rows_rotated<true, true> : map_rows_rotated<false, true>;
    else
        rows_fn = blend ? map_rows_rotated<true, false> : map_rows_rotated<false, false>;
    run_in_bands(rows, threads, [&job, rows_fn](int64_t first, int64_t end) { rows_fn(job, first, end); });
}

}  // namespace

void blit_image(GossamImage& target, const GossamImage& source, const BlitPlacement& placement,
                int32_t allowed_threads) {
    if (!std::isfinite(placement.scale) || !std::isfinite(placement.rotation)) return;
    const float scale = to_single(placement.scale);
    const float rotation = to_single(placement.rotation);
    if (scale == 0.0f) return;
    if (!std::isfinite(scale) || !std::isfinite(rotation)) return;
    int32_t x = 0, y = 0;
    if (!coordinate(placement.x, x) || !coordinate(placement.y, y)) return;

    // Unrotated when the angle, brought into 0 .. 360, is within a hair of 0.
    float turn = std::fmod(rotation, 360.0f);
    if (turn < 0.0f) turn += 360.0f;
    const bool rotated = !(turn < 0.00001f || turn > 359.999f);

    // Drawing an image onto itself reads a copy taken before the first write.
    std::unique_ptr<uint8_t[]> snapshot;
    const uint8_t* source_pixels = source.pixels;
    if (&target == &source) {
        const size_t bytes = static_cast<size_t>(source.width) * static_cast<size_t>(source.height) * 4;
        snapshot.reset(new uint8_t[bytes == 0 ? 1 : bytes]);
        std::memcpy(snapshot.get(), source.pixels, bytes);
        source_pixels = snapshot.get();
    }
    const TargetView target_view{target.width, target.height, target.pixels};
    const SourceView source_view{source.width, source.height, source_pixels};

    if (scale == 1.0f && !rotated)
        copy_path(target_view, source_view, x, y, placement.blend, allowed_threads);
    else
        mapping_path(target_view, source_view, x, y, placement.blend, scale, rotation, rotated, allowed_threads);
}
