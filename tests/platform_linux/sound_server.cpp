// sound_server.cpp: the private PulseAudio daemon of a test, its silent
// stream and the recorder of its sink.
#include "tests/platform_linux/sound_server.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

// Built with ThreadSanitizer, the runs take the suppressions of PulseAudio's
// client libraries (pulse.tsan.supp).
#if defined(__SANITIZE_THREAD__)
#define CORVEL_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVEL_TEST_TSAN 1
#endif
#endif
#ifndef CORVEL_TEST_TSAN
// Defined as 0 rather than left undefined, so that run_options can test it with a plain #if.
#define CORVEL_TEST_TSAN 0
#endif

namespace corvel_test {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kSink = "corvel_test";

// Whether a server accepts connections on the socket.
bool accepts(const std::string& socket_path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying one byte less than the array holds keeps the zero from the initialiser as
    // terminator.
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    // The socket file alone proves nothing: connect succeeds only once a server listens on it.
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// A missing file counts as 0 bytes, so the constructor can poll the recording before the recorder
// has created it.
off_t file_size(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// Lets the failure message and recorded() work when the file was never written.
std::string read_or_empty(const std::string& path) {
    try {
        return read_whole(path);
    } catch (const std::runtime_error&) {
        return "";
    }
}

}  // namespace

SoundServer::SoundServer(const AppDir& app, Sink sink) : dir_(app.file("sound-server")), socket_(dir_ + "/native") {
    // sun_path must also hold the terminating zero, so a path exactly as long as the array is
    // already refused. Checked before anything is started.
    if (socket_.size() >= sizeof(sockaddr_un::sun_path))
        throw std::runtime_error("the temporary folder's path is too long for a socket: " + socket_);
    for (const char* sub : {"home", "config", "state", "run"}) app.write("sound-server/" + std::string(sub) + "/.keep", "");
    chmod((dir_ + "/run").c_str(), 0700);
    const std::string server = "unix:" + socket_;
    app.write("sound-server/server.pa",
              "load-module module-null-sink sink_name=" + std::string(kSink) +
                  " format=s16le rate=" + std::to_string(kRate) + " channels=2\n"
                  "load-module module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1\n"
                  "set-default-sink " + kSink + "\n");
    app.write("sound-server/client.conf", "autospawn = no\ndefault-server = " + server + "\n");
    app.write("home/.asoundrc",
              "pcm.!default {\n  type pulse\n  server \"" + server + "\"\n}\n"
              "ctl.!default {\n  type pulse\n  server \"" + server + "\"\n}\n");

    const std::string watch = dir_ + "/watch.fifo";
    if (mkfifo(watch.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    // Read and write, so that opening it does not wait for the shell; the
    // shell's read ends when this descriptor closes, with the fixture or
    // with the process.
    watch_fd_ = open(watch.c_str(), O_RDWR | O_CLOEXEC);
    if (watch_fd_ < 0) throw std::runtime_error("cannot open the FIFO");

    ChildOptions options;
    options.cwd = dir_;
    options.env = {
        {"PATH", "/usr/bin:/bin"},
        {"HOME", dir_ + "/home"},
        {"XDG_CONFIG_HOME", dir_ + "/config"},
        {"XDG_RUNTIME_DIR", dir_ + "/run"},
        {"PULSE_RUNTIME_PATH", dir_ + "/run"},
        {"PULSE_STATE_PATH", dir_ + "/state"},
        {"PULSE_CLIENTCONFIG", dir_ + "/client.conf"},
        {"PULSE_SERVER", server},
        {"LANG", "C"},
    };
    // As root the daemon warns that it is meant for --system; as a private
    // daemon of one user it runs all the same.
    options.argv = {"/bin/sh", "-c",
                    "pulseaudio -n -F \"$1\" --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no "
                    "--realtime=no --high-priority=no --no-cpu-limit --log-target=stderr &\n"
                    "read ignored\n"
                    "kill $! 2>/dev/null\n"
                    "wait $!\n",
                    "sound-server", dir_ + "/server.pa"};
    // The shell's read ends only when the last write end of the FIFO is closed. That is why
    // watch_fd_ is opened with O_CLOEXEC: a child that inherited it would keep the daemon alive.
    options.stdin_file = watch;
    options.stdout_file = dir_ + "/server.log";
    options.stderr_file = dir_ + "/server.log";
    daemon_ = std::make_unique<ChildProcess>(options);

    // A throwing constructor never reaches the destructor, so the shut-down is done here. Closing
    // the FIFO makes the shell kill the daemon, and the log is read only after finish, when the
    // last messages are in it. The error is returned, and the caller throws it.
    auto fail = [&](const std::string& why) {
        close(watch_fd_);
        watch_fd_ = -1;
        daemon_->finish(10);
        return std::runtime_error("the sound server " + why + " (is pulseaudio installed? tools/install-deps.sh)\n" +
                                  read_or_empty(dir_ + "/server.log"));
    };
    // One deadline covers both waits, for the socket and for the first recorded sound.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!accepts(socket_)) {
        // Asked on each pass, so a daemon that dies at once is reported without waiting out the 30
        // seconds.
        if (!daemon_->running()) throw fail("ended at start-up");
        if (Clock::now() > deadline) throw fail("did not come up");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Player and recorder share the sink's own format, and it is also the layout stereo_frames
    // decodes, so the recording can be compared sample for sample.
    const std::vector<std::string> format = {"--server=" + server, "--raw", "--format=s16le",
                                             "--rate=" + std::to_string(kRate), "--channels=2", "--latency-msec=20"};
    // silence_ and recorder_ stay null here, which the destructor checks for, and recorded() finds
    // no file and gives no frames.
    if (sink == Sink::IdleBetweenSounds) return;
    // Copied from the daemon's options for the environment and working folder, so both clients
    // find this server; the command and the three streams are replaced.
    ChildOptions silence = options;
    silence.argv = {"pacat", "--playback"};
    silence.argv.insert(silence.argv.end(), format.begin(), format.end());
    silence.stdin_file = "/dev/zero";
    silence.stdout_file = silence.stderr_file = dir_ + "/silence.log";
    silence_ = std::make_unique<ChildProcess>(silence);
    ChildOptions recorder = options;
    recorder.argv = {"parec", "--device=" + std::string(kSink) + ".monitor"};
    recorder.argv.insert(recorder.argv.end(), format.begin(), format.end());
    recorder.stdin_file = "/dev/null";
    recorder.stdout_file = dir_ + "/recording.raw";
    recorder.stderr_file = dir_ + "/recorder.log";
    recorder_ = std::make_unique<ChildProcess>(recorder);
    // The sink plays (the recording grows) before any test sound starts.
    while (file_size(dir_ + "/recording.raw") < 4 * kRate / 20) {
        // The wait is for 4 * 44100 / 20 = 8820 bytes, which is 2205 frames or 50 ms of sound. If
        // either client ends early the recording might never grow, so that fails at once.
        if (!silence_->running() || !recorder_->running()) throw fail("refused the silent stream or the recorder");
        if (Clock::now() > deadline) throw fail("does not play");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

SoundServer::~SoundServer() {
    // Must come before finish: the open FIFO is what keeps the shell waiting, and finish would
    // otherwise run into its time-out.
    if (watch_fd_ >= 0) close(watch_fd_);
    daemon_->finish(10);
    // Both end when the daemon goes; a time-out kills them.
    if (silence_) silence_->finish(10);
    if (recorder_) recorder_->finish(10);
}

RunOptions SoundServer::run_options() const {
    RunOptions options;
    options.env["PULSE_SERVER"] = "unix:" + socket_;
    options.env["PULSE_CLIENTCONFIG"] = dir_ + "/client.conf";
#if CORVEL_TEST_TSAN
    // Options already in the environment are kept in front, joined by a colon: "a=1" becomes
    // "a=1:suppressions=...". An empty variable counts as unset, which avoids a leading colon.
    const char* given = std::getenv("TSAN_OPTIONS");
    std::string tsan = given != nullptr && *given != '\0' ? std::string(given) + ":" : "";
    options.env["TSAN_OPTIONS"] = tsan + "suppressions=" + source_path("tests/platform_linux/pulse.tsan.supp");
#endif
    return options;
}

// Reads the whole file again on each call, so a later call during play can return more frames.
// Frame i lies i / 44100 seconds into the recording, and a frame only half written at the end is
// left out.
std::vector<StereoFrame> SoundServer::recorded() const { return stereo_frames(read_or_empty(dir_ + "/recording.raw")); }

}  // namespace corvel_test
