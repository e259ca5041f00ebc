// metal_window.hpp: the one current window of the macOS backend: its record
// (mouse state, keys held, close request, Touch Bar buttons, Metal view),
// the title store, and opening and closing it. The window takes in events
// only while Metal.forceUpdate pumps them or Metal.getWindow waits for its
// capture.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/macos/mac_frameworks.hpp"
#include "platform/macos/mac_keys.hpp"
#include "platform/macos/metal_view.hpp"
#include "platform/macos/touch_bar.hpp"

struct MacWindow {
    uint64_t id = 0;                // names the window in the framework side's calls
    int32_t width = 1, height = 1;  // content size given at creation, in points
    bool shouldClose = false;       // the user asked to close the window
    bool mouseButtonLeft = false, mouseButtonRight = false, mouseButtonMiddle = false;
    int32_t mouseX = 0, mouseY = 0; // last pointer position, top-left origin, not clamped
    KeyBits keysHeld{};             // what the key monitor saw go down and not yet up
    TouchBarState touchBar;
    MetalViewState view;
    MetalWindowObject* object = nullptr;  // the framework side's window
};

// The current window; none before the first Metal.spawnWindow and after
// Metal.killWindow. A window still open at exit is left to the end of the
// process: no framework call runs from a static destructor.
extern std::unique_ptr<MacWindow> win;

// The current window when it is the one the framework side names by id,
// else null: a call about a window closed since (a late tap end) finds none.
MacWindow* window_named(uint64_t id);

// A field of the window named by id, for the framework side's accessors:
// its value, or zero when that window is not current; and setting it, which
// does nothing then.
template <class Field>
Field window_field(uint64_t id, Field MacWindow::*field) {
    MacWindow* window = window_named(id);
    return window != nullptr ? window->*field : Field{};
}
template <class Field>
void set_window_field(uint64_t id, Field MacWindow::*field, Field value) {
    if (MacWindow* window = window_named(id)) window->*field = value;
}
// The same for a field of the window's view.
template <class Field>
Field view_field(uint64_t id, Field MetalViewState::*field) {
    MacWindow* window = window_named(id);
    return window != nullptr ? window->view.*field : Field{};
}
template <class Field>
void set_view_field(uint64_t id, Field MetalViewState::*field, Field value) {
    if (MacWindow* window = window_named(id)) window->view.*field = value;
}

// The one-time application set-up, at the first window.
void ensureApplication();

// Opens a window of width x height points (each at least 1) and makes it
// current, closing the one before. No window when the framework side cannot
// make one.
void spawnCurrentWindow(int32_t width, int32_t height, std::string_view title);

// Closes the current window, if any: its panel, the window, its monitors.
void closeCurrentWindow();

// The mouse position of an event at (x, y) in the window, whose content view
// is content_height points high: x and content_height - y, truncated.
struct MousePosition {
    int32_t x = 0, y = 0;
};
MousePosition mouse_position(double x, double y, double content_height);
