// Sound through a desktop's sound server: ALSA's "default" is a private
// PulseAudio daemon whose null sink plays in real time (sound_server.hpp).
// Such a server buffers half a second or more, so these check what the file
// device cannot show: every stop returns at once whatever the playback
// thread is doing, and the position Audio.pause answers is the one the sink
// played, read back from the recording of the sink: every frame of the
// sounds carries its own number (frame_id_samples).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/app_dir.hpp"
#include "tests/platform_linux/background_game.hpp"
#include "tests/platform_linux/sound_server.hpp"
#include "tests/platform_linux/wav_fixture.hpp"

using namespace corvel_test;

namespace {

constexpr uint32_t kRate = SoundServer::kRate;
// The sounds: a short effect, shorter than the server's buffer (half a
// second), and a long piece of music; their frames are numbered from these
// bases on.
constexpr uint32_t kEffectBase = 1000000, kEffectFrames = kRate * 45 / 100;
constexpr uint32_t kMusicBase = 2000000, kMusicFrames = kRate * 3;
// A call that waited for the server's buffer blocked for half a second to
// two seconds; one that returns promptly takes milliseconds, even under a
// sanitizer on a loaded machine.
constexpr int kPromptMs = 300;
// A position the sink played, against the position answered: some 400 ms
// apart and more when the answer counted the frames written.
constexpr uint32_t kHeardTolerance = kRate / 10;
// The sink may leave out the first few milliseconds of a stream from its
// recording.
constexpr uint32_t kRecordingStartSlack = kRate / 20;

void write_sounds(const AppDir& app) {
    app.write("home/effect.wav", wav16(2, kRate, frame_id_samples(kEffectFrames, kEffectBase)));
    app.write("home/music.wav", wav16(2, kRate, frame_id_samples(kMusicFrames, kMusicBase)));
}

uint32_t frame_of_ms(int64_t ms) { return static_cast<uint32_t>(ms * kRate / 1000); }

// A stretch of the recording where the frames of one sound follow each
// other; first and last are frame numbers within the sound.
struct Stretch {
    uint32_t first, last;
};

// The stretches of one sound in the recording, in order.
std::vector<Stretch> stretches(const std::vector<StereoFrame>& recording, uint32_t base, uint32_t frames) {
    std::vector<Stretch> out;
    bool inside = false;
    uint32_t previous = 0;
    for (const StereoFrame& f : recording) {
        uint32_t id = frame_id(f);
        bool ours = id >= base && id < base + frames;
        if (ours && inside && id == previous + 1) {
            out.back().last = id - base;
        } else if (ours) {
            out.push_back({id - base, id - base});
        }
        inside = ours;
        previous = id;
    }
    return out;
}

std::string describe(const std::vector<Stretch>& list) {
    std::ostringstream s;
    for (const Stretch& st : list) s << " [" << st.first << ", " << st.last << "]";
    return s.str();
}

// name=value words of a line.
std::map<std::string, int64_t> values(const std::string& line) {
    std::map<std::string, int64_t> out;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        size_t eq = word.find('=');
        if (eq != std::string::npos) out[word.substr(0, eq)] = std::stoll(word.substr(eq + 1));
    }
    return out;
}

// On a sink that idles between sounds, as a desktop's does, the server
// reports a stream drained a second or two after its last frame played.
TEST(AudioServer, EveryStopReturnsAtOnce) {
    AppDir app;
    SoundServer server(app, SoundServer::Sink::IdleBetweenSounds);
    write_sounds(app);
    BackgroundGame game(app, R"(
local home = os.getenv('HOME') .. '/'
local effect = Audio.open(home .. 'effect.wav')
local music = Audio.open(home .. 'music.wav')
local other = Audio.open(home .. 'music.wav')
local words = {}
local function timed(name, f, ...)
  local from = Corvel.getGlobalTime()
  local result = f(...)
  words[#words + 1] = name .. '=' .. (Corvel.getGlobalTime() - from)
  return result
end
-- The effect fits in the server's buffer: every frame is written at once
-- and the thread waits for them to play out.
Audio.play(effect, false, 0)
Corvel.sleep(100)
timed('replay', Audio.play, effect, false, 0)
Corvel.sleep(150)
local effect_at = timed('pause_playing_out', Audio.pause, effect)
words[#words + 1] = 'effect_at=' .. effect_at
-- The music does not: the thread waits for room in the buffer.
Audio.play(music, false, 0)
Corvel.sleep(500)
timed('pause_writing', Audio.pause, music)
Audio.play(music, true, 0)
Corvel.sleep(300)
timed('pause_looping', Audio.pause, music)
Audio.play(music, false, 0)
Corvel.sleep(200)
timed('free', Audio.free, music)
Audio.play(effect, true, 0)
Audio.play(other, true, 0)
Corvel.sleep(300)
timed('clear', Audio.clear)
print(table.concat(words, ' '))
-- The process ends while the effect plays out.
Audio.play(effect, false, 0)
Corvel.sleep(20)
tell('exiting')
)",
                        server.run_options());
    ASSERT_TRUE(game.wait_for("exiting"));
    auto exiting = std::chrono::steady_clock::now();
    RunResult r = game.finish();
    auto exit_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - exiting).count();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::map<std::string, int64_t> took = values(r.out);
    for (const char* call : {"replay", "pause_playing_out", "pause_writing", "pause_looping", "free", "clear"}) {
        ASSERT_EQ(took.count(call), 1u) << call << " missing from: " << r.out;
        EXPECT_LE(took[call], kPromptMs) << call << " blocked: " << r.out;
    }
    EXPECT_LE(exit_ms, kPromptMs) << "the exit waited for the effect to play out";
    // Stopped 150 ms in, the effect was neither played out (0) nor answered
    // as far as it was written (its whole length).
    EXPECT_GT(took["effect_at"], 0);
    EXPECT_LT(took["effect_at"], 250);
}

