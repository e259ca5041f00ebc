// ai_legacy_table.cpp: reading a model given by a script as a Lua table,
// { context = { successor = count, ... }, ... }.
#include "ai/ai_model.hpp"

namespace kx_ai {

void ai_model_from_legacy_table(lua_State* L, int index, AIModel& model) {
    index = lua_absindex(L, index);
    luaL_checkstack(L, 4, "too many nested tables");
    model.contexts.clear();
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        // Only string keys are read as text, so lua_next's key stays intact.
        if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TTABLE) {
            size_t context_length = 0;
            const char* context = lua_tolstring(L, -2, &context_length);
            // The context joins the model with its first usable pair.
            AISuccessors* successors = nullptr;
            lua_pushnil(L);
            while (lua_next(L, -2) != 0) {
                if (lua_type(L, -2) == LUA_TSTRING && lua_isnumber(L, -1)) {
                    size_t successor_length = 0;
                    const char* successor = lua_tolstring(L, -2, &successor_length);
                    int exact = 0;
                    lua_Integer count = lua_tointegerx(L, -1, &exact);
                    if (!exact) count = 0;
                    if (successors == nullptr) {
                        successors = &model.contexts[std::string_view(context, context_length)];
                    }
                    (*successors)[std::string_view(successor, successor_length)] = count;
                }
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
}

}  // namespace kx_ai
