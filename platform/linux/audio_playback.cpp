// audio_playback.cpp: the playback thread of a sound: blocks of samples
// written to ALSA's "default" device, then the last of them left to play
// out, the position heard published as it goes; and the stop that wakes it.
//
// The device is used without blocking. Where a blocking write or
// snd_pcm_drain would wait inside ALSA (for room in a sound server's buffer
// of half a second, or for all of it to play), the thread waits in poll on
// the device's descriptors and the sound's wake-up descriptor instead, so a
// stop reaches it at once and snd_pcm_drop discards what is still pending.
#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <limits>
#include <optional>

#include "platform/linux/asahi_audio.hpp"

namespace {

constexpr snd_pcm_uframes_t kBlockFrames = 1024;
constexpr unsigned int kLatencyMicroseconds = 500000;
// The longest the thread waits without looking at the device (and at
// stopRequested) again: a bound for devices whose descriptors never wake,
// and for a system that gave no wake-up descriptor.
constexpr int kLongestWaitMs = 20;
// How long the last frames may take to play out beyond what the device said
// it held, before the thread stops waiting for a device that does not play.
constexpr auto kPlayOutGrace = std::chrono::seconds(1);

using Clock = std::chrono::steady_clock;

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};

// One play of a sound, from its start frame on.
struct Run {
    AsahiAudioPlayer& player;
    snd_pcm_t* pcm;
    uint64_t total;       // frames of the sound
    uint64_t start;       // first frame of this play
    bool loop;
    uint64_t next;        // next frame to write
    uint64_t handed = 0;  // frames handed to the device since the start
    std::vector<pollfd> fds;  // the device's descriptors, then the wake-up one
    int deviceFds = 0;
    std::optional<Clock::time_point> underrunSince;  // while the device has stopped playing
    uint64_t heldAtUnderrun = 0;
};

// Frames the device holds that were not heard yet; 0 when it cannot say.
uint64_t framesHeld(snd_pcm_t* pcm) {
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm, &delay) < 0 || delay < 0) return 0;
    return static_cast<uint64_t>(delay);
}

void publishHeard(Run& run, uint64_t held) {
    uint64_t frame = heard_frame(run.start, run.handed, held, run.total, run.loop);
    run.player.positionMs = frame * 1000 / run.player.sampleRate;
}

bool woken(const Run& run) { return (run.fds.back().revents & POLLIN) != 0; }

// Waits until the device can take more frames, a stop is requested or
// kLongestWaitMs passed.
void waitForRoom(Run& run) {
    const auto until = Clock::now() + std::chrono::milliseconds(kLongestWaitMs);
    while (!run.player.stopRequested) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return;
        int ready = poll(run.fds.data(), run.fds.size(), static_cast<int>(left) + 1);
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0 || woken(run)) continue;  // the loop looks at stopRequested
        unsigned short revents = 0;
        if (snd_pcm_poll_descriptors_revents(run.pcm, run.fds.data(), static_cast<unsigned>(run.deviceFds),
                                             &revents) < 0 ||
            (revents & (POLLOUT | POLLERR | POLLNVAL)) != 0)
            return;
    }
}

// Sleeps for ms milliseconds, or until a stop is requested.
void waitForStop(Run& run, int ms) {
    // Without a wake-up descriptor (-1, which poll skips) this only sleeps.
    poll(&run.fds.back(), 1, ms);
}

// Writes from run.next on, in blocks, until the sound's end (without loop)
// or a stop; false when the device failed.
bool writeBlocks(Run& run) {
    AsahiAudioPlayer& player = run.player;
    while (!player.stopRequested) {
        if (run.next >= run.total) {
            if (!run.loop) return true;
            run.next = 0;
            player.positionFrames = 0;
        }
        auto count = static_cast<snd_pcm_uframes_t>(std::min<uint64_t>(run.total - run.next, kBlockFrames));
        snd_pcm_sframes_t written = snd_pcm_writei(run.pcm, player.samples.data() + run.next * 2, count);
        if (written == -EAGAIN) {
            waitForRoom(run);
        } else if (written == -EPIPE) {
            snd_pcm_prepare(run.pcm);  // an underrun: go on writing
        } else if (written < 0) {
            if (snd_pcm_recover(run.pcm, static_cast<int>(written), 1) < 0) return false;
        } else if (written > 0) {
            run.next += static_cast<uint64_t>(written);
            run.handed += static_cast<uint64_t>(written);
            player.positionFrames = run.next;
            publishHeard(run, framesHeld(run.pcm));
        }
    }
    return true;
}

// Frames the device holds that were not heard yet, counting down in real
// time from the last figure it gave once it stopped playing (an underrun
// after the last frame: a sound server's plugin then keeps answering what
// its own output still held at that moment).
uint64_t framesHeldNow(Run& run) {
    if (snd_pcm_state(run.pcm) != SND_PCM_STATE_XRUN) {
        run.underrunSince.reset();
        return framesHeld(run.pcm);
    }
    if (!run.underrunSince) {
        run.underrunSince = Clock::now();
        run.heldAtUnderrun = framesHeld(run.pcm);
    }
    auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *run.underrunSince).count();
    uint64_t played = static_cast<uint64_t>(elapsedMs) * run.player.sampleRate / 1000;
    return run.heldAtUnderrun > played ? run.heldAtUnderrun - played : 0;
}

