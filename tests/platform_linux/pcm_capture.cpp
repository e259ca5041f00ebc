// pcm_capture.cpp: the FIFO behind the test's ALSA "default" device.
#include "tests/platform_linux/pcm_capture.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace corvel_test {

namespace {
using Clock = std::chrono::steady_clock;
}

// The FIFO and .asoundrc are in place once this returns, so construct the capture before starting
// the run that is to play into it.
PcmCapture::PcmCapture(const AppDir& app, size_t bytes_per_second) {
    std::string fifo = app.file("home/pcm.fifo");
    if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    app.write("home/.asoundrc",
              "pcm.!default {\n"
              "  type file\n"
              "  slave.pcm \"null\"\n"
              "  file \"" + fifo + "\"\n"
              "  format \"raw\"\n"
              "}\n");
    // Opened non-blocking, the read end does not wait for a writer. A blocking open would hang
    // here, since the game that writes starts only later.
    fd_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open the FIFO");
    // The smallest pipe, so a paced reader holds the writer close behind it.
    fcntl(fd_, F_SETPIPE_SZ, 4096);
    // Started last, because read_loop uses fd_ from its first pass.
    reader_ = std::thread([this, bytes_per_second] { read_loop(bytes_per_second); });
}

PcmCapture::~PcmCapture() {
    // The flag comes before the join or the loop would not end, and the close comes after it so
    // that the thread never polls a closed descriptor.
    stop_ = true;
    reader_.join();
    close(fd_);
}

void PcmCapture::read_loop(size_t bytes_per_second) {
    Clock::time_point next = Clock::now();
    char buf[4096];
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // The 5 ms limit lets the loop see stop_ while nothing plays.
        if (poll(&p, 1, 5) <= 0) continue;
        ssize_t n = read(fd_, buf, bytes_per_second == 0 ? sizeof buf : 1024);
        // After a writer has closed, poll reports the hang-up at once, so without the sleep this
        // branch would spin.
        if (n <= 0) {
            // No writer (between two plays): nothing to read for now.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            bytes_.append(buf, static_cast<size_t>(n));
        }
        if (bytes_per_second != 0) {
            // Each read books the time its bytes last: 1024 bytes at 176400 a second take 5804
            // microseconds. Taking the later of next and now means that a silent gap earns no
            // credit, so the sound after it is not read in a burst.
            next = std::max(next, Clock::now()) +
                   std::chrono::microseconds(static_cast<int64_t>(n) * 1000000 / static_cast<int64_t>(bytes_per_second));
            std::this_thread::sleep_until(next);
        }
    }
}

size_t PcmCapture::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_.size();
}

std::vector<StereoFrame> stereo_frames(const std::string& bytes, size_t from_byte) {
    std::vector<StereoFrame> out;
    // An unfinished frame at the end is dropped: 10 bytes give 2 frames. from_byte should be a
    // multiple of 4, or the channels and byte halves get mixed up.
    for (size_t i = from_byte; i + 4 <= bytes.size(); i += 4) {
        auto sample = [&](size_t at) {
            return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                                              static_cast<uint8_t>(bytes[at + 1]) << 8));
        };
        out.push_back({sample(i), sample(i + 2)});
    }
    return out;
}

std::vector<StereoFrame> PcmCapture::frames(size_t from_byte) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stereo_frames(bytes_, from_byte);
}

bool PcmCapture::wait_for_bytes(size_t n, int timeout_ms) const {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (size() < n) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void PcmCapture::wait_quiet(int quiet_ms) const {
    size_t seen = size();
    auto quiet_since = Clock::now();
    // Data that keeps coming ends the wait after 20 seconds, and the caller is not told which of
    // the two happened.
    auto give_up = quiet_since + std::chrono::seconds(20);
    while (Clock::now() - quiet_since < std::chrono::milliseconds(quiet_ms) && Clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        size_t now = size();
        if (now != seen) {
            seen = now;
            quiet_since = Clock::now();
        }
    }
}

}  // namespace corvel_test
