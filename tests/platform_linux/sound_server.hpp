// sound_server.hpp: a desktop's sound server behind ALSA's "default", for
// one test: a private PulseAudio daemon (no system or user daemon, nothing
// autospawned) whose null sink plays in real time, on a socket in the test's
// folder, and the run's ~/.asoundrc pointing "default" at it through the
// pulse plugin. Either a silent stream keeps the sink playing and its
// monitor, everything the sink played, is recorded as one unbroken timeline
// from the start; or the sink idles between sounds, as a desktop's does
// (and then takes up to a second or two to report a stream drained), and
// nothing is recorded.
//
// The daemon runs under a shell that reads a FIFO the test holds open and
// kills the daemon when that read ends: when the fixture is destroyed, and
// when the test process dies without destroying it. The recorder and the
// silent stream end with the daemon.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/harness/app_dir.hpp"
#include "tests/harness/child_process.hpp"
#include "tests/platform_linux/pcm_capture.hpp"

namespace corvel_test {

class SoundServer {
  public:
    // The sink's rate: the sounds the tests play have it, so that the server
    // passes their samples on unchanged.
    static constexpr int kRate = 44100;

    enum class Sink { KeptPlaying, IdleBetweenSounds };

    // Starts the daemon (and, KeptPlaying, the silent stream and the
    // recorder) and writes the run's ~/.asoundrc; throws std::runtime_error,
    // with the daemon's log, when the server does not come up.
    explicit SoundServer(const AppDir& app, Sink sink = Sink::KeptPlaying);
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // The environment that keeps a run's sound client on this server.
    RunOptions run_options() const;
    // What the sink played since the recorder started (KeptPlaying).
    std::vector<StereoFrame> recorded() const;

  private:
    std::string dir_, socket_;
    int watch_fd_ = -1;
    std::unique_ptr<ChildProcess> daemon_, silence_, recorder_;
};

}  // namespace corvel_test
