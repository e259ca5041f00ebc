// blit.cpp: the two drawing paths of a blit. The copy path (scale 1, no
// rotation) copies or blends clipped rows with integer work only; the mapping
// path visits the clipped bounding box of the scaled, turned image and takes
// for each target pixel its nearest source pixel. Unturned, the source column
// of every box column is worked out once a call, and rows are copied or
// blended in runs of consecutive source columns; turned, each row is first
// narrowed to the columns that land inside the source, and those are mapped
// without a test each, several lanes at a time. All geometry is in single
// precision, in the order written here, so results are exact to the bit on
// every target and whichever path or lane computes them; every float is
// range-checked before it becomes an integer. Large jobs are cut into small
// blocks of rows that the threads claim as they free up.
#include "graphics/blit.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "graphics/bands.hpp"
#include "graphics/gossam_image.hpp"
#include "graphics/pixel_blend.hpp"
#include "graphics/pool_wake_up.hpp"
#include "lua_common/lua_numbers.hpp"

namespace {

// Jobs smaller than this many pixels stay on the calling thread, so the many
// small blits of a frame wake no workers.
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

// ---- whether a job is worth helpers ----
//
// Waking the band pool's workers after an idle moment takes tens of
// microseconds (about 40 on the machines the engine is tuned for, measured
// on this one: pool_wake_up.hpp), and a blit shorter than that is over
// first; so besides the floor of kThreadedWork pixels a job is split only
// when one thread would take well over the wake-up, kWakeUpsWorthIt times
// it. Its time is estimated from the pixels it places and how (straight
// runs, gathered one by one, turned back), and when it blends, from the
// share of the source's blocks that hold soft alpha, sampled: blend_span
// skips or copies the others at about the cost of a copy. The costs are
// those of one core of the machines the engine is tuned for, in picoseconds
// a pixel, fitted to whole-frame blits of sprite-like and finely mixed
// alpha; only their sum against the wake-up counts.
constexpr double kStraightPs = 56;   // copied along a row
constexpr double kGatheredPs = 190;  // each through the column table
constexpr double kTurnedPs = 480;    // each turned back into the source
constexpr double kBlendPs = 13;      // blending: the test of every block
constexpr double kSoftPs = 182;      // blending: the formula, on a pixel of a soft block
constexpr double kWakeUpsWorthIt = 2.5;  // a job worth helpers takes this many wake-ups on one thread

// Blocks of kBlendBlockPixels looked at to tell the share of soft blocks:
// each on a row of its own, at columns spread over the row, so that a
// figure in the middle of a clear ground is seen as it is. A microsecond of
// reading at most.
constexpr int64_t kSampledBlocks = 32;

// Whether at least the share `needed` of the blocks of source columns
// first .. end - 1 on rows first_row .. end_row - 1 need the blend formula,
// by a sample that stops as soon as the answer is known. A row's last,
// partial block counts as soft: blend_span blends that stretch whole.
bool soft_share_reaches(const SourceView& source, int64_t first_row, int64_t end_row, int64_t first, int64_t end,
                        double needed) {
    const int64_t columns = end - first;
    const int64_t rows = end_row - first_row;
    const int64_t whole_blocks = columns / static_cast<int64_t>(kBlendBlockPixels);
    if (whole_blocks == 0 || rows <= 0) return true;
    const double partial = static_cast<double>(columns % static_cast<int64_t>(kBlendBlockPixels)) / columns;
    // The soft samples that make the share: share = soft / samples * (1 - partial) + partial.
    const double wanted = std::ceil((needed - partial) / (1 - partial) * kSampledBlocks);
    int64_t soft = 0;
    for (int64_t k = 0; k < kSampledBlocks; ++k) {
        if (soft >= wanted) return true;
        if (soft + (kSampledBlocks - k) < wanted) return false;
        const int64_t i = first_row + (k * rows + rows / 2) / kSampledBlocks;
        // 13 and 32 share no factor: the samples take every 32nd of the row once.
        const int64_t block = (k * 13 + 5) % kSampledBlocks * whole_blocks / kSampledBlocks;
        const int64_t column = first + block * static_cast<int64_t>(kBlendBlockPixels);
        const uint8_t* pixels = source.pixels + static_cast<size_t>(i * source.width + column) * 4;
        soft += block_needs_blend(pixels, kBlendBlockPixels);
    }
    return soft >= wanted;
}

// The threads a blit may use, and the pool's wake-up to weigh a job
// against (kThisMachinesWakeUp: measured when first needed); when only
// its plan is asked for, the count it would work with goes to planned
// instead of anything being drawn.
struct ThreadBound {
    int32_t allowed;
    int64_t* planned;  // null: draw
    double wake_up_ps;
};

// The threads a job of `rows` rows gets. work is its size in pixels as its
// path counts it, for the floor; placed pixels are put at place_ps each, and
// blended when blend: soft_share_reaches(needed) tells whether at least that
// share of them cost the blend formula, and is asked only when that decides.
template <class SoftShareReaches>
int64_t band_threads(int64_t rows, int64_t work, double placed, double place_ps, bool blend,
                     const ThreadBound& bound, const SoftShareReaches& soft_share_reaches) {
    if (work < kThreadedWork) return 1;
    const int64_t n = std::min({hardware_threads(), static_cast<int64_t>(bound.allowed), rows});
    if (n <= 1) return 1;
    const double worth = kWakeUpsWorthIt * (bound.wake_up_ps < 0 ? pool_wake_up_ps() : bound.wake_up_ps);
    const double ps = placed * (place_ps + (blend ? kBlendPs : 0));
    if (ps >= worth) return n;
    if (!blend || ps + placed * kSoftPs < worth) return 1;
    return soft_share_reaches((worth - ps) / (placed * kSoftPs)) ? n : 1;
}

// Rows are handed to the threads in blocks of about this many pixels of
// work, claimed as each thread frees up, so that a thread that is held up
// delays the call by one small block only.
constexpr int64_t kBlockWork = 16384;

// Runs rows(first, end) over rows 0..count-1 of row_work pixels each.
template <class Rows>
void run_rows(int64_t count, int64_t row_work, int64_t threads, const Rows& rows) {
    const int64_t per_thread = count / std::max<int64_t>(threads, 1) + 1;
    const int64_t block_rows = std::clamp<int64_t>(kBlockWork / std::max<int64_t>(row_work, 1), 1, per_thread);
    run_in_blocks(count, threads, block_rows, rows);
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
               const ThreadBound& bound) {
    CopyJob job{target, source, x, y, std::max<int64_t>(0, -x), std::min(source.width, target.width - x), blend};
    const int64_t first_row = std::max<int64_t>(0, -y);
    const int64_t end_row = std::min(source.height, target.height - y);
    if (job.first_column >= job.end_column || first_row >= end_row) return;
    const int64_t rows = source.height;
    const double placed = static_cast<double>((job.end_column - job.first_column) * (end_row - first_row));
    const int64_t threads =
        band_threads(rows, source.width * source.height, placed, kStraightPs, blend, bound,
                     [&](double needed) {
                         return soft_share_reaches(source, first_row, end_row, job.first_column, job.end_column,
                                                   needed);
                     });
    if (bound.planned != nullptr) {
        *bound.planned = threads;
        return;
    }
    run_rows(rows, job.end_column - job.first_column, threads,
             [&job](int64_t first, int64_t end) { copy_rows(job, first, end); });
}

// ---- mapping path ----

// Scattered source pixels that are blended are gathered in runs of at most
// this many first.
constexpr size_t kGatherRun = 256;

// Copies count source pixels to d, the k-th from base + offset(k) * 4.
template <class Offset>
inline void gather(uint8_t* d, const uint8_t* base, size_t count, const Offset& offset) {
    size_t k = 0;
    // Four at a time: the loads are independent, and the loop's own work is
    // a good part of the cost of one.
    for (; k + 4 <= count; k += 4) {
        uint32_t pixels[4];
        for (size_t n = 0; n < 4; ++n) std::memcpy(&pixels[n], base + offset(k + n) * 4, 4);
        std::memcpy(d + k * 4, pixels, sizeof pixels);
    }
    for (; k < count; ++k) std::memcpy(d + k * 4, base + offset(k) * 4, 4);
}

// Puts count source pixels at d by the pixel rule, the k-th taken from
// base + offset(k) * 4.
template <bool Blend, class Offset>
void put_gathered(uint8_t* d, const uint8_t* base, size_t count, const Offset& offset) {
    if constexpr (Blend) {
        uint8_t gathered[kGatherRun * 4];
        for (size_t done = 0; done < count; done += kGatherRun) {
            const size_t run = std::min(kGatherRun, count - done);
            gather(gathered, base, run, [&offset, done](size_t k) { return offset(done + k); });
            blend_span(d + done * 4, gathered, run);
        }
    } else {
        gather(d, base, count, offset);
    }
}

// Puts count consecutive source pixels at d by the pixel rule.
template <bool Blend>
void put_run(uint8_t* d, const uint8_t* s, size_t count) {
    if constexpr (Blend)
        blend_span(d, s, count);
    else
        std::memcpy(d, s, count * 4);
}

// Unrotated, a target column always maps to the same source column. The
// box columns whose source column lies inside the source are cut, once a
// call, into segments: runs of consecutive source columns, long enough to
// be copied or blended straight from the source row, and the stretches in
// between, gathered pixel by pixel through the column table.
struct ColumnSegment {
    int64_t first;   // first box column
    int64_t count;
    bool straight;   // source columns columns[first], columns[first] + 1, ...
};

// A run of consecutive source columns shorter than this is gathered with
// its neighbours instead.
constexpr int64_t kStraightRun = 16;

std::vector<ColumnSegment> column_segments(const int32_t* columns, int64_t count) {
    std::vector<ColumnSegment> segments;
    int64_t k = 0;
    while (k < count) {
        if (columns[k] < 0) {
            ++k;
            continue;
        }
        int64_t run = 1;
        while (k + run < count && columns[k + run] >= 0 && columns[k + run] == columns[k + run - 1] + 1) ++run;
        const bool straight = run >= kStraightRun;
        if (!straight && !segments.empty() && !segments.back().straight &&
            segments.back().first + segments.back().count == k)
            segments.back().count += run;
        else
            segments.push_back(ColumnSegment{k, run, straight});
        k += run;
    }
    return segments;
}

struct MapJob {
    TargetView target;
    SourceView source;
    float y, scale;
    float cx, cy, cos_t, sin_t;
    float half_width, half_height;      // source width and height times 0.5
    double width_limit, height_limit;   // source width and height less 0.5
    int64_t min_x, max_x, min_y;
    // Unrotated: the source column of each box column, -1 for none, and its segments.
    const int32_t* columns;
    const ColumnSegment* segments;
    size_t segment_count;
};

template <bool Blend>
void map_rows_unrotated(const MapJob& job, int64_t first, int64_t end) {
    for (int64_t r = first; r < end; ++r) {
        const int64_t i = job.min_y + r;
        int64_t sy = 0;
        if (!nearest_index((static_cast<float>(i) - job.y) / job.scale, job.height_limit, sy)) continue;
        uint8_t* target_row = job.target.pixels + static_cast<size_t>(i * job.target.width + job.min_x) * 4;
        const uint8_t* source_row = job.source.pixels + static_cast<size_t>(sy * job.source.width) * 4;
        for (size_t n = 0; n < job.segment_count; ++n) {
            const ColumnSegment& segment = job.segments[n];
            const int32_t* columns = job.columns + segment.first;
            uint8_t* d = target_row + static_cast<size_t>(segment.first) * 4;
            if (segment.straight)
                put_run<Blend>(d, source_row + static_cast<size_t>(columns[0]) * 4, static_cast<size_t>(segment.count));
            else
                put_gathered<Blend>(d, source_row, static_cast<size_t>(segment.count),
                                    [columns](size_t k) { return static_cast<size_t>(columns[k]); });
        }
    }
}

// Rotated: each target pixel (j, i) turned back about the centre into the
// source, as
//   u = (dx cos t + dy sin t) / scale + width / 2,
//   v = (-dx sin t + dy cos t) / scale + height / 2,   dx = j - cx, dy = i - cy,
// rounded to the nearest source pixel. Dividing by a scale of exactly 1
// changes nothing, so that case skips it.
template <bool UnitScale>
struct Turn {
    float cx, cos_t, sin_t, scale, half_width, half_height;
    float dy_sin, dy_cos;  // of the row

