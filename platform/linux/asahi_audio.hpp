// asahi_audio.hpp: sounds on Linux: WAV decoding, conversion of other
// formats by external programs, and playback through ALSA's "default"
// device with one thread per playing sound.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/sound_table.hpp"

struct AsahiAudioPlayer : OpenSound {
    std::vector<int16_t> samples;  // interleaved stereo, left then right
    uint32_t sampleRate = 0;
    std::string tempPath;          // converted WAV in /tmp; empty for a WAV opened directly
    std::thread thread;            // the current playback thread
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> playing{false};
    std::atomic<uint64_t> positionFrames{0};  // next frame to write
    std::atomic<uint64_t> positionMs{0};

    // Stops playback (the thread never outlives its samples) and deletes the
    // temporary WAV file.
    ~AsahiAudioPlayer() override;
};

struct DecodedAudio {
    std::vector<int16_t> samples;  // interleaved stereo
    uint32_t sampleRate = 0;
};

// The open sounds are the engine-wide table's (platform/sound_table.hpp):
// every record in it is an AsahiAudioPlayer. On Linux its mutex is held only
// while the table is searched or changed, never while a playback thread is
// joined; the sounds still open at exit are released with the table.

// Reads a PCM WAV file of 8 or 16 bits into stereo 16-bit samples.
bool decodeWav(const std::string& path, DecodedAudio& out);

// The text in single quotes for the POSIX shell.
std::string shellQuote(const std::string& text);

// Converts a non-WAV file to a WAV file in /tmp with the first external
// converter that succeeds; answers its path, or "" when none did.
std::string convertToWav(const std::string& path);

// The body of a playback thread.
void playbackMain(AsahiAudioPlayer* player, uint64_t startMs, bool loop);

// Stops the sound's playback thread, if any, and waits for it to end.
void stopSound(AsahiAudioPlayer& player);

// The first frame of a start offset in milliseconds: startMs * rate / 1000,
// never beyond total, without overflow.
uint64_t start_frame(uint64_t startMs, uint32_t rate, uint64_t total);
