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
bool convert_textures(lua_State* L, int idx, std::vector<GossamImage*>& textures) {
    lua_Unsigned n = lua_rawlen(L, idx);
    if (n == 0) return false;
    textures.clear();
    textures.reserve(n);
    bool first_is_nil = lua_rawgeti(L, idx, 1) == LUA_TNIL;
    lua_pop(L, 1);
    if (!first_is_nil) return false;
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

bool convert_quads(lua_State* L, int idx, std::vector<Quad>& faces) {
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
        lua_pop(L, 1);
        if (!ok) return false;
        derive_quad(q);
        faces.push_back(q);
    }
    return true;
}

// trunc(v / size) as a cell index, saturated so that no conversion overflows.
int64_t cell_of(float v, float size) { return corvel::saturate_int32(v / size); }

// The cells of a rows x cols grid that a face's widened box reaches in x and
// z; false when it reaches none.
struct CellSpan {
    int64_t low_x, high_x, low_z, high_z;
};
bool span_of(const Quad& q, int64_t rows, int64_t cols, float size, CellSpan& span) {
    span.low_x = std::max<int64_t>(0, cell_of(q.minX, size));
    span.high_x = std::min<int64_t>(rows - 1, cell_of(q.maxX, size));
    span.low_z = std::max<int64_t>(0, cell_of(q.minZ, size));
    span.high_z = std::min<int64_t>(cols - 1, cell_of(q.maxZ, size));
    return span.high_x >= span.low_x && span.high_z >= span.low_z;
}

// The index holds one list a cell and one entry for every cell a face
// reaches, so a few thousand faces spanning a large map would take
// gigabytes. Its size is bounded far above any real map (a 256 x 256 map
// with every face listed in 256 cells holds about 1.1 million), and a map
// past the bound is refused whole before anything of it is loaded.
constexpr uint64_t kQuadIndexLimit = uint64_t{1} << 24;

// The cells and face entries the index of faces over rows x cols cells
// would hold, saturated far past the limit.
uint64_t quad_index_size(int64_t rows, int64_t cols, const std::vector<Quad>& faces, float size) {
    uint64_t total = static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols);
    for (const Quad& q : faces) {
        CellSpan span{};
        if (!span_of(q, rows, cols, size, span)) continue;
        total += static_cast<uint64_t>(span.high_x - span.low_x + 1) * static_cast<uint64_t>(span.high_z - span.low_z + 1);
        if (total > (uint64_t{1} << 62)) return uint64_t{1} << 62;
    }
    return total;
}

void build_quad_grid(int64_t rows, int64_t cols, float size) {
    quadGrid.assign(static_cast<size_t>(rows * cols), {});
    quadGridColumns = cols;
    for (size_t f = 0; f < faces.size(); ++f) {
        CellSpan span{};
        if (!span_of(faces[f], rows, cols, size, span)) continue;
        for (int64_t i = span.low_x; i <= span.high_x; ++i)
            for (int64_t j = span.low_z; j <= span.high_z; ++j)
                quadGrid[static_cast<size_t>(i * cols + j)].push_back(static_cast<int32_t>(f));
    }
}

// Whether walls has at least one row with at least one cell: only then is
// the index rebuilt.
bool is_mapped(const MapLayer& walls) { return !walls.empty() && !walls.front().empty(); }

// Pushes the refusal of quads that would make the index of the walls grid
// too large and answers true; false when they fit.
bool push_oversized_index(lua_State* L, int arg, const MapLayer& walls, const std::vector<Quad>& quads) {
    if (!is_mapped(walls)) return false;
    const int64_t rows = static_cast<int64_t>(walls.size()), cols = static_cast<int64_t>(walls.front().size());
    const uint64_t size = quad_index_size(rows, cols, quads, tileSize);
    if (size <= kQuadIndexLimit) return false;
    lua_pushfstring(L,
                    "Argument %d (quads): %I quads over %I x %I cells would put %I entries in the quad index, "
                    "more than its limit of %I",
                    arg, static_cast<lua_Integer>(quads.size()), static_cast<lua_Integer>(rows),
                    static_cast<lua_Integer>(cols), static_cast<lua_Integer>(size),
                    static_cast<lua_Integer>(kQuadIndexLimit));
    return true;
}

