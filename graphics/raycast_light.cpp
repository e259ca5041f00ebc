// raycast_light.cpp: lighting of an opaque hit by the point lights, and the
// shadow ray between a point and a light, tinted by translucent texels.
//
// Shadow rays use their own thresholds (0.0001 where camera rays use
// 0.000001 or none) and sample texels clamped rather than wrapped.
#include <cfloat>
#include <cmath>

#include "graphics/raycast.hpp"
#include "graphics/raycast_geometry.hpp"

namespace {

using namespace raycast;

bool dark(const float tint[3]) { return tint[0] <= 0.0001f && tint[1] <= 0.0001f && tint[2] <= 0.0001f; }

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
    if (!(dist >= 0.0001f)) return false;
    dir = Vec3{dir.x / dist, dir.y / dist, dir.z / dist};
    const Vec3 o = along(from, dir, 0.0001f);
    const float T = s.tileSize;
    int64_t cx = cellIndex(o.x / T), cz = cellIndex(o.z / T);
    if (!s.inGrid(cx, cz)) return false;

    const int stepX = dir.x > 0.0f ? 1 : -1, stepZ = dir.z > 0.0f ? 1 : -1;
    const float deltaX = std::fabs(dir.x) > 0.0001f ? T / std::fabs(dir.x) : FLT_MAX;
    const float deltaZ = std::fabs(dir.z) > 0.0001f ? T / std::fabs(dir.z) : FLT_MAX;
    // An axis the segment does not move along has no boundary to cross.
    float tMaxX = dir.x != 0.0f ? (static_cast<float>(cx + (dir.x > 0.0f ? 1 : 0)) * T - o.x) / dir.x : FLT_MAX;
    float tMaxZ = dir.z != 0.0f ? (static_cast<float>(cz + (dir.z > 0.0f ? 1 : 0)) * T - o.z) / dir.z : FLT_MAX;
    const float yLow = from.y < to.y ? from.y : to.y, yHigh = from.y < to.y ? to.y : from.y;

    for (;;) {
        if (dark(tint)) return true;
        const GridCell& cell = s.cell(cx, cz);
        const CellBox b = cellBox(cx, cz, T);

        // Every quad of the cell that the segment crosses, not only the nearest.
        for (const int32_t* p = cell.quadsBegin; p != cell.quadsEnd; ++p) {
            if (*p < 0 || static_cast<size_t>(*p) >= s.faceCount) continue;
            const Quad& q = s.faces[*p];
            if (!yRangeMeets(o, dir, 0.0001f, dist, q)) continue;
            if (!boxHit(o, dir, q, 0.0001f, dist)) continue;
            float t, b1, b2;
            bool hit = triangleHit(o, dir, q.tl, q.edgeU, q.edgeDiag, t, b1, b2) && t > 0.0001f && t < dist;
            if (!hit) hit = triangleHit(o, dir, q.tl, q.edgeDiag, q.edgeV, t, b1, b2) && t > 0.0001f && t < dist;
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
            bool found = false;
            SideCrossing best{};
            for (int side = 0; side < 4; ++side) {
                if (!crossesSides(dir, side)) continue;
                SideCrossing c = sideCrossing(o, dir, b, side);
                if (!(c.t > 0.0001f && c.t < dist) || !withinSide(c)) continue;
                if (!found || c.t < best.t) {
                    best = c;
                    found = true;
                }
            }
            if (found && best.y >= -0.0001f && best.y <= T + 0.0001f &&
                blockedBySurface(s, cell.wall, (best.along - best.alongLow) / T, best.y / T, tint))
                return true;
        }

        // The ceiling and ground planes count where the segment spans them.
        auto blockedByPlane = [&](int32_t texture, float planeY) {
            if (texture <= 0 || dir.y == 0.0f || !(planeY >= yLow && planeY <= yHigh)) return false;
            const float t = (planeY - o.y) / dir.y;
            if (!(t > 0.0001f && t < dist)) return false;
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
                    if (!(c.t >= 0.0001f && c.t <= dist + 0.0001f) || !withinSide(c)) continue;
                    StepFace f = stepFace(s, cell, cx, cz, kind, side);
                    if (c.y >= f.upper - 0.0001f && c.y <= f.lower + 0.0001f) return true;
                }
            }
        }

        float crossed;
        if (tMaxZ > tMaxX) {
            crossed = tMaxX;
            tMaxX += deltaX;
            cx += stepX;
        } else {
            crossed = tMaxZ;
            tMaxZ += deltaZ;
            cz += stepZ;
        }
        if (!(crossed < dist) || !s.inGrid(cx, cz)) return false;
    }
}
