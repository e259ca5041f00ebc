// raycast_cell_walk.hpp: the walk through the grid that camera rays and
// shadow rays share: the cells a ray crosses, in order, each with the part
// of the ray inside it.
//
// The walk is inline and calls its per-cell visitor directly, so that the
// hot loop of either ray has no call through a pointer and allocates
// nothing.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "graphics/raycast.hpp"
#include "graphics/raycast_geometry.hpp"

namespace raycast {

// Where a walk stands: the current cell and where the ray entered it, the
// distances along the ray to the cell's next x and z boundaries, and the
// spacing of the boundaries in each axis.
struct CellWalk {
    int64_t cx, cz;
    int stepX, stepZ;
    float tEnter;
    float tMaxX, tMaxZ, deltaX, deltaZ;
};

// The distance from origin to the first boundary ahead in one axis; the
// largest float when the ray does not move along the axis.
inline float firstBoundary(int64_t cell, float origin, float component, float tileSize) {
    if (component == 0.0f) return FLT_MAX;
    return (static_cast<float>(cell + (component > 0.0f ? 1 : 0)) * tileSize - origin) / component;
}

// Starts a walk from o along d in its cell. An axis that does not step
// (stepsX, stepsZ false: its component is too small for the walk to follow)
// has the largest float as its spacing and crosses at most one boundary.
inline CellWalk startCellWalk(const Vec3& o, const Vec3& d, float tileSize, bool stepsX, bool stepsZ) {
    CellWalk w;
    w.cx = cellIndex(o.x / tileSize);
    w.cz = cellIndex(o.z / tileSize);
    w.stepX = d.x > 0.0f ? 1 : -1;
    w.stepZ = d.z > 0.0f ? 1 : -1;
    w.tEnter = 0.0f;
    w.tMaxX = firstBoundary(w.cx, o.x, d.x, tileSize);
    w.tMaxZ = firstBoundary(w.cz, o.z, d.z, tileSize);
    w.deltaX = stepsX ? tileSize / std::fabs(d.x) : FLT_MAX;
    w.deltaZ = stepsZ ? tileSize / std::fabs(d.z) : FLT_MAX;
    return w;
}

// Walks from w's cell on while the cells lie in the grid, calling
// visit(i, j, tEnter, tExit) for each cell (i, j), the part of the ray
// inside it running from tEnter to tExit; visit returns false to stop the
// walk. Equal distances to the next x and z boundaries step in z. Returns
// where the ray entered the last cell the walk reached: the cell visit
// stopped in, or the first one outside the grid.
template <class Visit>
inline float walkCells(const RaycastScene& s, CellWalk w, Visit&& visit) {
    while (s.inGrid(w.cx, w.cz)) {
        const float tExit = w.tMaxX < w.tMaxZ ? w.tMaxX : w.tMaxZ;
        if (!visit(w.cx, w.cz, w.tEnter, tExit)) break;
        if (w.tMaxZ > w.tMaxX) {
            w.tEnter = w.tMaxX;
            w.tMaxX += w.deltaX;
            w.cx += w.stepX;
        } else {
            w.tEnter = w.tMaxZ;
            w.tMaxZ += w.deltaZ;
            w.cz += w.stepZ;
        }
    }
    return w.tEnter;
}

}  // namespace raycast