    float u(float j) const {
        const float dx = j - cx;
        float u = dx * cos_t + dy_sin;
        if constexpr (!UnitScale) u = u / scale;
        return u + half_width;
    }
    float v(float j) const {
        const float dx = j - cx;
        float v = -dx * sin_t + dy_cos;
        if constexpr (!UnitScale) v = v / scale;
        return v + half_height;
    }
};

// The first j of first..end - 1 for which holds(j), or end; holds must be
// false and then true along the row.
template <class Holds>
int64_t first_holding(int64_t first, int64_t end, const Holds& holds) {
    while (first < end) {
        const int64_t middle = first + (end - first) / 2;
        if (holds(middle))
            end = middle;
        else
            first = middle + 1;
    }
    return first;
}

// Narrows first..end - 1 to the columns whose coordinate f(j) rounds into
// 0 .. size - 1 (-0.5 < f(j) < size - 0.5, as nearest_index tests it).
// Every step of u and v is a rounded subtraction, product, sum or quotient
// with the other operand fixed along the row, each of which keeps the order
// of its inputs (or reverses it, for a negative factor); so f is monotonic
// in j, and the columns that round inside form one stretch, found by
// bisection. No value on the way is NaN: the box was built from finite
// corners, so the centre, and with it every dx, is finite.
template <class F>
void narrow_to_inside(int64_t& first, int64_t& end, double limit, bool increasing, const F& f) {
    auto above_low = [&f](int64_t j) { return static_cast<double>(f(static_cast<float>(j))) > -0.5; };
    auto below_high = [&f, limit](int64_t j) { return static_cast<double>(f(static_cast<float>(j))) < limit; };
    int64_t from, to;
    if (increasing) {
        from = first_holding(first, end, above_low);
        to = first_holding(first, end, [&](int64_t j) { return !below_high(j); });
    } else {
        from = first_holding(first, end, below_high);
        to = first_holding(first, end, [&](int64_t j) { return !above_low(j); });
    }
    first = std::max(first, from);
    end = std::min(end, to);
}

typedef float Floats __attribute__((vector_size(32)));
typedef int32_t Ints __attribute__((vector_size(32)));
typedef uint32_t Columns __attribute__((vector_size(32)));
constexpr int32_t kLanes = static_cast<int32_t>(sizeof(Floats) / sizeof(float));

// round(w) for -0.5 < w < 2^31, halves away from zero, as nearest_index
// gives it (there through double): the truncation, plus one when the
// fraction, which the subtraction gives exactly, is at least a half, that is
// when twice the fraction (also exact) truncates to 1. (Conversions only: a
// comparison of these vectors is not done lane-parallel on every target.
// Vectors go by reference: by value they would change the calling
// convention between targets.)
inline void round_inside(const Floats& w, Ints& rounded) {
    const Ints whole = __builtin_convertvector(w, Ints);
    const Floats fraction = w - __builtin_convertvector(whole, Floats);
    rounded = whole + __builtin_convertvector(fraction + fraction, Ints);
}

// Offsets, in pixels from the start of source row base_row, of the source
// pixels of target columns first .. first + count - 1, all inside the source
// and on rows whose offsets fit in 32 bits; into offsets (count rounded up
// to whole vectors). Lanes past the last column repeat it, so every lane
// converts a value in range.
template <bool UnitScale>
inline __attribute__((always_inline)) void turn_back_lanes(const Turn<UnitScale>& turn, int32_t first, size_t count,
                                                           int32_t base_row, int32_t width, int32_t* offsets) {
    // Columns in unsigned lanes: first + k + lane may pass the last column,
    // and that sum must not overflow.
    Columns lane;
    for (int32_t k = 0; k < kLanes; ++k) lane[k] = static_cast<uint32_t>(k);
    const uint32_t last = static_cast<uint32_t>(first) + static_cast<uint32_t>(count) - 1;
    for (size_t k = 0; k < count; k += kLanes) {
        Columns column_index = lane + (static_cast<uint32_t>(first) + static_cast<uint32_t>(k));
        const Columns past = (Columns)(column_index > last);
        column_index = (column_index & ~past) | (last & past);
        const Ints j = (Ints)column_index;
        const Floats dx = __builtin_convertvector(j, Floats) - turn.cx;
        Floats u = dx * turn.cos_t + turn.dy_sin;
        Floats v = -dx * turn.sin_t + turn.dy_cos;
        if constexpr (!UnitScale) {
            u = u / turn.scale;
            v = v / turn.scale;
        }
        Ints column, row;
        round_inside(u + turn.half_width, column);
        round_inside(v + turn.half_height, row);
        const Ints offset = (row - base_row) * width + column;
        std::memcpy(offsets + k, &offset, sizeof offset);
    }
}

CORVEL_VECTOR_CLONES void turn_back(const Turn<true>& turn, int32_t first, size_t count, int32_t base_row,
                                    int32_t width, int32_t* offsets) {
    turn_back_lanes(turn, first, count, base_row, width, offsets);
}

CORVEL_VECTOR_CLONES void turn_back(const Turn<false>& turn, int32_t first, size_t count, int32_t base_row,
                                    int32_t width, int32_t* offsets) {
    turn_back_lanes(turn, first, count, base_row, width, offsets);
}

// A turned row reads the source along a slanted line, a new source row
// every pixel or two. Rows are therefore done in tiles of this many rows by
// kTileColumns columns, so that the source lines a tile reads stay in the
// cache from one of its rows to the next.
constexpr int64_t kTileRows = 16;
constexpr int64_t kTileColumns = 128;

// Puts the pixels of target columns first .. end - 1 of a turned row, all
// of which map inside the source. Their source rows run from the row of
// the first column to that of the last (v is monotonic), so offsets from
// the lower of the two fit in 32 bits unless the source has more than 2^31
// pixels; then the stretch is halved until they do (one pixel always does).
template <bool Blend, bool UnitScale>
void put_turned(const MapJob& job, const Turn<UnitScale>& turn, int64_t first, int64_t end, uint8_t* target_row,
                int32_t* offsets) {
    int64_t first_row = 0, last_row = 0;
    nearest_index(turn.v(static_cast<float>(first)), job.height_limit, first_row);
    nearest_index(turn.v(static_cast<float>(end - 1)), job.height_limit, last_row);
    const int64_t base_row = std::min(first_row, last_row);
    const int64_t rows = std::max(first_row, last_row) - base_row + 1;
    if (rows * job.source.width > std::numeric_limits<int32_t>::max()) {
        const int64_t middle = first + (end - first) / 2;
        put_turned<Blend>(job, turn, first, middle, target_row, offsets);
        put_turned<Blend>(job, turn, middle, end, target_row, offsets);
        return;
    }
    const size_t count = static_cast<size_t>(end - first);
    turn_back(turn, static_cast<int32_t>(first), count, static_cast<int32_t>(base_row),
              static_cast<int32_t>(job.source.width), offsets);
    put_gathered<Blend>(target_row + first * 4,
                        job.source.pixels + static_cast<size_t>(base_row * job.source.width) * 4, count,
                        [offsets](size_t k) { return static_cast<size_t>(offsets[k]); });
}

template <bool Blend, bool UnitScale>
void map_rows_rotated(const MapJob& job, int64_t first, int64_t end) {
    // Which way u and v run along a row: their factors of dx, cos t and
    // -sin t, over the scale.
    const bool u_increasing = (job.cos_t >= 0.0f) == (job.scale > 0.0f);
    const bool v_increasing = (job.sin_t <= 0.0f) == (job.scale > 0.0f);
    Turn<UnitScale> turns[kTileRows];
    int64_t from[kTileRows], to[kTileRows];
    static_assert(kTileColumns % kLanes == 0);
    alignas(32) int32_t offsets[kTileColumns];
    for (int64_t tile = first; tile < end; tile += kTileRows) {
        const int64_t rows = std::min(kTileRows, end - tile);
        int64_t tile_from = job.max_x, tile_to = job.min_x;
        for (int64_t r = 0; r < rows; ++r) {
            const float dy = static_cast<float>(job.min_y + tile + r) - job.cy;
            Turn<UnitScale>& turn = turns[r];
            turn = Turn<UnitScale>{job.cx,         job.cos_t,       job.sin_t,      job.scale,
                                   job.half_width, job.half_height, dy * job.sin_t, dy * job.cos_t};
            from[r] = job.min_x;
            to[r] = job.max_x;
            narrow_to_inside(from[r], to[r], job.width_limit, u_increasing, [&turn](float j) { return turn.u(j); });
            narrow_to_inside(from[r], to[r], job.height_limit, v_increasing, [&turn](float j) { return turn.v(j); });
            if (from[r] < to[r]) {
                tile_from = std::min(tile_from, from[r]);
                tile_to = std::max(tile_to, to[r]);
            }
        }
        for (int64_t chunk = tile_from; chunk < tile_to; chunk += kTileColumns) {
            const int64_t chunk_end = std::min(chunk + kTileColumns, tile_to);
            for (int64_t r = 0; r < rows; ++r) {
                const int64_t lo = std::max(chunk, from[r]), hi = std::min(chunk_end, to[r]);
                if (lo >= hi) continue;
                uint8_t* target_row =
                    job.target.pixels + static_cast<size_t>((job.min_y + tile + r) * job.target.width) * 4;
                put_turned<Blend>(job, turns[r], lo, hi, target_row, offsets);
            }
        }
    }
}

void mapping_path(const TargetView& target, const SourceView& source, int32_t x, int32_t y, bool blend,
                  float scale, float rotation, bool rotated, const ThreadBound& bound) {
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
    std::vector<ColumnSegment> segments;
    if (!rotated) {
        const int64_t count = job.max_x - job.min_x;
        columns.reset(new int32_t[static_cast<size_t>(count)]);
        for (int64_t k = 0; k < count; ++k) {
            int64_t sx = 0;
            const bool inside =
                nearest_index((static_cast<float>(job.min_x + k) - fx) / scale, job.width_limit, sx);
            columns[static_cast<size_t>(k)] = inside ? static_cast<int32_t>(sx) : -1;
        }
        segments = column_segments(columns.get(), count);
        job.columns = columns.get();
        job.segments = segments.data();
        job.segment_count = segments.size();
    }

    const int64_t rows = max_y - job.min_y;
    const int64_t width = job.max_x - job.min_x;
    // What the job places: unturned, the box's columns that land in the
    // source, each row; turned, about the turned rectangle, inside the box.
    double placed = 0, place_ps = kTurnedPs;
    if (!rotated) {
        double straight = 0, gathered = 0;
        for (const ColumnSegment& segment : segments) (segment.straight ? straight : gathered) += segment.count;
        placed = (straight + gathered) * rows;
        place_ps = placed > 0 ? (straight * kStraightPs + gathered * kGatheredPs) * rows / placed : 0;
    } else {
        placed = std::min(static_cast<double>(width * rows), std::fabs(double{scaled_width} * scaled_height));
    }
    const int64_t threads = band_threads(rows, width * rows, placed, place_ps, blend, bound,
                                         [&](double needed) {
                                             return soft_share_reaches(source, 0, source.height, 0, source.width,
                                                                       needed);
                                         });
    if (bound.planned != nullptr) {
        *bound.planned = threads;
        return;
    }
    void (*rows_fn)(const MapJob&, int64_t, int64_t);
    if (!rotated)
        rows_fn = blend ? map_rows_unrotated<true> : map_rows_unrotated<false>;
    else if (scale == 1.0f)
        rows_fn = blend ? map_rows_rotated<true, true> : map_rows_rotated<false, true>;
    else
        rows_fn = blend ? map_rows_rotated<true, false> : map_rows_rotated<false, false>;
    run_rows(rows, width, threads, [&job, rows_fn](int64_t first, int64_t end) { rows_fn(job, first, end); });
}

void blit(const TargetView& target, const GossamImage& source, const BlitPlacement& placement,
          const ThreadBound& bound) {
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
    if (target.pixels == source.pixels && bound.planned == nullptr) {
        const size_t bytes = static_cast<size_t>(source.width) * static_cast<size_t>(source.height) * 4;
        snapshot.reset(new uint8_t[bytes == 0 ? 1 : bytes]);
        std::memcpy(snapshot.get(), source.pixels, bytes);
        source_pixels = snapshot.get();
    }
    const SourceView source_view{source.width, source.height, source_pixels};

    if (scale == 1.0f && !rotated)
        copy_path(target, source_view, x, y, placement.blend, bound);
    else
        mapping_path(target, source_view, x, y, placement.blend, scale, rotation, rotated, bound);
}

}  // namespace

void blit_image(GossamImage& target, const GossamImage& source, const BlitPlacement& placement,
                int32_t allowed_threads, double pool_wake_up_ps) {
    blit(TargetView{target.width, target.height, target.pixels}, source, placement,
         ThreadBound{allowed_threads, nullptr, pool_wake_up_ps});
}

int64_t blit_image_threads(const GossamImage& target, const GossamImage& source, const BlitPlacement& placement,
                           int32_t allowed_threads, double pool_wake_up_ps) {
    int64_t planned = 1;
    blit(TargetView{target.width, target.height, target.pixels}, source, placement,
         ThreadBound{allowed_threads, &planned, pool_wake_up_ps});
    return planned;
}
