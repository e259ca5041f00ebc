// Corvel.saveGame: the save file and its checksum file byte for byte, the
// slot numbering, the music position, refused arguments, that a failed
// write leaves the previous save as it was, and that each save writes
// under a temporary name of its own, never through one already taken.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <thread>

#include "host/corvel_table.hpp"
#include "tests/harness/app_dir.hpp"

using namespace corvel_test;

namespace {

// Stand-ins for the music functions record what the save asks of them.
const char* kMusic =
    "oldAudio = 'music'\n"
    "audio_calls = {}\n"
    "Audio.pause = function(h) audio_calls[#audio_calls + 1] = 'pause ' .. tostring(h) return 8250 end\n"
    "Audio.play = function(h, loop, from)\n"
    "  audio_calls[#audio_calls + 1] = 'play ' .. tostring(h) .. ' ' .. tostring(loop) .. ' ' .. tostring(from)\n"
    "end\n";

std::string save_text(const std::string& page, const std::string& slot, const std::string& mode) {
    return "pagenum = " + page + "\nloadOffset = 8250\noldAudio = 0\nsaveslot = " + slot + "\nmode = " + mode +
           "\nlatched = false\n";
}

// The checksum file holds only the decimal digits, with no line break after them. The number comes
// from the host's own function, so these tests fix the file's form and the text it covers, not the
// arithmetic.
std::string checksum_text(const std::string& text) { return std::to_string(corvel::checksum(text)); }

// The files of the volatile folder, as "name:bytes|..." in name order.
std::string volatile_files(const AppDir& app) {
    // Runs a second game script in the same folder tree and returns the bare names joined by
    // commas. The -A option also shows names that start with a dot, and a leftover temporary file
    // would appear in the list.
    RunResult r = app.run_game(
        "local names = {}\n"
        "local p = io.popen('ls -A ' .. Corvel.getPath() .. '../Resources/volatile/')\n"
        "for name in p:lines() do names[#names + 1] = name end\n"
        "p:close()\n"
        "io.write(table.concat(names, ','))\n");
    return r.out;
}

TEST(SaveGame, WritesTheSaveAndItsChecksumByteForByte) {
    for (Program p : {Program::Earlier, Program::Later}) {
        AppDir app(p);
        // kMusic sets oldAudio to 'music', which is the handle the save must pause and then play
        // again.
        RunResult r = app.run_game(std::string(kMusic) + R"(
pagenum, previousMode = 12, 54
Corvel.saveGame(0)
print(table.concat(audio_calls, '|'), loadOffset, #savestring, io.type(file))
)");
        EXPECT_EQ(r.status, 0) << r.err;
        // The music is paused first, since the pause yields the position, and play then resumes
        // from that 8250 with looping on. The save also leaves loadOffset, savestring and the
        // closed file behind as globals.
        EXPECT_EQ(r.out, "pause music|play music true 8250\t8250\t83\tclosed file\n");
        std::string text = save_text("12", "0", "54");
        // Ties the helper's text to the 83 the game printed for #savestring: the six lines take 13
        // + 18 + 13 + 13 + 10 + 16 bytes.
        ASSERT_EQ(text.size(), 83u);
        EXPECT_EQ(app.read("Resources/volatile/save0.gossam"), text);
        EXPECT_EQ(app.read("Resources/volatile/save1.gossam"), checksum_text(text));
        EXPECT_EQ(volatile_files(app), "save0.gossam,save1.gossam");
    }
}

// Slot n is stored as save file 2n with its checksum in 2n + 1, so slot 3 gives save6 and save7.
// The globals persist between the calls, which is why the last two saves share page 4.5 and all
// three share mode 50.
TEST(SaveGame, SlotNumbersNameThePairOfFiles) {
    AppDir app;
    RunResult r = app.run_game(std::string(kMusic) + R"(
pagenum, previousMode = 3, 50
Corvel.saveGame(3)
pagenum = 4.5
Corvel.saveGame(2.0)
Corvel.saveGame('5')
)");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(app.read("Resources/volatile/save6.gossam"), save_text("3", "3", "50"));
    EXPECT_EQ(app.read("Resources/volatile/save7.gossam"), checksum_text(save_text("3", "3", "50")));
    // A float slot keeps Lua's number form in the names, as it always had.
    EXPECT_EQ(app.read("Resources/volatile/save4.0.gossam"), save_text("4.5", "2.0", "50"));
    EXPECT_EQ(app.read("Resources/volatile/save5.0.gossam"), checksum_text(save_text("4.5", "2.0", "50")));
    // A slot given as text is converted by the arithmetic: '5' names files 10 and 11, and the save
    // holds saveslot = 5 without quotes.
    EXPECT_EQ(app.read("Resources/volatile/save10.gossam"), save_text("4.5", "5", "50"));
    EXPECT_EQ(volatile_files(app),
              "save10.gossam,save11.gossam,save4.0.gossam,save5.0.gossam,save6.gossam,save7.gossam");
}

TEST(SaveGame, ASaveRunAsLuaSetsItsGlobals) {
    AppDir app;
    // Every global is first set to something other than its saved value, so each printed value
    // must have come from running the file. Slot 1 is read back from save2.
    RunResult r = app.run_game(std::string(kMusic) + R"(
pagenum, previousMode = 12, 54
Corvel.saveGame(1)
pagenum, loadOffset, oldAudio, saveslot, mode, latched = nil, nil, 'music', nil, nil, true
dofile(Corvel.getPath() .. '../Resources/volatile/save2.gossam')
print(pagenum, loadOffset, oldAudio, saveslot, mode, latched)
)");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "12\t8250\t0\t1\t54\tfalse\n");
}

TEST(SaveGame, RefusesBadArgumentsBeforeTouchingMusicOrFiles) {
    // The setup is Lua run just before the call, the slot is a Lua expression pasted into it, and
    // the message is what follows the "Corvel.saveGame: " prefix. The slot may be numeric text,
    // but pagenum may not: '12' is refused there.
    struct Case {
        std::string setup, slot, message;
    } cases[] = {
        {"", "-1", "the slot must be a whole number from 0 upward, not -1"},
        {"", "0/0", "the slot must be a whole number from 0 upward, not "},
        {"", "math.huge", "the slot must be a whole number from 0 upward, not inf"},
        {"", "-math.huge", "the slot must be a whole number from 0 upward, not -inf"},
        {"", "1.5", "the slot must be a whole number from 0 upward, not 1.5"},
        {"", "'x'", "the slot must be a whole number from 0 upward, not x"},
        {"", "nil", "the slot must be a whole number from 0 upward, not nil"},
        {"", "true", "the slot must be a whole number from 0 upward, not true"},
        {"", "2^53", "the slot must be a whole number from 0 upward, not 9.007199254741e+15"},
        {"", "math.maxinteger", "the slot must be a whole number from 0 upward, not 9223372036854775807"},
        {"pagenum = nil", "0", "pagenum must be a finite number, not nil"},
        {"pagenum = '12'", "0", "pagenum must be a finite number, not 12"},
        {"pagenum = 1/0", "0", "pagenum must be a finite number, not inf"},
        {"previousMode = nil", "0", "previousMode must be a finite number, not nil"},
        {"previousMode = 0/0", "0", "previousMode must be a finite number, not "},
    };
    // One game tries every case; after each it lists the volatile folder.
    AppDir app;
    // This is the settings file, which shares the folder and the naming scheme. By the 2n + 1 rule
    // the checksum of slot -1 would land on save-1, so accepting that slot would overwrite the
    // settings.
    app.write("Resources/volatile/save-1.gossam", "-- settings\n");
    std::string script = std::string(kMusic) +
                         "local function listing()\n"
                         "  local p = io.popen('ls -A ' .. Corvel.getPath() .. '../Resources/volatile/')\n"
                         "  local names = p:read('a'):gsub('\\n', ',')\n"
                         "  p:close()\n"
                         "  return names\n"
                         "end\n";
    std::string expected;
    for (const Case& c : cases) {
        // The two globals are reset for each case because the setup of an earlier one may have
        // spoiled them. A case with an empty setup thus has only its slot to be refused for.
        script += "pagenum, previousMode = 12, 54\n" + c.setup + "\n" +
                  "do\n"
                  "  local ok, message = pcall(Corvel.saveGame, " + c.slot + ")\n"
                  "  io.write(tostring(ok), ' ', #audio_calls, ' ', message:gsub('%-?nan', ''), ' | ',"
                  " listing(), '\\n')\n"
                  "end\n";
        // The 0 is the length of audio_calls, which is never cleared between cases, so it also
        // shows that no earlier case reached the music.
        expected += "false 0 Corvel.saveGame: " + c.message + " | save-1.gossam,\n";
    }
    RunResult r = app.run_game(script);
    EXPECT_EQ(r.status, 0) << r.err;
    // Not-a-number is written "nan" or "-nan" depending on the C library,
    // so the game drops it from the messages.
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(app.read("Resources/volatile/save-1.gossam"), "-- settings\n");
}

TEST(SaveGame, ErrorsNameTheGamesCall) {
    AppDir app;
    RunResult r = app.run_game(std::string(kMusic) + "pagenum, previousMode = 1, 2\nCorvel.saveGame(-1)\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("visual-novel.lua:8: Corvel.saveGame: the slot must be"), std::string::npos) << r.err;
}

TEST(SaveGame, FailedWriteKeepsThePreviousSave) {
    AppDir app;
    const std::string first = save_text("1", "0", "54");
    RunResult r = app.run_game(std::string(kMusic) + "pagenum, previousMode = 1, 54\nCorvel.saveGame(0)\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(app.read("Resources/volatile/save0.gossam"), first);

    // The save's 83 bytes cannot be written: nothing changes, nothing is
    // left. (The game's own output is held to the limit as well.)
    // Writes are limited to 50 bytes a file, as a full disk would fail them.
    RunOptions full_disk;
    full_disk.limits = {{RLIMIT_FSIZE, 50}};
    r = app.run_game(std::string(kMusic) +
                         "pagenum, previousMode = 2, 54\n"
                         "local ok, message = pcall(Corvel.saveGame, 0)\n"
                         "local temporary = Corvel.getPath() .. '../Resources/volatile/save0.gossam.tmp-'\n"
                         "print(ok, message:find('cannot write ' .. temporary, 1, true) ~= nil,\n"
                         "      message:match(': File too large$') ~= nil)\n",
                     full_disk);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "false\ttrue\ttrue\n");
    EXPECT_EQ(app.read("Resources/volatile/save0.gossam"), first);
    EXPECT_EQ(app.read("Resources/volatile/save1.gossam"), checksum_text(first));
    EXPECT_EQ(volatile_files(app), "save0.gossam,save1.gossam");

    // The checksum cannot replace its file (a folder holds the name): the
    // new save stands, written first, and the folder is kept whole.
    app.remove("Resources/volatile/save1.gossam");
    app.write("Resources/volatile/save1.gossam/blocker", "");
    r = app.run_game(std::string(kMusic) +
                     "pagenum, previousMode = 3, 54\n"
                     "print(pcall(Corvel.saveGame, 0))\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("false\tCorvel.saveGame: cannot replace " + app.root() +
                              "/bin/../Resources/volatile/save1.gossam: ",
                          0),
              0u)
        << r.out;
    EXPECT_EQ(app.read("Resources/volatile/save0.gossam"), save_text("3", "0", "54"));
    EXPECT_EQ(app.read("Resources/volatile/save1.gossam/blocker"), "");
    EXPECT_EQ(volatile_files(app), "save0.gossam,save1.gossam");
}

TEST(SaveGame, MissingVolatileFolderWritesNothing) {
    AppDir app;
    app.remove("Resources/volatile");
    RunResult r = app.run_game(std::string(kMusic) +
                               "pagenum, previousMode = 1, 54\n"
                               "local ok, message = pcall(Corvel.saveGame, 0)\n"
                               "print(ok, (message:gsub('%.tmp%-[%w_%-]+', '.tmp-*')))\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "false\tCorvel.saveGame: cannot write " + app.root() +
                         "/bin/../Resources/volatile/save0.gossam.tmp-*: No such file or directory\n");
    EXPECT_FALSE(app.exists("Resources/volatile"));
}

// Two copies of a game save one slot as fast as they can and read it back
// after every save: each read is a whole save of one of them, and every
// save succeeds, the losing rename's included.
TEST(SaveGame, TwoCopiesSavingOneSlotNeverMixTheirFiles) {
    AppDir app;
    app.game(std::string(kMusic) + R"(
local mine = tonumber(os.getenv('PAGE'))
local folder = Corvel.getPath() .. '../Resources/volatile/'
local function text(page)
  return 'pagenum = ' .. page .. '\nloadOffset = 8250\noldAudio = 0\nsaveslot = 0\nmode = 54\nlatched = false\n'
end
local good = {[text(1)] = true, [text(2)] = true}
local sums = {[tostring(Corvel.checksum(text(1)))] = true, [tostring(Corvel.checksum(text(2)))] = true}
local bad, failed = 0, 0
pagenum, previousMode = mine, 54
for _ = 1, 400 do
  if not pcall(Corvel.saveGame, 0) then failed = failed + 1 end
  local save = io.open(folder .. 'save0.gossam', 'r')
  local sum = io.open(folder .. 'save1.gossam', 'r')
  if not (save and sum and good[save:read('a')] and sums[sum:read('a')]) then bad = bad + 1 end
  if save then save:close() end
  if sum then sum:close() end
end
print(bad, failed)
)");
    RunResult results[2];
    std::thread other([&] {
        RunOptions options;
        options.env["PAGE"] = "2";
        results[1] = app.run(options);
    });
    RunOptions options;
    options.env["PAGE"] = "1";
    results[0] = app.run(options);
    other.join();
    for (const RunResult& r : results) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "0\t0\n");
    }
    EXPECT_EQ(volatile_files(app), "save0.gossam,save1.gossam");
}

