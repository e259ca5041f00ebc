// raycast_geometry.hpp: the small geometric tests that camera rays and shadow
// rays share: vector arithmetic, the quad box and triangle tests, cell
// sides, step faces, texel addressing and checked float-to-integer
// conversions.
//
// Every comparison is written so that a NaN fails it: a ray with a NaN
// distance hits nothing instead of reaching an undefined conversion.
#pragma once

#include <cmath>
#include <cstdint>

#include "graphics/raycast.hpp"
#include "graphics/scene_state.hpp"

namespace raycast {

// Rounding slack of the hit tests. A crossing may lie this far outside a
// surface's extent (a side's length, a step face's span, a wall's height, a
// quad's height range, a plane's cell) or outside the part of the ray that
// a test looks at and still count, so that a ray through a shared edge,
// corner or cell boundary is not lost between the surfaces or cells that
// meet there.
constexpr float kHitSlack = 0.0001f;

inline Vec3 add(const Vec3& a, const Vec3& b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 sub(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 scale(const Vec3& a, float s) { return Vec3{a.x * s, a.y * s, a.z * s}; }
inline float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// p + d * t, per component.
inline Vec3 along(const Vec3& p, const Vec3& d, float t) {
    return Vec3{p.x + d.x * t, p.y + d.y * t, p.z + d.z * t};
}

inline float clamp01(float v) { return v > 1.0f ? 1.0f : (v >= 0.0f ? v : 0.0f); }

// trunc(v) as an integer, NaN as 0 and out-of-range values at the bounds.
inline int64_t truncate(float v) {
    if (!(v == v)) return 0;
    if (v >= 9.2233715e18f) return INT64_MAX;
    if (v <= -9.2233715e18f) return INT64_MIN;
    return static_cast<int64_t>(v);
}

// A coordinate already divided by the tile size as a cell index: truncated
// toward zero and kept in 32 bits, so that stepping never overflows.
inline int64_t cellIndex(float v) {
    int64_t k = truncate(v);
    return k > INT32_MAX ? INT32_MAX : (k < INT32_MIN ? INT32_MIN : k);
}

// trunc(v) as a colour channel: saturated to 0..255, NaN as 0.
inline int32_t channel(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<int32_t>(v);
}

// trunc(coordinate * size) mod size, always inside 0..size-1; size above 0.
//
// The 64-bit division behind the remainder cost more than the rest of a
// texel lookup, and nearly every lookup can do without it: wall
// coordinates are clamped to [0, 1], and those of planes, step faces and
// quads lie within their cell or corners, so k = trunc(coordinate * size)
// is almost always in 0..size. Where 0 <= k < size the remainder is k
// itself, and where k == size it is 0, exactly what the division gives;
// every other k (from a coordinate outside [0, 1]) still takes the
// division.
inline int64_t wrap(float coordinate, int32_t size) {
    const int64_t k = truncate(coordinate * static_cast<float>(size));
    if (static_cast<uint64_t>(k) < static_cast<uint64_t>(size)) return k;
    if (k == size) return 0;
    const int64_t r = k % size;
    return r < 0 ? r + size : r;
}

// The texel of a texture at coordinates (u, v), wrapped.
inline const uint8_t* texelAt(const TextureView& t, float u, float v) {
    int64_t x = wrap(u, t.width), y = wrap(v, t.height);
    return t.pixels + (y * t.width + x) * 4;
}
inline const uint8_t* reflectionTexelAt(const TextureView& t, float u, float v) {
    int64_t x = wrap(u, t.reflWidth), y = wrap(v, t.reflHeight);
    return t.reflPixels + (y * t.reflWidth + x) * 4;
}

// The texel that a shadow ray samples: (u, v) clamped and scaled by
// (width - 1, height - 1), without wrapping.
inline const uint8_t* shadowTexelAt(const TextureView& t, float u, float v) {
    int64_t x = static_cast<int64_t>(clamp01(u) * static_cast<float>(t.width - 1));
    int64_t y = static_cast<int64_t>(clamp01(v) * static_cast<float>(t.height - 1));
    return t.pixels + (y * t.width + x) * 4;
}

// Bounds of a cell, x from x0 to x1 and z from z0 to z1.
struct CellBox {
    float x0, x1, z0, z1;
};
inline CellBox cellBox(int64_t i, int64_t j, float tileSize) {
    return CellBox{static_cast<float>(i) * tileSize, static_cast<float>(i + 1) * tileSize,
                   static_cast<float>(j) * tileSize, static_cast<float>(j + 1) * tileSize};
}

// Where a ray from origin o along d crosses side s of a cell: the distance t,
// the coordinate along the side (z on sides 0 and 1, x on sides 2 and 3) and
// how far that lies from the side's start, and the crossing's y.
struct SideCrossing {
    float t, along, y;
    float alongLow, alongHigh;  // the side's extent
};
inline SideCrossing sideCrossing(const Vec3& o, const Vec3& d, const CellBox& box, int side) {
    SideCrossing c;
    if (side < 2) {
        float plane = side == 0 ? box.x0 : box.x1;
        c.t = (plane - o.x) / d.x;
        c.along = o.z + d.z * c.t;
        c.alongLow = box.z0;
        c.alongHigh = box.z1;
    } else {
        float plane = side == 2 ? box.z0 : box.z1;
        c.t = (plane - o.z) / d.z;
        c.along = o.x + d.x * c.t;
        c.alongLow = box.x0;
        c.alongHigh = box.x1;
    }
    c.y = o.y + d.y * c.t;
    return c;
}
inline bool withinSide(const SideCrossing& c) {
    return c.along >= c.alongLow - kHitSlack && c.along <= c.alongHigh + kHitSlack;
}
// Whether d has a usable component across side s (shadow rays can have an
// exact 0; camera rays never do).
inline bool crossesSides(const Vec3& d, int side) { return side < 2 ? d.x != 0.0f : d.z != 0.0f; }

// The nearest crossing of a cell side that counts(crossing) accepts: sides
// tried 0 to 3, the choice replaced only by a strictly nearer one. Sides the
// ray runs along are never crossed. Returns the side, or -1 for none.
template <class Counts>
inline int nearestSide(const Vec3& o, const Vec3& d, const CellBox& box, const Counts& counts, SideCrossing& best) {
    int side = -1;
    // One side at a time rather than in a loop, so that each side's plane
    // and axis fold into its own crossing test: this runs in every wall
    // cell that a camera ray or a shadow ray passes.
    auto consider = [&](int k) {
        if (!crossesSides(d, k)) return;
        const SideCrossing c = sideCrossing(o, d, box, k);
        if (!counts(c)) return;
        if (side < 0 || c.t < best.t) {
            best = c;
            side = k;
        }
    };
    consider(0);
    consider(1);
    consider(2);
    consider(3);
    return side;
}

// Whether a side crossing at height y meets the wall of a wall cell, which
// stands from the base ceiling plane to the base ground plane.
inline bool withinWallHeight(float y, float tileSize) { return y >= -kHitSlack && y <= tileSize + kHitSlack; }

// The neighbour across side s and the side's outward normal.
constexpr int kSideDi[4] = {-1, 1, 0, 0};
constexpr int kSideDj[4] = {0, 0, -1, 1};
inline Vec3 sideNormal(int side) {
    switch (side) {
        case 0: return Vec3{-1, 0, 0};
        case 1: return Vec3{1, 0, 0};
        case 2: return Vec3{0, 0, -1};
        default: return Vec3{0, 0, 1};
    }
}

// Slab test of the ray against a quad's widened bounding box, narrowing
// [tmin, tmax]. An axis with a direction component below 0.000001 in
// magnitude instead needs the origin inside the box's range.
inline bool boxHit(const Vec3& o, const Vec3& d, const Quad& q, float tmin, float tmax) {
    const float origin[3] = {o.x, o.y, o.z};
    const float dir[3] = {d.x, d.y, d.z};
    const float low[3] = {q.minX, q.minY, q.minZ};
    const float high[3] = {q.maxX, q.maxY, q.maxZ};
    for (int a = 0; a < 3; ++a) {
        if (std::fabs(dir[a]) < 0.000001f) {
            if (!(origin[a] >= low[a] && origin[a] <= high[a])) return false;
            continue;
        }
        float t1 = (low[a] - origin[a]) / dir[a];
        float t2 = (high[a] - origin[a]) / dir[a];
        if (t1 > t2) {
            float swap = t1;
            t1 = t2;
            t2 = swap;
        }
        if (t1 > tmin) tmin = t1;
        if (t2 < tmax) tmax = t2;
        if (!(tmin <= tmax)) return false;
    }
    return true;
}

// Moeller-Trumbore test of the triangle (v0, v0 + e1, v0 + e2): b1 and b2
// are the weights of the second and third corner, t the distance.
inline bool triangleHit(const Vec3& o, const Vec3& d, const Vec3& v0, const Vec3& e1, const Vec3& e2,
                        float& t, float& b1, float& b2) {
    Vec3 p = cross(d, e2);
    float det = dot(e1, p);
    if (!(std::fabs(det) >= 0.000001f)) return false;
    float inverse = 1.0f / det;
    Vec3 s = sub(o, v0);
    b1 = dot(s, p) * inverse;
    if (!(b1 >= 0.0f && b1 <= 1.0f)) return false;
    Vec3 q = cross(s, e1);
    b2 = dot(d, q) * inverse;
    if (!(b2 >= 0.0f && b1 + b2 <= 1.0f)) return false;
    t = dot(e2, q) * inverse;
    return true;
}

// The y range of a ray between two distances, widened by the slack, against
// a quad's y range.
inline bool yRangeMeets(const Vec3& o, const Vec3& d, float tEnter, float tExit, const Quad& q) {
    float ya = o.y + d.y * tEnter, yb = o.y + d.y * tExit;
    float low = (ya < yb ? ya : yb) - kHitSlack, high = (ya < yb ? yb : ya) + kHitSlack;
    return !(high < q.minY || low > q.maxY);
}

// The bit of GridCell::stepFaces for the face of kind (0 ceiling, 1 ground)
// on side s.
constexpr unsigned stepFaceBit(int kind, int side) { return (kind == 0 ? 1u : 16u) << side; }

// The two levels of the step face of kind (0 ceiling, 1 ground) on side s of
// cell (i, j), whose neighbour must be in the grid; upper is the smaller y.
struct StepFace {
    float upper, lower;
    int32_t texture;  // from the cell whose ceiling is lower, or whose ground is higher
};
inline StepFace stepFace(const RaycastScene& scene, const GridCell& cell, int64_t i, int64_t j, int kind,
                         int side) {
    const GridCell& other = scene.cell(i + kSideDi[side], j + kSideDj[side]);
    StepFace f;
    if (kind == 0) {
        float a = cell.ceilingLevel, b = other.ceilingLevel;
        f.upper = a < b ? a : b;
        f.lower = a < b ? b : a;
        f.texture = b > a ? other.ceilingTexture : cell.ceilingTexture;
    } else {
        float a = cell.groundLevel, b = other.groundLevel;
        f.upper = a < b ? a : b;
        f.lower = a < b ? b : a;
        f.texture = b < a ? other.groundTexture : cell.groundTexture;
    }
    return f;
}
// Whether a side crossing at height y meets the step face f.
inline bool withinSpan(const StepFace& f, float y) { return y >= f.upper - kHitSlack && y <= f.lower + kHitSlack; }

}  // namespace raycast