// Whether the device is a sound server's plugin (an external plugin, as
// PulseAudio's and PipeWire's are), whose drain waits on the server, a
// second or more after the last frame was heard, where no stop reaches it.
// Such a plugin keeps no frames beyond those it says it holds, so once it
// holds none there is nothing left to drain.
bool drainWaitsOnAServer(snd_pcm_t* pcm) {
    snd_pcm_type_t type = snd_pcm_type(pcm);
    return type == SND_PCM_TYPE_IOPLUG || type == SND_PCM_TYPE_EXTPLUG;
}

// Everything is written: waits while the device plays it out, then drains
// what little it may still hold (a file device writes out its last bytes
// there; it says it holds none, as its null device does). A stop meanwhile
// ends the wait at once.
void playOut(Run& run) {
    AsahiAudioPlayer& player = run.player;
    // A sound shorter than the device's buffer never reached the start
    // threshold: only a drain would start it.
    if (snd_pcm_state(run.pcm) == SND_PCM_STATE_PREPARED) snd_pcm_start(run.pcm);
    uint64_t held = framesHeldNow(run);
    const auto giveUp = Clock::now() + std::chrono::milliseconds(held * 1000 / player.sampleRate) + kPlayOutGrace;
    while (!player.stopRequested && held > 0 && Clock::now() < giveUp) {
        publishHeard(run, held);
        auto ms = static_cast<int>(std::min<uint64_t>(held * 1000 / player.sampleRate, kLongestWaitMs));
        waitForStop(run, std::max(ms, 1));
        held = framesHeldNow(run);
    }
    if (player.stopRequested || drainWaitsOnAServer(run.pcm)) return;
    snd_pcm_drain(run.pcm);
}

void play(AsahiAudioPlayer& player, snd_pcm_t* pcm, uint64_t start, bool loop) {
    const uint64_t total = player.samples.size() / 2;
    Run run{player, pcm, total, start, loop, start, 0, {}, 0, {}, 0};
    int count = snd_pcm_poll_descriptors_count(pcm);
    if (count < 0) count = 0;
    run.fds.resize(static_cast<size_t>(count) + 1);
    run.deviceFds = snd_pcm_poll_descriptors(pcm, run.fds.data(), static_cast<unsigned>(count));
    if (run.deviceFds < 0) run.deviceFds = 0;
    run.fds.resize(static_cast<size_t>(run.deviceFds) + 1);
    run.fds.back() = pollfd{player.wakeFd, POLLIN, 0};

    bool deviceFine = writeBlocks(run);
    if (deviceFine && !player.stopRequested) playOut(run);
    if (player.stopRequested) {
        // What was heard up to now; the rest is dropped unheard.
        publishHeard(run, framesHeldNow(run));
        snd_pcm_drop(pcm);
    } else if (deviceFine && !loop && run.next >= total) {
        player.positionMs = 0;  // a complete pass
    }
}

}  // namespace

uint64_t start_frame(uint64_t startMs, uint32_t rate, uint64_t total) {
    if (rate != 0 && startMs > std::numeric_limits<uint64_t>::max() / rate) return total;
    return std::min(total, startMs * rate / 1000);
}

uint64_t heard_frame(uint64_t start, uint64_t handed, uint64_t held, uint64_t total, bool loop) {
    const uint64_t heard = handed > held ? handed - held : 0;
    if (!loop) return heard >= total - std::min(start, total) ? total : start + heard;
    if (total == 0) return 0;
    const uint64_t from = start % total, on = heard % total;  // (from + on) % total, without overflow
    return from >= total - on ? from - (total - on) : from + on;
}

void playbackMain(AsahiAudioPlayer* player, uint64_t startMs, bool loop) {
    AsahiAudioPlayer& p = *player;
    if (!p.samples.empty() && p.sampleRate != 0) {
        // Until the device plays, the position is the start: nothing was heard.
        const uint64_t total = p.samples.size() / 2;
        const uint64_t start = start_frame(startMs, p.sampleRate, total);
        p.positionFrames = start;
        p.positionMs = start * 1000 / p.sampleRate;
        snd_pcm_t* opened = nullptr;
        // Opened without blocking, so a device held by someone else fails at
        // once instead of keeping this thread (and a script waiting to stop
        // it) waiting; it stays so: the waits are this thread's own.
        if (snd_pcm_open(&opened, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) == 0) {
            std::unique_ptr<snd_pcm_t, PcmCloser> pcm(opened);
            if (snd_pcm_set_params(opened, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, p.sampleRate, 1,
                                   kLatencyMicroseconds) == 0)
                play(p, opened, start, loop);
        }
    }
    p.playing = false;
}

void requestStop(AsahiAudioPlayer& player) {
    if (!player.playing) return;
    player.stopRequested = true;
    if (player.wakeFd >= 0) {
        uint64_t one = 1;
        ssize_t ignored = write(player.wakeFd, &one, sizeof one);
        (void)ignored;  // a counter already signalled wakes the thread all the same
    }
}

void stopSound(AsahiAudioPlayer& player) {
    requestStop(player);
    if (player.thread.joinable()) player.thread.join();
    player.playing = false;
    if (player.wakeFd >= 0) {
        uint64_t count = 0;
        ssize_t ignored = read(player.wakeFd, &count, sizeof count);  // ready for the next play
        (void)ignored;
    }
}

AsahiAudioPlayer::AsahiAudioPlayer() : wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

AsahiAudioPlayer::~AsahiAudioPlayer() {
    stopSound(*this);
    if (wakeFd >= 0) close(wakeFd);
    if (!tempPath.empty()) std::remove(tempPath.c_str());
}
