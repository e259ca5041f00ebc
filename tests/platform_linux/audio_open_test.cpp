// Audio.open: what is refused, and sound files converted by the external
// converters: their order, their exact arguments, fallbacks and the
// temporary WAV file. Stub converters put first on PATH log every call.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/app_dir.hpp"
#include "tests/platform_linux/pcm_capture.hpp"
#include "tests/platform_linux/wav_fixture.hpp"

using namespace corvel_test;

namespace {

// A converter stub: logs its name and arguments ("name|arg|arg..."), then
// runs action with OUT set to the file it was asked to write.
void stub(const AppDir& app, const std::string& name, const std::string& action) {
    // The stub has to know which argument names the output file: mpg123 is called as "-q -w out
    // src", so that is $3. The other converters get it last, and the loop over all arguments
    // leaves OUT holding the last one.
    std::string out_arg = name == "mpg123" ? "OUT=$3" : "for a; do OUT=$a; done";
    std::string path = "stubs/" + name;
    // The call is logged before the action runs, so a stub that exits with 1 still leaves its
    // line. The log is created by the first call, which lets a test prove that no converter ran by
    // the absence of the file. An argument holding '|' or a line break would upset split() and
    // lines().
    app.write(path, "#!/bin/sh\n"
                    "{ printf '%s' '" + name + "'; for a; do printf '|%s' \"$a\"; done; printf '\\n'; } >> \"" +
                        app.file("stubs/calls.log") + "\"\n" + out_arg + "\n" + action + "\n");
    // Without the execute bit the search along PATH would pass over the stub and could reach an
    // installed converter of the same name.
    chmod(app.file(path).c_str(), 0755);
}

// A later stub() call for the same name overwrites the script, so tests may start from this.
void stub_all_failing(const AppDir& app) {
    for (const char* name : {"ffmpeg", "avconv", "mpg123", "sox"}) stub(app, name, "exit 1");
}

// The stubs come first and so hide installed converters. The system directories stay on PATH
// because stub actions use tools such as cp, and because a converter left without a stub is then
// looked up there.
RunOptions with_stubs(const AppDir& app) {
    RunOptions options;
    options.env["PATH"] = app.file("stubs") + ":" + source_path("tests/harness/fakebin") + ":/usr/local/bin:/usr/bin:/bin";
    return options;
}

// A final newline adds no empty entry, so the size of the result is the number of logged calls.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Empty fields are kept and the last part is added after the loop, so the result has at least one
// element and [0] and back() are valid even for an empty line.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> out;
    std::string part;
    for (char c : line) {
        if (c == '|') {
            out.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    out.push_back(part);
    return out;
}

// Takes a full path, for the temporary files that lie outside the app's directory.
bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

TEST(AudioOpen, RefusesWhatIsNotAPlayableSound) {
    AppDir app;
    stub_all_failing(app);
    // Four 16-bit samples make 8 bytes, two stereo frames, so the fixtures that use this are wrong
    // in their headers or chunks and not in their samples.
    const std::string pcm = pcm16({1, 2, 3, 4});
    struct Fixture {
        const char* name;
        std::string bytes;
    } fixtures[] = {
        {"garbage.wav", "this is no wave file at all"},
        {"short.wav", "RIFF"},
        {"rifx.wav", "RIFX" + le32(4) + "WAVE"},
        {"24bit.wav", riff(chunk("fmt ", fmt_payload(1, 2, 44100, 24)) + chunk("data", std::string(12, '\1')))},
        {"float.wav", riff(chunk("fmt ", fmt_payload(3, 2, 44100, 16)) + chunk("data", pcm))},
        {"no-fmt.wav", riff(chunk("data", pcm))},
        {"no-data.wav", riff(chunk("fmt ", fmt_payload(1, 2, 44100, 16)))},
        {"short-fmt.wav", riff(chunk("fmt ", fmt_payload(1, 2, 44100, 16).substr(0, 14)) + chunk("data", pcm))},
        {"no-channels.wav", riff(chunk("fmt ", fmt_payload(1, 0, 44100, 16)) + chunk("data", pcm))},
        {"no-rate.wav", riff(chunk("fmt ", fmt_payload(1, 2, 0, 16)) + chunk("data", pcm))},
        {"empty-data.wav", riff(chunk("fmt ", fmt_payload(1, 2, 44100, 16)) + chunk("data", ""))},
        {"partial-frame.wav", riff(chunk("fmt ", fmt_payload(1, 2, 44100, 16)) + chunk("data", "\1\2"))},
        // declares four gigabytes of samples and holds eight bytes
        {"oversized.wav", riff(chunk("fmt ", fmt_payload(1, 2, 44100, 16))) + "data" + le32(0xfffffff0u) + pcm},
        {"good.wav", wav16(2, 44100, {1, 2, 3, 4})},
    };
    // One script opens every fixture in turn. select(2, ...) drops the handle and leaves the
    // success flag to print.
    std::string lua = "local dir = '" + app.file("sounds") + "/'\n";
    for (const Fixture& f : fixtures) {
        app.write(std::string("sounds/") + f.name, f.bytes);
        lua += "print('" + std::string(f.name) + "', select(2, Audio.open(dir .. '" + f.name + "')))\n";
    }
    // A refused open still returns a userdata: playing it gives false, pausing it gives 0, and it
    // can be freed. The last line passes the freed handle on purpose, as the bad third argument
    // must raise its error all the same.
    lua += R"(
print('directory', select(2, Audio.open(dir)))
print('missing', select(2, Audio.open(dir .. 'missing.ogg')))
print('empty path', select(2, Audio.open('')))
local h, ok = Audio.open(dir .. 'garbage.wav')
print(type(h), Audio.play(h, false, 0), Audio.pause(h))
Audio.free(h)
print(pcall(Audio.open, {}))
print(select(2, pcall(Audio.play, h, false, 'x')))
)";
    RunResult r = app.run_game(lua, with_stubs(app));
    ASSERT_EQ(r.status, 0) << r.err;
    // The expected text follows the order of the fixtures, and good.wav alone opens. It shows that
    // the other refusals come from the contents and not from the directory or the way of opening.
    std::string expected;
    for (const Fixture& f : fixtures)
        expected += std::string(f.name) + "\t" + (std::string(f.name) == "good.wav" ? "true" : "false") + "\n";
    expected +=
        "directory\tfalse\nmissing\tfalse\nempty path\tfalse\n"
        "userdata\tfalse\t0\n"
        "false\tbad argument #1 to '?' (string expected, got table)\n"
        "bad argument #3 to '?' (number expected, got string)\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
    // Names ending in .wav are decoded or refused, never converted.
    EXPECT_FALSE(app.exists("stubs/calls.log"));
}

TEST(AudioOpen, ConvertersRunInOrderWithQuotedArgumentsUntilOneSucceeds) {
    AppDir app;
    stub_all_failing(app);
    app.write("song.mp3", "not really an mp3");
    // The leading '-' would be read as an option, so the converters must receive this name as
    // "./-it's odd.ogg". The apostrophe checks the quoting.
    app.write("-it's odd.ogg", "a name with a quote that looks like an option");
    const std::string quoted_dir = app.file("it's here");
    app.write("it's here/track.flac", "x");
    // The long bracket [==[ ]==] carries the absolute path into Lua without escaping its
    // apostrophe.
    RunResult r = app.run_game("for _, name in ipairs({'song.mp3', \"-it's odd.ogg\", [==[" + quoted_dir +
                                   "/track.flac]==]}) do\n"
                                   "  print(select(2, Audio.open(name)))\n"
                                   "end\n",
                               with_stubs(app));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "false\nfalse\nfalse\n");
    std::vector<std::string> calls = lines(app.read("stubs/calls.log"));
    ASSERT_EQ(calls.size(), 12u);
    const std::string sources[] = {"song.mp3", "./-it's odd.ogg", quoted_dir + "/track.flac"};
    for (size_t i = 0; i < 3; ++i) {
        std::vector<std::string> ffmpeg = split(calls[i * 4]), avconv = split(calls[i * 4 + 1]),
                                 mpg123 = split(calls[i * 4 + 2]), sox = split(calls[i * 4 + 3]);
        // Must hold before ffmpeg[9] is read: the name and nine arguments, of which the last is
        // the output file.
        ASSERT_EQ(ffmpeg.size(), 10u);
        std::string tmp = ffmpeg[9];
        EXPECT_EQ(tmp.rfind("/tmp/corveldusk_asahi_audio_", 0), 0u) << tmp;
        EXPECT_EQ(tmp.size(), std::string("/tmp/corveldusk_asahi_audio_").size() + 6);
        const std::string& src = sources[i];
        // All four calls are compared with the same tmp, so one temporary file serves every
        // attempt at a source.
        EXPECT_EQ(ffmpeg, (std::vector<std::string>{"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", src, "-f", "wav", tmp}));
        EXPECT_EQ(avconv, (std::vector<std::string>{"avconv", "-v", "error", "-nostdin", "-y", "-i", src, "-f", "wav", tmp}));
        EXPECT_EQ(mpg123, (std::vector<std::string>{"mpg123", "-q", "-w", tmp, src}));
        EXPECT_EQ(sox, (std::vector<std::string>{"sox", src, "-t", "wav", tmp}));
        EXPECT_FALSE(exists(tmp)) << "left behind: " << tmp;
    }
}

