// audio_stop_bench: sound on a desktop's sound server. It starts a private
// PulseAudio daemon whose null sink plays in real time (its own socket,
// runtime and state folders and HOME in a temporary folder; killed with
// this process), points ALSA's "default" at it through the pulse plugin,
// and times Audio.pause, 50 times in each state of the playback thread:
//   writing   a 3 s sound, 150 to 600 ms in (the thread waits for room in
//             the server's buffer);
//   draining  a 0.3 s sound, 30 to 200 ms in (every frame is written; the
//             thread waits for them to play out);
//   looping   a looping 0.3 s sound, 350 to 800 ms in.
// Beside each: the anchor, a plain ALSA client's snd_pcm_drop and
// snd_pcm_close of a stream on the same server, the least a stop costs.
//
// It does so twice. First with a silent stream keeping the sink playing, and
// the sink recorded (its monitor): reading back where each sound stopped
// (every frame of the sounds carries its own number) gives the position
// error, the answer of Audio.pause less the position the sink played;
// beside it, the same for the frames written (the record's positionFrames
// at the stop), which is what a position that ignores the server's
// buffering would answer. Then with the sink idle between the sounds, as a
// desktop's is, where the server takes a second or more to report a stream
// drained: the latencies alone.
#include <alsa/asoundlib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend.hpp"
#include "platform/linux/asahi_audio.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kRate = 44100;
constexpr int kStops = 50;
constexpr const char* kSink = "corvel_bench";

