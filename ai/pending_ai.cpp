// pending_ai.cpp: entries without effect until the text generator lands.
#include "ai/ai_api.hpp"

namespace kx_ai {
namespace {
int pending(lua_State*) { return 0; }
const luaL_Reg ai_functions[] = {
    {"defaultdict", pending}, {"generate", pending},     {"generateAsync", pending},
    {"checkJob", pending},    {"generateText", pending}, {"saveModel", pending},
    {"loadModel", pending},   {nullptr, nullptr},
};
}  // namespace
const luaL_Reg* get_ai_functions() { return ai_functions; }
int ai_model_gc(lua_State*) { return 0; }
}  // namespace kx_ai
