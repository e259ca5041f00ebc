// x11_session.cpp: the process-wide X11 set-up and the error counter.
#include "platform/linux/x11_session.hpp"

#include <atomic>

std::once_flag gX11InitOnce;

namespace {

std::atomic<unsigned long> errorsSeen{0};

// Replaces Xlib's default handler, which prints the error and exits.
int countXError(Display*, XErrorEvent*) {
    errorsSeen.fetch_add(1);
    return 0;
}

}  // namespace

void x11_init_once() {
    std::call_once(gX11InitOnce, [] {
        XInitThreads();
        XSetErrorHandler(countXError);
    });
}

unsigned long x11_error_count() { return errorsSeen.load(); }

bool x11_no_errors_since(Display* display, unsigned long mark) {
    XSync(display, False);
    return errorsSeen.load() == mark;
}
