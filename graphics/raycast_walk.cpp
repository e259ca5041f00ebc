// raycast_walk.cpp: one camera ray from setup to block write: its direction,
// the cell walk, the surface search inside each cell with its marks, the
// texel decision and the reflection bounces.
#include <cmath>

#include "graphics/raycast.hpp"
#include "graphics/raycast_cell_walk.hpp"
#include "graphics/raycast_geometry.hpp"

namespace {

using namespace raycast;

// Surface codes; the code also picks the normal used for reflections.
enum SurfaceCode { kWallSide = 0, kCeilingPlane = 1, kGroundPlane = 2, kCeilingStep = 5, kGroundStep = 6, kQuad = 7 };

// Surfaces the ray has passed through (alpha 0 or translucent texels) during
// its stay in the current cell. The kind marks skip whole groups of tests;
// each step face also has a mark of its own.
constexpr unsigned kMarkWall = 1u << 0;
constexpr unsigned kMarkQuad = 1u << 1;
constexpr unsigned kMarkCeiling = 1u << 2;
constexpr unsigned kMarkGround = 1u << 3;
constexpr unsigned kindMark(int kind) { return kind == 0 ? kMarkCeiling : kMarkGround; }
constexpr unsigned faceMark(int kind, int side) { return 1u << (4 + kind * 4 + side); }

// One straight piece of a ray (the primary ray or a reflection) and the
// start of its walk through the grid.
struct Segment {
    Vec3 o, d;
    bool planes;  // false when d.y is exactly 0: no ceiling or ground plane tests
    CellWalk walk;
};

struct Hit {
    int code;
    float t, u, v;
    int32_t texture;
    unsigned mark;  // what passing through this surface marks
    Vec3 normal;
};

// The cell being searched and the part of the segment inside it.
struct CellSearch {
    const GridCell& cell;
    int64_t i, j;
    CellBox box;
    float tEnter, tExit;
};

// A horizontal component below 0.000001 in size becomes 0.000001 with its
// sign (positive for zero) and does not step: it never crosses another
// boundary of its axis. Returns whether the component steps.
bool stepsAlong(float& component) {
    if (!(std::fabs(component) < 0.000001f)) return true;
    component = component < 0.0f ? -0.000001f : 0.000001f;
    return false;
}

void setupSegment(Segment& seg, const Vec3& origin, Vec3 d, float T) {
    const bool stepsX = stepsAlong(d.x), stepsZ = stepsAlong(d.z);
    seg.o = origin;
    seg.d = d;
    seg.planes = d.y != 0.0f;
    seg.walk = startCellWalk(origin, d, T, stepsX, stepsZ);
}

bool validCrossing(const SideCrossing& c, const CellSearch& cs) {
    return c.t >= cs.tEnter - kHitSlack && c.t <= cs.tExit + kHitSlack && withinSide(c);
}

// The wall side the ray meets: the nearest valid crossing, or -1.
int nearestWallSide(const Segment& seg, const CellSearch& cs, SideCrossing& best) {
    return nearestSide(seg.o, seg.d, cs.box, [&cs](const SideCrossing& c) { return validCrossing(c, cs); }, best);
}

// Step face of kind on side s, found where the ray's crossing lies within
// its span; v runs from the upper end over the tile size, or over the span
// itself when spanScaled.
bool stepFaceHit(const RaycastScene& s, const Segment& seg, const CellSearch& cs, int kind, int side,
                 bool spanScaled, Hit& hit) {
    if ((cs.cell.stepFaces & stepFaceBit(kind, side)) == 0) return false;
    SideCrossing c = sideCrossing(seg.o, seg.d, cs.box, side);
    if (!validCrossing(c, cs)) return false;
    StepFace f = stepFace(s, cs.cell, cs.i, cs.j, kind, side);
    if (!withinSpan(f, c.y)) return false;
    const float T = s.tileSize;
    hit.code = kind == 0 ? kCeilingStep : kGroundStep;
    hit.t = c.t;
    hit.u = clamp01((c.along - c.alongLow) / T);
    hit.v = (c.y - f.upper) / (spanScaled ? f.lower - f.upper : T);
    hit.texture = f.texture;
    hit.mark = kindMark(kind) | faceMark(kind, side);
    hit.normal = Vec3{0.0f, kind == 0 ? -1.0f : 1.0f, 0.0f};
    return true;
}

// Step faces in two passes, the first hit ending the search: first the faces
// whose kind is not marked, with v over the tile size; then all of them,
// with v over the span. A face passed through itself is skipped in both.
// Whether a face is hit does not depend on the pass, so the second pass can
// only find faces of a marked kind, and it looks only at those.
bool findStepFace(const RaycastScene& s, const Segment& seg, const CellSearch& cs, unsigned marks, Hit& hit) {
    for (int kind = 0; kind < 2; ++kind) {
        if (marks & kindMark(kind)) continue;
        for (int side = 0; side < 4; ++side)
            if (!(marks & faceMark(kind, side)) && stepFaceHit(s, seg, cs, kind, side, false, hit)) return true;
    }
    for (int kind = 0; kind < 2; ++kind) {
        if (!(marks & kindMark(kind))) continue;
        for (int side = 0; side < 4; ++side)
            if (!(marks & faceMark(kind, side)) && stepFaceHit(s, seg, cs, kind, side, true, hit)) return true;
    }
    return false;
}

// The nearest quad of the cell's list over both triangles of each.
bool nearestQuad(const RaycastScene& s, const Segment& seg, const CellSearch& cs, Hit& hit) {
    float best = INFINITY, bestU = 0.0f, bestV = 0.0f;
    const Quad* found = nullptr;
    for (const int32_t* p = cs.cell.quadsBegin; p != cs.cell.quadsEnd; ++p) {
        if (*p < 0 || static_cast<size_t>(*p) >= s.faceCount) continue;
        const Quad& q = s.faces[*p];
        if (!yRangeMeets(seg.o, seg.d, cs.tEnter, cs.tExit, q)) continue;
        if (!boxHit(seg.o, seg.d, q, 0.000001f, cs.tExit < best ? cs.tExit : best)) continue;
        float t, b1, b2;
        if (triangleHit(seg.o, seg.d, q.tl, q.edgeU, q.edgeDiag, t, b1, b2) && t > 0.000001f && t < best) {
            best = t;
            bestU = b1 + b2;
            bestV = b2;
            found = &q;
        }
        if (triangleHit(seg.o, seg.d, q.tl, q.edgeDiag, q.edgeV, t, b1, b2) && t > 0.000001f && t < best) {
            best = t;
            bestU = b1;
            bestV = b1 + b2;
            found = &q;
        }
    }
    if (found == nullptr) return false;
    hit = Hit{kQuad, best, bestU, bestV, found->texture, kMarkQuad, found->normal};
    return true;
}

// Whether another surface of the cell lies at or before limit, so that a
// quad hit must wait: the wall side of a wall cell (whatever the crossing's
// height) with a texel of non-zero alpha or no texture, an unmarked ceiling
// or ground plane, or an unmarked step face.
bool surfaceBefore(const RaycastScene& s, const Segment& seg, const CellSearch& cs, unsigned marks, float limit) {
    const GridCell& cell = cs.cell;
    const CellBox& b = cs.box;
    const float T = s.tileSize;
    if (cell.wall > 0) {
        SideCrossing c{};
        if (nearestWallSide(seg, cs, c) >= 0 && c.t <= limit) {
            const TextureView* tv = s.texture(cell.wall);
            if (tv == nullptr) return true;
            if (texelAt(*tv, clamp01((c.along - c.alongLow) / T), clamp01(c.y / T))[3] != 0) return true;
        }
    }
    if (seg.planes) {
        auto planeBefore = [&](float planeY) {
            float t = (planeY - seg.o.y) / seg.d.y;
            if (!(cs.tEnter + kHitSlack < t && t <= cs.tExit + kHitSlack && t <= limit)) return false;
            float x = seg.o.x + seg.d.x * t, z = seg.o.z + seg.d.z * t;
            return x >= b.x0 - kHitSlack && x <= b.x1 + kHitSlack && z >= b.z0 - kHitSlack && z <= b.z1 + kHitSlack;
        };
        if (cell.ceilingTexture > 0 && !(marks & kMarkCeiling) && planeBefore(cell.ceilingY)) return true;
        if (cell.groundTexture > 0 && !(marks & kMarkGround) && planeBefore(cell.groundY)) return true;
    }
    if (cell.stepFaces != 0) {
        for (int kind = 0; kind < 2; ++kind) {
            if (marks & kindMark(kind)) continue;
            for (int side = 0; side < 4; ++side) {
                Hit h;
                if (!(marks & faceMark(kind, side)) && stepFaceHit(s, seg, cs, kind, side, false, h) &&
                    h.t <= limit)
                    return true;
            }
        }
    }
    return false;
}

// The surface search of one cell, in order: quads, wall, ceiling plane,
// ground plane, step faces. Marked surfaces are skipped.
bool searchCell(const RaycastScene& s, const Segment& seg, const CellSearch& cs, unsigned marks, Hit& hit) {
    const GridCell& cell = cs.cell;
    const CellBox& b = cs.box;
    const float T = s.tileSize;

    if (!(marks & kMarkQuad) && cell.quadsBegin != cell.quadsEnd) {
        // A quad hit stands only before the cell's exit and before every
        // other surface; otherwise a later pass through the cell may take it.
        if (nearestQuad(s, seg, cs, hit) && hit.t < cs.tExit && !surfaceBefore(s, seg, cs, marks, hit.t + kHitSlack))
            return true;
    }

    if (cell.wall > 0 && !(marks & kMarkWall)) {
        SideCrossing c{};
        const int side = nearestWallSide(seg, cs, c);
        if (side >= 0 && withinWallHeight(c.y, T)) {
            hit = Hit{kWallSide, c.t, clamp01((c.along - c.alongLow) / T), clamp01(c.y / T), cell.wall, kMarkWall,
                      sideNormal(side)};
            return true;
        }
    }

    if (seg.planes) {
        if (cell.ceilingTexture > 0 && !(marks & kMarkCeiling)) {
            float t = (cell.ceilingY - seg.o.y) / seg.d.y;
            if (cs.tEnter + kHitSlack < t && t <= cs.tExit) {
                float x = seg.o.x + seg.d.x * t, z = seg.o.z + seg.d.z * t;
                if (x >= b.x0 && x <= b.x1 && z >= b.z0 && z <= b.z1) {
                    hit = Hit{kCeilingPlane, t, (x - b.x0) / T, (z - b.z0) / T, cell.ceilingTexture, kMarkCeiling,
                              Vec3{0.0f, -1.0f, 0.0f}};
                    return true;
                }
            }
        }
        if (cell.groundTexture > 0 && !(marks & kMarkGround)) {
            float t = (cell.groundY - seg.o.y) / seg.d.y;
            if (0.0f < t && t <= cs.tExit) {
                float x = seg.o.x + seg.d.x * t, z = seg.o.z + seg.d.z * t;
                if (x >= b.x0 && x <= b.x1 && z >= b.z0 && z <= b.z1) {
                    hit = Hit{kGroundPlane, t, (x - b.x0) / T, (z - b.z0) / T, cell.groundTexture, kMarkGround,
                              Vec3{0.0f, 1.0f, 0.0f}};
                    return true;
                }
            }
        }
    }

    return cell.stepFaces != 0 && findStepFace(s, seg, cs, marks, hit);
}

// How the walk of one segment ended.
struct WalkEnd {
    enum Kind { Stopped, Opaque } kind;
    float t;  // distance within the segment where the walk stopped
    Hit hit;  // Opaque: the surface, its texture and texel
    const TextureView* texture;
    const uint8_t* texel;
};

// Walks a segment cell by cell. Translucent texels are pushed as layers on
// the way; the walk stops on an opaque texel, on a surface without a usable
// texture, at opacity 0.99, outside the grid, or at the render distance.
WalkEnd walkSegment(const RaycastScene& s, const Segment& seg, float accumulated, std::vector<RayLayer>& layers) {
    WalkEnd end{WalkEnd::Stopped, 0.0f, {}, nullptr, nullptr};
    bool atHit = false;  // the walk ended at a hit rather than at a cell's entry
    auto endAt = [&](const WalkEnd& e) {
        end = e;
        atHit = true;
        return false;
    };
    float opacity = 0.0f;
    const float last = walkCells(s, seg.walk, [&](int64_t i, int64_t j, float tEnter, float tExit) {
        if (accumulated + tEnter >= s.maxDistance) return false;
        const CellSearch cs{s.cell(i, j), i, j, cellBox(i, j, s.tileSize), tEnter, tExit};
        unsigned marks = 0;
        Hit hit;
        while (searchCell(s, seg, cs, marks, hit)) {
            const TextureView* tv = s.texture(hit.texture);
            if (tv == nullptr) return endAt(WalkEnd{WalkEnd::Stopped, hit.t, {}, nullptr, nullptr});
            const uint8_t* texel = texelAt(*tv, hit.u, hit.v);
            const uint8_t alpha = texel[3];
            if (alpha == 255) return endAt(WalkEnd{WalkEnd::Opaque, hit.t, hit, tv, texel});
            marks |= hit.mark;
            if (alpha == 0) continue;
            const float weight = static_cast<float>(alpha) / 255.0f;
            layers.push_back(RayLayer{texel[0], texel[1], texel[2], weight, accumulated + hit.t});
            opacity = opacity + weight * (1.0f - opacity);
            if (!(opacity < 0.99f)) return endAt(WalkEnd{WalkEnd::Stopped, hit.t, {}, nullptr, nullptr});
        }
        return true;
    });
    // Otherwise it ended at the render distance or outside the grid.
    if (!atHit) end.t = last;
    return end;
}

void writeBlock(const RaycastScene& s, int64_t x, int64_t y, const uint8_t rgb[3]) {
    const int64_t xEnd = x + s.step < s.width ? x + s.step : s.width;
    const int64_t yEnd = y + s.step < s.height ? y + s.step : s.height;
    for (int64_t row = y; row < yEnd; ++row) {
        uint8_t* p = s.pixels + (row * s.width + x) * 4;
        for (int64_t col = x; col < xEnd; ++col, p += 4) {
            p[0] = rgb[0];
            p[1] = rgb[1];
            p[2] = rgb[2];
            p[3] = 255;
        }
    }
}

}  // namespace