struct Sound {
    const char* name;
    uint32_t base;    // number of the first frame
    uint32_t frames;
};
constexpr Sound kMusic{"music.wav", 2000000, kRate * 3};
constexpr Sound kEffect{"effect.wav", 1000000, kRate * 3 / 10};
constexpr Sound kLoop{"loop.wav", 3000000, kRate * 3 / 10};

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string le32(uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// A stereo 16-bit WAV whose frame i holds base + i: left the low 16 bits,
// right the high ones.
std::string numbered_wav(const Sound& sound) {
    std::string data;
    for (uint32_t i = sound.base; i < sound.base + sound.frames; ++i) data += le32(i);
    std::string fmt = std::string("\1\0\2\0", 4) + le32(kRate) + le32(kRate * 4) + std::string("\4\0\20\0", 4);
    return "RIFF" + le32(static_cast<uint32_t>(36 + data.size())) + "WAVEfmt " + le32(16) + fmt + "data" +
           le32(static_cast<uint32_t>(data.size())) + data;
}

// Starts a program that dies with this process, its standard streams from
// and to the files given.
pid_t start(const std::vector<std::string>& args, const std::string& in, const std::string& out,
            const std::string& err) {
    std::fflush(stdout);  // or the child's freopen would print it again
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (!freopen(in.c_str(), "r", stdin) || !freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr))
            _exit(126);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

bool accepts(const std::string& socket_path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
    return ok;
}

off_t file_size(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

struct Server {
    std::string dir, socket;
    std::vector<pid_t> pids;

    bool start_all() {
        char base[] = "/tmp/corvel-audio-bench-XXXXXX";
        if (mkdtemp(base) == nullptr) return false;
        dir = base;
        socket = dir + "/native";
        for (const char* sub : {"/home", "/run", "/state"}) mkdir((dir + sub).c_str(), 0700);
        const std::string server = "unix:" + socket;
        write_file(dir + "/server.pa", "load-module module-null-sink sink_name=" + std::string(kSink) +
                                           " format=s16le rate=44100 channels=2\n"
                                           "load-module module-native-protocol-unix socket=" + socket +
                                           " auth-anonymous=1\nset-default-sink " + kSink + "\n");
        write_file(dir + "/client.conf", "autospawn = no\ndefault-server = " + server + "\n");
        write_file(dir + "/home/.asoundrc", "pcm.!default {\n  type pulse\n  server \"" + server + "\"\n}\n");
        for (const Sound* s : {&kMusic, &kEffect, &kLoop}) write_file(dir + "/" + s->name, numbered_wav(*s));
        // This process is the sound client: its HOME holds the ALSA
        // configuration, and its libpulse spawns no daemon of its own.
        setenv("HOME", (dir + "/home").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", (dir + "/run").c_str(), 1);
        setenv("PULSE_STATE_PATH", (dir + "/state").c_str(), 1);
        setenv("PULSE_CLIENTCONFIG", (dir + "/client.conf").c_str(), 1);
        setenv("PULSE_SERVER", server.c_str(), 1);
        pids.push_back(start({"pulseaudio", "-n", "-F", dir + "/server.pa", "--daemonize=no", "--exit-idle-time=-1",
                              "--use-pid-file=no", "--system=no", "--realtime=no", "--high-priority=no",
                              "--no-cpu-limit", "--log-target=stderr"},
                             "/dev/null", dir + "/server.log", dir + "/server.log"));
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!accepts(socket)) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const std::vector<std::string> format = {"--server=" + server, "--raw", "--format=s16le", "--rate=44100",
                                                 "--channels=2", "--latency-msec=20"};
        std::vector<std::string> silence = {"pacat", "--playback"}, recorder = {"parec", "--device=" + std::string(kSink) + ".monitor"};
        silence.insert(silence.end(), format.begin(), format.end());
        recorder.insert(recorder.end(), format.begin(), format.end());
        pids.push_back(start(silence, "/dev/zero", "/dev/null", dir + "/silence.log"));
        pids.push_back(start(recorder, "/dev/null", dir + "/recording.raw", dir + "/recorder.log"));
        while (file_size(dir + "/recording.raw") < 4 * kRate / 10) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Ends the recorder and the silent stream (started last).
    void stop_keeping_playing() {
        for (int i = 0; i < 2 && pids.size() > 1; ++i) {
            kill(pids.back(), SIGTERM);
            waitpid(pids.back(), nullptr, 0);
            pids.pop_back();
        }
    }

    ~Server() {
        for (auto it = pids.rbegin(); it != pids.rend(); ++it) {
            kill(*it, SIGTERM);
            waitpid(*it, nullptr, 0);
        }
        std::error_code ignored;
        if (!dir.empty() && std::getenv("CORVEL_KEEP_BENCH_DIR") == nullptr) std::filesystem::remove_all(dir, ignored);
    }
};

double ms_since(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A fixed sequence of waits, the same in every run.
int next_wait(uint32_t& state, int from, int to) {
    state = state * 1664525u + 1013904223u;
    return from + static_cast<int>((state >> 8) % static_cast<uint32_t>(to - from + 1));
}

struct Stop {
    const Sound* sound;
    double ms;             // how long Audio.pause took
    int64_t answered;      // what it answered, ms
    uint64_t written;      // the frame after the last one written at the stop
};

void* open_sound(lua_State* L, const std::string& path) {
    lua_pushcfunction(L, OpenAudio);
    lua_pushstring(L, path.c_str());
    lua_call(L, 1, 2);
    void* handle = lua_touserdata(L, -2);
    lua_pop(L, 2);
    return handle;
}

void play(lua_State* L, void* handle, bool loop) {
    lua_pushcfunction(L, PlayAudio);
    lua_pushlightuserdata(L, handle);
    lua_pushboolean(L, loop);
    lua_pushinteger(L, 0);
    lua_call(L, 3, 1);
    lua_pop(L, 1);
}

Stop pause(lua_State* L, void* handle, const Sound& sound) {
    lua_pushcfunction(L, PauseAudio);
    lua_pushlightuserdata(L, handle);
    Clock::time_point from = Clock::now();
    lua_call(L, 1, 1);
    double took = ms_since(from);
    int64_t answered = lua_tointeger(L, -1);
    lua_pop(L, 1);
    uint64_t written = static_cast<AsahiAudioPlayer*>(handle)->positionFrames;
    return {&sound, took, answered, written};
}

// A plain client's stop: snd_pcm_drop and snd_pcm_close of a stream that
// holds half a second of frames.
double plain_stop() {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) != 0) return -1;
    snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, kRate, 1, 500000);
    std::vector<int16_t> quiet(2 * kRate / 2);
    snd_pcm_writei(pcm, quiet.data(), kRate / 2);
    sleep_ms(30);
    Clock::time_point from = Clock::now();
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
    return ms_since(from);
}

std::string figures(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    char text[96];
    std::snprintf(text, sizeof text, "min %7.2f  median %7.2f  max %7.2f", v.front(), v[v.size() / 2], v.back());
    return text;
}

// Where each sound stopped in the recording: the last frame of each stretch
// of its frames that silence ends (a loop's passes follow each other
// without silence), in order.
std::vector<uint32_t> stopped_at(const std::string& recording, const Sound& sound) {
    std::vector<uint32_t> ends;
    bool inside = false;
    uint32_t last = 0;
    for (size_t i = 0; i + 4 <= recording.size(); i += 4) {
        uint32_t id = static_cast<uint8_t>(recording[i]) | static_cast<uint8_t>(recording[i + 1]) << 8 |
                      static_cast<uint32_t>(static_cast<uint8_t>(recording[i + 2])) << 16 |
                      static_cast<uint32_t>(static_cast<uint8_t>(recording[i + 3])) << 24;
        bool ours = id >= sound.base && id < sound.base + sound.frames;
        if (ours) last = id - sound.base;
        if (inside && id == 0) ends.push_back(last);
        if (ours) inside = true;
        else if (id == 0) inside = false;
    }
    if (inside) ends.push_back(last);
    return ends;
}

double frames_to_ms(double frames) { return frames * 1000.0 / kRate; }

// The answer less the position played, the shorter way round on a loop.
double error_ms(double answered_frame, uint32_t played, const Sound& sound, bool loop) {
    double d = answered_frame - played;
    if (loop) {
        while (d > sound.frames / 2.0) d -= sound.frames;
        while (d < -(sound.frames / 2.0)) d += sound.frames;
    }
    return frames_to_ms(d);
}

struct State {
    const char* name;
    void* handle;
    const Sound* sound;
    bool loop;
    int from, to;  // ms between play and pause
    std::vector<Stop> stops;
    std::vector<double> plain;
};

// kStops stops in each state, taking turns, so that the machine's load falls
// on all of them alike.
void run_stops(lua_State* L, std::vector<State>& states) {
    uint32_t seed = 12345;
    for (State& s : states) s.stops.clear(), s.plain.clear();
    for (int i = 0; i < kStops; ++i) {
        for (State& s : states) {
            play(L, s.handle, s.loop);
            sleep_ms(next_wait(seed, s.from, s.to));
            s.stops.push_back(pause(L, s.handle, *s.sound));
            sleep_ms(60);  // silence between two stops, in the recording
            s.plain.push_back(plain_stop());
        }
    }
}

void print_latency(const std::vector<State>& states) {
    for (const State& s : states) {
        std::vector<double> took;
        for (const Stop& stop : s.stops) took.push_back(stop.ms);
        std::printf("  %-9s %s   anchor %s\n", s.name, figures(took).c_str(), figures(s.plain).c_str());
    }
}

}  // namespace