TEST(AudioOpen, FirstConverterThatExitsCleanlyAndWritesWins) {
    AppDir app;
    // A clean exit is not enough: as the file stays empty, avconv has to be tried next.
    stub(app, "ffmpeg", "exit 0");  // claims success, writes nothing
    stub(app, "avconv", "cp '" + app.file("fixture.wav") + "' \"$OUT\"");
    stub(app, "mpg123", "exit 1");
    stub(app, "sox", "exit 1");
    // Four samples are 8 bytes after a 44-byte header, which gives the 52 bytes the script reads
    // back.
    app.write("fixture.wav", wav16(2, 8000, {100, -100, 200, -200}));
    app.write("tune.mp3", "x");
    PcmCapture capture(app);
    // The temporary file must exist, with mode 600, while the sound is open, and be gone after
    // Audio.free. The second sound is never freed; its path goes to a file in HOME so that the
    // test can look for it once the game has exited.
    RunResult r = app.run_game(R"(
local function last_output()
  local path
  for line in io.lines('stubs/calls.log') do path = line:match('([^|]+)$') end
  return path
end
local h, ok = Audio.open('tune.mp3')
print(ok)
local tmp = last_output()
local f = io.open(tmp, 'rb')
print(f ~= nil, #f:read('a'))
f:close()
print(io.popen("stat -c %a '" .. tmp .. "'"):read('l'))
print(Audio.play(h, false, 0))
Corvel.sleep(300)
Audio.free(h)
print(io.open(tmp) == nil)
-- a sound still open at exit takes its file with it
local kept = Audio.open('tune.mp3')
io.open(os.getenv('HOME') .. '/kept', 'w'):write(last_output()):close()
print(io.open(last_output()) ~= nil)
)",
                               with_stubs(app));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "true\ntrue\t52\n600\ntrue\ntrue\ntrue\n");
    std::vector<std::string> calls = lines(app.read("stubs/calls.log"));
    // Two opens with two calls each: ffmpeg and avconv. mpg123 and sox come after the winner and
    // are not reached.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(split(calls[0])[0], "ffmpeg");
    EXPECT_EQ(split(calls[1])[0], "avconv");
    EXPECT_FALSE(exists(app.read("home/kept")));
    capture.wait_quiet();
    // The second sound was opened but not played, so the capture holds the two frames of the
    // first.
    EXPECT_EQ(capture.frames(), (std::vector<StereoFrame>{{100, -100}, {200, -200}}));
}

