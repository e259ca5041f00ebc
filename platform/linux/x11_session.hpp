// x11_session.hpp: what every X11 connection of the process shares: the
// one-time thread and error-handler set-up, and a way to learn whether the
// requests sent on a connection since some point failed.
//
// Xlib's default error handler ends the process on the first protocol error
// (a window destroyed behind our back, a pixmap the server cannot allocate).
// The handler installed here only counts errors, so a failed request becomes
// a failed call and the game goes on.
#pragma once

#include <mutex>

#include <X11/Xlib.h>

// Shared by window creation and font loading: X11's thread support must be
// switched on before the first connection of the process.
extern std::once_flag gX11InitOnce;

// XInitThreads and the error handler, once per process.
void x11_init_once();

// The number of X protocol errors seen so far, over all connections.
unsigned long x11_error_count();

// Waits until the server has handled every request sent on display and
// answers whether no error was reported since x11_error_count() gave mark.
bool x11_no_errors_since(Display* display, unsigned long mark);
