// window_present_bench: times presenting a 960x544 frame into a 1920x1080
// window under Xvfb, beside its anchors in the same run: a plain X client's
// XShmPutImage of a window-sized image + XSync, and a memcpy of the
// window's bytes. The engine's figure is a game's frame cost: frames shown
// back to back, Metal.renderImage + Metal.forceUpdate each, the run closed
// by an XSync (which waits until the server has put the last frame on the
// window), divided by the frames; the server reads one frame while the
// engine draws the next. Beside it, one frame alone + XSync, which waits for
// the drawing and then for the server's read. For scale it also times the
// engine's drawing alone, and the plain client rewriting its whole image
// (memset) before each put: the least any client showing a new frame does,
// since the server then reads memory this process has just written. The
// same, frames back to back, with two images used in turn as the engine
// uses them (each rewritten only once the server has read its last put),
// once with plain stores and once with streaming stores, is the floor of a
// client that shows a new frame each time. Each round times a number of
// frames and keeps their median (a run of frames: their mean); the figures
// are the minimum and the median over the rounds, engine and anchors
// taking turns within each round so that the machine's load falls on all of
// them alike. The load average is printed before and after.
//
// It starts its own Xvfb (and a second one without the shared-memory
// extension, to time the XPutImage path beside a plain client's XPutImage),
// or uses the X server named by DISPLAY when that is set.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "graphics/gossam_image.hpp"
#include "platform/backend.hpp"
#include "platform/linux/asahi_mixer.hpp"

namespace {

constexpr int kWindowWidth = 1920, kWindowHeight = 1080;
constexpr int kFrameWidth = 960, kFrameHeight = 544;
constexpr int kRounds = 15;
constexpr int kFramesPerRound = 30;

using Clock = std::chrono::steady_clock;

// Starts Xvfb on a free display, with extra arguments; answers its pid, or -1.
pid_t start_xvfb(const std::vector<std::string>& extra, std::string* display) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        dup2(fds[1], 3);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
        char buf[16];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (pid < 0 || number.find('\n') == std::string::npos) {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        return -1;
    }
    *display = ":" + number.substr(0, number.find('\n'));
    return pid;
}