TEST(AudioServer, PauseAnswersThePositionHeard) {
    AppDir app;
    SoundServer server(app);
    write_sounds(app);
    BackgroundGame game(app, R"(
local home = os.getenv('HOME') .. '/'
local music = Audio.open(home .. 'music.wav')
local effect = Audio.open(home .. 'effect.wav')
Audio.play(music, false, 0)
Corvel.sleep(600)
local first = Audio.pause(music)
Corvel.sleep(200)
Audio.play(music, false, first)  -- on from where the listener stopped hearing
Corvel.sleep(500)
oldAudio, pagenum, previousMode = music, 1, 2
Corvel.saveGame(0)               -- pauses, records the position, plays on from it
Corvel.sleep(400)
local last = Audio.pause(music)
Audio.play(effect, true, 0)
Corvel.sleep(1000)
local looped = Audio.pause(effect)
Audio.play(effect, false, 0)     -- nobody stops this one
Corvel.sleep(1500)
print('first=' .. first, 'saved=' .. loadOffset, 'last=' .. last, 'looped=' .. looped,
      'ended=' .. Audio.pause(effect))
)",
                        server.run_options());
    RunResult r = game.finish();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::map<std::string, int64_t> at = values(r.out);
    ASSERT_EQ(at.size(), 5u) << r.out;
    EXPECT_NE(app.read("Resources/volatile/save0.gossam").find("loadOffset = " + std::to_string(at["saved"]) + "\n"),
              std::string::npos);
    EXPECT_EQ(at["ended"], 0);  // a complete pass
    EXPECT_GE(at["saved"], at["first"]);
    EXPECT_GE(at["last"], at["saved"]);

    // The music: played from 0 and paused, resumed, paused and resumed by
    // the save, paused. Each stretch ends where the answer said, and the next
    // one starts exactly there.
    std::vector<StereoFrame> recording = server.recorded();
    std::vector<Stretch> music = stretches(recording, kMusicBase, kMusicFrames);
    ASSERT_EQ(music.size(), 3u) << describe(music);
    const uint32_t answers[] = {frame_of_ms(at["first"]), frame_of_ms(at["saved"]), frame_of_ms(at["last"])};
    EXPECT_LE(music[0].first, kRecordingStartSlack) << describe(music);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(static_cast<double>(music[i].last), answers[i], kHeardTolerance)
            << "stopped at frame " << music[i].last << ", answered " << answers[i] << ":" << describe(music);
        if (i > 0) {
            EXPECT_GE(music[i].first, answers[i - 1]) << describe(music);
            EXPECT_LE(music[i].first, answers[i - 1] + kRecordingStartSlack) << describe(music);
        }
    }

    // The effect: looped (each pass from its first frame), paused within a
    // pass where the answer said; then once through to its last frame.
    std::vector<Stretch> effect = stretches(recording, kEffectBase, kEffectFrames);
    ASSERT_GE(effect.size(), 4u) << describe(effect);
    const Stretch& paused = effect[effect.size() - 2];
    uint32_t looped = frame_of_ms(at["looped"]);
    uint32_t apart = paused.last >= looped ? paused.last - looped : looped - paused.last;
    apart = std::min(apart, kEffectFrames - apart);  // on a loop the end of a pass is next to its start
    EXPECT_LE(apart, kHeardTolerance) << "stopped at frame " << paused.last << ", answered " << looped << ":"
                                      << describe(effect);
    EXPECT_EQ(effect.back().last, kEffectFrames - 1) << describe(effect);
}

}  // namespace