// The first converter that exits cleanly and writes something is the one
// used, even when what it wrote is no WAV; the file is then removed.
TEST(AudioOpen, UndecodableConversionFailsAndIsRemoved) {
    AppDir app;
    // The output is not empty, which is enough to end the search; decoding fails only afterwards.
    stub(app, "ffmpeg", "printf 'not a wave' > \"$OUT\"");
    for (const char* name : {"avconv", "mpg123", "sox"}) stub(app, name, "exit 1");
    app.write("odd.mp3", "x");
    RunResult r = app.run_game("print(select(2, Audio.open('odd.mp3')))\n", with_stubs(app));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "false\n");
    std::vector<std::string> calls = lines(app.read("stubs/calls.log"));
    // A single call shows that a failed decode does not fall back to avconv. It also guards
    // calls[0] below.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(exists(split(calls[0]).back()));
}

TEST(AudioOpen, SoxConvertsARealFile) {
    // This asks the PATH of the test process itself, as the fixture below is made with sox outside
    // the game.
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    AppDir app;
    // sox gets no stub, so the search goes past the stubs directory for it.
    for (const char* name : {"ffmpeg", "avconv", "mpg123"}) stub(app, name, "exit 1");
    // 3000 frames numbered from 70000 to 72999, so a lost, repeated or changed frame shows up as a
    // wrong number. At 22050 Hz they last about 136 ms, well within the script's sleep of 300 ms.
    std::vector<int16_t> samples = frame_id_samples(3000, 70000);
    app.write("original.wav", wav16(2, 22050, samples));
    std::string convert = "sox '" + app.file("original.wav") + "' '" + app.file("sound.au") + "' 2>&1";
    ASSERT_EQ(std::system(convert.c_str()), 0);
    PcmCapture capture(app);
    RunResult r = app.run_game(R"(
local h, ok = Audio.open('sound.au')
print(ok, Audio.play(h, false, 0))
Corvel.sleep(300)
Audio.free(h)
)",
                               with_stubs(app));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "true\ttrue\n");
    capture.wait_quiet();
    std::vector<StereoFrame> frames = capture.frames();
    // The count is asserted first, since the loop would also pass on an empty or shortened
    // capture.
    ASSERT_EQ(frames.size(), 3000u);
    for (size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(frame_id(frames[i]), 70000u + i) << i;
    std::vector<std::string> calls = lines(app.read("stubs/calls.log"));
    ASSERT_EQ(calls.size(), 3u);  // the three stubs failed before the real sox
}

}  // namespace
