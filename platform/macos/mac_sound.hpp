// mac_sound.hpp: a sound on macOS: one system player, whether it is playing
// and where it was last stopped. The records live in the engine-wide table
// of open sounds (platform/sound_table.hpp), whose mutex every Audio
// function holds for the whole of its work; the player's end-of-playback
// call takes it too.
#pragma once

#include <cstdint>

#include "platform/macos/mac_frameworks.hpp"
#include "platform/sound_table.hpp"

struct MacSound : OpenSound {
    bool isPlaying = false;
    SystemPlayer* player = nullptr;  // owned; given up with the record
    uint64_t lastStopOffset = 0;     // milliseconds
    double startSeconds = 0;         // of the current play
    bool looping = false;            // of the current play

    ~MacSound() override;

    // Starts at seconds, looping endlessly or once; isPlaying answers
    // whether the player started. A playing sound moves to the new start.
    void playAtOffset(double seconds, bool loop);
    // Only while playing: stops and keeps the position.
    void stop();
    // The position in milliseconds: the one heard while playing, else where
    // it was last stopped.
    uint64_t currentOffset() const;
    // The position heard, in milliseconds: the player's time (the system's
    // player counts what it has played, not what it has decoded ahead), as
    // on Linux never before the start of a play without loop, and 0 once
    // such a play has reached the end (a complete pass), before the
    // end-of-playback call has come.
    uint64_t heardOffset() const;
    // The player played to its end: not playing, position 0.
    void finished();
};

// Seconds as whole milliseconds, truncated; negative and NaN give 0, values
// beyond the unsigned 64-bit range its largest value.
uint64_t seconds_to_ms(double seconds);

// A start in milliseconds, read as unsigned (a negative one lies far beyond
// the end of any sound), as seconds.
double start_seconds(int64_t start_ms);
