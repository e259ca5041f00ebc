// standin_app.cpp: the stand-in's application, event pump and run loop,
// windows, key map, "hw.model", screen, Touch Bar strip, panel and buttons.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "tests/macos_standin/standin_world.hpp"

StandinWorld& standin() {
    static StandinWorld* world = new StandinWorld;  // never destroyed: see the header
    return *world;
}

// The front window is the one opened last. A window marked closed still counts until
// mac_window_close takes it out of the list.
MetalWindowObject* standin_front_window() {
    StandinWorld& w = standin();
    return w.windows.empty() ? nullptr : w.windows.back().get();
}

void standin_serve_main_thread() {
    StandinWorld& w = standin();
    // Events queued by the test, in order; each may queue no further ones.
    std::deque<std::function<void()>> events;
    // Swapping empties the shared queue before anything runs, so an event queued by a running one
    // waits for the next call and cannot disturb this loop.
    events.swap(w.events);
    for (auto& event : events) event();
    std::vector<StandinTimer> due, later;
    // Timers are split before any fires, so a callback may schedule another through
    // mac_schedule_tap_end without changing the list being walked. At clock 100, a timer due at
    // 100 fires now and one due at 101 stays.
    for (StandinTimer& timer : w.timers) (timer.due <= w.clock ? due : later).push_back(std::move(timer));
    w.timers = std::move(later);
    for (StandinTimer& timer : due) timer.fire();
    standin_finish_sounds();
    // The display tick: every view on screen is asked to draw.
    std::vector<uint64_t> on_screen;
    // Ids are gathered first, because a draw callback that opens or closes a window would change
    // the list under the loop.
    for (auto& window : w.windows)
        if (!window->closed) on_screen.push_back(window->id);
    for (uint64_t id : on_screen) macos_on_view_draw(id);
}

void standin_unpremultiply(std::vector<uint8_t>& rgba) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        int a = rgba[i + 3];
        // Integer division rounds down and the result is capped at 255: with alpha 128, a stored
        // 100 becomes 199, while 200 would give 398 and becomes 255. Alpha 0 gives black instead
        // of dividing by zero.
        for (int c = 0; c < 3; ++c) rgba[i + c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255, rgba[i + c] * 255 / a));
    }
}

void mac_app_setup() { ++standin().appSetups; }

void mac_pump_events() { standin_serve_main_thread(); }

bool mac_run_loop_run(double seconds) {
    MetalWindowObject* front = standin_front_window();
    // Read before the main thread is served, since an event there may close or free the front
    // window; the pointer is not used afterwards.
    bool draws = front != nullptr && !front->closed;
    standin_serve_main_thread();
    // A run loop with nothing to draw waits out its time, as a real one
    // waits for its sources.
    if (!draws) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return true;
}

void mac_log(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
}

void mac_schedule_tap_end(uint64_t window, int index, int milliseconds) {
    StandinWorld& w = standin();
    w.timers.push_back({w.clock + milliseconds, [window, index] { macos_on_touch_bar_tap_ended(window, index); }});
}

MetalWindowObject* mac_window_open(const MacWindowSetup& setup) {
    auto window = std::make_unique<MetalWindowObject>();
    window->id = setup.id;
    window->width = setup.width;
    window->height = setup.height;
    window->title = std::string(setup.title);
    std::memcpy(window->vertices.data(), setup.vertices, sizeof(float) * kVertexFloats);
    window->needsDisplay = true;
    // Taken before the move empties the unique_ptr. The list owns the window, and the pointer
    // stays good as the list grows, until mac_window_close.
    MetalWindowObject* object = window.get();
    standin().windows.push_back(std::move(window));
    return object;
}

void mac_window_close(MetalWindowObject* window) { standin_erase(standin().windows, window); }

void mac_window_set_title(MetalWindowObject* window, std::string_view title) { window->title = std::string(title); }

void mac_window_perform_close(MetalWindowObject* window) {
    // A granted close only marks the window, which stops its draws; the object lives on until
    // mac_window_close.
    if (macos_on_should_close(window->id, false)) window->closed = true;
}

