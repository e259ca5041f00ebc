// x11_shm.cpp: creating, putting and releasing the shared-memory window
// images.
#include "platform/linux/x11_shm.hpp"

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstddef>

#include "platform/linux/x11_session.hpp"

namespace {

void forget_segment(SharedImageState& state) {
    state.segment = XShmSegmentInfo{};
    state.segment.shmid = -1;
    for (int k = 0; k < kSharedImages; ++k) {
        state.images[k] = nullptr;
        state.putPending[k] = false;
    }
}

// An image's own destroy function frees only the record; its data must
// never reach free().
void destroy_record(XImage* image) {
    if (image == nullptr) return;
    image->data = nullptr;
    XDestroyImage(image);
}

void destroy_records(SharedImageState& state) {
    for (XImage*& image : state.images) {
        destroy_record(image);
        image = nullptr;
    }
}

// The image whose put ev completes, -1 when ev is no completion of the
// current segment (those of an earlier one, replaced on a resize, do not
// count).
int completed_image(const XEvent& ev, const SharedImageState& state) {
    if (ev.type != state.completionType) return -1;
    const auto& done = reinterpret_cast<const XShmCompletionEvent&>(ev);
    if (done.shmseg != state.segment.shmseg) return -1;
    for (int k = 0; k < kSharedImages; ++k)
        if (state.images[k] != nullptr &&
            done.offset == static_cast<unsigned long>(state.images[k]->data - state.segment.shmaddr))
            return k;
    return -1;
}

struct CompletionOf {
    const SharedImageState* state;
    int k;
};

Bool is_completion_of(Display*, XEvent* ev, XPointer arg) {
    const CompletionOf& wanted = *reinterpret_cast<const CompletionOf*>(arg);
    return completed_image(*ev, *wanted.state) == wanted.k ? True : False;
}

}  // namespace

void shm_query(Display* display, SharedImageState& state) {
    state.usable = XShmQueryExtension(display) != False;
    state.completionType = state.usable ? XShmGetEventBase(display) + ShmCompletion : -1;
}

bool shm_create_images(Display* display, Visual* visual, unsigned int depth, unsigned int width,
                       unsigned int height, SharedImageState& state) {
    if (!state.usable || shm_has_images(state)) return false;
    forget_segment(state);
    for (XImage*& image : state.images) {
        image = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &state.segment, width, height);
        if (image == nullptr) {
            destroy_records(state);
            return false;
        }
    }
    const size_t bytes = static_cast<size_t>(state.images[0]->bytes_per_line) *
                         static_cast<size_t>(state.images[0]->height);
    int id = shmget(IPC_PRIVATE, bytes * kSharedImages, IPC_CREAT | 0600);
    if (id < 0) {  // no segment of that size (system limits, no memory)
        destroy_records(state);
        return false;
    }
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        destroy_records(state);
        return false;
    }
    state.segment.shmid = id;
    state.segment.shmaddr = static_cast<char*>(address);
    state.segment.readOnly = True;  // the server only reads the pixels
    for (int k = 0; k < kSharedImages; ++k) state.images[k]->data = state.segment.shmaddr + bytes * k;

    // A remote server, or one that may not read the segment, answers the
    // attach with an error. Earlier requests' errors are waited for first so
    // that they are not taken for the attach's.
    XSync(display, False);
    unsigned long mark = x11_error_count();
    bool attached = XShmAttach(display, &state.segment) != False && x11_no_errors_since(display, mark);
    // Both sides hold it now (or the server never will): it is freed with
    // the last detach.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached) {
        state.usable = false;  // it would refuse every later segment as well
        shmdt(address);
        destroy_records(state);
        forget_segment(state);
        return false;
    }
    return true;
}

int shm_index(const SharedImageState& state, const XImage* image) {
    for (int k = 0; k < kSharedImages; ++k)
        if (image != nullptr && state.images[k] == image) return k;
    return -1;
}

void shm_destroy_images(Display* display, SharedImageState& state) {
    XShmDetach(display, &state.segment);
    shmdt(state.segment.shmaddr);
    destroy_records(state);
    forget_segment(state);
}

void shm_put(Display* display, Drawable drawable, GC gc, int k, SharedImageState& state) {
    XImage* image = state.images[k];
    state.putRequest[k] = NextRequest(display);
    XShmPutImage(display, drawable, gc, image, 0, 0, 0, 0, static_cast<unsigned int>(image->width),
                 static_cast<unsigned int>(image->height), True);
    state.putPending[k] = true;
}

bool shm_take_completion(const XEvent& ev, SharedImageState& state) {
    const int k = completed_image(ev, state);
    if (k < 0 || !state.putPending[k]) return false;
    state.putPending[k] = false;
    return true;
}

void shm_wait_for_put(Display* display, int k, SharedImageState& state) {
    CompletionOf wanted{&state, k};
    XPointer arg = reinterpret_cast<XPointer>(&wanted);
    while (state.putPending[k]) {
        // Looks through the queue and what has arrived since (and sends
        // what is still buffered, so that the server gets the put at all).
        XEvent ev;
        if (XCheckIfEvent(display, &ev, is_completion_of, arg) != False) break;
        // The server has answered something sent at or after the put, but
        // not with its completion: it refused the put.
        if (LastKnownRequestProcessed(display) >= state.putRequest[k]) break;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        if (poll(&connection, 1, -1) > 0) XEventsQueued(display, QueuedAfterReading);
    }
    state.putPending[k] = false;
}
