// x_fixture.cpp: starting and ending Xvfb, and the test's X client.
#include "tests/platform_linux/x_fixture.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace corvel_test {

namespace {

// The test's own X errors (a window the engine already destroyed) must not
// end the test process.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

// Looks for an executable file in each directory of PATH, in order, without starting anything.
bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The last entry has no colon after it, so its end is the string's length and the next start
    // lies past it. For "/usr/bin:/bin", of length 13, start goes 0, 9, 14 and the loop stops.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// On null, one of the two reasons is set: why_skip when Xvfb is not installed, so the test can be
// skipped, and why_failed when it is there but could not be started.
std::unique_ptr<XServer> XServer::start(const std::string& screen, std::string* why_skip,
                                        std::string* why_failed, const std::vector<std::string>& extra) {
    if (!on_path("Xvfb")) {
        *why_skip = "Xvfb is not installed: the X11 tests need it (see tools/install-deps.sh)";
        return nullptr;
    }
    // Made before the fork: the child only execs.
    std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    // The extra arguments come last so that a caller's "-listen tcp" can override the "-nolisten
    // tcp" above.
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // These pointers reach into the strings of args, which must not be changed or destroyed before
    // the exec.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of Xvfb; the copy made by dup2 does not
    // inherit the flag and stays open.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *why_failed = "pipe failed";
        return nullptr;
    }
    pid_t pid = fork();
    if (pid < 0) {
        *why_failed = "fork failed";
        return nullptr;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a test that crashed
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        dup2(fds[1], 3);  // -displayfd 3: the display number is written here when ready
        execvp("Xvfb", argv.data());
        // Reached only if the exec failed. _exit skips the exit handlers and buffered output that
        // the child copied from the test process.
        _exit(127);
    }
    // While the parent held the write end, read would never report end of file, and an Xvfb that
    // died early would cost the full wait.
    close(fds[1]);
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The number may arrive in pieces, and only the newline shows that it is complete. Polling for
    // 100 ms at a time keeps the 20-second limit in force.
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[32];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;  // Xvfb ended without a display
        number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        // Xvfb may be hanging or already dead; waitpid collects it either way, so no zombie is
        // left.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        *why_failed = "Xvfb did not start (screen " + screen + ")";
        return nullptr;
    }
    // "7\n" becomes the display name ":7".
    number.erase(number.find('\n'));
    return std::unique_ptr<XServer>(new XServer(pid, ":" + number));
}

// SIGTERM lets Xvfb remove its lock file and socket. It gets 500 waits of 10 ms, about five
// seconds, before it is killed outright.
XServer::~XServer() {
    kill(pid_, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

XPeer::XPeer(const std::string& display) {
    // The handler applies to the whole process and stays in place after this peer is gone.
    XSetErrorHandler(ignore_x_error);
    display_ = XOpenDisplay(display.c_str());
    if (display_ == nullptr) throw std::runtime_error("cannot open display " + display);
}

XPeer::~XPeer() { XCloseDisplay(display_); }

// Searches only the direct children of the root window, and gives None if no title matches. A
// window that vanishes during the search makes XFetchName return 0 and is passed over.
Window XPeer::named_window(const std::string& title) {
    Window root = DefaultRootWindow(display_), parent = None, *children = nullptr;
    unsigned int count = 0;
    Window found = None;
    if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0) return None;
    for (unsigned int i = 0; i < count && found == None; ++i) {
        char* name = nullptr;
        if (XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
            if (title == name) found = children[i];
            XFree(name);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

// Looks before it checks the time, so even a timeout of 0 gets one search.
Window XPeer::find(const std::string& title, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        Window found = named_window(title);
        if (found != None || std::chrono::steady_clock::now() > deadline) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool XPeer::exists(Window window) {
    XWindowAttributes attributes;
    // For a destroyed window the server answers with an error, which ignore_x_error swallows, and
    // the call returns 0.
    return XGetWindowAttributes(display_, window, &attributes) != 0;
}

void XPeer::size(Window window, int* width, int* height) {
    // Zeroed first, so that a failed query gives 0 x 0 and not leftover stack contents.
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    *width = attributes.width;
    *height = attributes.height;
}

// Pixels are stored row by row, so (x, y) is at y * width + x. The result is empty if the server
// refuses the image, which mismatches then counts as a difference in size.
std::vector<unsigned long> XPeer::pixels(Window window, int* width, int* height) {
    size(window, width, height);
    std::vector<unsigned long> out;
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned int>(*width),
                              static_cast<unsigned int>(*height), AllPlanes, ZPixmap);
    if (image == nullptr) return out;
    out.reserve(static_cast<size_t>(*width) * static_cast<size_t>(*height));
    for (int y = 0; y < *height; ++y)
        for (int x = 0; x < *width; ++x) out.push_back(XGetPixel(image, x, y));
    XDestroyImage(image);
    return out;
}

// Sends the message a window manager sends when the user clicks the close button. With an empty
// event mask, the server delivers it to the client that created the window.
void XPeer::request_close(Window window) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &ev);
    XSync(display_, False);
}

// Unlike request_close, this does not ask the owner, who finds out only afterwards.
void XPeer::destroy(Window window) {
    XDestroyWindow(display_, window);
    XSync(display_, False);
}

void XPeer::resize(Window window, int width, int height) {
    XResizeWindow(display_, window, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    // Waits until the server has handled the resize, not until the window's owner has redrawn.
    XSync(display_, False);
}

// The masks and the depth are those of the screen's default visual, not of a particular window.
unsigned long XPeer::red_mask() const { return DefaultVisual(display_, DefaultScreen(display_))->red_mask; }
unsigned long XPeer::green_mask() const { return DefaultVisual(display_, DefaultScreen(display_))->green_mask; }
unsigned long XPeer::blue_mask() const { return DefaultVisual(display_, DefaultScreen(display_))->blue_mask; }
int XPeer::depth() const { return DefaultDepth(display_, DefaultScreen(display_)); }

// The arguments become part of a shell command, so the caller must quote them for the shell. A
// missing xdotool gives false, just as a failed command does.
bool xdotool(const std::string& display, const std::string& arguments) {
    std::string command = "DISPLAY=" + display + " xdotool " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

}  // namespace corvel_test