// Without the Input Monitoring permission the system's map shows no key
// down but the modifiers (key codes 54 to 63).
void mac_keyboard_state(uint8_t map[16]) {
    std::memcpy(map, standin().keyMap.data(), 16);
    if (standin().inputMonitoring) return;
    // Key code n is bit n % 8 of byte n / 8, so 54 is bit 6 of byte 6, a byte it shares with 53,
    // which must be cleared. Only the caller's copy is masked.
    for (int code = 0; code < 128; ++code)
        if (code < 54 || code > 63) map[code >> 3] &= static_cast<uint8_t>(~(1u << (code & 7)));
}

// The kernel's value: the bytes and their NUL.
bool mac_sysctl_length(const char* name, size_t& length) {
    const std::optional<std::string>& model = standin().hwModel;
    if (std::strcmp(name, "hw.model") != 0 || !model) return false;
    length = model->size() + 1;
    return true;
}

bool mac_sysctl_read(const char* name, char* buffer, size_t& length) {
    const std::optional<std::string>& model = standin().hwModel;
    // On entry length is the buffer's capacity, on success the bytes written. A buffer without
    // room for the NUL fails with nothing written.
    if (std::strcmp(name, "hw.model") != 0 || !model || length < model->size() + 1) return false;
    std::memcpy(buffer, model->c_str(), model->size() + 1);
    length = model->size() + 1;
    return true;
}

bool mac_screen_visible_frame(MetalWindowObject*, MacRect& frame) {
    if (!standin().visibleFrame) return false;
    frame = *standin().visibleFrame;
    return true;
}

void mac_touch_bar_attach(MetalWindowObject* window) {
    window->strip = true;
    window->buttons.assign(4, StandinButton{});
}

void mac_panel_open(MetalWindowObject* window, const MacPanelLayout& layout) {
    window->panelOpen = true;
    ++window->panelsMade;
    window->panel = layout;
    window->panelFront = false;
    // The strip and the panel share these four buttons, so opening a panel discards what the strip
    // showed.
    window->buttons.assign(4, StandinButton{});
}

double mac_panel_frame_width(MetalWindowObject* window) { return window->panel.width; }

void mac_panel_move(MetalWindowObject* window, double x, double y) {
    window->panelX = x;
    window->panelY = y;
}

void mac_panel_order_front(MetalWindowObject* window) { window->panelFront = true; }

void mac_panel_close(MetalWindowObject* window) {
    window->panelOpen = false;
    window->panelFront = false;
    // With no buttons left, showing text or an image throws from at() until a strip or panel is
    // set up again.
    window->buttons.clear();
}

void mac_button_show_text(MetalWindowObject* window, int index, std::string_view text) {
    StandinButton& button = window->buttons.at(index);
    button.title = std::string(text);
    button.image.reset();
    button.imageOnly = false;
}

void mac_button_show_image(MetalWindowObject* window, int index, SystemImage* image) {
    StandinButton& button = window->buttons.at(index);
    button.title.clear();
    button.image.reset();
    // The button takes a share in the image, so it can still show it after mac_image_release. A
    // pointer not in the list leaves the button without an image.
    for (auto& held : standin().images)
        if (held.get() == image) button.image = held;
    button.imageOnly = true;
}

SystemImage* mac_image_make(const uint8_t* rgba, int32_t width, int32_t height, uint32_t bitmapInfo,
                            MacColourSpace) {
    auto image = std::make_shared<SystemImage>();
    image->width = width;
    image->height = height;
    // The pixels are copied, four bytes each, so the caller's buffer is not needed afterwards.
    // Widening before multiplying keeps large sizes from overflowing 32 bits.
    image->rgba.assign(rgba, rgba + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // A buffer described as premultiplied shows its colours divided by alpha.
    if (bitmapInfo == kPremultipliedRgbaBitmapInfo) standin_unpremultiply(image->rgba);
    standin().images.push_back(image);
    return image.get();
}

void mac_image_release(SystemImage* image) { standin_erase(standin().images, image); }
