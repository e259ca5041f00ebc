// x11_shm.cpp: creating, putting and releasing shared-memory window images.
#include "platform/linux/x11_shm.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstddef>

#include "platform/linux/x11_session.hpp"

namespace {

void forget_segment(SharedImageState& state) {
    state.segment = XShmSegmentInfo{};
    state.segment.shmid = -1;
    state.putPending = false;
}

// The image's own destroy function frees only the record; its data must
// never reach free().
void destroy_record(XImage* image) {
    image->data = nullptr;
    XDestroyImage(image);
}

// Completions of an earlier segment (replaced on a resize) do not count.
bool completes(const XEvent& ev, const SharedImageState& state) {
    return ev.type == state.completionType &&
           reinterpret_cast<const XShmCompletionEvent&>(ev).shmseg == state.segment.shmseg;
}

Bool is_completion_of(Display*, XEvent* ev, XPointer arg) {
    return completes(*ev, *reinterpret_cast<const SharedImageState*>(arg)) ? True : False;
}

}  // namespace

void shm_query(Display* display, SharedImageState& state) {
    state.usable = XShmQueryExtension(display) != False;
    state.completionType = state.usable ? XShmGetEventBase(display) + ShmCompletion : -1;
}

XImage* shm_create_image(Display* display, Visual* visual, unsigned int depth, unsigned int width,
                         unsigned int height, SharedImageState& state) {
    if (!state.usable || state.segment.shmaddr != nullptr) return nullptr;
    forget_segment(state);
    XImage* image = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &state.segment, width, height);
    if (image == nullptr) return nullptr;
    size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(image->height);
    int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {  // no segment of that size (system limits, no memory)
        destroy_record(image);
        return nullptr;
    }
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        destroy_record(image);
        return nullptr;
    }
    state.segment.shmid = id;
    state.segment.shmaddr = static_cast<char*>(address);
    state.segment.readOnly = True;  // the server only reads the pixels
    image->data = state.segment.shmaddr;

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
        forget_segment(state);
        destroy_record(image);
        return nullptr;
    }
    return image;
}

void shm_destroy_image(Display* display, XImage* image, SharedImageState& state) {
    XShmDetach(display, &state.segment);
    shmdt(state.segment.shmaddr);
    forget_segment(state);
    destroy_record(image);
}

void shm_put_rows(Display* display, Drawable drawable, GC gc, XImage* image, int first, int rows, bool last,
                  SharedImageState& state) {
    XShmPutImage(display, drawable, gc, image, 0, first, 0, first, static_cast<unsigned int>(image->width),
                 static_cast<unsigned int>(rows), last ? True : False);
    if (last) state.putPending = true;
}

bool shm_take_completion(const XEvent& ev, SharedImageState& state) {
    if (!state.putPending || !completes(ev, state)) return false;
    state.putPending = false;
    return true;
}

void shm_wait_for_put(Display* display, SharedImageState& state) {
    if (!state.putPending) return;
    XEvent ev;
    XPointer arg = reinterpret_cast<XPointer>(&state);
    if (XCheckIfEvent(display, &ev, is_completion_of, arg) == False) {
        // Once the server has answered a round trip it has handled the put:
        // its completion is queued now, or it never comes.
        XSync(display, False);
        XCheckIfEvent(display, &ev, is_completion_of, arg);
    }
    state.putPending = false;
}
