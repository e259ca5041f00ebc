// Sound through real ALSA: the "default" device of each run is a FIFO read
// by the test (see pcm_capture.hpp), so the checks are on the exact samples
// played, where playback started, stopped and resumed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/harness/app_dir.hpp"
#include "tests/platform_linux/background_game.hpp"
#include "tests/platform_linux/pcm_capture.hpp"
#include "tests/platform_linux/wav_fixture.hpp"

using namespace corvel_test;

namespace {

// Comes to 176400. It is handed to the capture by the tests that stop a sound by the clock, where
// the number of frames played depends on the time that passed.
constexpr size_t kRealTime44k = 44100 * 4;  // bytes a second of 44100 Hz stereo 16-bit

// Checks that frames run on by one from frames[from], answers where the run ends.
size_t run_end(const std::vector<StereoFrame>& frames, size_t from) {
    // frames[from] itself is taken as given, whatever its number. The answer is one past the last
    // frame of the run, so it equals frames.size() when nothing breaks the run, and from + 1 when
    // the very next frame does.
    size_t i = from + 1;
    while (i < frames.size() && frame_id(frames[i]) == frame_id(frames[i - 1]) + 1) ++i;
    return i;
}

TEST(Audio, EightBitMonoAndSixteenBitStereoPlaySampleExact) {
    AppDir app;
    PcmCapture capture(app);
    // The length 3 is spelled out because the data begins with a zero byte, which would otherwise
    // end the literal at once.
    app.write("home/mono8.wav", riff(chunk("fmt ", fmt_payload(1, 1, 8000, 8)) + chunk("data", std::string("\x00\x80\xff", 3))));
    // An odd-sized chunk before "fmt ", a longer "fmt ", a trailing partial
    // frame and a chunk after the data; the name in capitals.
    app.write("home/stereo16.WAV",
              riff(chunk("LIST", "abc") + chunk("fmt ", fmt_payload(1, 2, 22050, 16) + le16(0)) +
                   chunk("data", pcm16({1, -1, 32767, -32768, -2, 300}) + "\x07\x07") + chunk("cue ", "xyzw")));
    BackgroundGame game(app, R"(
local home = os.getenv('HOME') .. '/'
local mono, ok = Audio.open(home .. 'mono8.wav')
print(ok, Audio.play(mono, false, 0))
await('heard mono')
local stereo, ok2 = Audio.open(home .. 'stereo16.WAV')
print(ok2, Audio.play(stereo, nil, 0))
await('heard stereo')
Corvel.sleep(300)
print(Audio.pause(stereo))  -- ended by itself: 0
Audio.free(mono)
Audio.free(stereo)
)",
                        {});
    ASSERT_TRUE(capture.wait_for_bytes(3 * 4));
    // Waiting for a byte count alone would let surplus frames that arrive later pass unnoticed;
    // the comparison below is on the whole capture.
    capture.wait_quiet();
    // Unsigned 8-bit samples are centred on 128 and scaled by 256: 0x00 gives -128 * 256 = -32768,
    // 0x80 gives 0 and 0xff gives 127 * 256 = 32512. The single channel is heard on both sides.
    std::vector<StereoFrame> expected = {{-32768, -32768}, {0, 0}, {32512, 32512}};
    EXPECT_EQ(capture.frames(), expected);
    game.tell("heard mono");
    ASSERT_TRUE(capture.wait_for_bytes(6 * 4));
    capture.wait_quiet();
    // The capture keeps growing, so the stereo frames are appended to the mono ones. Six samples
    // make three frames; the two 0x07 bytes are half a frame and must not be heard.
    expected.insert(expected.end(), {{1, -1}, {32767, -32768}, {-2, 300}});
    EXPECT_EQ(capture.frames(), expected);
    game.tell("heard stereo");
    RunResult r = game.finish();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "true\ttrue\ntrue\ttrue\n0\n");
    EXPECT_EQ(r.err, "");
}

