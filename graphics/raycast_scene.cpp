// raycast_scene.cpp: the snapshot a render takes of the scene state before
// its threads start: dense grid cells with levels and step faces, readable
// textures, the camera basis and copies of the settings.
#include <cmath>
#include <limits>
#include <new>

#include "graphics/gossam_image.hpp"
#include "graphics/raycast.hpp"
#include "graphics/raycast_geometry.hpp"

namespace {

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void takeGrid(RaycastScene& s) {
    s.rows = static_cast<int64_t>(walls.size());
    s.cols = s.rows > 0 ? static_cast<int64_t>(walls.front().size()) : 0;
    const uint64_t rows = static_cast<uint64_t>(s.rows), cols = static_cast<uint64_t>(s.cols);
    if (cols != 0 && rows > std::numeric_limits<size_t>::max() / sizeof(GridCell) / cols) throw std::bad_alloc();
    s.cells.resize(static_cast<size_t>(rows * cols));

    const float T = s.tileSize;
    // The quad lists belong to the grid they were built for; a list the
    // current grid does not reach (after a failed load) is taken as empty.
    for (int64_t i = 0; i < s.rows; ++i) {
        for (int64_t j = 0; j < s.cols; ++j) {
            GridCell& c = s.cells[static_cast<size_t>(i * s.cols + j)];
            c.wall = layer_cell(walls, i, j);
            c.ceilingTexture = layer_cell(floors, i, j);
            c.groundTexture = layer_cell(roofs, i, j);
            c.ceilingY = -static_cast<float>(layer_cell(roofsOff, i, j));
            c.groundY = T + static_cast<float>(layer_cell(floorsOff, i, j));
            c.ceilingLevel = c.ceilingTexture > 0 ? c.ceilingY : 0.0f;
            c.groundLevel = c.groundTexture > 0 ? c.groundY : T;
            c.stepFaces = 0;
            const std::vector<int32_t>* listed = quad_grid_cell(i, j);
            if (listed != nullptr && !listed->empty()) {
                c.quadsBegin = listed->data();
                c.quadsEnd = c.quadsBegin + listed->size();
            } else {
                c.quadsBegin = c.quadsEnd = nullptr;
            }
        }
    }
    // A side carries a step face when its neighbour is in the grid and the
    // two levels differ by more than 0.001.
    for (int64_t i = 0; i < s.rows; ++i) {
        for (int64_t j = 0; j < s.cols; ++j) {
            GridCell& c = s.cells[static_cast<size_t>(i * s.cols + j)];
            for (int side = 0; side < 4; ++side) {
                int64_t ni = i + raycast::kSideDi[side], nj = j + raycast::kSideDj[side];
                if (!s.inGrid(ni, nj)) continue;
                const GridCell& n = s.cell(ni, nj);
                if (std::fabs(c.ceilingLevel - n.ceilingLevel) > 0.001f) c.stepFaces |= raycast::stepFaceBit(0, side);
                if (std::fabs(c.groundLevel - n.groundLevel) > 0.001f) c.stepFaces |= raycast::stepFaceBit(1, side);
            }
        }
    }
}

void takeTextures(RaycastScene& s) {
    s.textures.resize(textures.size());
    for (size_t k = 0; k < textures.size(); ++k) {
        TextureView& view = s.textures[k];
        view = TextureView{nullptr, 0, 0, nullptr, 0, 0};
        // Only live records are read: an entry whose image was freed is missing.
        const GossamImage* image = gossam_live_image(textures[k]);
        if (image == nullptr || image->pixels == nullptr || image->width <= 0 || image->height <= 0) continue;
        view.pixels = image->pixels;
        view.width = image->width;
        view.height = image->height;
        if (image->reflPixels != nullptr && image->reflWidth > 0 && image->reflHeight > 0) {
            view.reflPixels = image->reflPixels;
            view.reflWidth = image->reflWidth;
            view.reflHeight = image->reflHeight;
        }
    }
}

}  // namespace

bool prepareRaycastScene(RaycastScene& s, GossamImage* image) {
    if (image == nullptr || image->pixels == nullptr || image->width < 1 || image->height < 1) return false;
    if (step < 1) return false;
    const float T = tileSize;
    if (!std::isfinite(T) || !(T > 0.0f)) return false;
    if (!std::isfinite(playerx) || !std::isfinite(playery)) return false;

    s.pixels = image->pixels;
    s.width = image->width;
    s.height = image->height;
    s.step = step;
    s.tileSize = T;

    // Eye height above the ground of the camera's cell; a cell outside the
    // layer gives an offset of 0.
    const int64_t cx = raycast::truncate(playerx / T), cz = raycast::truncate(playery / T);
    const float eyeY = T + static_cast<float>(layer_cell(floorsOff, cx, cz)) - cameraHeightOffset;
    s.eye = Vec3{playerx, eyeY, playery};

    const float a = cameraangle, t = cameratilt;
    const float ca = std::cos(a), sa = std::sin(a), ct = std::cos(t), st = std::sin(t);
    s.forward = Vec3{ca * ct, st, sa * ct};
    s.right = Vec3{-sa, 0.0f, ca};
    s.down = Vec3{-ca * st, ct, -sa * st};
    s.hFOV = hFOV;
    s.verticalScale = hFOV * static_cast<float>(s.height) / static_cast<float>(s.width);
    if (!finite(s.eye) || !finite(s.forward) || !finite(s.down) || !std::isfinite(s.verticalScale) ||
        !std::isfinite(s.hFOV))
        return false;

    s.maxDistance = maxDistance;
    s.minBright = minBright;
    s.maxBright = maxBright;
    s.reflectionIntensity = reflectionIntensity;
    s.maxRaytrace = maxRaytrace;
    s.fog[0] = fogR;
    s.fog[1] = fogG;
    s.fog[2] = fogB;

    takeGrid(s);
    takeTextures(s);
    s.faces = faces.data();
    s.faceCount = faces.size();
    s.lights = lights.data();
    s.lightCount = lights.size();
    return true;
}
