// raycast_lua.cpp: Gossam.raycast(image), the binding of the ray caster.
#include "graphics/gossam_api.hpp"
#include "graphics/gossam_image.hpp"
#include "graphics/raycast.hpp"

// Draws the scene into the image; anything that is not a live image with
// pixels draws nothing. Raises only when the render runs out of memory.
int raycast(lua_State* L) {
    GossamImage* image = gossam_image_arg(L, 1);
    return gossam_guard(L, [&] {
        renderScene(image);
        return 0;
    });
}