TEST(Audio, PauseStopsAndPlayResumesFromTheReportedPosition) {
    AppDir app;
    PcmCapture capture(app, kRealTime44k);
    // Two seconds of sound, so a pause after about 150 ms falls well inside it.
    app.write("home/count.wav", wav16(2, 44100, frame_id_samples(88200)));
    BackgroundGame game(app, R"(
local h = Audio.open(os.getenv('HOME') .. '/count.wav')
Audio.play(h, false, 0)
Corvel.sleep(150)
local at = Audio.pause(h)
tell('paused', tostring(at))
await('resume')
print(Audio.play(h, false, at))
await('ended')
Corvel.sleep(300)
print(Audio.pause(h))
)",
                        {});
    ASSERT_TRUE(game.wait_for("paused"));
    int at = std::stoi(game.heard("paused"));
    capture.wait_quiet();
    // Index of the first frame of the second play, at 4 bytes a frame. It has to be taken before
    // the game is told to resume, or frames of the second play would be counted in the first.
    size_t first = capture.size() / 4;
    game.tell("resume");
    // Both plays together come to first + 88200 - resume frames, which exceeds 88200 only when
    // some frames are heard twice. The result is therefore not asserted; the checks on the frames
    // below decide.
    capture.wait_for_bytes(88200 * 4 + 1);
    capture.wait_quiet();
    game.tell("ended");
    RunResult r = game.finish();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "true\n0\n");

    // Everything up to the reported position was played, from the start and
    // in order; the second play starts exactly at that position and runs to
    // the end.
    std::vector<StereoFrame> frames = capture.frames();
    EXPECT_GT(at, 0);
    EXPECT_LT(at, 2000);
    // Milliseconds to frames, rounded down: 150 gives 6615, and 151 gives 6659 from 6659.1.
    uint32_t resume = static_cast<uint32_t>(static_cast<uint64_t>(at) * 44100 / 1000);
    ASSERT_GT(frames.size(), first);
    EXPECT_EQ(frame_id(frames[0]), 0u);
    EXPECT_EQ(run_end(frames, 0), first);
    // Frames from resume up to first are heard twice. A first below resume would mean frames
    // skipped between the two plays.
    EXPECT_GE(first, resume);
    EXPECT_EQ(frame_id(frames[first]), resume);
    EXPECT_EQ(run_end(frames, first), frames.size());
    EXPECT_EQ(frame_id(frames.back()), 88199u);
}

TEST(Audio, StartOffsetInMilliseconds) {
    AppDir app;
    PcmCapture capture(app);
    app.write("home/count.wav", wav16(2, 44100, frame_id_samples(88200)));
    BackgroundGame game(app, R"(
local h = Audio.open(os.getenv('HOME') .. '/count.wav')
print(Audio.play(h, false, 1500))
await('heard')
-- beyond the end, also after a negative start read as unsigned and one whose
-- product with the rate would wrap around 64 bits: nothing is played
for _, start in ipairs({2000, 3000, -1, 418293516410648}) do
  Audio.play(h, false, start)
  Corvel.sleep(100)
end
Corvel.sleep(200)
print(Audio.pause(h))
tell('beyond')
await('done')
)",
                        {});
    // 1500 ms at 44100 Hz is frame 66150.
    ASSERT_TRUE(capture.wait_for_bytes((88200 - 66150) * 4));
    capture.wait_quiet();
    std::vector<StereoFrame> frames = capture.frames();
    ASSERT_EQ(frames.size(), 88200u - 66150u);
    EXPECT_EQ(frame_id(frames[0]), 66150u);
    EXPECT_EQ(run_end(frames, 0), frames.size());
    game.tell("heard");
    ASSERT_TRUE(game.wait_for("beyond"));
    capture.wait_quiet();
    // None of the four plays may add a byte. 2000 ms is frame 88200, one past the last. The
    // largest start times 44100 would wrap to 25184, which is frame 25, and nearly the whole sound
    // would be heard.
    EXPECT_EQ(capture.size(), (88200u - 66150u) * 4);
    game.tell("done");
    RunResult r = game.finish();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "true\n0\n");
}

TEST(Audio, LoopStartsOverUntilStopped) {
    AppDir app;
    PcmCapture capture(app, kRealTime44k);
    // A pass of 1000 frames lasts 22.7 ms, which is why the script expects a position of at most
    // 22: it counts within the current pass, not from the start of the play.
    app.write("home/short.wav", wav16(2, 44100, frame_id_samples(1000)));
    BackgroundGame game(app, R"(
local h = Audio.open(os.getenv('HOME') .. '/short.wav')
print(Audio.play(h, true, 0))
Corvel.sleep(250)
local at = Audio.pause(h)
print(at >= 0 and at <= 22)
tell('paused')
await('marked')
-- with loop a start beyond the end starts over at the first frame
print(Audio.play(h, 'yes', 100000))
Corvel.sleep(150)
Audio.pause(h)
tell('paused again')
)",
                        {});
    ASSERT_TRUE(game.wait_for("paused"));
    capture.wait_quiet();
    size_t mark = capture.size() / 4;
    game.tell("marked");
    RunResult r = game.finish();
    capture.wait_quiet();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "true\ntrue\ntrue\n");

    std::vector<StereoFrame> frames = capture.frames();
    // Checks the half-open range [from, to), which must begin at the start of a pass but may end
    // in the middle of one. run_end does not serve here, as it stops where 999 is followed by 0.
    auto check_cycles = [&](size_t from, size_t to, size_t min_cycles) {
        ASSERT_LT(from, to);
        EXPECT_EQ(frame_id(frames[from]), 0u);
        for (size_t i = from; i < to; ++i)
            ASSERT_EQ(frame_id(frames[i]), (i - from) % 1000) << "frame " << i;
        EXPECT_GE((to - from) / 1000, min_cycles);
    };
    // 250 ms is about 11 passes and the 150 ms of the second play about 6; the lower minimums
    // leave room for a slow start.
    check_cycles(0, mark, 5);
    check_cycles(mark, frames.size(), 2);
}

