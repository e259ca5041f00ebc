// pcm_capture.hpp: what the engine plays, sample for sample. PcmCapture
// writes the run's ~/.asoundrc so that ALSA's "default" device is the file
// plugin over the null device, writing the raw stream into a FIFO that a
// thread of the test reads. Reading at a bounded rate makes playback take
// real time (so a sound can be paused in the middle); unbounded, a sound
// plays as fast as ALSA can write it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/app_dir.hpp"

namespace corvel_test {

struct StereoFrame {
    int16_t left, right;
    bool operator==(const StereoFrame&) const = default;
};

// Raw interleaved stereo 16-bit little-endian bytes as frames.
std::vector<StereoFrame> stereo_frames(const std::string& bytes, size_t from_byte = 0);

class PcmCapture {
  public:
    // bytes_per_second 0: read as fast as the data comes.
    explicit PcmCapture(const AppDir& app, size_t bytes_per_second = 0);
    ~PcmCapture();
    PcmCapture(const PcmCapture&) = delete;
    PcmCapture& operator=(const PcmCapture&) = delete;

    size_t size() const;
    std::vector<StereoFrame> frames(size_t from_byte = 0) const;
    // Waits until at least n bytes came; false after timeout_ms.
    bool wait_for_bytes(size_t n, int timeout_ms = 20000) const;
    // Waits until nothing came for quiet_ms.
    void wait_quiet(int quiet_ms = 300) const;

  private:
    void read_loop(size_t bytes_per_second);

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::string bytes_;
    std::thread reader_;
};

// The frame number that frame_id_samples wrote into a frame.
inline uint32_t frame_id(const StereoFrame& f) {
    return static_cast<uint32_t>(static_cast<uint16_t>(f.left)) |
           static_cast<uint32_t>(static_cast<uint16_t>(f.right)) << 16;
}

}  // namespace corvel_test
