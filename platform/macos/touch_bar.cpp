// touch_bar.cpp: model detection, the panel's geometry and placement, what
// each button shows and when it reads as pressed.
#include "platform/macos/touch_bar.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The panel: four buttons of 192 x 60 with 12 points at either end and 10
// between, in a content view of 84 points' height.
constexpr double kButtonWidth = 192, kButtonHeight = 60;
constexpr double kEdgeInset = 12, kButtonGap = 10;
// 12 + 4 * 192 + 3 * 10 + 12 = 822.
constexpr double kPanelWidth = kEdgeInset + kTouchBarButtonCount * kButtonWidth +
                               (kTouchBarButtonCount - 1) * kButtonGap + kEdgeInset;
constexpr double kPanelHeight = 84;
static_assert(kPanelWidth == 822);
// Distance of the panel from the sides and bottom of the visible frame.
constexpr double kScreenMargin = 12;

// Takes the pointer by reference and nulls it, so a second release of the same slot does nothing.
void release_image(SystemImage*& image) {
    if (image != nullptr) mac_image_release(image);
    image = nullptr;
}

// Shows what the panel holds for button index, once the button exists.
void refresh(TouchBarState& bar, MetalWindowObject* object, int index) {
    // The count is 0 until the buttons exist; until then the content just waits in bar.
    if (index >= bar.buttonCount) return;
    if (bar.images[index] != nullptr) mac_button_show_image(object, index, bar.images[index]);
    else mac_button_show_text(object, index, bar.titles[index]);
}

void place_panel(MetalWindowObject* object) {
    MacRect visible;
    // Without a visible frame the panel stays where it is.
    if (!mac_screen_visible_frame(object, visible)) return;
    PanelOrigin origin = panel_origin(visible, mac_panel_frame_width(object));
    mac_panel_move(object, origin.x, origin.y);
}

// Makes the panel at the first set; places and shows it at every set.
void ensure_panel(TouchBarState& bar, MetalWindowObject* object) {
    if (!bar.panelOpen) {
        mac_panel_open(object, touch_bar_panel_layout());
        bar.panelOpen = true;
        // The count must be set before the loop, since refresh skips every index at or above it.
        // The loop then shows content that was stored before the panel opened.
        bar.buttonCount = kTouchBarButtonCount;
        for (int i = 0; i < kTouchBarButtonCount; ++i) refresh(bar, object, i);
    }
    place_panel(object);
    mac_panel_order_front(object);
}

}  // namespace

bool model_has_built_in_touch_bar(std::string_view raw_model) {
    // The value may carry its terminating zero byte, which would make every comparison with the
    // table fail; without one, the whole view is kept.
    std::string_view model = raw_model.substr(0, raw_model.find('\0'));
    if (model.empty()) return false;
    return std::find(kTouchBarModels.begin(), kTouchBarModels.end(), model) != kTouchBarModels.end();
}

std::optional<std::string> read_hw_model() {
    size_t length = 0;
    // The length is asked first to size the buffer, which gets one spare zero byte.
    if (!mac_sysctl_length("hw.model", length) || length == 0) return std::nullopt;
    std::vector<char> buffer(length + 1, '\0');
    if (!mac_sysctl_read("hw.model", buffer.data(), length)) return std::nullopt;
    // Whatever length holds after the read, the string never reaches past the buffer's spare byte.
    length = std::min(length, buffer.size() - 1);
    return std::string(buffer.data(), length);
}

MacPanelLayout touch_bar_panel_layout() {
    MacPanelLayout layout;
    layout.width = kPanelWidth;
    layout.height = kPanelHeight;
    layout.buttonWidth = kButtonWidth;
    layout.buttonHeight = kButtonHeight;
    layout.leadingInset = kEdgeInset;
    layout.buttonGap = kButtonGap;
    layout.trailingInset = kEdgeInset;
    // The buttons start at x = 12, 214, 416 and 618, each at y = 12; the last ends at 810, leaving
    // the trailing inset of 12.
    for (int i = 0; i < kTouchBarButtonCount; ++i)
        layout.buttons[i] = {kEdgeInset + i * (kButtonWidth + kButtonGap), (kPanelHeight - kButtonHeight) / 2,
                             kButtonWidth, kButtonHeight};
    layout.fontSize = 13;
    layout.backgroundWhite = 0.98;
    layout.borderWhite = 0.78;
    layout.borderWidth = 1;
    layout.cornerRadius = 16.8;
    return layout;
}