void rebuild_quad_grid_if_mapped() {
    if (is_mapped(walls))
        build_quad_grid(static_cast<int64_t>(walls.size()), static_cast<int64_t>(walls.front().size()), tileSize);
}

// Entry k belongs to layers[k] in setMap, so both arrays must keep the same order.
const char* const kLayerMessages[5] = {
    "Argument 1 (walls) must be a table of integer tables",
    "Argument 2 (roofs) must be a table of integer tables",
    "Argument 3 (floors) must be a table of integer tables",
    "Argument 4 (roofsOff) must be a table of integer tables",
    "Argument 5 (floorsOff) must be a table of integer tables",
};

// Each argument is converted aside and the scene takes the results only
// afterwards: a map whose index would be too large leaves the previous map
// in place, and a conversion failure leaves what the conversions before it
// (and the failing one, partly) loaded, as a load in place would. Answers
// true with the message pushed when the load fails; the caller raises it
// once the converted copies are released.
bool load_map(lua_State* L) {
    MapLayer* layers[5] = {&walls, &roofs, &floors, &roofsOff, &floorsOff};
    MapLayer loaded[5];
    std::vector<GossamImage*> loaded_textures;
    std::vector<Quad> loaded_faces;
    const char* failure = nullptr;
    int tried = 0;  // arguments whose conversion ran, the failing one included
    while (tried < 5 && failure == nullptr) {
        if (!convert_layer(L, tried + 1, loaded[tried])) failure = kLayerMessages[tried];
        ++tried;
    }
    if (failure == nullptr && (++tried, !convert_textures(L, 6, loaded_textures)))
        failure = "Argument 6 (textures) must be a table with first element nil, followed by lightuserdata or nil";
    if (failure == nullptr && (++tried, !convert_quads(L, 7, loaded_faces)))
        failure = "Argument 7 (quads) must be a table of quad tables";
    if (failure == nullptr && push_oversized_index(L, 7, loaded[0], loaded_faces)) return true;
    for (int k = 0; k < 5 && k < tried; ++k) layers[k]->swap(loaded[k]);
    if (tried >= 6) textures.swap(loaded_textures);
    if (tried >= 7) faces.swap(loaded_faces);
    if (failure != nullptr) {
        lua_pushstring(L, failure);
        return true;
    }
    rebuild_quad_grid_if_mapped();
    return false;
}

bool load_quads(lua_State* L) {
    std::vector<Quad> loaded;
    bool ok = convert_quads(L, 1, loaded);
    if (ok && push_oversized_index(L, 1, walls, loaded)) return true;
    faces.swap(loaded);
    if (!ok) {
        lua_pushstring(L, "Argument 1 (quads) must be a table of quad tables");
        return true;
    }
    rebuild_quad_grid_if_mapped();
    return false;
}

// Raises the message on top of the stack with the caller's position, as
// luaL_error would.
int raise_pushed_message(lua_State* L) {
    luaL_where(L, 1);
    lua_insert(L, -2);
    lua_concat(L, 2);
    return lua_error(L);
}

}  // namespace

void buildQuadGrid(int rows, int cols, float size) { build_quad_grid(rows, cols, size); }

int setMap(lua_State* L) {
    int count = lua_gettop(L);
    if (count != 7)
        return luaL_error(L,
                          "Expected 7 arguments (walls, floors, roofs, roofsOffset, floorsOffset, "
                          "textures, quads), got %d",
                          count);
    for (int arg = 1; arg <= 7; ++arg)
        if (!lua_istable(L, arg)) return luaL_error(L, "Argument %d must be a table", arg);
    bool failed = false;
    int result = gossam_guard(L, [&] {
        failed = load_map(L);
        return 0;
    });
    if (failed) return raise_pushed_message(L);
    return result;
}

int setQuads(lua_State* L) {
    bool failed = false;
    int result = gossam_guard(L, [&] {
        failed = load_quads(L);
        return 0;
    });
    if (failed) return raise_pushed_message(L);
    return result;
}
