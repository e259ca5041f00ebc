// asahi_audio.hpp: sounds on Linux: WAV decoding, conversion of other
// formats by external programs, and playback through ALSA's "default"
// device with one thread per playing sound.
//
// A stop never waits for the device: the playback thread waits in poll on
// the device's descriptors and the sound's wake-up descriptor, so a stop
// wakes it at once, whether it waits for room to write or for the last
// frames to play out, and it drops whatever the device still holds. The
// position it publishes is the one heard: the frames handed to the device
// less those the device still holds (a sound server buffers half a second
// or more).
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
    std::atomic<uint64_t> positionMs{0};      // the position heard; 0 after a complete pass without loop
    // Readable when a stop was requested: the playback thread polls it
    // beside the device. -1 when the system gave none (the thread then looks
    // at stopRequested every few milliseconds).
    int wakeFd = -1;

    AsahiAudioPlayer();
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

// Asks the sound's playback thread, if any, to stop, and wakes it.
void requestStop(AsahiAudioPlayer& player);
// Stops the sound's playback thread, if any, and waits for it to end
// (requestStop, then the join): a few milliseconds, whatever the thread was
// doing.
void stopSound(AsahiAudioPlayer& player);

// The first frame of a start offset in milliseconds: startMs * rate / 1000,
// never beyond total, without overflow.
uint64_t start_frame(uint64_t startMs, uint32_t rate, uint64_t total);

// The frame a listener hears after a play that started at frame start of a
// sound of total frames has handed `handed` frames to the device, of which
// the device still holds `held`: never before start on the first pass, never
// past total without loop, and with loop counted round from frame 0 on each
// later pass.
uint64_t heard_frame(uint64_t start, uint64_t handed, uint64_t held, uint64_t total, bool loop);
