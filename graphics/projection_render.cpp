// projection_render.cpp: Gossam.projection. Clears the image to the fog
// colour, turns every map cell into quads (wall sides facing open cells,
// ceilings, grounds, and the risers toward the next cell in x and in z, so
// each boundary is drawn once), adds the scene's faces, and hands each quad to
// the quad drawer as soon as it is made.
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "graphics/gossam_api.hpp"
#include "graphics/gossam_image.hpp"
#include "graphics/projection_render.hpp"
#include "lua_common/lua_numbers.hpp"

namespace {

uint8_t fog_byte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(v);
}

// The ceiling and ground levels (y, pointing down) of a cell.
struct CellLevels {
    float ceiling;
    float ground;
};

CellLevels cell_levels(int64_t j, int64_t k) {
    CellLevels levels{0.0f, tileSize};
    if (layer_cell(floors, j, k) > 0) levels.ceiling = -static_cast<float>(layer_cell(roofsOff, j, k));
    if (layer_cell(roofs, j, k) > 0) levels.ground = tileSize + static_cast<float>(layer_cell(floorsOff, j, k));
    return levels;
}

void set_camera(ProjectionView& view) {
    const float ca = std::cos(cameraangle), sa = std::sin(cameraangle);
    const float ct = std::cos(cameratilt), st = std::sin(cameratilt);
    view.forward = {ca * ct, st, sa * ct};
    view.right = {-sa, 0.0f, ca};
    view.down = {-ca * st, ct, -sa * st};

    const int64_t cx = corvel::saturate_int64(playerx / tileSize);
    const int64_t cz = corvel::saturate_int64(playery / tileSize);
    const float eye_y = tileSize + static_cast<float>(layer_cell(floorsOff, cx, cz)) - cameraHeightOffset;
    view.eye = {playerx, eye_y, playery};

    view.tanX = hFOV;
    view.tanY = hFOV * static_cast<float>(view.height) / static_cast<float>(view.width);
    if (!(view.tanX >= 0.0001f)) view.tanX = 0.0001f;
    if (!(view.tanY >= 0.0001f)) view.tanY = 0.0001f;
    view.maxDistance = maxDistance;
}

void draw(const ProjectionView& view, Vec3 tl, Vec3 tr, Vec3 br, Vec3 bl, int32_t texture) {
    const Vec3 corners[4] = {tl, tr, br, bl};
    draw_projected_quad(view, corners, texture);
}

struct Corners {
    Vec3 tl, tr, br, bl;
};

// The two risers between a cell and its neighbour across one side: the
// ceiling riser first, then the ground riser. span(top, bottom) gives the
// corners of a riser reaching from y = top down to y = bottom.
template <class Span>
void draw_risers(const ProjectionView& view, int64_t j, int64_t k, int64_t nj, int64_t nk, const Span& span) {
    const CellLevels here = cell_levels(j, k);
    const CellLevels there = cell_levels(nj, nk);
    struct Riser {
        float a, b;
        int32_t own, other;  // texture values of this cell and of the neighbour
    };
    const Riser risers[2] = {
        {here.ceiling, there.ceiling, layer_cell(floors, j, k), layer_cell(floors, nj, nk)},
        {here.ground, there.ground, layer_cell(roofs, j, k), layer_cell(roofs, nj, nk)},
    };
    for (const Riser& r : risers) {
        if (!(std::fabs(r.a - r.b) > 0.001f)) continue;
        const int32_t texture = r.own > 0 ? r.own : r.other;
        if (texture <= 0) continue;
        const Corners c = span(std::fmin(r.a, r.b), std::fmax(r.a, r.b));
        draw(view, c.tl, c.tr, c.br, c.bl, texture);
    }
}

void draw_cell(const ProjectionView& view, int64_t j, int64_t k, int64_t rows, int64_t cols) {
    const float T = tileSize;
    const float x0 = static_cast<float>(j) * T, x1 = static_cast<float>(j + 1) * T;
    const float z0 = static_cast<float>(k) * T, z1 = static_cast<float>(k + 1) * T;
    const CellLevels lv = cell_levels(j, k);
    const float J = lv.ceiling, L = lv.ground;

    // A neighbour outside the grid or missing from its row reads 0: open.
    const int32_t wall = layer_cell(walls, j, k);
    if (wall > 0) {
        if (layer_cell(walls, j - 1, k) < 1) draw(view, {x0, J, z0}, {x0, J, z1}, {x0, L, z1}, {x0, L, z0}, wall);
        if (layer_cell(walls, j + 1, k) < 1) draw(view, {x1, J, z1}, {x1, J, z0}, {x1, L, z0}, {x1, L, z1}, wall);
        if (layer_cell(walls, j, k - 1) < 1) draw(view, {x1, J, z0}, {x0, J, z0}, {x0, L, z0}, {x1, L, z0}, wall);
        if (layer_cell(walls, j, k + 1) < 1) draw(view, {x0, J, z1}, {x1, J, z1}, {x1, L, z1}, {x0, L, z1}, wall);
    }
    const int32_t ceiling = layer_cell(floors, j, k);
    if (ceiling > 0) draw(view, {x0, J, z0}, {x1, J, z0}, {x1, J, z1}, {x0, J, z1}, ceiling);
    const int32_t ground = layer_cell(roofs, j, k);
    if (ground > 0) draw(view, {x0, L, z1}, {x1, L, z1}, {x1, L, z0}, {x0, L, z0}, ground);

    if (j + 1 < rows) {
        draw_risers(view, j, k, j + 1, k, [&](float top, float bottom) {
            return Corners{{x1, top, z0}, {x1, top, z1}, {x1, bottom, z1}, {x1, bottom, z0}};
        });
    }
    if (k + 1 < cols) {
        draw_risers(view, j, k, j, k + 1, [&](float top, float bottom) {
            return Corners{{x0, top, z1}, {x1, top, z1}, {x1, bottom, z1}, {x0, bottom, z1}};
        });
    }
}

}  // namespace

bool render_projection_scene(GossamImage* image) {
    if (image == nullptr || image->pixels == nullptr || image->width < 1 || image->height < 1) return false;

    // Without a depth buffer nothing can be drawn right, so nothing is drawn.
    std::vector<float> depth;
    try {
        depth.assign(gossam_buffer_size(image->width, image->height) / 4, std::numeric_limits<float>::infinity());
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }

    const uint8_t fog[4] = {fog_byte(fogR), fog_byte(fogG), fog_byte(fogB), 255};
    const size_t count = depth.size();
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = image->pixels + i * 4;
        p[0] = fog[0];
        p[1] = fog[1];
        p[2] = fog[2];
        p[3] = fog[3];
    }

    ProjectionView view{};
    view.width = image->width;
    view.height = image->height;
    view.pixels = image->pixels;
    view.depth = depth.data();
    set_camera(view);

    const int64_t rows = static_cast<int64_t>(walls.size());
    const int64_t cols = rows > 0 ? static_cast<int64_t>(walls[0].size()) : 0;
    for (int64_t j = 0; j < rows; ++j)
        for (int64_t k = 0; k < cols; ++k) draw_cell(view, j, k, rows, cols);

    for (const Quad& q : faces) {
        const Vec3 corners[4] = {q.tl, q.tr, q.br, q.bl};
        draw_projected_quad(view, corners, q.texture);
    }
    return true;
}

int projection(lua_State* L) {
    render_projection_scene(gossam_image_arg(L, 1));
    return 0;
}
