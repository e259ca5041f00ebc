// project_sort.cpp: Gossam.project and Gossam.sortVertex, for scripts that
// draw their own geometry: one point to screen offsets, and a list of face
// tables culled (behind the camera, facing away) and ordered far to near.
#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/gossam_api.hpp"
#include "graphics/gossam_image.hpp"
#include "graphics/projection_render.hpp"
#include "lua_common/lua_numbers.hpp"

ScreenOffset project_point(int32_t x, int32_t y, int32_t z, int32_t scale) {
    const float dx = static_cast<float>(x) - playerx;
    const float dy = static_cast<float>(y) - playery;
    const float dz = static_cast<float>(z) - cameraHeightOffset;
    const float ca = static_cast<float>(std::cos(static_cast<double>(cameraangle)));
    const float sa = static_cast<float>(std::sin(static_cast<double>(cameraangle)));
    const float ct = static_cast<float>(std::cos(static_cast<double>(cameratilt)));
    const float st = static_cast<float>(std::sin(static_cast<double>(cameratilt)));

    const float rx = dx * ca - dy * sa;
    const float ry = dx * sa + dy * ca;
    const float py = ry * ct - dz * st;
    float pz = ry * st + dz * ct;
    if (pz == 0.0f) pz = 0.0001f;
    const float f = static_cast<float>(scale) / pz;
    // A point near the eye plane with a large scale lands far off screen:
    // hold it at the int32 range rather than overflow the conversion.
    return {corvel::saturate_int32(rx * f), corvel::saturate_int32(py * f)};
}

int gossamProject(lua_State* L) {
    const int32_t x = corvel::check_int32(L, 1);
    const int32_t y = corvel::check_int32(L, 2);
    const int32_t z = corvel::check_int32(L, 3);
    const int32_t scale = corvel::check_int32(L, 4);
    const ScreenOffset p = project_point(x, y, z, scale);
    lua_pushinteger(L, p.x);
    lua_pushinteger(L, p.y);
    return 2;
}

namespace {

struct Point3 {
    double x, y, z;
};

// The camera of a sortVertex call; the angles in single precision.
struct SortCamera {
    Point3 position;
    float sin_yaw, cos_yaw, sin_tilt, cos_tilt, sin_roll, cos_roll;
};

// A corner in view space: X across, Y up the screen, depth along the view.
Point3 to_view(const SortCamera& cam, const Point3& corner) {
    const double dx = corner.x - cam.position.x;
    const double dy = corner.y - cam.position.y;
    const double dz = corner.z - cam.position.z;
    const double h = dx * cam.sin_yaw + dz * cam.cos_yaw;
    const double depth = dy * cam.sin_tilt + h * cam.cos_tilt;
    const double xr = dx * cam.cos_yaw - dz * cam.sin_yaw;
    const double yr = dy * cam.cos_tilt - h * cam.sin_tilt;
    return {xr * cam.cos_roll - yr * cam.sin_roll, xr * cam.sin_roll + yr * cam.cos_roll, depth};
}

// Reads field name of the table at index into corner; a missing corner (or
// one that is not a table) leaves corner as it was.
void read_corner(lua_State* L, int index, const char* name, Point3& corner) {
    lua_getfield(L, index, name);
    if (lua_istable(L, -1)) {
        const int t = lua_gettop(L);
        lua_getfield(L, t, "x");
        lua_getfield(L, t, "y");
        lua_getfield(L, t, "z");
        corner = {lua_tonumberx(L, -3, nullptr), lua_tonumberx(L, -2, nullptr), lua_tonumberx(L, -1, nullptr)};
        lua_pop(L, 3);
    }
    lua_pop(L, 1);
}

struct KeptFace {
    double mean_depth;
    lua_Integer slot;  // position in the scratch table of kept faces
};

}  // namespace

int GossamSort(lua_State* L) {
    if (lua_gettop(L) < 7) return luaL_error(L, "Expected 7 arguments: faces, camX, camY, camZ, yaw, tilt, roll");
    if (!lua_istable(L, 1)) return luaL_error(L, "First argument must be a table");
    SortCamera cam{};
    cam.position = {luaL_checknumber(L, 2), luaL_checknumber(L, 3), luaL_checknumber(L, 4)};
    const float yaw = static_cast<float>(luaL_checknumber(L, 5));
    const float tilt = static_cast<float>(luaL_checknumber(L, 6));
    const float roll = static_cast<float>(luaL_checknumber(L, 7));
    cam.sin_yaw = std::sin(yaw);
    cam.cos_yaw = std::cos(yaw);
    cam.sin_tilt = std::sin(tilt);
    cam.cos_tilt = std::cos(tilt);
    cam.sin_roll = std::sin(roll);
    cam.cos_roll = std::cos(roll);

    return gossam_guard(L, [&] {
        const lua_Integer n = luaL_len(L, 1);
        lua_newtable(L);  // the kept face tables, in the order read
        const int kept_table = lua_gettop(L);
        std::vector<KeptFace> kept;

        // A corner a face lacks keeps what the same corner of the face read
        // before it had.
        Point3 tl{0, 0, 0}, tr{0, 0, 0}, bl{0, 0, 0}, br{0, 0, 0};
        for (lua_Integer i = 1; i <= n; ++i) {
            lua_geti(L, 1, i);
            const int face = lua_gettop(L);
            if (!lua_istable(L, face)) {
                lua_pop(L, 1);
                continue;
            }
            read_corner(L, face, "topleft", tl);
            read_corner(L, face, "topright", tr);
            read_corner(L, face, "bottomleft", bl);
            read_corner(L, face, "bottomright", br);

            const Point3 v[4] = {to_view(cam, tl), to_view(cam, tr), to_view(cam, bl), to_view(cam, br)};
            bool in_front = true;
            for (const Point3& p : v) in_front = in_front && p.z > 0.0;
            if (!in_front) {
                lua_pop(L, 1);
                continue;
            }
            const Point3 e1{v[1].x - v[0].x, v[1].y - v[0].y, v[1].z - v[0].z};
            const Point3 e2{v[2].x - v[0].x, v[2].y - v[0].y, v[2].z - v[0].z};
            const Point3 normal{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
            const Point3 mean{(v[0].x + v[1].x + v[2].x + v[3].x) / 4.0, (v[0].y + v[1].y + v[2].y + v[3].y) / 4.0,
                              (v[0].z + v[1].z + v[2].z + v[3].z) / 4.0};
            // Kept only when it faces the camera; a NaN anywhere fails this too.
            if (!(normal.x * mean.x + normal.y * mean.y + normal.z * mean.z < 0.0)) {
                lua_pop(L, 1);
                continue;
            }
            kept.push_back({mean.z, static_cast<lua_Integer>(kept.size()) + 1});
            lua_rawseti(L, kept_table, kept.back().slot);  // pops the face
        }

        std::stable_sort(kept.begin(), kept.end(),
                         [](const KeptFace& a, const KeptFace& b) { return a.mean_depth > b.mean_depth; });
        lua_createtable(L, static_cast<int>(std::min<size_t>(kept.size(), 1u << 20)), 0);
        lua_Integer out = 0;
        for (const KeptFace& f : kept) {
            lua_rawgeti(L, kept_table, f.slot);
            lua_rawseti(L, -2, ++out);
        }
        return 1;
    });
}