int main() {
    std::printf("audio_stop_bench: %d stops in each state on a private PulseAudio null sink; load average before: %s\n",
                kStops, load_average().c_str());
    Server server;
    if (!server.start_all()) {
        std::fprintf(stderr, "audio_stop_bench: the sound server did not come up (is pulseaudio installed? see %s)\n",
                     (server.dir + "/server.log").c_str());
        return 1;
    }
    lua_State* L = luaL_newstate();
    void* music = open_sound(L, server.dir + "/" + kMusic.name);
    void* effect = open_sound(L, server.dir + "/" + kEffect.name);
    void* loop = open_sound(L, server.dir + "/" + kLoop.name);
    if (music == nullptr || effect == nullptr || loop == nullptr) {
        std::fprintf(stderr, "audio_stop_bench: the sounds did not open\n");
        return 1;
    }
    std::vector<State> states = {
        {"writing", music, &kMusic, false, 150, 600, {}, {}},
        {"draining", effect, &kEffect, false, 30, 200, {}, {}},
        {"looping", loop, &kLoop, true, 350, 800, {}, {}},
    };
    run_stops(L, states);
    sleep_ms(500);  // the recorder writes the last of it
    std::ifstream in(server.dir + "/recording.raw", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string recording = bytes.str();

    int status = 0;
    std::printf("\nstop latency, ms, the sink kept playing (Audio.pause; anchor: a plain client's snd_pcm_drop +"
                " snd_pcm_close)\n");
    print_latency(states);
    std::printf("\nposition error, ms (answer less the position the sink played; anchor: the frames written)\n");
    for (State& s : states) {
        std::vector<uint32_t> ends = stopped_at(recording, *s.sound);
        if (ends.size() != s.stops.size()) {
            std::printf("  %-9s the recording holds %zu stops of %zu\n", s.name, ends.size(), s.stops.size());
            status = 1;
            continue;
        }
        std::vector<double> heard, written;
        for (size_t i = 0; i < ends.size(); ++i) {
            const Stop& stop = s.stops[i];
            heard.push_back(error_ms(static_cast<double>(stop.answered) * kRate / 1000, ends[i], *s.sound, s.loop));
            written.push_back(error_ms(static_cast<double>(stop.written), ends[i], *s.sound, s.loop));
        }
        std::printf("  %-9s %s   anchor %s\n", s.name, figures(heard).c_str(), figures(written).c_str());
    }

    // Without the silent stream and the recorder the sink idles between the
    // sounds, as a desktop's does: there a stream takes a second or more to
    // be reported drained.
    server.stop_keeping_playing();
    run_stops(L, states);
    std::printf("\nstop latency, ms, the sink idle between sounds\n");
    print_latency(states);

    lua_pushcfunction(L, ClearAudio);
    lua_call(L, 0, 0);
    lua_close(L);
    std::printf("\nload average after: %s\n", load_average().c_str());
    return status;
}
