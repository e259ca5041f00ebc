// scene_map.cpp: loading the grid map, the texture list and the quads from
// Lua tables (Gossam.setMap, Gossam.setQuads) and the quad grid index.
//
// Every conversion reads raw lengths and raw elements (no metamethods) and
// stops at the first element of the wrong kind, keeping what it completed.
#include <algorithm>
#include <cmath>

#include "graphics/gossam_api.hpp"
#include "graphics/gossam_image.hpp"
#include "graphics/scene_state.hpp"
#include "lua_common/lua_numbers.hpp"

namespace {

// The table at idx into layer: a list of rows of integers (the integer
// subtype only), each narrowed to 32 bits.
bool convert_layer(lua_State* L, int idx, MapLayer& layer) {
    lua_Unsigned rows = lua_rawlen(L, idx);
    // Clearing first means the old layer is gone even when the conversion then fails.
    layer.clear();
    layer.reserve(rows);
    for (lua_Unsigned i = 1; i <= rows; ++i) {
        if (lua_rawgeti(L, idx, static_cast<lua_Integer>(i)) != LUA_TTABLE) {
            lua_pop(L, 1);
            return false;
        }
        // The cell reads below push onto the stack, so the row is addressed by its absolute index
        // instead of -1.
        int row_idx = lua_gettop(L);
        lua_Unsigned cells = lua_rawlen(L, row_idx);
        std::vector<int32_t> row;
        row.reserve(cells);
        for (lua_Unsigned j = 1; j <= cells; ++j) {
            lua_rawgeti(L, row_idx, static_cast<lua_Integer>(j));
            if (!lua_isinteger(L, -1)) {
                // Pops the cell and its row and drops the partly read row: {{1, 2}, {3, "x"}}
                // leaves a layer holding just {1, 2}.
                lua_pop(L, 2);
                return false;
            }
            row.push_back(corvel::low_bits_int32(lua_tointeger(L, -1)));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        layer.push_back(std::move(row));
    }
    return true;
}

// Position 1 must be nil; later positions are nil or image handles. A handle
// that is not a live image is kept as a missing texture, so the renderers
// never read anything but a live record.
bool convert_textures(lua_State* L, int idx) {
    // With nil in position 1 the table is no sequence, and Lua may report any border as its
    // length. A reported 0 returns before the clear, so the previous list survives.
    lua_Unsigned n = lua_rawlen(L, idx);
    if (n == 0) return false;
    textures.clear();
    textures.reserve(n);
    bool first_is_nil = lua_rawgeti(L, idx, 1) == LUA_TNIL;
    lua_pop(L, 1);
    if (!first_is_nil) return false;
    // Positions shift down by one: Lua position 1 becomes entry 0, position 3 becomes entry 2.
    // Nils are stored as null rather than skipped to keep that mapping.
    textures.push_back(nullptr);
    for (lua_Unsigned i = 2; i <= n; ++i) {
        int type = lua_rawgeti(L, idx, static_cast<lua_Integer>(i));
        if (type == LUA_TNIL) {
            textures.push_back(nullptr);
        } else if (type == LUA_TLIGHTUSERDATA) {
            textures.push_back(gossam_live_image(lua_touserdata(L, -1)));
        } else {
            lua_pop(L, 1);
            return false;
        }
        lua_pop(L, 1);
    }
    return true;
}

// A corner {x, height, z} as (x, tileSize - height, z).
bool read_corner(lua_State* L, int quad_idx, const char* key, Vec3& corner) {
    // The field lookup pushes one value whatever its type, so a failure falls through to the final
    // pop instead of returning early.
    bool ok = lua_getfield(L, quad_idx, key) == LUA_TTABLE && lua_rawlen(L, -1) == 3;
    float v[3] = {0, 0, 0};
    for (int k = 0; ok && k < 3; ++k) {
        lua_rawgeti(L, -1, k + 1);
        ok = lua_isnumber(L, -1);
        if (ok) v[k] = corvel::to_single(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    // With tileSize 16 the corner {24, 10, 32} becomes (24, 6, 32). The tileSize in force at load
    // time is baked in.
    if (ok) corner = Vec3{v[0], tileSize - v[1], v[2]};
    return ok;
}

Vec3 minus(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }

// The fields every renderer derives from the four corners.
void derive_quad(Quad& q) {
    q.edgeU = minus(q.tr, q.tl);
    q.edgeDiag = minus(q.br, q.tl);
    q.edgeV = minus(q.bl, q.tl);
    const Vec3& u = q.edgeU;
    const Vec3& d = q.edgeDiag;
    // Cross product of edgeU and edgeDiag, so bl has no influence on the normal. For tl (0,0,0),
    // tr (1,0,0), br (1,1,0) it gives (0,0,1); swapping tr and br flips the sign.
    Vec3 n{u.y * d.z - u.z * d.y, u.z * d.x - u.x * d.z, u.x * d.y - u.y * d.x};
    float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Collinear or coincident corners give length 0; the normal then stays the zero vector instead
    // of being divided by zero.
    if (length > 0) n = Vec3{n.x / length, n.y / length, n.z / length};
    q.normal = n;
    q.edgeULenSq = u.x * u.x + u.y * u.y + u.z * u.z;
    q.edgeVLenSq = q.edgeV.x * q.edgeV.x + q.edgeV.y * q.edgeV.y + q.edgeV.z * q.edgeV.z;
    const Vec3* corners[4] = {&q.tl, &q.tr, &q.br, &q.bl};
    q.minX = q.maxX = q.tl.x;
    q.minY = q.maxY = q.tl.y;
    q.minZ = q.maxZ = q.tl.z;
    for (const Vec3* c : corners) {
        q.minX = std::min(q.minX, c->x);
        q.maxX = std::max(q.maxX, c->x);
        q.minY = std::min(q.minY, c->y);
        q.maxY = std::max(q.maxY, c->y);
        q.minZ = std::min(q.minZ, c->z);
        q.maxZ = std::max(q.maxZ, c->z);
    }
    // Gives flat quads a box with some thickness. A wall at x = 32 spans 31.9999 to 32.0001, so
    // with cells of 16 it is listed in cells 1 and 2, on both sides of the border.
    const float widen = 0.0001f;
    q.minX -= widen;
    q.minY -= widen;
    q.minZ -= widen;
    q.maxX += widen;
    q.maxY += widen;
    q.maxZ += widen;
}

bool convert_quads(lua_State* L, int idx) {
    // setQuads passes its argument unchecked, so the type test belongs here; failing it leaves
    // faces as they were.
    if (!lua_istable(L, idx)) return false;
    lua_Unsigned n = lua_rawlen(L, idx);
    faces.clear();
    faces.reserve(n);
    for (lua_Unsigned i = 1; i <= n; ++i) {
        if (lua_rawgeti(L, idx, static_cast<lua_Integer>(i)) != LUA_TTABLE) {
            lua_pop(L, 1);
            return false;
        }
        int quad_idx = lua_gettop(L);
        Quad q{};
        bool ok = read_corner(L, quad_idx, "tl", q.tl) && read_corner(L, quad_idx, "tr", q.tr) &&
                  read_corner(L, quad_idx, "br", q.br) && read_corner(L, quad_idx, "bl", q.bl);
        if (ok) {
            lua_getfield(L, quad_idx, "texture");
            ok = lua_isinteger(L, -1);
            if (ok) q.texture = corvel::low_bits_int32(lua_tointeger(L, -1));
            lua_pop(L, 1);
        }
        // Runs on success and failure alike, which keeps the stack level for the next quad.
        lua_pop(L, 1);
        if (!ok) return false;
        derive_quad(q);
        faces.push_back(q);
    }
    return true;
}

// trunc(v / size) as a cell index, saturated so that no conversion overflows.
int64_t cell_of(float v, float size) { return corvel::saturate_int32(v / size); }

void build_quad_grid(int64_t rows, int64_t cols, float size) {
    // The lists and the column count change together, because quad_grid_cell computes its index
    // from quadGridColumns.
    quadGrid.assign(static_cast<size_t>(rows * cols), {});
    quadGridColumns = cols;
    for (size_t f = 0; f < faces.size(); ++f) {
        const Quad& q = faces[f];
        // Rows run along x and columns along z. With size 16, a box from x = 20 to 40 covers rows
        // 1 to 2.
        int64_t low_x = std::max<int64_t>(0, cell_of(q.minX, size));
        int64_t high_x = std::min<int64_t>(rows - 1, cell_of(q.maxX, size));
        int64_t low_z = std::max<int64_t>(0, cell_of(q.minZ, size));
        int64_t high_z = std::min<int64_t>(cols - 1, cell_of(q.maxZ, size));
        // Skips quads beyond the grid: a maxX of -40 gives cell -2, below low_x 0. Truncation goes
        // toward zero, so a maxX of -10 still counts as cell 0.
        if (high_x < low_x || high_z < low_z) continue;
        for (int64_t i = low_x; i <= high_x; ++i)
            for (int64_t j = low_z; j <= high_z; ++j)
                quadGrid[static_cast<size_t>(i * cols + j)].push_back(static_cast<int32_t>(f));
    }
}

// Rebuilds the grid when walls has at least one row with at least one cell.
void rebuild_quad_grid_if_mapped() {
    // The first row alone sets the column count, so cells past its length in longer rows get no
    // face list. Without such a row the earlier index stays.
    if (!walls.empty() && !walls.front().empty())
        build_quad_grid(static_cast<int64_t>(walls.size()), static_cast<int64_t>(walls.front().size()),
                        tileSize);
}

// Entry k belongs to layers[k] in setMap, so both arrays must keep the same order.
const char* const kLayerMessages[5] = {
    "Argument 1 (walls) must be a table of integer tables",
    "Argument 2 (roofs) must be a table of integer tables",
    "Argument 3 (floors) must be a table of integer tables",
    "Argument 4 (roofsOff) must be a table of integer tables",
    "Argument 5 (floorsOff) must be a table of integer tables",
};

}  // namespace

void buildQuadGrid(int rows, int cols, float size) { build_quad_grid(rows, cols, size); }

int setMap(lua_State* L) {
    int count = lua_gettop(L);
    if (count != 7)
        return luaL_error(L,
                          "Expected 7 arguments (walls, floors, roofs, roofsOffset, floorsOffset, "
                          "textures, quads), got %d",
                          count);
    // Checked before any conversion, so a wrong argument type leaves the scene untouched. An error
    // found deeper, say in argument 3, comes after walls and roofs were already replaced.
    for (int arg = 1; arg <= 7; ++arg)
        if (!lua_istable(L, arg)) return luaL_error(L, "Argument %d must be a table", arg);
    MapLayer* layers[5] = {&walls, &roofs, &floors, &roofsOff, &floorsOff};
    // The lambda just records the message. luaL_error does not return and may skip destructors, so
    // it is raised after the lambda's vectors are gone.
    const char* failure = nullptr;
    int result = gossam_guard(L, [&] {
        for (int k = 0; k < 5 && failure == nullptr; ++k)
            if (!convert_layer(L, k + 1, *layers[k])) failure = kLayerMessages[k];
        if (failure == nullptr && !convert_textures(L, 6))
            failure =
                "Argument 6 (textures) must be a table with first element nil, followed by "
                "lightuserdata or nil";
        if (failure == nullptr && !convert_quads(L, 7))
            failure = "Argument 7 (quads) must be a table of quad tables";
        // Comes last because the index is built from both the new walls and the new faces.
        if (failure == nullptr) rebuild_quad_grid_if_mapped();
        return 0;
    });
    if (failure != nullptr) return luaL_error(L, "%s", failure);
    return result;
}

int setQuads(lua_State* L) {
    bool ok = false;
    int result = gossam_guard(L, [&] {
        ok = convert_quads(L, 1);
        // Indexes the new faces against the walls and tileSize already loaded.
        if (ok) rebuild_quad_grid_if_mapped();
        return 0;
    });
    if (!ok) return luaL_error(L, "Argument 1 (quads) must be a table of quad tables");
    return result;
}
