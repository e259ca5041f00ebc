// asahi_mixer.hpp: the X11 window of the Linux backend: its record, the
// process-wide current window, and the steps that open, pump, draw and close
// it. Only the script thread uses any of this.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/linux/frame_layout.hpp"
#include "platform/linux/present_rows.hpp"
#include "platform/linux/x11_limits.hpp"
#include "platform/linux/x11_shm.hpp"

struct AsahiWindow {
    Display* display = nullptr;   // the window's own connection
    int32_t screen = 0;
    Window window = None;         // None once the server reported it destroyed
    GC gc = nullptr;
    Atom wmDeleteAtom = None;
    bool closeRequested = false;  // never cleared
    int32_t width = 1, height = 1;
    std::string title;
    uint8_t clearR = 0, clearG = 0, clearB = 0;
    int32_t mouseX = 0, mouseY = 0;
    bool mouseLeft = false, mouseRight = false, mouseMiddle = false;
    std::vector<uint8_t> frame;   // RGBA copy of the last image handed over
    int32_t frameWidth = 0, frameHeight = 0;
    // Window-sized, in the pixel format of the visual: the image the next
    // frame is drawn into. When the display offers shared memory it is one
    // of the two images of shm, drawn into in turn; else it is the one
    // image, whose pixels it owns, put through the socket. The RGBA
    // backbuffer that Metal.getWindow returns is made from the frame only
    // when it is asked for.
    XImage* image = nullptr;
    SharedImageState shm;
    // Without shared memory: a window-sized pixmap the image is put into
    // first. XPutImage sends a large image as many requests, each drawn as
    // it comes; copied from the pixmap the frame reaches the window in one.
    Pixmap stage = None;
    bool dirty = false;
    uint64_t redMask = 0, greenMask = 0, blueMask = 0;
    int32_t redShift = 0, greenShift = 0, blueShift = 0;
    int32_t redBits = 0, greenBits = 0, blueBits = 0;
    // Kept between frames so that drawing allocates nothing: which source
    // column each drawn column shows, a source row of mixed pixels, and a
    // window row for images stored through XPutPixel.
    ColumnSpread columns;
    std::vector<uint32_t> mixedRow;
    std::vector<uint32_t> rowWords;

    AsahiWindow() = default;
    AsahiWindow(const AsahiWindow&) = delete;
    AsahiWindow& operator=(const AsahiWindow&) = delete;
    ~AsahiWindow();  // releases the X image, GC, window and connection
};

// The current window, used by every Metal function.
extern std::unique_ptr<AsahiWindow> win;
// The window whose connection Metal.updateInput polls for the keyboard.
extern AsahiWindow* gActiveWindow;

// Opens a window of width x height (each cut to 1 .. kMaxWindowSide) and
// returns it, or null when no display, window or buffer can be had.
std::unique_ptr<AsahiWindow> createWindow(int32_t width, int32_t height, const std::string& title);

// Makes the X image of the window's current size, in shared memory when the
// display allows. False when it cannot be had; the window then has no X image.
bool resizeWindowImage(AsahiWindow& window);

// Takes in the pending X events of the window.
void pumpEvents(AsahiWindow& window);

// Draws the frame letterboxed over the clear colour into the X image and
// puts the whole of it on the window in one request (without shared
// memory, copied from the stage pixmap); with shared memory, into the image
// the server is not reading, once it has finished reading that image's last
// put. Nothing without an X image.
void presentFrame(AsahiWindow& window);

// The drawing of presentFrame alone: the X image is drawn, nothing is put.
void drawWindowImage(AsahiWindow& window);

// Writes what the window shows, as RGBA with alpha 255, into rgba (width x
// height x 4 bytes): the same pixels presentFrame packs.
void renderWindowRgba(AsahiWindow& window, uint8_t* rgba);

// Closes the current window, if any.
void closeCurrentWindow();
