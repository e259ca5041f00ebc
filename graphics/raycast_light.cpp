// raycast_light.cpp: lighting of an opaque hit by the point lights, and the
// shadow ray between a point and a light, tinted by translucent texels.
//
// Shadow rays walk the grid as camera rays do, but with thresholds of their
// own (kShadowStart and kShadowMinStep where camera rays use 0.000001 or
// none), they test every surface of a cell rather than the nearest, and
// they sample texels clamped rather than wrapped.
#include <cmath>

#include "graphics/raycast.hpp"
#include "graphics/raycast_cell_walk.hpp"
#include "graphics/raycast_geometry.hpp"

namespace {

using namespace raycast;

// A shadow ray starts this far from the lit point toward the light and
// counts no surface nearer than this, so that the surface it leaves does
// not shadow itself; a point this near to the light has nothing between.
constexpr float kShadowStart = 0.0001f;

// A direction component of a shadow ray no larger than this in size does
// not step: the walk crosses at most one boundary of its axis.
constexpr float kShadowMinStep = 0.0001f;

// A tint that has fallen to this in every channel lets no light through.
constexpr float kDarkTint = 0.0001f;

bool dark(const float tint[3]) { return tint[0] <= kDarkTint && tint[1] <= kDarkTint && tint[2] <= kDarkTint; }

// A texel on the shadow ray: opaque blocks, alpha 0 passes, anything else
// filters the tint, and a tint gone dark blocks.
bool blockedByTexel(const uint8_t* texel, float tint[3]) {
    const uint8_t a = texel[3];
    if (a == 255) return true;
    if (a == 0) return false;
    const float alpha = static_cast<float>(a) / 255.0f;
    for (int c = 0; c < 3; ++c) tint[c] = tint[c] * ((static_cast<float>(texel[c]) / 255.0f) * alpha + (1.0f - alpha));
    return dark(tint);
}

// A surface of texture value k on the shadow ray at (u, v); a missing
// texture blocks.
bool blockedBySurface(const RaycastScene& s, int32_t k, float u, float v, float tint[3]) {
    const TextureView* tv = s.texture(k);
    if (tv == nullptr) return true;
    return blockedByTexel(shadowTexelAt(*tv, u, v), tint);
}

// The segment from a lit point to a light, started kShadowStart along it.
struct ShadowRay {
    Vec3 o, dir;
    float dist;         // length of the whole segment
    float yLow, yHigh;  // the y range of the whole segment
};

// Whether something in cell (cx, cz) blocks the shadow ray, or its
// translucent texels darken the tint to nothing. Every surface of the cell
// that the ray crosses counts, not only the nearest.
bool blockedInCell(const RaycastScene& s, const ShadowRay& ray, int64_t cx, int64_t cz, float tint[3]) {
    const Vec3& o = ray.o;
    const Vec3& dir = ray.dir;
    const float dist = ray.dist, T = s.tileSize;
    const GridCell& cell = s.cell(cx, cz);
    const CellBox b = cellBox(cx, cz, T);

    for (const int32_t* p = cell.quadsBegin; p != cell.quadsEnd; ++p) {
        if (*p < 0 || static_cast<size_t>(*p) >= s.faceCount) continue;
        const Quad& q = s.faces[*p];
        if (!yRangeMeets(o, dir, kShadowStart, dist, q)) continue;
        if (!boxHit(o, dir, q, kShadowStart, dist)) continue;
        float t, b1, b2;
        bool hit = triangleHit(o, dir, q.tl, q.edgeU, q.edgeDiag, t, b1, b2) && t > kShadowStart && t < dist;
        if (!hit) hit = triangleHit(o, dir, q.tl, q.edgeDiag, q.edgeV, t, b1, b2) && t > kShadowStart && t < dist;
        if (!hit) continue;
        const TextureView* tv = s.texture(q.texture);
        if (tv == nullptr) return true;
        // The texel by projection onto the quad's edges.
        const Vec3 rel = sub(along(o, dir, t), q.tl);
        const float u = q.edgeULenSq > 0.0f ? dot(rel, q.edgeU) / q.edgeULenSq : 0.0f;
        const float v = q.edgeVLenSq > 0.0f ? dot(rel, q.edgeV) / q.edgeVLenSq : 0.0f;
        if (blockedByTexel(shadowTexelAt(*tv, u, v), tint)) return true;
    }

    if (cell.wall > 0) {
        SideCrossing c{};
        const int side = nearestSide(
            o, dir, b, [dist](const SideCrossing& k) { return k.t > kShadowStart && k.t < dist && withinSide(k); }, c);
        if (side >= 0 && withinWallHeight(c.y, T) &&
            blockedBySurface(s, cell.wall, (c.along - c.alongLow) / T, c.y / T, tint))
            return true;
    }

    // The ceiling and ground planes count where the segment spans them.
    auto blockedByPlane = [&](int32_t texture, float planeY) {
        if (texture <= 0 || dir.y == 0.0f || !(planeY >= ray.yLow && planeY <= ray.yHigh)) return false;
        const float t = (planeY - o.y) / dir.y;
        if (!(t > kShadowStart && t < dist)) return false;
        const float x = o.x + dir.x * t, z = o.z + dir.z * t;
        if (!(x >= b.x0 && x <= b.x1 && z >= b.z0 && z <= b.z1)) return false;
        return blockedBySurface(s, texture, (x - b.x0) / T, (z - b.z0) / T, tint);
    };
    if (blockedByPlane(cell.ceilingTexture, cell.ceilingY)) return true;
    if (blockedByPlane(cell.groundTexture, cell.groundY)) return true;

    // A step face blocks whatever its texture.
    if (cell.stepFaces != 0) {
        for (int kind = 0; kind < 2; ++kind) {
            for (int side = 0; side < 4; ++side) {
                if ((cell.stepFaces & stepFaceBit(kind, side)) == 0 || !crossesSides(dir, side)) continue;
                SideCrossing c = sideCrossing(o, dir, b, side);
                if (!(c.t >= kShadowStart && c.t <= dist + kHitSlack) || !withinSide(c)) continue;
                if (withinSpan(stepFace(s, cell, cx, cz, kind, side), c.y)) return true;
            }
        }
    }
    return false;
}

}  // namespace

