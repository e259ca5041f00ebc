// x11_shm.hpp: the window's two images in one shared-memory segment (the X
// server's MIT-SHM extension), so that presenting a frame lets the server
// read the pixels where they lie instead of receiving every byte through
// the socket.
//
// The window draws into the two in turn: while the server reads the frame
// put from one, the next frame is drawn into the other, and an image is
// drawn into again only once the server has read its last put (its
// completion event, or an error). Each put is of the whole image, one
// request, so the window never shows a frame half drawn.
//
// Everything here fails softly: a display without the extension, a segment
// the system refuses, or a server that cannot attach it (a remote display)
// leaves the caller without shared images and with nothing allocated; the
// caller then uses a plain XImage and XPutImage. The segment is marked for
// removal as soon as both sides have attached it, so it disappears with the
// last detach even when the process dies.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

constexpr int kSharedImages = 2;

struct SharedImageState {
    bool usable = false;         // the display offers the extension and has not refused a segment
    int completionType = -1;     // the event type of ShmCompletion on this display
    XShmSegmentInfo segment{};   // shmaddr null while no segment is attached
    XImage* images[kSharedImages] = {};  // both in the segment, one after the other
    bool putPending[kSharedImages] = {};            // a put was sent, the server has not answered it yet
    unsigned long putRequest[kSharedImages] = {};   // the request number of that put

    SharedImageState() { segment.shmid = -1; }
};

// Asks the display whether it offers the extension; sets usable and
// completionType.
void shm_query(Display* display, SharedImageState& state);

// Makes the two ZPixmap images of width x height in a segment attached by
// this process and by the server. False when the display does not offer
// the extension or any step fails; nothing is then left allocated, and a
// server that refused to attach is not asked again. The state must not move
// while the images live: they point at its segment record.
bool shm_create_images(Display* display, Visual* visual, unsigned int depth, unsigned int width,
                       unsigned int height, SharedImageState& state);

// Whether the state holds its two images.
inline bool shm_has_images(const SharedImageState& state) { return state.segment.shmaddr != nullptr; }

// The index of image among the state's images, -1 when it is not one.
int shm_index(const SharedImageState& state, const XImage* image);

// Detaches the segment on both sides and destroys the images. Puts still
// queued are done by the server before it detaches.
void shm_destroy_images(Display* display, SharedImageState& state);

// Puts the whole of image k at (0, 0) of the drawable and asks for its
// completion event.
void shm_put(Display* display, Drawable drawable, GC gc, int k, SharedImageState& state);

// Takes in a completion event of the current segment: true (and that put is
// no longer pending) when ev is one.
bool shm_take_completion(const XEvent& ev, SharedImageState& state);

// Waits until the server has read the pixels of image k's last put, so that
// the image may be drawn into again. The server answers a put with its
// completion event, or, when it refuses the put (its window was
// destroyed), with an error and no completion; the wait ends at either,
// without waiting for the requests sent after that put.
void shm_wait_for_put(Display* display, int k, SharedImageState& state);
