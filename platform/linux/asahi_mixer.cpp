// asahi_mixer.cpp: opening, resizing, pumping and closing the X11 window,
// and the process-wide current window.
#include "platform/linux/asahi_mixer.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "graphics/gossam_image.hpp"
#include "platform/linux/x11_session.hpp"

// Opens an X11 window on a connection of its own, keeps an X image matched to its size and turns
// server events into fields of the window record. createWindow builds the record step by step, so
// an early return lets the destructor release whatever was already made. pumpEvents then drains
// the queue through handleEvent, which records the pointer, buttons and close requests and remakes
// the image after a size change. The dirty and closeRequested flags are only raised here.
std::unique_ptr<AsahiWindow> win;
// Borrowed pointer that owns nothing, so it must be cleared before the window it names is freed.
AsahiWindow* gActiveWindow = nullptr;

namespace {

void destroyImage(AsahiWindow& w) {
    if (shm_has_images(w.shm)) shm_destroy_images(w.display, w.shm);
    else if (w.image != nullptr) XDestroyImage(w.image);  // frees its pixel buffer too
    w.image = nullptr;
    if (w.stage != None) XFreePixmap(w.display, w.stage);
    w.stage = None;
}

// The pixmap a plain image is put into before it is copied to the window;
// None when the server cannot hold one, and the image is then put on the
// window itself.
Pixmap createStage(AsahiWindow& w, unsigned int depth) {
    unsigned long mark = x11_error_count();
    Pixmap stage = XCreatePixmap(w.display, RootWindow(w.display, w.screen), static_cast<unsigned int>(w.width),
                                 static_cast<unsigned int>(w.height), depth);
    if (!x11_no_errors_since(w.display, mark)) {
        XFreePixmap(w.display, stage);
        return None;
    }
    // Copies from a pixmap are never obscured: no exposure events wanted.
    XSetGraphicsExposures(w.display, w.gc, False);
    return stage;
}

// A window image whose pixels the image owns, for displays without shared
// memory: 4 bytes a pixel, put through the socket.
XImage* createPlainImage(AsahiWindow& w, Visual* visual, unsigned int depth) {
    size_t bytes = gossam_buffer_size(w.width, w.height);
    // Taken with malloc because XDestroyImage releases the pixels with free.
    char* pixels = static_cast<char*>(std::malloc(bytes));
    if (pixels == nullptr) return nullptr;
    XImage* image = XCreateImage(w.display, visual, depth, ZPixmap, 0, pixels, static_cast<unsigned int>(w.width),
                                 static_cast<unsigned int>(w.height), 32, 0);
    // A failed XCreateImage has not taken over the pixels, so they are freed here; after success
    // they go with the image.
    if (image == nullptr) {
        std::free(pixels);
        return nullptr;
    }
    // A visual needing more than 4 bytes a pixel would make X write past
    // the buffer.
    if (static_cast<int64_t>(image->bytes_per_line) * w.height > static_cast<int64_t>(bytes)) {
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

// The pointer position of an event, kept inside the window as it was before
// the event.
void takePointer(AsahiWindow& w, int x, int y) {
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    // With a width of 640 the range is 0 to 639: a drag reported at 700 gives 639, and one at -5
    // gives 0.
    int32_t wmax = std::max(w.width, 1) - 1;
    int32_t hmax = std::max(w.height, 1) - 1;
    w.mouseX = std::clamp(x, 0, wmax);
    w.mouseY = std::clamp(y, 0, hmax);
}

// Other buttons, such as the wheel's 4 and 5, change nothing.
void setButton(AsahiWindow& w, unsigned int button, bool down) {
    if (button == Button1) w.mouseLeft = down;
    else if (button == Button2) w.mouseMiddle = down;
    else if (button == Button3) w.mouseRight = down;
}

void handleEvent(AsahiWindow& w, const XEvent& ev) {
    switch (ev.type) {
        case ButtonPress:
        case ButtonRelease:
            takePointer(w, ev.xbutton.x, ev.xbutton.y);
            setButton(w, ev.xbutton.button, ev.type == ButtonPress);
            break;
        case MotionNotify:
            takePointer(w, ev.xmotion.x, ev.xmotion.y);
            break;
        case DestroyNotify:
            if (ev.xdestroywindow.window == w.window) {
                w.closeRequested = true;
                // Keeps the destructor from destroying a window the server has already removed.
                w.window = None;
            }
            break;
        case ConfigureNotify:
            // Moving a window also sends this event, so the image is remade only when the size
            // differs. If that fails the window stays open without an image, and presentFrame
            // draws nothing until a later resize succeeds.
            if (ev.xconfigure.width != w.width || ev.xconfigure.height != w.height) {
                w.width = std::max(ev.xconfigure.width, 1);
                w.height = std::max(ev.xconfigure.height, 1);
                resizeWindowImage(w);
                w.dirty = true;
            }
            break;
        case Expose:
            w.dirty = true;
            break;
        case ClientMessage:
            if (static_cast<Atom>(ev.xclient.data.l[0]) == w.wmDeleteAtom) w.closeRequested = true;
            break;
        default:
            // The server has read the last shared-memory put; keys are
            // polled by Metal.updateInput.
            shm_take_completion(ev, w.shm);
            break;
    }
}

}  // namespace

// Image, graphics context and window go before the connection they belong to. The display is null
// when XOpenDisplay failed, and then there is nothing to release.
AsahiWindow::~AsahiWindow() {
    destroyImage(*this);
    if (display == nullptr) return;
    if (gc != nullptr) XFreeGC(display, gc);
    if (window != None) XDestroyWindow(display, window);
    XCloseDisplay(display);
}

bool resizeWindowImage(AsahiWindow& w) {
    if (w.display == nullptr || w.width < 1 || w.height < 1) return false;
    destroyImage(w);
    Visual* visual = DefaultVisual(w.display, w.screen);
    unsigned int depth = static_cast<unsigned int>(DefaultDepth(w.display, w.screen));
    if (shm_create_images(w.display, visual, depth, static_cast<unsigned int>(w.width),
                          static_cast<unsigned int>(w.height), w.shm))
        w.image = w.shm.images[0];
    if (w.image == nullptr) {
        try {
            w.image = createPlainImage(w, visual, depth);
        } catch (const std::bad_alloc&) {
            w.image = nullptr;  // a size no buffer can hold
        }
        if (w.image != nullptr) w.stage = createStage(w, depth);
    }
    return w.image != nullptr;
}

std::unique_ptr<AsahiWindow> createWindow(int32_t width, int32_t height, const std::string& title) {
    x11_init_once();
    auto w = std::make_unique<AsahiWindow>();  // before the connection, which it then owns
    w->title = title;
    w->display = XOpenDisplay(nullptr);
    if (w->display == nullptr) return nullptr;
    Display* display = w->display;
    w->screen = DefaultScreen(display);
    shm_query(display, w->shm);
    w->width = window_side(width);
    w->height = window_side(height);

    // Xlib hands back a window id before the server has accepted the request, so refusals show up
    // only as errors counted after this mark.
    unsigned long mark = x11_error_count();
    unsigned long black = BlackPixel(display, w->screen);
    w->window = XCreateSimpleWindow(display, RootWindow(display, w->screen), 0, 0,
                                    static_cast<unsigned int>(w->width),
                                    static_cast<unsigned int>(w->height), 0, black, black);
    // StructureNotifyMask brings the resize and destroy events that handleEvent relies on, and
    // ExposureMask the redraw requests.
    XSelectInput(display, w->window,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                     PointerMotionMask | ExposureMask | StructureNotifyMask);
    w->wmDeleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, w->window, &w->wmDeleteAtom, 1);
    XStoreName(display, w->window, title.c_str());
    w->gc = XCreateGC(display, w->window, 0, nullptr);
    XMapWindow(display, w->window);
    XFlush(display);

    Visual* visual = DefaultVisual(display, w->screen);
    // Splits each mask into the shift and width used for packing pixels: a red mask of 0xff0000
    // has shift 16 and 8 bits.
    ChannelFormat red = channel_format(visual->red_mask);
    ChannelFormat green = channel_format(visual->green_mask);
    ChannelFormat blue = channel_format(visual->blue_mask);
    w->redMask = red.mask, w->redShift = red.shift, w->redBits = red.bits;
    w->greenMask = green.mask, w->greenShift = green.shift, w->greenBits = green.bits;
    w->blueMask = blue.mask, w->blueShift = blue.shift, w->blueBits = blue.bits;

    // A window the server refused is torn down here (the record's
    // destructor), and the caller sees no window.
    if (w->gc == nullptr || !x11_no_errors_since(display, mark)) return nullptr;
    if (!resizeWindowImage(*w)) return nullptr;
    w->dirty = true;
    return w;
}

void pumpEvents(AsahiWindow& w) {
    // XNextEvent blocks on an empty queue, so XPending is asked before each read.
    while (w.display != nullptr && XPending(w.display) > 0) {
        XEvent ev;
        XNextEvent(w.display, &ev);
        handleEvent(w, ev);
    }
}

void closeCurrentWindow() {
    if (!win) return;
    // Compared while win still holds the window; after the reset the pointer would dangle.
    if (gActiveWindow == win.get()) gActiveWindow = nullptr;
    win.reset();
}
