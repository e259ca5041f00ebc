// touch_bar_lua.cpp: the Touch Bar functions of the Metal table. Linux has
// no Touch Bar; they check their arguments as on macOS, so a game that is
// wrong there is wrong here too, and do nothing else.
#include "platform/backend.hpp"
#include "platform/touch_bar_args.hpp"

int clearTouchBarButtons(lua_State*) { return 0; }

int setTouchBarButton(lua_State* L) {
    read_touch_bar_button(L);
    return 0;
}

int setTouchBarButtonImage(lua_State* L) {
    read_touch_bar_image(L);
    return 0;
}
