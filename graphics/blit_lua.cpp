// blit_lua.cpp: Gossam.blitImage, the binding of blit_image.
#include "graphics/blit.hpp"
#include "graphics/gossam_api.hpp"
#include "graphics/gossam_image.hpp"
#include "graphics/scene_state.hpp"

// Checks both image handles, gathers the five placement values from the Lua stack and draws
// through blit_image, with AllowedThreads as the thread limit.
int blitImage(lua_State* L) {
    // Only the count is strict: a nil scale still counts and reads as 0, not as BlitPlacement's
    // default of 1.
    if (lua_gettop(L) != 7)
        return luaL_error(L, "Expected 7 arguments (target, image, x,y-coords, blend, scale, rotation)");
    GossamImage* target = gossam_checked_image(L, 1, "target");
    GossamImage* source = gossam_checked_image(L, 2, "source");
    BlitPlacement placement;
    placement.x = gossam_number(L, 3);
    placement.y = gossam_number(L, 4);
    placement.blend = lua_toboolean(L, 5) != 0;
    placement.scale = gossam_number(L, 6);
    placement.rotation = gossam_number(L, 7);
    return gossam_guard(L, [&] {
        blit_image(*target, *source, placement, AllowedThreads);
        return 0;
    });
}
