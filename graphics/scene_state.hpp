// scene_state.hpp: the one process-wide scene the renderers draw: settings,
// the five map layers, textures, quads with their grid index, and lights.
//
// World coordinates: x and z horizontal, y vertical pointing down; y = 0 is
// the base ceiling plane, y = tileSize the base ground plane. Heights given by
// scripts count upward from the base ground and are stored as tileSize - h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct GossamImage;

// Settings, with their defaults (scene_settings.cpp).
extern int32_t AllowedThreads;       // 6: most threads at once of the ray caster and the image operations
extern int32_t step;                 // 4: ray block edge in pixels; bilinearSolid grid spacing
extern float tileSize;               // 16
extern float maxDistance;            // 160
extern float playerx;                // 24: camera x
extern float playery;                // 24: camera z
extern float cameraHeightOffset;     // 6
extern float hFOV;                   // 1.5708f
extern float reflectionIntensity;    // 0.15
extern int32_t maxRaytrace;          // 2
extern float minBright;              // 0.25
extern float maxBright;              // 1.0
extern float fogR, fogG, fogB;       // 0, 0, 255
extern float cameraangle;            // 0: yaw, radians
extern float cameratilt;             // 0: pitch, radians, positive looks down

struct Vec3 {
    float x, y, z;
};

struct Quad {
    Vec3 tl, tr, br, bl;   // corners, y already tileSize - height
    int32_t texture;       // index into textures
    Vec3 normal;
    Vec3 edgeU;            // tr - tl
    Vec3 edgeDiag;         // br - tl
    Vec3 edgeV;            // bl - tl
    float edgeULenSq, edgeVLenSq;
    float minX, maxX, minY, maxY, minZ, maxZ;  // widened by 0.0001
};

struct LightSource {
    float x, y, z;   // y is tileSize - height
    float r, g, b;   // normally 0..1
    float radius;
};

using MapLayer = std::vector<std::vector<int32_t>>;  // [x cell][z cell]; missing entries read 0

// The containers (engine_state.cpp, in this order).
extern MapLayer walls, roofs, floors, roofsOff, floorsOff;
extern std::vector<GossamImage*> textures;   // entry 0 always null; not owned
extern std::vector<Quad> faces;
// One list of face indices per cell of the walls grid the index was built
// for, cell (i, j) at i * quadGridColumns + j. A failed map load leaves the
// index of the previous grid, so readers go through quad_grid_cell.
extern std::vector<std::vector<int32_t>> quadGrid;
extern int64_t quadGridColumns;
extern std::vector<LightSource> lights;

// The cell value of a layer, 0 where the layer has no such entry.
inline int32_t layer_cell(const MapLayer& layer, int64_t i, int64_t j) {
    if (i < 0 || j < 0 || static_cast<uint64_t>(i) >= layer.size()) return 0;
    const std::vector<int32_t>& row = layer[static_cast<size_t>(i)];
    return static_cast<uint64_t>(j) < row.size() ? row[static_cast<size_t>(j)] : 0;
}

// The face list of cell (i, j), or null where the index has no such cell.
inline const std::vector<int32_t>* quad_grid_cell(int64_t i, int64_t j) {
    if (i < 0 || j < 0 || j >= quadGridColumns) return nullptr;
    uint64_t index = static_cast<uint64_t>(i) * static_cast<uint64_t>(quadGridColumns) + static_cast<uint64_t>(j);
    return index < quadGrid.size() ? &quadGrid[static_cast<size_t>(index)] : nullptr;
}

// Replaces quadGrid by rows x cols lists and lists every face in each cell
// its widened bounding box reaches in x and z.
void buildQuadGrid(int rows, int cols, float size);

// Clears every textures entry that refers to image (called when it is freed,
// so the renderers never read a released record).
void scene_forget_texture(const GossamImage* image);
