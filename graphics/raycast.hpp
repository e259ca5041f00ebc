// raycast.hpp: the ray caster behind Gossam.raycast.
//
// One ray per step x step block of the image walks the grid cell by cell from
// the camera, finds the nearest surface in each cell (quads, wall sides, the
// ceiling and ground planes, the step faces between cells of different
// levels), and its texel is lit by the point lights with shadow rays,
// reflected, composited with the translucent layers in front of it and
// fogged into the block's colour. All arithmetic is single precision.
//
// A render first takes a snapshot of the scene (RaycastScene) on the script
// thread: the grid as dense cells with their levels and step faces, the
// textures that can be read, the camera basis and copies of the settings.
// The threads tracing the rows then only read the snapshot and write their
// own rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/scene_state.hpp"

struct GossamImage;

// A texture as the renderer reads it; pixels is null when the list entry
// names no usable image (none, or an image without pixels).
struct TextureView {
    const uint8_t* pixels;
    int32_t width, height;
    const uint8_t* reflPixels;  // null when the image has no reflection map
    int32_t reflWidth, reflHeight;
};

// One grid cell with everything the walk asks of it.
struct GridCell {
    int32_t wall;            // walls value: a solid wall when above 0
    int32_t ceilingTexture;  // floors value: a ceiling plane when above 0
    int32_t groundTexture;   // roofs value: a ground plane when above 0
    float ceilingY;          // y of the ceiling plane, -roofsOff
    float groundY;           // y of the ground plane, tileSize + floorsOff
    float ceilingLevel;      // ceilingY with a ceiling plane, else 0
    float groundLevel;       // groundY with a ground plane, else tileSize
    // Which sides carry step faces: bit s a ceiling step face on side s, bit
    // 4 + s a ground step face (sides: 0 x = x0, 1 x = x1, 2 z = z0, 3 z = z1).
    unsigned stepFaces;
    const int32_t* quadsBegin;  // the cell's list of face indices
    const int32_t* quadsEnd;
};

// A translucent or reflective layer met by a ray, nearest first.
struct RayLayer {
    uint8_t r, g, b;
    float weight;    // opacity, 0 to 1
    float distance;  // path length from the eye
};

struct RaycastScene {
    // The image drawn into.
    uint8_t* pixels = nullptr;
    int64_t width = 0, height = 0, step = 1;

    // The grid: rows along x, columns along z.
    int64_t rows = 0, cols = 0;
    std::vector<GridCell> cells;  // cell (i, j) at i * cols + j
    std::vector<TextureView> textures;
    const Quad* faces = nullptr;
    size_t faceCount = 0;
    const LightSource* lights = nullptr;
    size_t lightCount = 0;

    // Camera.
    Vec3 eye{}, forward{}, right{}, down{};
    float hFOV = 0, verticalScale = 0;

    // Settings.
    float tileSize = 0, maxDistance = 0;
    float minBright = 0, maxBright = 0, reflectionIntensity = 0;
    int32_t maxRaytrace = 0;
    float fog[3] = {0, 0, 0};

    const GridCell& cell(int64_t i, int64_t j) const { return cells[static_cast<size_t>(i * cols + j)]; }
    bool inGrid(int64_t i, int64_t j) const { return i >= 0 && j >= 0 && i < rows && j < cols; }
    // The view of texture value k, or null when k names no usable image.
    const TextureView* texture(int32_t k) const {
        if (k <= 0 || static_cast<size_t>(k) >= textures.size()) return nullptr;
        const TextureView& view = textures[static_cast<size_t>(k)];
        return view.pixels != nullptr ? &view : nullptr;
    }
};

// Fills scene for a render into image from the process-wide scene state.
// Returns false when nothing is to be drawn: no image pixels, step below 1,
// a tile size that is not finite and positive, or a camera that is not
// finite. Throws std::bad_alloc when the snapshot cannot be had.
bool prepareRaycastScene(RaycastScene& scene, GossamImage* image);

// Traces the ray of the block whose top-left pixel is (x, y) and writes the
// block. layers is the calling thread's list, reused from ray to ray.
void traceBlock(const RaycastScene& scene, int64_t x, int64_t y, std::vector<RayLayer>& layers);

// Draws the whole scene into image, its rows of blocks claimed one at a
// time by at most AllowedThreads threads at once (the calling thread and
// workers of the band pool, never more than the hardware threads); with
// AllowedThreads 1 or less the calling thread traces everything. Nothing is
// drawn when prepareRaycastScene refuses.
void renderScene(GossamImage* image);

// The light level at point p of an opaque surface: minBright plus every
// light in range whose shadow ray is not blocked, tinted by what it crosses.
void lightPoint(const RaycastScene& scene, const Vec3& p, float light[3]);

// True when something opaque lies on the segment from..to; otherwise false,
// with tint reduced by every translucent texel the segment passes.
bool isObstructed(const RaycastScene& scene, const Vec3& from, const Vec3& to, float tint[3]);

// How a ray ended, for its final colour.
struct RayEnd {
    bool surface;           // ended on an opaque surface with a colour
    int32_t lit[3];         // that surface's lit colour
    float surfaceDistance;  // path length to it
    float endDistance;      // path length at which the walk stopped
    float fogScale;         // 1 + 1.5 r, r the block's distance from the image centre
};

// The block's colour: base colour, layers composited far to near, closing
// fog; each channel 0 to 255.
void rayColour(const RaycastScene& scene, const RayEnd& end, const std::vector<RayLayer>& layers,
               uint8_t rgb[3]);