void traceBlock(const RaycastScene& s, int64_t x, int64_t y, std::vector<RayLayer>& layers) {
    layers.clear();
    // The ray through the block's top-left pixel.
    const float ndcX = 2.0f * static_cast<float>(x) / static_cast<float>(s.width) - 1.0f;
    const float ndcY = 2.0f * static_cast<float>(y) / static_cast<float>(s.height) - 1.0f;
    RayEnd end{};
    end.fogScale = 1.0f + 1.5f * (std::sqrt(ndcX * ndcX + ndcY * ndcY) * 0.70710677f);
    const float sx = ndcX * s.hFOV, sy = ndcY * s.verticalScale;
    Vec3 d{s.forward.x + s.right.x * sx + s.down.x * sy, s.forward.y + s.right.y * sx + s.down.y * sy,
           s.forward.z + s.right.z * sx + s.down.z * sy};
    const float length = std::sqrt(dot(d, d));
    d = Vec3{d.x / length, d.y / length, d.z / length};

    Vec3 origin = s.eye;
    float accumulated = 0.0f;
    int32_t bounces = 0;
    for (;;) {
        Segment seg;
        setupSegment(seg, origin, d, s.tileSize);
        WalkEnd w = walkSegment(s, seg, accumulated, layers);
        if (w.kind != WalkEnd::Opaque) {
            end.endDistance = accumulated + w.t;
            break;
        }
        const Vec3 p = along(seg.o, seg.d, w.t);
        float light[3];
        lightPoint(s, p, light);
        int32_t lit[3];
        for (int c = 0; c < 3; ++c) {
            const float level = light[c] < s.maxBright ? light[c] : s.maxBright;
            lit[c] = channel(level * static_cast<float>(w.texel[c]));
        }
        if (w.texture->reflPixels != nullptr && bounces < s.maxRaytrace) {
            const uint8_t* refl = reflectionTexelAt(*w.texture, w.hit.u, w.hit.v);
            if ((refl[0] | refl[1] | refl[2]) != 0) {
                float weight = 1.0f - static_cast<float>(refl[3]) / 255.0f * s.reflectionIntensity;
                weight = weight >= 0.0f ? (weight > 1.0f ? 1.0f : weight) : 0.0f;
                layers.push_back(RayLayer{
                    static_cast<uint8_t>(channel(static_cast<float>(refl[0]) / 255.0f * static_cast<float>(lit[0]))),
                    static_cast<uint8_t>(channel(static_cast<float>(refl[1]) / 255.0f * static_cast<float>(lit[1]))),
                    static_cast<uint8_t>(channel(static_cast<float>(refl[2]) / 255.0f * static_cast<float>(lit[2]))),
                    weight, accumulated + w.t});
                accumulated += w.t;
                ++bounces;
                const Vec3& n = w.hit.normal;
                const float dn = dot(seg.d, n);
                Vec3 r{seg.d.x - 2.0f * dn * n.x, seg.d.y - 2.0f * dn * n.y, seg.d.z - 2.0f * dn * n.z};
                const float rl = std::sqrt(dot(r, r));
                if (rl > 0.0f) r = Vec3{r.x / rl, r.y / rl, r.z / rl};
                origin = along(p, r, 0.001f);
                d = r;
                continue;
            }
        }
        end.surface = true;
        for (int c = 0; c < 3; ++c) end.lit[c] = lit[c];
        end.surfaceDistance = accumulated + w.t;
        end.endDistance = end.surfaceDistance;
        break;
    }
    uint8_t rgb[3];
    rayColour(s, end, layers, rgb);
    writeBlock(s, x, y, rgb);
}