// A name already taken beside the saves, even by a link to a file outside
// the folder, is never opened: the save takes the next free name. The game
// makes the names foreseeable by fixing the tag os.tmpname reserves, whose
// file the save removes once it is over.
TEST(SaveGame, ATakenTemporaryNameIsNeverWrittenThrough) {
    AppDir app;
    app.write("home/outside.txt", "kept");
    const std::string folder = app.file("Resources/volatile/");
    for (const char* name : {"save0.gossam.tmp", "save0.gossam.tmp-lua_fixed-1", "save1.gossam.tmp-lua_fixed-3"})
        std::filesystem::create_symlink(app.file("home/outside.txt"), folder + name);
    std::filesystem::create_symlink(app.file("home/nowhere.txt"), folder + "save0.gossam.tmp-lua_fixed-2");
    RunResult r = app.run_game(std::string(kMusic) + R"(
local reserved = Corvel.getPath() .. "../home/lua_fixed"
os.tmpname = function()
  local f = assert(io.open(reserved, "w"))
  f:close()
  return reserved
end
pagenum, previousMode = 12, 54
Corvel.saveGame(0)
)");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(app.read("home/outside.txt"), "kept");
    EXPECT_FALSE(app.exists("home/nowhere.txt"));
    EXPECT_FALSE(app.exists("home/lua_fixed"));
    EXPECT_EQ(app.read("Resources/volatile/save0.gossam"), save_text("12", "0", "54"));
    EXPECT_EQ(app.read("Resources/volatile/save1.gossam"), checksum_text(save_text("12", "0", "54")));
    EXPECT_EQ(volatile_files(app),
              "save0.gossam,save0.gossam.tmp,save0.gossam.tmp-lua_fixed-1,save0.gossam.tmp-lua_fixed-2,save1.gossam,"
              "save1.gossam.tmp-lua_fixed-3");
}

}  // namespace
