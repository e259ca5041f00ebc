// touch_bar.hpp: the four Touch Bar buttons of the current window. On a Mac
// whose model has a built-in Touch Bar they are the strip's buttons; on any
// other Mac a floating panel titled "Touch Bar" stands in for it, made when a
// button is first set. Each button shows a text or an image (setting one
// clears the other) and reads as pressed while a panel button is held, or
// for 16 ms after a tap on the strip.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/macos/mac_frameworks.hpp"

inline constexpr int kTouchBarButtonCount = 4;
// How long a tap on the strip reads as pressed.
inline constexpr int kTouchBarTapMilliseconds = 16;

// The model identifiers with a built-in Touch Bar (MacBookPro15,4 and
// MacBookPro16,3 are the 13-inch two-port models of 2019 and 2020).
inline constexpr std::array<std::string_view, 14> kTouchBarModels = {
    "MacBookPro13,2", "MacBookPro13,3", "MacBookPro14,2", "MacBookPro14,3", "MacBookPro15,1",
    "MacBookPro15,2", "MacBookPro15,3", "MacBookPro15,4", "MacBookPro16,1", "MacBookPro16,2",
    "MacBookPro16,3", "MacBookPro16,4", "MacBookPro17,1", "Mac14,7",
};

// Whether the raw bytes of "hw.model" (as read, up to the first NUL) name a
// model with a built-in Touch Bar: an exact match with the list.
bool model_has_built_in_touch_bar(std::string_view raw_model);

// The bytes of the system value "hw.model": its length first, then the value
// into a zeroed buffer of that length (one byte more, so a value without its
// NUL still ends). None when either read fails.
std::optional<std::string> read_hw_model();

// The panel's size and its buttons' geometry.
MacPanelLayout touch_bar_panel_layout();

// Where the panel goes in the visible frame of the screen: centred
// horizontally, 12 points above its bottom, at least 12 points from either
// side; x = max(vx + 12, min(vx + vw / 2 - pw / 2, vx + vw - pw - 12)),
// y = vy + 12, both rounded.
struct PanelOrigin {
    double x = 0, y = 0;
};
PanelOrigin panel_origin(const MacRect& visible, double panel_width);

// The window's side of the buttons.
struct TouchBarState {
    bool usesPanel = false;  // no built-in Touch Bar: the panel stands in
    bool panelOpen = false;
    int buttonCount = 0;     // the buttons that exist: the strip's, or the panel's once made
    // With the panel: each button's text, or its image (null: the null
    // marker, no image). The images are owned references.
    std::array<std::string, kTouchBarButtonCount> titles;
    std::array<SystemImage*, kTouchBarButtonCount> images{};
    std::array<bool, kTouchBarButtonCount> pressed{};
};

// Detects the model's Touch Bar; the arrays start empty, null and false.
void touch_bar_init(TouchBarState& bar);

// With a built-in Touch Bar, attaches the strip to the new window.
void touch_bar_attach(TouchBarState& bar, MetalWindowObject* object);

// Button index (0 to 3) shows the text.
void touch_bar_set_text(TouchBarState& bar, MetalWindowObject* object, int index, std::string_view text);

// Button index (0 to 3) shows the image (null: no picture and no title);
// takes over the reference.
void touch_bar_set_image(TouchBarState& bar, MetalWindowObject* object, int index, SystemImage* image);

// Every button unpressed and empty; makes no panel.
void touch_bar_clear(TouchBarState& bar, MetalWindowObject* object);

// Places the panel again, when it is in use and open.
void touch_bar_replace_panel(TouchBarState& bar, MetalWindowObject* object);

// Closes the panel, when one is open.
void touch_bar_close_panel(TouchBarState& bar, MetalWindowObject* object);

// A button's action, with the type of the application's current event.
void touch_bar_action(TouchBarState& bar, uint64_t window_id, int64_t tag, int current_event_type);

// Whether button index (0 to 3) reads as pressed; false for any other index.
bool touch_bar_pressed(const TouchBarState& bar, int64_t index);

// Gives up the images the state still holds.
void touch_bar_release_images(TouchBarState& bar);
