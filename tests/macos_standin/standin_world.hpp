// standin_world.hpp: the stand-in of the macOS frameworks for the Linux test
// program corveldusk-macos-standin. It implements platform/macos/
// mac_frameworks.hpp with plain records: a window server of one screen, a
// CPU "GPU" that draws the view's six vertices into a blue-green-red-alpha
// drawable of a settable backing scale, a fixed-metric text shaper, a PNG
// reader that hands back premultiplied pixels and a PNG writer (lodepng), a
// sound player on a settable clock, a settable key map (with or without the
// Input Monitoring permission) and "hw.model".
//
// Tests drive it through the Lua table Standin (standin_lua.cpp): they set
// the machine, queue user events (keys, mouse, panel presses, the close
// button), move the clock, and read back what the system would show.
// Queued events, due timers, finished sounds and the view's display ticks
// are served only while the behaviour pumps events or runs the run loop, as
// on a Mac.
//
// The world is made once and never destroyed: the engine's sound table
// releases its players from a static destructor, so the stand-in must still
// be there then.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/macos/mac_frameworks.hpp"

// The stand-in's text metrics, as fractions of the font's point size: every
// character advances by kAdvance (kWideAdvance in a font file whose data
// after its header begins "wide": another face); a non-empty line has these
// ascent, descent and leading; an empty line has none at all.
inline constexpr double kStandinAdvance = 0.55, kStandinWideAdvance = 0.75, kStandinAscent = 0.8,
                        kStandinDescent = 0.2, kStandinLeading = 0.1;
// CoreText's size for a font made at size 0.
inline constexpr float kStandinDefaultFontSize = 12;
// The largest texture side the stand-in GPU makes, as Apple's GPUs.
inline constexpr int32_t kStandinMaxTextureSide = 16384;
// What a drawable holds once presented.
inline constexpr uint8_t kStandinPresentedByte = 0xA5;

// What a Touch Bar or panel button shows.
struct StandinButton {
    std::string title;
    bool imageOnly = false;             // imagePosition NSImageOnly
    std::shared_ptr<SystemImage> image; // null: no image
};

struct SystemImage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;  // straight alpha: what the button shows
};

struct MetalWindowObject {
    uint64_t id = 0;
    int32_t width = 1, height = 1;   // content size in points
    std::string title;
    bool closed = false;             // closed by the user (close button, Escape)
    // The view.
    std::array<float, kVertexFloats> vertices{};
    int32_t textureWidth = 0, textureHeight = 0;
    std::vector<uint8_t> texture;    // RGBA
    int32_t drawableWidth = 0, drawableHeight = 0;
    std::vector<uint8_t> drawable;   // BGRA, rows top first; discarded by the present
    int renders = 0;                 // drawInMTKView: passes that drew
    bool needsDisplay = false;
    // The Touch Bar strip or the panel, and their buttons.
    bool strip = false;
    bool panelOpen = false;
    int panelsMade = 0;
    MacPanelLayout panel;
    double panelX = 0, panelY = 0;
    bool panelFront = false;
    std::vector<StandinButton> buttons;  // touchBarButtons
};

struct SystemFont {
    float size = 0;
    double advance = kStandinAdvance;  // the face's, from its file
};

struct SystemTextRun {
    float size = 0;
    double advance = kStandinAdvance;
    MacTextColour colour;
    std::vector<std::vector<bool>> lines;  // per line, per glyph: whether it draws
};

struct SystemPlayer {
    const void* sound = nullptr;  // passed back when it finishes
    double duration = 0;          // seconds
    double position = 0;          // seconds, where the clock started it or it stopped
    double startedAt = 0;         // the clock (ms) when it started
    bool playing = false;
    bool loop = false;
    double lastStart = 0;         // the seconds of the last play
    int plays = 0;
};

struct SystemImageFile {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;  // straight, as in the file
};

struct StandinTimer {
    double due = 0;  // clock ms
    std::function<void()> fire;
};

struct StandinWorld {
    // The machine.
    double scale = 1;                              // the screen's backing scale factor
    std::optional<std::string> hwModel;            // the bytes of "hw.model"; none: unreadable
    std::optional<MacRect> visibleFrame = MacRect{0, 0, 1440, 900};  // none: no screen
    std::array<uint8_t, 16> keyMap{};              // the keys held, as GetKeys shows them with the permission
    bool inputMonitoring = true;                   // without it GetKeys shows only the modifier keys
    double clock = 0;                              // ms; moved only by the tests
    int appSetups = 0;
    // The windows that exist, the current one last.
    std::vector<std::unique_ptr<MetalWindowObject>> windows;
    std::deque<std::function<void()>> events;      // user input waiting to be dispatched
    std::vector<StandinTimer> timers;              // the main queue's delayed blocks
    std::vector<std::unique_ptr<SystemPlayer>> players;
    std::vector<std::unique_ptr<SystemFont>> fonts;
    std::vector<std::unique_ptr<SystemTextRun>> runs;
    std::vector<std::shared_ptr<SystemImage>> images;  // the references the behaviour holds
    std::vector<std::unique_ptr<SystemImageFile>> files;
};

StandinWorld& standin();

// The window the user sees: the last one made and not closed by the
// behaviour; null when there is none.
MetalWindowObject* standin_front_window();

// Serves the main thread once: queued events, due timers, finished sounds,
// then one display tick of every window on screen.
void standin_serve_main_thread();

// Sounds that played to their end stop and report it (part of serving).
void standin_finish_sounds();

// Divides the colours of premultiplied RGBA pixels by their alpha (0 where
// alpha is 0), as the system does when it shows or stores them straight.
void standin_unpremultiply(std::vector<uint8_t>& rgba);

// The current position of a player in seconds.
double standin_player_time(const SystemPlayer& player);

// Removes the element owned by a vector of unique_ptr (or shared_ptr).
template <class Vector, class T>
void standin_erase(Vector& owners, const T* object) {
    for (auto it = owners.begin(); it != owners.end(); ++it)
        if (it->get() == object) {
            owners.erase(it);
            return;
        }
}
