// AudioPlayer.mm: a sound's system player (Mac-only): AudioPlayer wraps one
// AVAudioPlayer and is its delegate; and the sound operations of
// mac_frameworks.hpp.
//
// Whether the sound is playing and where it last stopped live once, in the
// C++ record MacSound (mac_sound.hpp), which decides every state; isPlaying
// and lastStopOffset are properties whose accessors read and write that
// record, looked up in the table of open sounds under its mutex (so they are
// not for use inside an Audio function, which holds it). The player is the
// one system object; sound names the record.
#import <AVFoundation/AVFoundation.h>

#include <mutex>
#include <string_view>

#include "platform/macos/mac_objc.h"
#include "platform/macos/mac_sound.hpp"

static_assert(std::string_view(kLogPlayerError) == "Error creating player: %@");

@interface AudioPlayer : NSObject <AVAudioPlayerDelegate> {
    AVAudioPlayer* _player;
    const void* _sound;
}
@property(nonatomic) BOOL isPlaying;
@property(nonatomic, strong) AVAudioPlayer* player;
@property(nonatomic) uint64_t lastStopOffset;
@property(nonatomic, readonly) const void* sound;

// The player of the file, prepared to play; nil (logged) when the system
// cannot open it.
- (instancetype)initWithURL:(NSURL*)url sound:(const void*)sound;
// Starts at seconds, once or looping endlessly; answers whether it started.
- (BOOL)playAtOffset:(double)seconds loop:(BOOL)loop;
- (void)stop;
- (double)currentTime;
@end

namespace {

// The record of the sound, with the table's mutex held by the caller.
MacSound* record_of(const void* sound) {
    auto found = players.find(sound);
    return found == players.end() ? nullptr : static_cast<MacSound*>(found->second.get());
}

AudioPlayer* player_of(SystemPlayer* handle) { return borrowed_object<AudioPlayer>(handle); }

}  // namespace

@implementation AudioPlayer

@synthesize player = _player;
@synthesize sound = _sound;

- (instancetype)initWithURL:(NSURL*)url sound:(const void*)sound {
    self = [super init];
    if (self == nil) return nil;
    NSError* error = nil;
    _player = [[AVAudioPlayer alloc] initWithContentsOfURL:url error:&error];
    if (_player == nil) {
        NSLog(@"Error creating player: %@", [error localizedDescription]);
        return nil;
    }
    _sound = sound;
    [_player setDelegate:self];
    [_player prepareToPlay];
    // Not playing, stopped at 0: how the record starts.
    return self;
}

- (BOOL)playAtOffset:(double)seconds loop:(BOOL)loop {
    [_player setCurrentTime:seconds];
    [_player setNumberOfLoops:loop ? -1 : 0];
    return [_player play];
}

- (void)stop {
    [_player stop];
}

- (double)currentTime {
    return [_player currentTime];
}

- (void)audioPlayerDidFinishPlaying:(AVAudioPlayer*)player successfully:(BOOL)flag {
    macos_on_sound_finished(_sound);
}

// ---- Accessors of the record's state ----

- (BOOL)isPlaying {
    std::lock_guard<std::mutex> lock(playersMutex);
    MacSound* record = record_of(_sound);
    return record != nullptr && record->isPlaying;
}

- (void)setIsPlaying:(BOOL)isPlaying {
    std::lock_guard<std::mutex> lock(playersMutex);
    if (MacSound* record = record_of(_sound)) record->isPlaying = isPlaying;
}

- (uint64_t)lastStopOffset {
    std::lock_guard<std::mutex> lock(playersMutex);
    MacSound* record = record_of(_sound);
    return record != nullptr ? record->lastStopOffset : 0;
}

- (void)setLastStopOffset:(uint64_t)offset {
    std::lock_guard<std::mutex> lock(playersMutex);
    if (MacSound* record = record_of(_sound)) record->lastStopOffset = offset;
}

@end

// ---- mac_frameworks.hpp: sound ----

SystemPlayer* mac_player_open(std::string_view path, const void* sound) {
    @autoreleasepool {
        NSURL* url = [NSURL fileURLWithPath:string_from_utf8(path)];
        AudioPlayer* player = [[AudioPlayer alloc] initWithURL:url sound:sound];
        return player != nil ? retained_handle<SystemPlayer>(player) : nullptr;
    }
}

bool mac_player_play(SystemPlayer* handle, double seconds, bool loop) {
    @autoreleasepool {
        return [player_of(handle) playAtOffset:seconds loop:loop];
    }
}

void mac_player_stop(SystemPlayer* handle) {
    @autoreleasepool {
        [player_of(handle) stop];
    }
}

double mac_player_time(SystemPlayer* handle) { return [player_of(handle) currentTime]; }

double mac_player_duration(SystemPlayer* handle) { return [[player_of(handle) player] duration]; }

void mac_player_release(SystemPlayer* handle) {
    @autoreleasepool {
        give_up_handle(handle);
    }
}