void lightPoint(const RaycastScene& s, const Vec3& p, float light[3]) {
    light[0] = light[1] = light[2] = s.minBright;
    for (size_t k = 0; k < s.lightCount; ++k) {
        const LightSource& l = s.lights[k];
        const Vec3 at{l.x, l.y, l.z};
        const Vec3 toLight = sub(at, p);
        const float d2 = dot(toLight, toLight);
        // Lights out of range are skipped before any shadow ray (so is a
        // light whose distance or radius is not a number, and one of radius
        // 0, which reaches nothing).
        if (!(d2 <= l.radius * l.radius) || l.radius == 0.0f) continue;
        const float d = std::sqrt(d2);
        // Aim just beyond the light, so that the segment reaches it.
        const Vec3 aim = d > 0.0f ? Vec3{at.x + toLight.x * 0.000001f / d, at.y + toLight.y * 0.000001f / d,
                                         at.z + toLight.z * 0.000001f / d}
                                  : at;
        float tint[3] = {l.r, l.g, l.b};
        if (isObstructed(s, p, aim, tint)) continue;
        const float falloff = 1.0f - d / l.radius;
        for (int c = 0; c < 3; ++c) light[c] += tint[c] * falloff;
    }
}

bool isObstructed(const RaycastScene& s, const Vec3& from, const Vec3& to, float tint[3]) {
    Vec3 dir = sub(to, from);
    const float dist = std::sqrt(dot(dir, dir));
    if (!(dist >= kShadowStart)) return false;
    dir = Vec3{dir.x / dist, dir.y / dist, dir.z / dist};
    const Vec3 o = along(from, dir, kShadowStart);
    const ShadowRay ray{o, dir, dist, from.y < to.y ? from.y : to.y, from.y < to.y ? to.y : from.y};
    const CellWalk walk = startCellWalk(o, dir, s.tileSize, std::fabs(dir.x) > kShadowMinStep,
                                        std::fabs(dir.z) > kShadowMinStep);
    bool blocked = false;
    walkCells(s, walk, [&](int64_t i, int64_t j, float tEnter, float) {
        if (!(tEnter < dist)) return false;  // a cell beyond the light
        blocked = dark(tint) || blockedInCell(s, ray, i, j, tint);
        return !blocked;
    });
    return blocked;
}
