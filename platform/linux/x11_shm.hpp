// x11_shm.hpp: window images in a shared-memory segment (the X server's
// MIT-SHM extension), so that presenting a frame lets the server read the
// pixels where they lie instead of receiving every byte through the socket.
//
// Everything here fails softly: a display without the extension, a segment
// the system refuses, or a server that cannot attach it (a remote display)
// leaves the caller without a shared image and with nothing allocated; the
// caller then uses a plain XImage and XPutImage. The segment is marked for
// removal as soon as both sides have attached it, so it disappears with the
// last detach even when the process dies.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

struct SharedImageState {
    bool usable = false;         // the display offers the extension and has not refused a segment
    int completionType = -1;     // the event type of ShmCompletion on this display
    XShmSegmentInfo segment{};   // shmaddr null while no segment is attached
    bool putPending = false;     // a put was sent and its completion has not come back

    SharedImageState() { segment.shmid = -1; }
};

// Asks the display whether it offers the extension; sets usable and
// completionType.
void shm_query(Display* display, SharedImageState& state);

// A ZPixmap image of width x height whose pixels lie in a segment attached
// by this process and by the server. Null when the display does not offer
// the extension or any step fails; nothing is then left allocated, and a
// server that refused to attach is not asked again. The state must not move
// while the image lives: the image points at its segment record.
XImage* shm_create_image(Display* display, Visual* visual, unsigned int depth, unsigned int width,
                         unsigned int height, SharedImageState& state);

// Whether image lives in the state's segment.
inline bool shm_owns(const SharedImageState& state, const XImage* image) {
    return image != nullptr && state.segment.shmaddr != nullptr && image->data == state.segment.shmaddr;
}

// Detaches the segment on both sides and destroys the image. A put still
// queued is done by the server before it detaches.
void shm_destroy_image(Display* display, XImage* image, SharedImageState& state);

// Puts rows first .. first + rows - 1 of the image at the same place of the
// drawable. With last, asks for the completion event, which the server
// sends once it has read every earlier put too.
void shm_put_rows(Display* display, Drawable drawable, GC gc, XImage* image, int first, int rows, bool last,
                  SharedImageState& state);

// Takes in a completion event of the current segment: true (and the put is
// no longer pending) when ev is one.
bool shm_take_completion(const XEvent& ev, SharedImageState& state);

// Waits until the server has read the pixels of the last put, so that the
// image may be written again. A put the server refused (its window was
// destroyed) sends no completion; the wait then ends after one round trip.
void shm_wait_for_put(Display* display, SharedImageState& state);