void stop_xvfb(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

void call(lua_State* L, lua_CFunction f, int nargs) {
    lua_pushcfunction(L, f);
    lua_insert(L, -nargs - 1);
    lua_call(L, nargs, 0);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median milliseconds of kFramesPerRound runs of one frame.
double time_round(const std::function<void()>& frame) {
    std::vector<double> times;
    frame();  // warm
    for (int i = 0; i < kFramesPerRound; ++i) {
        auto start = Clock::now();
        frame();
        auto end = Clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    return median(times);
}

// Milliseconds a frame of kFramesPerRound frames run back to back and
// closed by finish.
double time_run(const std::function<void()>& frame, const std::function<void()>& finish) {
    frame();  // warm
    finish();
    auto start = Clock::now();
    for (int i = 0; i < kFramesPerRound; ++i) frame();
    finish();
    auto end = Clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count() / kFramesPerRound;
}

// A contender: its name, what to do before its round (raise its window:
// a covered window costs the server nothing to draw) and one frame of it;
// with finish, its frames are timed as one run closed by finish. Its round
// figures gather here.
struct Contender {
    std::string name;
    std::function<void()> prepare;
    std::function<void()> frame;
    std::vector<double> rounds;
    std::function<void()> finish = nullptr;
};

void run_rounds(std::vector<Contender*> contenders) {
    for (int r = 0; r < kRounds; ++r)
        for (Contender* c : contenders) {
            if (c->prepare) c->prepare();
            c->rounds.push_back(c->finish ? time_run(c->frame, c->finish) : time_round(c->frame));
        }
}

void raise(Display* display, Window window) {
    XRaiseWindow(display, window);
    XSync(display, False);
}

double minimum(const Contender& c) { return *std::min_element(c.rounds.begin(), c.rounds.end()); }

// One figure; beside it, with an anchor, the ratios min / min and median /
// median to it.
void print_line(const Contender& c, const Contender* anchor = nullptr, const char* anchor_name = "") {
    std::printf("  %-58s min %7.3f ms  median %7.3f ms", c.name.c_str(), minimum(c), median(c.rounds));
    if (anchor != nullptr)
        std::printf("   %5.2f / %5.2f x %s", minimum(c) / minimum(*anchor), median(c.rounds) / median(anchor->rounds),
                    anchor_name);
    std::printf("\n");
}

GossamImage* make_frame(bool varied_alpha) {
    GossamImage* frame = gossam_make_image(kFrameWidth, kFrameHeight);
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x) {
            uint8_t* p = frame->pixels + (static_cast<size_t>(y) * kFrameWidth + x) * 4;
            p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = static_cast<uint8_t>(x ^ y);
            p[3] = varied_alpha ? static_cast<uint8_t>(x * 7 + y) : 255;
        }
    return frame;
}

// A plain X client: its own connection and a mapped window of the window
// size, and a window-sized image it puts through shared memory when asked
// (and the display offers it), else through the socket.
struct PlainClient {
    Display* display = nullptr;
    Window window = None;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool shared = false;
    // With shared memory, a second image in a segment of its own, and the
    // two used in turn by put_next.
    XImage* spare = nullptr;
    XShmSegmentInfo spare_segment{};
    bool pending[2] = {};
    int next = 0;
    int completion_type = -1;
    uint8_t turn_fill = 0;  // the byte of the last frame put_next made

    // A window-sized image in a shared segment attached by both sides.
    XImage* shared_image(Visual* visual, unsigned int depth, XShmSegmentInfo& seg) {
        XImage* made = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &seg, kWindowWidth, kWindowHeight);
        size_t bytes = static_cast<size_t>(made->bytes_per_line) * kWindowHeight;
        seg.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        seg.shmaddr = made->data = static_cast<char*>(shmat(seg.shmid, nullptr, 0));
        seg.readOnly = True;
        XShmAttach(display, &seg);
        XSync(display, False);
        shmctl(seg.shmid, IPC_RMID, nullptr);
        return made;
    }

    bool open(bool use_shm) {
        display = XOpenDisplay(nullptr);
        if (display == nullptr) return false;
        int screen = DefaultScreen(display);
        window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kWindowWidth, kWindowHeight, 0,
                                     BlackPixel(display, screen), BlackPixel(display, screen));
        XMapWindow(display, window);
        gc = XCreateGC(display, window, 0, nullptr);
        Visual* visual = DefaultVisual(display, screen);
        unsigned int depth = static_cast<unsigned int>(DefaultDepth(display, screen));
        if (use_shm && XShmQueryExtension(display)) {
            image = shared_image(visual, depth, segment);
            spare = shared_image(visual, depth, spare_segment);
            completion_type = XShmGetEventBase(display) + ShmCompletion;
            shared = true;
        } else {
            size_t bytes = size_t{kWindowWidth} * kWindowHeight * 4;
            image = XCreateImage(display, visual, depth, ZPixmap, 0, static_cast<char*>(std::malloc(bytes)),
                                 kWindowWidth, kWindowHeight, 32, 0);
        }
        for (int y = 0; y < kWindowHeight; ++y)
            for (int x = 0; x < kWindowWidth; ++x) XPutPixel(image, x, y, static_cast<unsigned long>(x * 31 + y));
        XSync(display, False);
        return true;
    }

    // Every byte of the image rewritten, as a client drawing a new frame
    // must: the server then reads memory fresh from this process's cache.
    void fill(uint8_t value) {
        std::memset(image->data, value, static_cast<size_t>(image->bytes_per_line) * kWindowHeight);
    }

    // Rewrites every byte of the image the server has done with and puts it,
    // asking for its completion, without waiting for the server: frames
    // back to back with two images in turn. streamed: with streaming
    // stores, which pass the cache. A shared display only.
    void put_next(bool streamed) {
        XImage* images[2] = {image, spare};
        const int k = next;
        next = 1 - next;
        while (pending[k]) {
            XEvent ev;
            XNextEvent(display, &ev);
            if (ev.type != completion_type) continue;
            const auto& done = reinterpret_cast<const XShmCompletionEvent&>(ev);
            pending[done.shmseg == segment.shmseg ? 0 : 1] = false;
        }
        const size_t bytes = static_cast<size_t>(images[k]->bytes_per_line) * kWindowHeight;
        const uint8_t value = ++turn_fill;
        if (streamed) stream_fill(images[k]->data, value, bytes);
        else std::memset(images[k]->data, value, bytes);
        XShmPutImage(display, window, gc, images[k], 0, 0, 0, 0, kWindowWidth, kWindowHeight, True);
        pending[k] = true;
        XFlush(display);
    }

    // Waits until the server has shown every frame put_next sent.
    void finish() {
        XSync(display, False);
        XEvent ev;
        while (XCheckTypedEvent(display, completion_type, &ev)) {}
        pending[0] = pending[1] = false;
    }

    static void stream_fill(char* data, uint8_t value, size_t bytes) {
#if defined(__SSE2__)
        const __m128i v = _mm_set1_epi8(static_cast<char>(value));
        for (size_t i = 0; i + 16 <= bytes; i += 16) _mm_stream_si128(reinterpret_cast<__m128i*>(data + i), v);
        _mm_sfence();
#else
        std::memset(data, value, bytes);
#endif
    }

    void put() {
        if (shared)
            XShmPutImage(display, window, gc, image, 0, 0, 0, 0, kWindowWidth, kWindowHeight, False);
        else
            XPutImage(display, window, gc, image, 0, 0, 0, 0, kWindowWidth, kWindowHeight);
        XSync(display, False);
    }

    ~PlainClient() {
        if (display == nullptr) return;
        if (shared) {
            for (auto [held, seg] : {std::pair{image, &segment}, std::pair{spare, &spare_segment}}) {
                XShmDetach(display, seg);
                shmdt(seg->shmaddr);
                held->data = nullptr;
            }
            XDestroyImage(spare);
        }
        if (image != nullptr) XDestroyImage(image);
        XFreeGC(display, gc);
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
};

bool open_engine_window(lua_State* L) {
    lua_pushinteger(L, kWindowWidth);
    lua_pushinteger(L, kWindowHeight);
    lua_pushstring(L, "window_present_bench");
    call(L, spawnWindow, 3);
    if (!win) return false;
    lua_pushinteger(L, 0);
    lua_pushinteger(L, 0);
    lua_pushinteger(L, 0);
    call(L, clearBuffer, 3);
    call(L, forceUpdate, 0);
    XSync(win->display, False);
    return true;
}

// One frame shown: renderImage + forceUpdate, and with sync an XSync.
std::function<void()> engine_frame(lua_State* L, GossamImage* frame, bool sync) {
    return [L, frame, sync] {
        lua_pushlightuserdata(L, frame);
        call(L, renderImage, 1);
        call(L, forceUpdate, 0);
        if (sync) XSync(win->display, False);
    };
}

// The engine and its anchors on the display named by DISPLAY. shm: whether
// this display offers shared memory, which decides the plain client's put.
bool bench_display(lua_State* L, bool shm, GossamImage* opaque, GossamImage* varied) {
    if (!open_engine_window(L)) {
        std::fprintf(stderr, "window_present_bench: no window on display %s\n", std::getenv("DISPLAY"));
        return false;
    }
    const bool engine_shm = win->shm.segment.shmaddr != nullptr;
    PlainClient plain;
    if (!plain.open(shm)) return false;
    std::vector<uint8_t> from(size_t{kWindowWidth} * kWindowHeight * 4, 7), to(from.size());

    std::string path = engine_shm ? "shared memory" : "XPutImage";
    auto raise_engine = [] { raise(win->display, win->window); };
    auto sync_engine = [] { XSync(win->display, False); };
    Contender engine{"engine, opaque frames back to back, " + path, raise_engine, engine_frame(L, opaque, false), {},
                     sync_engine};
    Contender engine_varied{"engine, frames of varied alpha back to back, " + path, raise_engine,
                            engine_frame(L, varied, false), {}, sync_engine};
    Contender engine_alone{"engine, one opaque frame + XSync, " + path, raise_engine, engine_frame(L, opaque, true),
                           {}};
    Contender anchor{std::string("plain client, ") + (plain.shared ? "XShmPutImage" : "XPutImage") + " + XSync",
                     [&] { raise(plain.display, plain.window); }, [&] { plain.put(); }, {}};
    uint8_t fill_value = 0;
    Contender fresh{std::string("plain client, memset + ") + (plain.shared ? "XShmPutImage" : "XPutImage") +
                        " + XSync",
                    [&] { raise(plain.display, plain.window); }, [&] {
                        plain.fill(++fill_value);
                        plain.put();
                    }, {}};
    auto raise_plain = [&] { raise(plain.display, plain.window); };
    auto finish_plain = [&] { plain.finish(); };
    Contender fresh_turns{"plain client, memset, two images in turn, back to back", raise_plain,
                          [&] { plain.put_next(false); }, {}, finish_plain};
    Contender streamed_turns{"plain client, streamed fill, two images in turn, back to back", raise_plain,
                             [&] { plain.put_next(true); }, {}, finish_plain};
    Contender copy{"memcpy of the window's 8294400 bytes", nullptr, [&] {
                       ++from[0];
                       std::memcpy(to.data(), from.data(), from.size());
                   }, {}};
    Contender drawing{"engine, renderImage + drawing alone (opaque)", nullptr, [&] {
                          lua_pushlightuserdata(L, opaque);
                          call(L, renderImage, 1);
                          drawWindowImage(*win);
                      }, {}};
    std::vector<Contender*> contenders = {&engine, &anchor, &copy, &engine_varied, &engine_alone, &fresh, &drawing};
    if (plain.shared) contenders.insert(contenders.end(), {&fresh_turns, &streamed_turns});
    run_rounds(contenders);
    if (to[0] != from[0]) std::abort();

    std::printf("display %s (%s); per frame, over %d rounds of %d frames (each round: its median):\n",
                std::getenv("DISPLAY"), shm ? "with MIT-SHM" : "without MIT-SHM", kRounds, kFramesPerRound);
    const char* put_name = plain.shared ? "XShmPutImage" : "XPutImage";
    print_line(anchor);
    print_line(copy);
    print_line(engine, &anchor, put_name);
    print_line(engine_varied, &anchor, put_name);
    print_line(engine_alone, &anchor, put_name);
    print_line(drawing, &copy, "memcpy");
    print_line(fresh, &anchor, put_name);
    if (plain.shared) {
        print_line(fresh_turns, &anchor, put_name);
        print_line(streamed_turns, &anchor, put_name);
    }
    call(L, killWindow, 0);
    return true;
}

}  // namespace

int main() {
    std::printf("window %dx%d, frame %dx%d; load average before: %s\n", kWindowWidth, kWindowHeight, kFrameWidth,
                kFrameHeight, load_average().c_str());
    lua_State* L = luaL_newstate();
    GossamImage* opaque = make_frame(false);
    GossamImage* varied = make_frame(true);
    int status = 0;
    const char* given = std::getenv("DISPLAY");
    if (given != nullptr && *given != '\0') {
        if (!bench_display(L, true, opaque, varied)) status = 1;
    } else {
        for (bool shm : {true, false}) {
            std::string display;
            pid_t xvfb = start_xvfb(shm ? std::vector<std::string>{} : std::vector<std::string>{"-extension", "MIT-SHM"},
                                    &display);
            if (xvfb < 0) {
                std::fprintf(stderr, "window_present_bench: no DISPLAY and Xvfb did not start\n");
                return 1;
            }
            setenv("DISPLAY", display.c_str(), 1);
            if (!bench_display(L, shm, opaque, varied)) status = 1;
            stop_xvfb(xvfb);
        }
    }
    gossam_kill_image(opaque);
    gossam_kill_image(varied);
    lua_close(L);
    std::printf("load average after: %s\n", load_average().c_str());
    return status;
}
