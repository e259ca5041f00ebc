// Audio on corveldusk-macos-standin: each sound's states (open, playing,
// stopped with its position kept, finished at 0), starts in milliseconds
// read as unsigned, and handles that are not open sounds. The stand-in plays
// on a clock that only Standin.advance moves.
#include <gtest/gtest.h>

#include <string>

#include "tests/bootstrap/game_cases.hpp"
#include "tests/harness/app_dir.hpp"
#include "tests/platform_macos/standin_fixture.hpp"

using namespace corvel_test;

namespace {

// Every test here passes this prelude with its cases, which share its one open sound, five. At
// 8000 bytes a second a millisecond takes 8 bytes, so five.wav holds 40000 data bytes of 128, the
// middle level of unsigned 8-bit sound. The RIFF size is 36 more than the data: 4 for WAVE, 24 for
// the fmt chunk, 8 for the data chunk's header. player gives the start the sound was last given,
// not the position it has reached.
const std::string kAudioLua = kStandinLua + R"LUA(
-- A WAV file of ms milliseconds: 8000 Hz, mono, 8 bits.
function wav(name, ms)
  local data = string.rep('\128', ms * 8)
  local f = assert(io.open(home(name), 'wb'))
  f:write('RIFF', string.pack('<I4', 36 + #data), 'WAVE',
          'fmt ', string.pack('<I4I2I2I4I4I2I2', 16, 1, 1, 8000, 8000, 1, 8),
          'data', string.pack('<I4', #data), data)
  f:close()
  return home(name)
end
five = Audio.open(wav('five.wav', 5000))
function player(h)
  local s = Standin.sound(h)
  if not s then return 'closed' end
  return string.format('%s %s at %g', s.playing and 'playing' or 'stopped', s.loop and 'looping' or 'once', s.start)
end
)LUA";

}  // namespace

// A file that cannot be opened gives a null handle and false, while an argument of the wrong type
// raises an error. The name with a zero byte after five.wav must fail as well: cut at that byte,
// it would name a file that exists.
TEST(MacAudio, OpeningASoundFile) {
    AppDir app(Program::MacosStandin);
    app.write("home/noise.wav", "not a sound");
    expect_game_cases(
        app,
        {
            {"type(five), Audio.pause(five), player(five)", "userdata, 0, stopped once at 0"},
            {then("local h, ok = Audio.open(home('missing.wav'))", "null(h), ok"), "true, false"},
            {then("local h, ok = Audio.open(home('noise.wav'))", "null(h), ok"), "true, false"},
            {then("local h, ok = Audio.open(home('five.wav') .. '\\0')", "null(h), ok"), "true, false"},
            {then("local h, ok = Audio.open(home('\\xff.wav'))", "null(h), ok"), "true, false"},
            {"select(2, pcall(Audio.open, {})):match('bad argument #1') ~= nil", "true"},
        },
        kAudioLua);
}

// The cases build on each other, so their order matters. From 2500 ms, 700 ms of play pauses at
// 3200; another 700 ms while stopped adds nothing. The count of 3 plays is the starts at 2500,
// 3200 and 1000.
TEST(MacAudio, PlayPauseAndResume) {
    AppDir app(Program::MacosStandin);
    expect_game_cases(
        app,
        {
            {"Audio.play(five, false, 2500), player(five)", "true, playing once at 2.5"},
            {then("Standin.advance(700)", "Audio.pause(five), player(five)"), "3200, stopped once at 2.5"},
            // A second pause answers where the first one stopped it.
            {then("Standin.advance(700)", "Audio.pause(five)"), "3200"},
            {"Audio.play(five, false, 3200), player(five)", "true, playing once at 3.2"},
            // A playing sound moves to a new start without stopping.
            {then("Standin.advance(100)", "Audio.play(five, true, 1000), player(five), Standin.sound(five).plays"),
             "true, playing looping at 1, 3"},
            // Looping: 1 s + 7.5 s into a sound of 5 s is 3.5 s.
            {then("Standin.advance(7500)", "Audio.pause(five)"), "3500"},
        },
        kAudioLua);
}

TEST(MacAudio, ASoundThatPlayedToItsEndPausesAt0) {
    AppDir app(Program::MacosStandin);
    expect_game_cases(
        app,
        {
            {then("Audio.play(five, false, 0) Standin.advance(5000) Metal.forceUpdate()", "player(five)"),
             "stopped once at 0"},
            {"Audio.pause(five), Audio.pause(five)", "0, 0"},
            // At its end before the end-of-playback call is served (the
            // player still says where it stopped): 0 all the same, as on Linux,
            // and playing on from the answer starts over.
            {then("Audio.play(five, false, 4000) Standin.advance(1500)", "Audio.pause(five), player(five)"),
             "0, stopped once at 4"},
            {"Audio.play(five, false, Audio.pause(five)), player(five)", "true, playing once at 0"},
            {then("Standin.advance(100)", "Audio.pause(five)"), "100"},
            // A negative start, read as unsigned, lies far beyond the end.
            {then("local started = Audio.play(five, false, -1)",
                  "started, string.format('%.0f', Standin.sound(five).start)"),
             "true, 18446744073709552"},
            {then("Metal.forceUpdate()", "player(five), Audio.pause(five)"), "stopped once at 1.84467e+16, 0"},
        },
        kAudioLua);
}

// A save game records the position Audio.pause answers, the one heard, and
// the music plays on from there, looping.
TEST(MacAudio, SaveGameRecordsThePositionHeardAndPlaysOnFromIt) {
    AppDir app(Program::MacosStandin);
    expect_game_cases(
        app,
        {
            {then("oldAudio, pagenum, previousMode = five, 1, 2 Audio.play(five, false, 2500) Standin.advance(700)"
                  " Corvel.saveGame(0)",
                  "loadOffset, player(five)"),
             "3200, playing looping at 3.2"},
            {"io.open(Corvel.getPath() .. '../Resources/volatile/save0.gossam'):read('a'):match('loadOffset = (%d+)\\n')",
             "3200"},
            {then("Standin.advance(2500)", "Audio.pause(five)"), "700"},
        },
        kAudioLua);
}

// Clearing keeps each position: five stops at 0 + 100 ms and two at 500 + 100 ms. The same handle
// then plays again without being reopened.
TEST(MacAudio, ClearStopsEverySoundAndKeepsItOpen) {
    AppDir app(Program::MacosStandin);
    expect_game_cases(
        app,
        {
            {then("two = Audio.open(wav('two.wav', 2000)) Audio.play(five, false, 0) Audio.play(two, true, 500)"
                  " Standin.advance(100) Audio.clear()",
                  "player(five), player(two)"),
             "stopped once at 0, stopped looping at 0.5"},
            {"Audio.pause(five), Audio.pause(two)", "100, 600"},
            {"Audio.play(five, true, 0), player(five)", "true, playing looping at 0"},
        },
        kAudioLua);
}

// Audio.free returns nothing, so it adds no value to the first result. An image handle passed to
// the audio calls must leave the image usable, hence the size check after them. The last case
// shows that the refused calls neither started five nor changed its loop flag or start.
TEST(MacAudio, HandlesThatAreNoOpenSoundAreIgnored) {
    AppDir app(Program::MacosStandin);
    expect_game_cases(
        app,
        {
            {then("local h = Audio.open(wav('one.wav', 1000)) Audio.play(h, true, 0) Audio.free(h)",
                  "player(h), Audio.play(h, false, 0), Audio.pause(h), Audio.free(h)"),
             "closed, false, 0"},
            {then("local img = solid(2, 2) Audio.free(img) Audio.free(nil)",
                  "Audio.play(img, false, 0), Audio.pause(img), Gossam.imageSize(img)"),
             "false, 0, 2, 2"},
            {"Audio.play(nil, false, 0), Audio.pause(nil)", "false, 0"},
            {"select(2, pcall(Audio.play, five, false, 1.5)):match('bad argument #3') ~= nil", "true"},
            {"select(2, pcall(Audio.play, five, false)):match('bad argument #3') ~= nil", "true"},
            {"player(five)", "stopped once at 0"},
        },
        kAudioLua);
}
