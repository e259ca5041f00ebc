// mac_sound.cpp: each sound's states: open, playing, stopped (position
// kept) or finished (position 0).
#include "platform/macos/mac_sound.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

// A sound's position comes from its player while isPlaying is set, otherwise from lastStopOffset.
MacSound::~MacSound() {
    if (player != nullptr) mac_player_release(player);
}

void MacSound::playAtOffset(double seconds, bool loop) {
    startSeconds = seconds;
    looping = loop;
    isPlaying = mac_player_play(player, seconds, loop);
}

void MacSound::stop() {
    if (!isPlaying) return;
    mac_player_stop(player);
    lastStopOffset = heardOffset();
    isPlaying = false;
}

uint64_t MacSound::currentOffset() const { return isPlaying ? heardOffset() : lastStopOffset; }

uint64_t MacSound::heardOffset() const {
    double time = mac_player_time(player);
    if (looping) return seconds_to_ms(time);
    time = std::max(time, startSeconds);
    return time >= mac_player_duration(player) ? 0 : seconds_to_ms(time);
}

void MacSound::finished() {
    isPlaying = false;
    lastStopOffset = 0;
}

uint64_t seconds_to_ms(double seconds) {
    double ms = seconds * 1000;
    // Written negated so that NaN also gives 0; 1.2345 seconds gives 1234, the fraction being
    // dropped.
    if (!(ms > 0)) return 0;
    // Converting a double this large to uint64_t would be undefined.
    if (ms >= 18446744073709551616.0) return UINT64_MAX;  // 2^64
    return static_cast<uint64_t>(ms);
}

double start_seconds(int64_t start_ms) { return static_cast<double>(static_cast<uint64_t>(start_ms)) / 1000.0; }

void macos_on_sound_finished(const void* sound) {
    std::lock_guard<std::mutex> lock(playersMutex);
    // The pointer serves only as a lookup key, so a sound no longer in players is ignored.
    auto found = players.find(sound);
    if (found != players.end()) static_cast<MacSound*>(found->second.get())->finished();
}
