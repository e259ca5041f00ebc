// x_fixture.hpp: a private X server for one test and the test's own X
// client beside the engine's.
//
// XServer starts Xvfb on a display number it picks itself (-displayfd), so
// tests running in parallel never share a server or its keyboard state, and
// ends it when the test ends. XPeer is what a window manager or a user would
// do to the engine's window: find it by title, read what the server shows,
// resize it, ask it to close, destroy it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace corvel_test {

class XServer {
  public:
    // Starts Xvfb with one screen of the given geometry, e.g. "1920x1200x24",
    // and the extra arguments after the usual ones (e.g. "-extension",
    // "MIT-SHM" for a server without shared memory, "-listen", "tcp" for one
    // that clients can reach as a remote display). Null with a reason when
    // Xvfb is not installed (why_skip) or does not come up within a few
    // seconds (why_failed).
    static std::unique_ptr<XServer> start(const std::string& screen, std::string* why_skip,
                                          std::string* why_failed, const std::vector<std::string>& extra = {});
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& display() const { return display_; }  // e.g. ":3"
    // The same server reached through TCP, as a remote client would (for a
    // server started with "-listen", "tcp").
    std::string tcp_display() const { return "127.0.0.1" + display_; }

  private:
    XServer(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
    pid_t pid_;
    std::string display_;
};

// Starts the server for a test, or skips the test when Xvfb is not there and
// fails it when Xvfb does not start. CORVEL_START_X_WITH adds server arguments.
#define CORVEL_START_X_WITH(server_var, screen, extra)                                   \
    std::unique_ptr<corvel_test::XServer> server_var;                                    \
    do {                                                                                 \
        std::string why_skip, why_failed;                                                \
        server_var = corvel_test::XServer::start(screen, &why_skip, &why_failed, extra); \
        if (!why_skip.empty()) GTEST_SKIP() << why_skip;                                 \
        ASSERT_TRUE(server_var) << why_failed;                                           \
    } while (0)
#define CORVEL_START_X(server_var, screen) CORVEL_START_X_WITH(server_var, screen, {})

class XPeer {
  public:
    explicit XPeer(const std::string& display);
    ~XPeer();
    XPeer(const XPeer&) = delete;
    XPeer& operator=(const XPeer&) = delete;

    Display* display() const { return display_; }

    // The top-level window named title, waiting up to timeout_ms for it;
    // None when there is none.
    Window find(const std::string& title, int timeout_ms = 10000);
    // The top-level window named title now, or None.
    Window named_window(const std::string& title);
    bool exists(Window window);
    void size(Window window, int* width, int* height);

    // The window's pixels as the server holds them, rows top first, as raw
    // pixel values of the visual.
    std::vector<unsigned long> pixels(Window window, int* width, int* height);

    void request_close(Window window);  // a WM_DELETE_WINDOW client message
    void destroy(Window window);
    void resize(Window window, int width, int height);

    unsigned long red_mask() const;
    unsigned long green_mask() const;
    unsigned long blue_mask() const;
    int depth() const;

  private:
    Display* display_;
};

// Whether an executable of this name is on PATH.
bool on_path(const std::string& program);

// Runs xdotool against the display; true when it exited with status 0.
bool xdotool(const std::string& display, const std::string& arguments);

}  // namespace corvel_test
