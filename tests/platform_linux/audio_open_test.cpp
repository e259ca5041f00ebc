// Audio.open: what is refused, and sound files converted by the external
// converters: their order, their exact arguments, fallbacks and the
// temporary WAV file. Stub converters put first on PATH log every call.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/app_dir.hpp"
#include "tests/platform_linux/pcm_capture.hpp"
#include "tests/platform_linux/wav_fixture.hpp"

using namespace corvel_test;

namespace {

// A converter stub: logs its name and arguments, each after a tab (a filter
// argument holds "|"), then runs action with OUT set to the file it was
// asked to write.
void stub(const AppDir& app, const std::string& name, const std::string& action) {
    // Picks the argument that names the output file. mpg123 is called as "-q -w tmp source", so
    // its output is $3; the other converters take theirs last, and the loop leaves OUT at the last
    // argument.
    std::string out_arg = name == "mpg123" ? "OUT=$3" : "for a; do OUT=$a; done";
    std::string path = "stubs/" + name;
    // The log line is written before the action runs, so a stub that fails is logged too. The log
    // is appended to, which keeps the calls of one game run in order.
    app.write(path, "#!/bin/sh\n"
                    "{ printf '%s' '" + name + "'; for a; do printf '\\t%s' \"$a\"; done; printf '\\n'; } >> \"" +
                        app.file("stubs/calls.log") + "\"\n" + out_arg + "\n" + action + "\n");
    // The shell's search of PATH passes over files without the execute bit, and a converter
    // further down the path would run instead.
    chmod(app.file(path).c_str(), 0755);
}

void stub_all_failing(const AppDir& app) {
    for (const char* name : {"ffmpeg", "avconv", "mpg123", "sox"}) stub(app, name, "exit 1");
}

// The stubs directory comes first, so a stub hides an installed converter of the same name. The
// system directories stay on the path for sh, cp and stat, and for a real converter that a test
// leaves unstubbed.
RunOptions with_stubs(const AppDir& app) {
    RunOptions options;
    options.env["PATH"] = app.file("stubs") + ":" + source_path("tests/harness/fakebin") + ":/usr/local/bin:/usr/bin:/bin";
    return options;
}

// A final newline adds no empty element: "a\nb\n" gives two lines, so the size of the result is
// the number of logged calls.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Element 0 is the converter's name and the rest are its arguments. Empty arguments are kept, and
// n tabs give n + 1 parts; the last part has no tab after it, so it is added after the loop.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> out;
    std::string part;
    for (char c : line) {
        if (c == '\t') {
            out.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    out.push_back(part);
    return out;
}

// Takes a full path, such as a temporary file in /tmp, where app.exists is given names relative to
// the test's directory.
bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

TEST(AudioOpen, RefusesWhatIsNotAPlayableSound) {
    AppDir app;
    stub_all_failing(app);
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
    // One script opens every fixture in table order. select(2, ...) drops the handle and leaves
    // the success flag, so a line reads "rifx.wav", a tab, "false".
    std::string lua = "local dir = '" + app.file("sounds") + "/'\n";
    for (const Fixture& f : fixtures) {
        app.write(std::string("sounds/") + f.name, f.bytes);
        lua += "print('" + std::string(f.name) + "', select(2, Audio.open(dir .. '" + f.name + "')))\n";
    }
    // missing.ogg, the directory and the empty path do not end in .wav, so the absence of a call
    // log at the end shows that these too reach no converter. A refused open still returns a
    // userdata, on which play gives false and pause gives 0. The last line passes a freed handle
    // and expects the complaint about argument 3.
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
    // Built from the same table as the script, so a new fixture needs no second entry here unless
    // it is playable: good.wav is the one name expected to open.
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
    app.write("-it's odd.ogg", "a name with a quote that looks like an option");
    const std::string quoted_dir = app.file("it's here");
    app.write("it's here/track.flac", "x");
    // The long brackets [==[ ]==] carry the directory's single quote into Lua without escaping.
    RunResult r = app.run_game("for _, name in ipairs({'song.mp3', \"-it's odd.ogg\", [==[" + quoted_dir +
                                   "/track.flac]==]}) do\n"
                                   "  print(select(2, Audio.open(name)))\n"
                                   "end\n",
                               with_stubs(app));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "false\nfalse\nfalse\n");
    std::vector<std::string> calls = lines(app.read("stubs/calls.log"));
    // Three sources times four failing converters. The loop below relies on this count when it
    // indexes up to calls[11].
    ASSERT_EQ(calls.size(), 12u);
    // The relative name that starts with a dash is expected with "./" in front, so that a
    // converter cannot take it for an option. The other two arrive unchanged.
    const std::string sources[] = {"song.mp3", "./-it's odd.ogg", quoted_dir + "/track.flac"};
    for (size_t i = 0; i < 3; ++i) {
        std::vector<std::string> ffmpeg = split(calls[i * 4]), avconv = split(calls[i * 4 + 1]),
                                 mpg123 = split(calls[i * 4 + 2]), sox = split(calls[i * 4 + 3]);
        // Must stop the test on a mismatch, since the next line reads element 11, the output path
        // after the name and ten other arguments.
        ASSERT_EQ(ffmpeg.size(), 12u);
        std::string tmp = ffmpeg[11];
        EXPECT_EQ(tmp.rfind("/tmp/corveldusk_asahi_audio_", 0), 0u) << tmp;
        // Six characters follow the prefix, the length of the suffix mkstemp fills in.
        EXPECT_EQ(tmp.size(), std::string("/tmp/corveldusk_asahi_audio_").size() + 6);
        const std::string& src = sources[i];
        // An unquoted "|" would be a pipe to a shell; the filter must arrive as one argument.
        const std::string plain =
            "aformat=channel_layouts=mono|stereo:sample_rates=8000|11025|12000|16000|22050|24000|32000|44100|48000";
        for (const auto& [line, name] : {std::pair{ffmpeg, "ffmpeg"}, std::pair{avconv, "avconv"}})
            EXPECT_EQ(line, (std::vector<std::string>{name, "-v", "error", "-nostdin", "-y", "-i", src, "-af", plain,
                                                      "-f", "wav", tmp}));
        // tmp was read from the ffmpeg call, so this and the sox check also require all four
        // attempts on a source to share one temporary path.
        EXPECT_EQ(mpg123, (std::vector<std::string>{"mpg123", "-q", "-w", tmp, src}));
        EXPECT_EQ(sox, (std::vector<std::string>{"sox", src, "-t", "wav", "-b", "16", "-c", "2", tmp}));
        EXPECT_FALSE(exists(tmp)) << "left behind: " << tmp;
    }
}

TEST(AudioOpen, FirstConverterThatExitsCleanlyAndWritesWins) {
    AppDir app;
    stub(app, "ffmpeg", "exit 0");  // claims success, writes nothing
    stub(app, "avconv", "cp '" + app.file("fixture.wav") + "' \"$OUT\"");
    stub(app, "mpg123", "exit 1");
    stub(app, "sox", "exit 1");
    // Two stereo frames of 16-bit samples are 8 bytes; with the 44 bytes of header before them the
    // file has the 52 bytes the script prints.
    app.write("fixture.wav", wav16(2, 8000, {100, -100, 200, -200}));
    app.write("tune.mp3", "x");
    PcmCapture capture(app);
    // last_output takes the last field of the log's last line, which after an open is the path the
    // winning avconv stub wrote to. The sleep lets the sound play out before free. The second
    // sound is never freed, and its path goes to a file in HOME so that the test can look for it
    // after the game has exited.
    RunResult r = app.run_game(R"(
local function last_output()
  local path
  for line in io.lines('stubs/calls.log') do path = line:match('([^\t]+)$') end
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
    // Two opens, each running ffmpeg and then avconv; mpg123 and sox are not reached once avconv
    // has written a file.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(split(calls[0])[0], "ffmpeg");
    EXPECT_EQ(split(calls[1])[0], "avconv");
    EXPECT_FALSE(exists(app.read("home/kept")));
    capture.wait_quiet();
    // The fixture's frames appear once, because the second sound was opened but not played.
    EXPECT_EQ(capture.frames(), (std::vector<StereoFrame>{{100, -100}, {200, -200}}));
}

// The first converter that exits cleanly and writes something is the one
// used, even when what it wrote is no WAV; the file is then removed.
TEST(AudioOpen, UndecodableConversionFailsAndIsRemoved) {
    AppDir app;
    stub(app, "ffmpeg", "printf 'not a wave' > \"$OUT\"");
    for (const char* name : {"avconv", "mpg123", "sox"}) stub(app, name, "exit 1");
    app.write("odd.mp3", "x");
    RunResult r = app.run_game("print(select(2, Audio.open('odd.mp3')))\n", with_stubs(app));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "false\n");
    std::vector<std::string> calls = lines(app.read("stubs/calls.log"));
    // A single call: the failed decoding does not send the source on to avconv.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(exists(split(calls[0]).back()));
}

// Searches the test program's own PATH, not the one with stubs. The name goes into the command
// unquoted, so pass plain program names.
bool installed(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The real converters, each alone (the others stubbed to fail), on sources
// the decoder cannot read as they are, which sox makes from one 16-bit
// stereo WAV: each opens and plays as that WAV, at its rate and length, its
// samples as near as the source's encoding keeps them (-1: six channels
// mixed down, so only sound of the right length). sox is always installed
// (tools/install-deps.sh); ffmpeg is tried where it is.
TEST(AudioOpen, RealConvertersWriteWhatTheDecoderReads) {
    // sox makes the source files for both rounds, so without it ffmpeg cannot be tried either.
    if (!installed("sox")) GTEST_SKIP() << "sox is not installed";
    struct Source {
        const char* name;
        const char* format;   // sox's options for the file made
        const char* effects;  // sox's effects after it
        int tolerance;
    } sources[] = {
        {"deep.flac", "-b 24", "", 2},
        {"float.aifc", "-e floating-point -b 32", "", 2},
        {"law.au", "-e mu-law", "", 700},
        {"six.flac", "-b 24", "remix 1 2 1 2 1 2", -1},
    };
    constexpr uint32_t kFrames = 2205;  // 0.1 s at 22050 Hz
    std::vector<int16_t> wave;
    // Samples alternate left and right. The right channel is the left inverted at half height
    // (peaks near 16000 and 8000), so swapped or merged channels would miss by far more than the
    // tolerances allow.
    for (uint32_t i = 0; i < kFrames; ++i) {
        double v = 16000 * std::sin(i * 2 * M_PI * 440 / 22050);
        wave.push_back(static_cast<int16_t>(v));
        wave.push_back(static_cast<int16_t>(-v / 2));
    }
    for (const char* converter : {"sox", "ffmpeg"}) {
        if (!installed(converter)) continue;
        SCOPED_TRACE(converter);
        // A new directory for each converter, so the stub that hid it in the other round is gone.
        AppDir app;
        for (const char* other : {"ffmpeg", "avconv", "mpg123", "sox"})
            if (std::string(other) != converter) stub(app, other, "exit 1");
        app.write("original.wav", wav16(2, 22050, wave));
        std::string lua;
        for (const Source& source : sources) {
            // This runs with the test's own PATH, so the real sox is used even in the ffmpeg
            // round, where the game sees a stub. Effects have to follow the output file on sox's
            // command line.
            std::string make = "sox '" + app.file("original.wav") + "' " + source.format + " '" + app.file(source.name) +
                               "' " + source.effects + " 2>&1";
            ASSERT_EQ(std::system(make.c_str()), 0) << make;
            lua += std::string("local h, ok = Audio.open('") + source.name +
                   "')\nprint(ok, Audio.play(h, false, 0))\nCorvel.sleep(300)\nAudio.free(h)\n";
        }
        PcmCapture capture(app);
        RunResult r = app.run_game(lua, with_stubs(app));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "true\ttrue\ntrue\ttrue\ntrue\ttrue\ntrue\ttrue\n");
        capture.wait_quiet();
        std::vector<StereoFrame> frames = capture.frames();
        // Four sources of 2205 frames make 8820. A converter that changed the rate or length fails
        // here, before the loop below could index past the end.
        ASSERT_EQ(frames.size(), std::size(sources) * kFrames);
        for (size_t s = 0; s < std::size(sources); ++s) {
            int worst = 0, loudest = 0;
            for (uint32_t i = 0; i < kFrames; ++i) {
                // The sounds were played one after another, so source s starts at frame s * 2205:
                // the second one at 2205, the third at 4410.
                const StereoFrame& f = frames[s * kFrames + i];
                worst = std::max({worst, std::abs(f.left - wave[i * 2]), std::abs(f.right - wave[i * 2 + 1])});
                loudest = std::max(loudest, std::abs(static_cast<int>(f.left)));
            }
            // A negative tolerance skips the sample comparison; the length check above and the
            // loudness check below still apply to that source.
            if (sources[s].tolerance >= 0) {
                EXPECT_LE(worst, sources[s].tolerance) << sources[s].name;
            }
            // A quarter of the left channel's peak of 16000, enough to tell real sound from
            // silence of the right length.
            EXPECT_GT(loudest, 4000) << sources[s].name;
        }
    }
}

}  // namespace
