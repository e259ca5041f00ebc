// audio_playback.cpp: the playback thread of a sound: blocks of samples
// written to ALSA's "default" device, the position published as it goes.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

#include "platform/linux/asahi_audio.hpp"

namespace {

constexpr snd_pcm_uframes_t kBlockFrames = 1024;
constexpr unsigned int kLatencyMicroseconds = 500000;

void publish(AsahiAudioPlayer& player, uint64_t frame) {
    player.positionFrames = frame;
    player.positionMs = frame * 1000 / player.sampleRate;
}

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};

// Writes from frame p on; answers the frame reached.
uint64_t writeBlocks(AsahiAudioPlayer& player, snd_pcm_t* pcm, uint64_t p, bool loop) {
    const uint64_t total = player.samples.size() / 2;
    while (!player.stopRequested) {
        if (p >= total) {
            if (!loop) break;
            p = 0;
            player.positionFrames = 0;
        }
        snd_pcm_uframes_t count = static_cast<snd_pcm_uframes_t>(std::min<uint64_t>(total - p, kBlockFrames));
        snd_pcm_sframes_t written = snd_pcm_writei(pcm, player.samples.data() + p * 2, count);
        if (written == -EPIPE) {
            snd_pcm_prepare(pcm);
        } else if (written < 0) {
            if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) break;
        } else if (written > 0) {
            p += static_cast<uint64_t>(written);
            publish(player, p);
        }
    }
    return p;
}

}  // namespace

uint64_t start_frame(uint64_t startMs, uint32_t rate, uint64_t total) {
    if (rate != 0 && startMs > std::numeric_limits<uint64_t>::max() / rate) return total;
    return std::min(total, startMs * rate / 1000);
}

void playbackMain(AsahiAudioPlayer* player, uint64_t startMs, bool loop) {
    AsahiAudioPlayer& p = *player;
    if (!p.samples.empty() && p.sampleRate != 0) {
        snd_pcm_t* opened = nullptr;
        // Opened without blocking, so a device held by someone else fails
        // at once instead of keeping this thread (and a script waiting to
        // stop it) waiting; writing then blocks as usual.
        if (snd_pcm_open(&opened, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) == 0) {
            std::unique_ptr<snd_pcm_t, PcmCloser> pcm(opened);
            if (snd_pcm_nonblock(opened, 0) == 0 &&
                snd_pcm_set_params(opened, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2,
                                   p.sampleRate, 1, kLatencyMicroseconds) == 0) {
                const uint64_t total = p.samples.size() / 2;
                uint64_t frame = start_frame(startMs, p.sampleRate, total);
                publish(p, frame);
                frame = writeBlocks(p, opened, frame, loop);
                if (p.stopRequested) {
                    snd_pcm_drop(opened);
                } else {
                    snd_pcm_drain(opened);
                    if (!loop && frame >= total) p.positionMs = 0;
                }
            }
        }
    }
    p.playing = false;
}

void stopSound(AsahiAudioPlayer& player) {
    if (player.playing) player.stopRequested = true;
    if (player.thread.joinable()) player.thread.join();
    player.playing = false;
}

AsahiAudioPlayer::~AsahiAudioPlayer() {
    stopSound(*this);
    if (!tempPath.empty()) std::remove(tempPath.c_str());
}