TEST(Audio, ClearStopsEverySoundAndFreeForgetsIt) {
    AppDir app;
    PcmCapture capture(app, kRealTime44k);
    app.write("home/a.wav", wav16(2, 44100, frame_id_samples(220500)));
    // Numbered from 1000000, far above the last frame of a (220499), so a captured frame tells
    // which sound it came from. Both last five seconds and cannot end by themselves during the
    // short sleeps.
    app.write("home/b.wav", wav16(2, 44100, frame_id_samples(220500, 1000000)));
    BackgroundGame game(app, R"(
local a = Audio.open(os.getenv('HOME') .. '/a.wav')
local b = Audio.open(os.getenv('HOME') .. '/b.wav')
Audio.play(a, false, 0)
Audio.play(b, false, 0)
Corvel.sleep(200)
Audio.clear()
print(Audio.pause(a) > 0, Audio.pause(b) > 0)  -- stopped where they were
tell('cleared')
await('marked')
print(Audio.play(a, false, 0))                   -- still open after clear
Corvel.sleep(200)
Audio.free(a)
print(Audio.play(a, false, 0), Audio.pause(a))   -- gone
Audio.free(a)
Audio.free(nil)
Audio.free(b)
tell('freed')
)",
                        {});
    ASSERT_TRUE(game.wait_for("cleared"));
    capture.wait_quiet();
    size_t mark = capture.size() / 4;
    game.tell("marked");
    ASSERT_TRUE(game.wait_for("freed"));
    capture.wait_quiet();
    RunResult r = game.finish();
    ASSERT_EQ(r.status, 0) << r.err;
    // After the free, play answers false and pause 0. Freeing a second time and freeing nil must
    // neither raise an error nor print anything.
    EXPECT_EQ(r.out, "true\ttrue\ntrue\nfalse\t0\n");

    // Both played before the clear; after it only a, once more from its start.
    std::vector<StereoFrame> frames = capture.frames();
    bool heard_b = false;
    for (size_t i = 0; i < mark; ++i) heard_b = heard_b || frame_id(frames[i]) >= 1000000;
    EXPECT_TRUE(heard_b);
    ASSERT_GT(frames.size(), mark);
    EXPECT_EQ(frame_id(frames[mark]), 0u);
    // One unbroken run in the numbers of a also shows that b stayed silent after the clear.
    EXPECT_EQ(run_end(frames, mark), frames.size());
    EXPECT_LT(frames.size() - mark, 220500u);  // free stopped it
}

// Without a usable "default" device play still answers true (the thread
// started), the thread ends quietly and nothing reaches standard error;
// nothing was heard, so pause answers where the play started.
TEST(Audio, NoUsableDeviceIsQuiet) {
    struct Case {
        const char* what;
        const char* asoundrc;
        bool empty_config;
    } cases[] = {
        {"no configuration at all", nullptr, true},
        {"default names a card that is not there", "pcm.!default { type hw card 9 }\n", false},
    };
    for (const Case& c : cases) {
        AppDir app;
        // 100 ms long, so the start at 50 ms lies inside the sound. Had that play been heard, it
        // would have ended during the 100 ms sleep and pause would answer 0 instead of 50.
        app.write("home/one.wav", wav16(2, 44100, frame_id_samples(4410)));
        RunOptions options;
        if (c.asoundrc != nullptr) app.write("home/.asoundrc", c.asoundrc);
        if (c.empty_config) {
            app.write("empty.conf", "");
            // ALSA reads this file in place of its system-wide configuration, so no "default"
            // device is defined at all.
            options.env["ALSA_CONFIG_PATH"] = app.file("empty.conf");
        }
        RunResult r = app.run_game(R"(
local h, ok = Audio.open(os.getenv('HOME') .. '/one.wav')
print(ok, Audio.play(h, true, 0))
Corvel.sleep(200)
print(Audio.pause(h))
print(Audio.play(h, false, 50))
Corvel.sleep(100)
print(Audio.pause(h))
Audio.free(h)
)",
                                   options);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "true\ttrue\n0\ntrue\n50\n") << c.what;
        EXPECT_EQ(r.err, "") << c.what;
    }
}

}  // namespace
