// ai_model_userdata.cpp: models held by scripts in full userdata with the
// metatable "kx_ai.model": one pointer-sized slot owning a heap model, set
// to null when the collector (or a script calling __gc itself) releases it.
#include <memory>

#include "ai/ai_api.hpp"
#include "ai/ai_lua_support.hpp"

namespace kx_ai {

void push_model(lua_State* L, AIModel&& model) {
    // The metatable is fetched and the model made before the userdata, so
    // that nothing can fail between filling the slot and setting __gc.
    luaL_getmetatable(L, kModelMetatable);
    auto owned = std::make_unique<AIModel>(std::move(model));
    void* block = lua_newuserdatauv(L, sizeof(AIModel*), 0);
    new (block) AIModel*(owned.release());
    lua_rotate(L, -2, 1);
    lua_setmetatable(L, -2);
}

const AIModel& model_argument(lua_State* L, int arg, AIModel& temporary) {
    if (void* block = luaL_testudata(L, arg, kModelMetatable)) {
        const AIModel* model = *static_cast<AIModel**>(block);
        if (model == nullptr) luaL_argerror(L, arg, "invalid AI model");
        return *model;
    }
    luaL_checktype(L, arg, LUA_TTABLE);
    ai_model_from_legacy_table(L, arg, temporary);
    return temporary;
}

void raise_message(lua_State* L, const std::string& message) {
    lua_pushlstring(L, message.data(), message.size());
    lua_error(L);
    std::terminate();  // lua_error does not return
}

int ai_model_gc(lua_State* L) {
    auto** slot = static_cast<AIModel**>(luaL_checkudata(L, 1, kModelMetatable));
    delete *slot;
    *slot = nullptr;
    return 0;
}

}  // namespace kx_ai
