// window_present_bench: times Metal.renderImage + Metal.forceUpdate of a
// 960x544 frame into a 1920x1080 window, beside a memcpy of the window's
// bytes for scale. Uses the X server named by DISPLAY, or starts its own
// Xvfb when DISPLAY is unset. Prints the median of several frames, in
// milliseconds, for an opaque frame and for one with varied alpha, each
// without and with a round trip to the server after the frame (the round
// trip waits until the server has put the image on the window).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/gossam_image.hpp"
#include "platform/linux/asahi_mixer.hpp"
#include "platform/backend.hpp"

namespace {

constexpr int kWindowWidth = 1920, kWindowHeight = 1080;
constexpr int kFrameWidth = 960, kFrameHeight = 544;
constexpr int kFrames = 120;

using Clock = std::chrono::steady_clock;

// Starts Xvfb on a free display; answers its pid, or -1.
pid_t start_xvfb(std::string* display) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        dup2(fds[1], 3);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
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

void call(lua_State* L, lua_CFunction f, int nargs) {
    lua_pushcfunction(L, f);
    lua_insert(L, -nargs - 1);
    lua_call(L, nargs, 0);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median milliseconds of one renderImage + forceUpdate (+ a round trip).
double time_frames(lua_State* L, GossamImage* frame, bool round_trip) {
    std::vector<double> times;
    for (int i = 0; i < kFrames + 5; ++i) {
        auto start = Clock::now();
        lua_pushlightuserdata(L, frame);
        call(L, renderImage, 1);
        call(L, forceUpdate, 0);
        if (round_trip) call(L, updateInput, 0);  // a reply: the server is done
        auto end = Clock::now();
        if (i >= 5) times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    return median(times);
}

// Median milliseconds of drawing the frame into the backbuffer and X image
// alone, without sending anything to the server.
double time_drawing(lua_State* L, GossamImage* frame) {
    lua_pushlightuserdata(L, frame);
    call(L, renderImage, 1);
    std::vector<double> times;
    for (int i = 0; i < kFrames; ++i) {
        auto start = Clock::now();
        renderIntoBackbuffer(*win);
        auto end = Clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    return median(times);
}

double time_memcpy() {
    const size_t bytes = size_t{kWindowWidth} * kWindowHeight * 4;
    std::vector<uint8_t> from(bytes, 7), to(bytes);
    std::vector<double> times;
    for (int i = 0; i < kFrames; ++i) {
        from[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        auto start = Clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        auto end = Clock::now();
        if (to[static_cast<size_t>(i)] != static_cast<uint8_t>(i)) std::abort();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    return median(times);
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

}  // namespace

int main() {
    pid_t xvfb = -1;
    const char* given = std::getenv("DISPLAY");
    if (given == nullptr || *given == '\0') {
        std::string display;
        xvfb = start_xvfb(&display);
        if (xvfb < 0) {
            std::fprintf(stderr, "window_present_bench: no DISPLAY and Xvfb did not start\n");
            return 1;
        }
        setenv("DISPLAY", display.c_str(), 1);
    }
    lua_State* L = luaL_newstate();
    lua_pushinteger(L, kWindowWidth);
    lua_pushinteger(L, kWindowHeight);
    lua_pushstring(L, "window_present_bench");
    call(L, spawnWindow, 3);
    if (!win) {
        std::fprintf(stderr, "window_present_bench: no window on display %s\n", std::getenv("DISPLAY"));
        return 1;
    }
    lua_pushinteger(L, 0);
    lua_pushinteger(L, 0);
    lua_pushinteger(L, 0);
    call(L, clearBuffer, 3);

    double copy_ms = time_memcpy();
    std::printf("window %dx%d, frame %dx%d, median of %d frames, display %s\n", kWindowWidth, kWindowHeight,
                kFrameWidth, kFrameHeight, kFrames, std::getenv("DISPLAY"));
    std::printf("%-44s %8.3f ms\n", "memcpy of the window's 8294400 bytes", copy_ms);
    for (bool varied : {false, true}) {
        GossamImage* frame = make_frame(varied);
        double draw_ms = time_drawing(L, frame);
        std::string draw_name = std::string(varied ? "varied alpha" : "opaque") + ", drawing alone";
        std::printf("%-44s %8.3f ms  %6.1fx memcpy\n", draw_name.c_str(), draw_ms, draw_ms / copy_ms);
        for (bool round_trip : {false, true}) {
            double ms = time_frames(L, frame, round_trip);
            std::string name = std::string(varied ? "varied alpha" : "opaque") + ", renderImage + forceUpdate" +
                               (round_trip ? " + sync" : "");
            std::printf("%-44s %8.3f ms  %6.1fx memcpy\n", name.c_str(), ms, ms / copy_ms);
        }
        gossam_kill_image(frame);
    }
    call(L, killWindow, 0);
    lua_close(L);
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    return 0;
}