PanelOrigin panel_origin(const MacRect& visible, double panel_width) {
    double centred = visible.x + visible.width / 2 - panel_width / 2;
    double rightmost = visible.x + visible.width - panel_width - kScreenMargin;
    // In a frame 1440 wide from x = 0, a panel of 822 is centred at 309. In one 800 wide, centred
    // is -11 and rightmost -34, so the left margin wins with x = 12 and the panel runs over the
    // right side.
    double x = std::max(visible.x + kScreenMargin, std::min(centred, rightmost));
    double y = visible.y + kScreenMargin;
    return {std::round(x), std::round(y)};
}

void touch_bar_init(TouchBarState& bar) {
    std::optional<std::string> model = read_hw_model();
    // The old state is overwritten without releasing its images, so bar must not hold any here.
    bar = TouchBarState{};
    // A model that cannot be read counts as having no Touch Bar, so the buttons remain reachable
    // through the panel.
    bar.usesPanel = !model || !model_has_built_in_touch_bar(*model);
}

// Needs the opened window. In panel mode nothing is made yet: the panel appears with the first
// text or image set.
void touch_bar_attach(TouchBarState& bar, MetalWindowObject* object) {
    if (bar.usesPanel) return;
    mac_touch_bar_attach(object);
    bar.buttonCount = kTouchBarButtonCount;
}

// index must lie within the button count, as the panel branch uses it directly on the arrays.
void touch_bar_set_text(TouchBarState& bar, MetalWindowObject* object, int index, std::string_view text) {
    if (bar.usesPanel) {
        bar.titles[index] = std::string(text);
        // refresh prefers an image over a title, so the old image has to go for the text to show.
        release_image(bar.images[index]);
        ensure_panel(bar, object);
        // Opening the panel has already shown every button, but when it was open before, only this
        // call brings the new content up.
        refresh(bar, object, index);
    } else if (index < bar.buttonCount) {
        mac_button_show_text(object, index, text);
    }
}

// Takes over the caller's reference to image. The panel branch keeps it in bar until it is
// replaced, cleared or the window closes, because a reopened panel must show it again.
void touch_bar_set_image(TouchBarState& bar, MetalWindowObject* object, int index, SystemImage* image) {
    if (bar.usesPanel) {
        bar.titles[index].clear();
        release_image(bar.images[index]);
        bar.images[index] = image;
        ensure_panel(bar, object);
        refresh(bar, object, index);
        return;
    }
    if (index < bar.buttonCount) mac_button_show_image(object, index, image);
    release_image(image);  // the button holds its own reference
}

void touch_bar_clear(TouchBarState& bar, MetalWindowObject* object) {
    for (int i = 0; i < kTouchBarButtonCount; ++i) {
        bar.pressed[i] = false;
        if (bar.usesPanel) {
            bar.titles[i].clear();
            release_image(bar.images[i]);
            // Goes through refresh and not touch_bar_set_text, which would open the panel or bring
            // it to the front just to empty it.
            refresh(bar, object, i);
        } else {
            touch_bar_set_text(bar, object, i, "");
        }
    }
}

void touch_bar_replace_panel(TouchBarState& bar, MetalWindowObject* object) {
    if (bar.usesPanel && bar.panelOpen) place_panel(object);
}

void touch_bar_close_panel(TouchBarState& bar, MetalWindowObject* object) {
    // A close request and the later closing of the window both come here; the second call finds
    // nothing open.
    if (!bar.panelOpen) return;
    mac_panel_close(object);
    bar.panelOpen = false;
    // With the count at 0, refresh no longer reaches for the buttons that are gone. Titles and
    // images stay for the next opening.
    bar.buttonCount = 0;
}

void touch_bar_action(TouchBarState& bar, uint64_t window_id, int64_t tag, int current_event_type) {
    if (tag < 0 || tag >= kTouchBarButtonCount) return;
    int index = static_cast<int>(tag);
    if (current_event_type == kEventLeftMouseDown) {
        bar.pressed[index] = true;  // a panel button reads as pressed while held
    } else if (current_event_type == kEventLeftMouseUp) {
        bar.pressed[index] = false;
    } else {
        // A tap on the strip comes without a mouse event: pressed briefly.
        bar.pressed[index] = true;
        // The end of the tap is scheduled by window id rather than by pointer, so it finds no
        // window when this one has closed in the meantime.
        mac_schedule_tap_end(window_id, index, kTouchBarTapMilliseconds);
    }
}

bool touch_bar_pressed(const TouchBarState& bar, int64_t index) {
    return index >= 0 && index < kTouchBarButtonCount && bar.pressed[index];
}

// Run when the window closes, after its buttons are gone and before the record that holds these
// references is destroyed.
void touch_bar_release_images(TouchBarState& bar) {
    for (SystemImage*& image : bar.images) release_image(image);
}
