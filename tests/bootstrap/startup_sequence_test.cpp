// The bootstrap's start-up sequence in both versions, run by the real
// program: the settings file, the self-test, the game libraries, the
// window-table alias, the framebuffer and the globals the game starts with,
// and the failures that end start-up.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/app_dir.hpp"
#include "tests/harness/image_lua.hpp"

using namespace corvel_test;

namespace {

// Tests that loop over this list demand the same output from both programs.
const Program kBothVersions[] = {Program::Earlier, Program::Later};

const char* kSettings = "Resources/volatile/save-1.gossam";

// The "/bin/../" part must stay unresolved, because error messages show the path just as the
// bootstrap joins it.
std::string resource_path(const AppDir& app, const std::string& rel) { return app.root() + "/bin/../" + rel; }

TEST(StartupSequence, GameStartsWithTheGlobalsItShares) {
    // kImageLua comes first because the script calls its image_dump. The key names are sorted
    // before printing, since pairs gives no fixed order.
    const std::string script = std::string(kImageLua) + R"(
local w, h = Gossam.imageSize(CORVEL_FRAMEBUFFER)
local _, _, bytes = image_dump(CORVEL_FRAMEBUFFER)
print(w, h, Gossam.checkImage(CORVEL_FRAMEBUFFER), bytes == string.rep('\0', 960 * 544 * 4))
print(next(renderQueue), next(parallaxPoints), framebufferScale, layers, debuglog == '', skipwarning)
local names, all_false = {}, true
for k, v in pairs(input.key) do names[#names + 1] = k if v ~= false then all_false = false end end
table.sort(names)
print(#names, all_false, table.concat(names, ','))
local m = input.mouse
print(#m.position, m.position[1], m.position[2], m.position[3], m.x, m.y)
local c = input.camera
print(c.x, c.y, c.z, c.yaw, c.rotation)
for _, name in ipairs({'cstrawberry', 'cbrownink', 'cclear', 'cwhite', 'cblack'}) do
  io.write(name, '=', table.concat(_G[name], ','), ' ')
end
print(framecolour == cstrawberry)
local dir = Corvel.getPath()
print(nobmp == dir .. '../Resources/package/ui/no.png', blankpc == dir .. '../Resources/package/ui/blank.png')
print(Render == Metal, Render.forceUpdate == Metal.forceUpdate, debug.getinfo(Metal.forceUpdate, 'S').what)
print(#Floormap.roomshapes, type(Floormap.checkPath), type(Floormap.genFloor), type(Floormap.applyWallRules))
local tail = ';' .. dir .. '../Libraries/?.so'
print(package.cpath:sub(-#tail) == tail)
print(click, CorvelIndex, wshandle, io.type(file), CORVEL_TMP0, CORVEL_FEMALE)
)";
    for (Program p : kBothVersions) {
        AppDir app(p);
        RunResult r = app.run_game(script);
        EXPECT_EQ(r.status, 0) << r.err;
        // The framebuffer is 960 by 544 with four bytes a pixel, so 2088960 zero bytes are
        // compared. The 44 keys are 26 letters, ten digits by name and eight others such as enter
        // and space. Render and Metal are one table under the default flags, and CorvelIndex and
        // wshandle stay nil because there is no self-test script.
        EXPECT_EQ(r.out,
                  "960\t544\ttrue\ttrue\n"
                  "nil\tnil\t0.5\t5\ttrue\tfalse\n"
                  "44\ttrue\ta,b,backspace,c,d,delete,down,e,eight,enter,f,five,four,g,h,i,j,k,l,left,m,n,"
                  "nine,o,one,p,q,r,right,s,seven,six,space,t,three,two,u,up,v,w,x,y,z,zero\n"
                  "3\tfalse\tfalse\tfalse\t-1\t-1\n"
                  "0\t0\t0\t0\t0\n"
                  "cstrawberry=255,90,120,255 cbrownink=84,72,54,240 cclear=0,0,0,0 cwhite=255,255,255,255 "
                  "cblack=0,0,0,255 true\n"
                  "true\ttrue\n"
                  "true\ttrue\tLua\n"
                  "9\tfunction\tfunction\tfunction\n"
                  "true\n"
                  "userdata: (nil)\tnil\tnil\tclosed file\t\tfalse\n");  // the null handle of a missing click.wav
    }
}

TEST(StartupSequence, EveryHelperIsInPlace) {
    AppDir app;
    // The 'what' field of debug.getinfo tells a Lua function from a native one, so a helper
    // replaced by a C function would be listed as missing. The two calls at the end must return
    // without an error or a result, even though the game has set nothing up.
    RunResult r = app.run_game(R"(
local names = {
  'Corvel.translateRunes', 'Corvel.translateAnglish', 'Corvel.utf8lenSafe', 'Corvel.utf8subSafe',
  'Corvel.processRunes', 'Corvel.processAnglish', 'Corvel.processGender', 'Corvel.capture',
  'Corvel.hexDump', 'Corvel.jsonEncode', 'Corvel.jsonDecode', 'Corvel.logPush', 'Corvel.flushDebugLog',
  'Corvel.round', 'Corvel.clamp', 'Corvel.findID', 'Corvel.between', 'Corvel.middle', 'Corvel.saveGame',
  'Corvel.cleanup', 'Corvel.renderStack', 'Corvel.orbit', 'Corvel.contents', 'Corvel.centreOn',
  'Gossam.checkWall', 'Gossam.createCube', 'Gossam.KsRGB', 'Corvel.round90', 'Corvel.within',
  'Gossam.translate', 'Gossam.rotate',
}
local missing = {}
for _, name in ipairs(names) do
  local t, k = name:match('(%w+)%.(%w+)')
  local f = _G[t][k]
  if type(f) ~= 'function' or debug.getinfo(f, 'S').what ~= 'Lua' then missing[#missing + 1] = name end
end
print(#names, #missing, table.concat(missing, ','))
print(pcall(Corvel.renderStack))
print(pcall(Corvel.cleanup, false))
)");
    EXPECT_EQ(r.status, 0) << r.err;
    // The 31 is the length of the name list in the script, so it changes when a helper is added
    // there. An empty third column means none was missing.
    EXPECT_EQ(r.out,
              "31\t0\t\n"
              "true\n"
              "true\n");
}

TEST(StartupSequence, ForceUpdateIsWrappedToFlushTheLogFirst) {
    for (Program p : kBothVersions) {
        AppDir app(p);
        // The settings file runs before the wrapping, so this stands in
        // for the native function and shows what reaches it.
        app.write(kSettings,
                  "Metal.forceUpdate = function(...)\n"
                  "  forced = table.pack(...)\n"
                  "  io.write('native sees log [', debuglog, ']\\n')\n"
                  "  return 'r1', nil, 'r3'\n"
                  "end\n");
        // The nil in the middle of the arguments and results is deliberate: table.pack records the
        // count in n, so a wrapper that dropped values after a nil would show up. Comparing the
        // functions at the end proves that the alias sees the wrapper too.
        RunResult r = app.run_game(R"(
debugger = true
CORVEL_PROCESSOR_NAME, CORVEL_OS_PLATFORM, CORVEL_OS_VERSION = 'P', 'O', 'V'
Corvel.logPush('x')
local results = table.pack(Render.forceUpdate(1, nil, 3))
print(results.n, results[1], results[2], results[3], forced.n, forced[1], forced[2], forced[3])
print(Render.forceUpdate == Metal.forceUpdate)
)");
        EXPECT_EQ(r.status, 0) << r.err;
        // The log text comes out before the native line, and the native function finds debuglog
        // already empty. The flush therefore both prints and clears before the call is passed on
        // with its three arguments and three results.
        EXPECT_EQ(r.out,
                  "LOG: P:O:V\n1: x\n\n"
                  "native sees log []\n"
                  "3\tr1\tnil\tr3\t3\t1\tnil\t3\n"
                  "true\n");
    }
}

TEST(StartupSequence, RenderFollowsTheWindowFlags) {
    // With METAL_ENABLED false, Render is a separate table without forceUpdate, and the native
    // function stays unwrapped. Either flag is enough for the alias and the wrapper, and a flag
    // counts by Lua's truth rule, so 1 and 'yes' work like true.
    struct Case {
        const char* settings;
        const char* expected;
    } cases[] = {
        {"METAL_ENABLED = false\n", "table\tfalse\tnil\tC\n"},
        {"METAL_ENABLED = false QUARTZ_ENABLED = 1\n", "table\ttrue\tfunction\tLua\n"},
        {"METAL_ENABLED = 'yes'\n", "table\ttrue\tfunction\tLua\n"},
    };
    for (const Case& c : cases) {
        AppDir app;
        app.write(kSettings, c.settings);
        RunResult r = app.run_game(
            "print(type(Render), Render == Metal, type(Render.forceUpdate),"
            " debug.getinfo(Metal.forceUpdate, 'S').what)\n");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.expected) << c.settings;
    }
}

TEST(StartupSequence, SettingsFileRunsFirstAndLaterStepsOverrideIt) {
    for (Program p : kBothVersions) {
        AppDir app(p);
        // The seen table records what exists at the moment the settings run: the helpers and
        // skipwarning are there, while the render queue, the framebuffer and Floormap are not. The
        // assignments after it try both kinds of global, those that later steps overwrite and
        // those that they keep.
        app.write(kSettings,
                  "seen = {hexDump = type(Corvel.hexDump), skipwarning = skipwarning,"
                  " renderQueue = type(renderQueue), framebuffer = type(CORVEL_FRAMEBUFFER),"
                  " floormap = type(Floormap)}\n"
                  "layers = 9\nrenderQueue = {1, 2}\nCORVEL_SCRIPT = 'other.lua'\n"
                  "debugger = true\nskipwarning = true\nCORVEL_FRAMERATE = 30\n"
                  "math.randomseed(1)\n");
        // Both scripts exist, so the output shows which one CORVEL_SCRIPT selected; a line from
        // this one would fail the comparison.
        app.game("print('the default script ran')\n");
        app.game(R"(
print(seen.hexDump, seen.skipwarning, seen.renderQueue, seen.framebuffer, seen.floormap)
print(layers, #renderQueue, debugger, skipwarning, CORVEL_FRAMERATE, maxFramerate)
-- Seeded after the settings file: the first draw is the seed's first.
local first = math.random(1, 1000000)
math.randomseed(543486374)
print(first == math.random(1, 1000000))
)", "other.lua");
        RunResult r = app.run();
        EXPECT_EQ(r.status, 0) << r.err;
        // Start-up puts layers back to 5 and empties renderQueue, but keeps debugger, skipwarning
        // and the frame rate, and maxFramerate follows the 30 from the settings. The last line
        // shows that the seed of 1 was replaced after the settings ran.
        EXPECT_EQ(r.out,
                  "function\tfalse\tnil\tnil\tnil\n"
                  "5\t0\ttrue\ttrue\t30\t30\n"
                  "true\n");
    }
}

TEST(StartupSequence, SettingsFileMayBeEmptyOrABinaryChunk) {
    AppDir app;
    app.write(kSettings, "");
    RunResult empty = app.run_game("print(debugger, layers)\n");
    EXPECT_EQ(empty.status, 0) << empty.err;
    // An empty file is a valid Lua chunk that does nothing, so the defaults stand.
    EXPECT_EQ(empty.out, "false\t5\n");

    // This run only writes the file, since its own settings step is already over; the next run is
    // the one that loads it. The chunk is dumped by the game's own Lua, so its binary format fits
    // the loader.
    RunResult dumped = app.run_game(
        "local f = assert(io.open(Corvel.getPath() .. '../Resources/volatile/save-1.gossam', 'wb'))\n"
        "f:write(string.dump(load('debugger = true')))\nf:close()\n");
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    RunResult binary = app.run_game("print(debugger)\n");
    EXPECT_EQ(binary.status, 0) << binary.err;
    EXPECT_EQ(binary.out, "true\n");
}

TEST(StartupSequence, BrokenSettingsFileEndsStartUpNamingTheFile) {
    AppDir app;
    app.write(kSettings, "debugger = = true");
    RunResult r = app.run_game("print('game ran')\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The quoted source in brackets is Lua's chunk name for code loaded from a string, here the
    // whole one-line text.
    EXPECT_EQ(r.err, "Error running bytecode: the settings file " + resource_path(app, kSettings) +
                         " does not compile: [string \"debugger = = true\"]:1: unexpected symbol near '='\n");

    // Level 0 keeps Lua from adding a position, so the message arrives exactly as raised. The same
    // trick is used in the self-test and library tests below.
    app.write(kSettings, "error('bad settings', 0)\n");
    r = app.run_game("print('game ran')\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error running bytecode: bad settings\n");

    app.remove(kSettings);
    // Writing a file below the settings path turns that path into a folder. This must end start-up
    // as a read error and not pass for a missing file, which is allowed.
    app.write(std::string(kSettings) + "/inside", "");
    r = app.run_game("print('game ran')\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error running bytecode: cannot read the settings file " + resource_path(app, kSettings) +
                         ": Is a directory\n");
}

TEST(StartupSequence, SelfTestRunsItsTextWhenPresentAndNotEmpty) {
    // Replaces Corvel.runScript from the settings file, which runs before the self-test. It also
    // notes library_ran at that moment; the nil expected for it shows that the self-test comes
    // before the libraries.
    const char* recorder =
        "Corvel.runScript = function(text, extra)\n"
        "  selftest_runs = (selftest_runs or 0) + 1\n"
        "  selftest_text, selftest_extra, selftest_saw_library = text, extra, library_ran\n"
        "end\n";
    const char* report =
        "print(selftest_runs, selftest_text == CorvelIndex, selftest_extra, selftest_saw_library,"
        " io.type(wshandle))\n"
        "io.write('[', tostring(CorvelIndex), ']\\n')\n";
    for (Program p : kBothVersions) {
        AppDir app(p);
        app.write(kSettings, recorder);
        app.write("Libraries/anglish", "library_ran = true\n");
        app.write("Resources/scripts/corvelscript-selftest.ws", "print(\"self-test\")\nvar x = 1\n");
        RunResult r = app.run_game(report);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "1\ttrue\tnil\tnil\tclosed file\n[print(\"self-test\")\nvar x = 1\n]\n");

        // An empty script is still opened, read and closed, but not run: CorvelIndex is an empty
        // string while selftest_text was never set, so the comparison gives false.
        app.write("Resources/scripts/corvelscript-selftest.ws", "");
        r = app.run_game(report);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "nil\tfalse\tnil\tnil\tclosed file\n[]\n");

        app.remove("Resources/scripts/corvelscript-selftest.ws");
        r = app.run_game(report);
        EXPECT_EQ(r.status, 0) << r.err;
        // Without the file both sides of the comparison are nil, which is why it prints true
        // although nothing ran. The handle is nil as well, not a closed file.
        EXPECT_EQ(r.out, "nil\ttrue\tnil\tnil\tnil\n[nil]\n");
    }
}

TEST(StartupSequence, FailingSelfTestEndsStartUp) {
    AppDir app;
    app.write(kSettings, "Corvel.runScript = function() error('CorvelScript error: broken', 0) end\n");
    app.write("Resources/scripts/corvelscript-selftest.ws", "broken(\n");
    RunResult r = app.run_game("print('game ran')\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error running bytecode: CorvelScript error: broken\n");
}

TEST(StartupSequence, LibrariesRunInOrderAroundTheLoginName) {
    for (Program p : kBothVersions) {
        AppDir app(p);
        app.probe("id -un", "jane\n");
        // The first library still sees CORVEL_TMP0 as 0. The login name is looked up after it and
        // before the second library, which sees the name without the line break that the command
        // printed. The word list and tags set here are globals that Corvel.processAnglish reads
        // later.
        app.write("Libraries/anglish",
                  "anglish_saw = CORVEL_TMP0\nwordbook = {{'cat', 'dog'}}\nstartTag, endTag = '{', '}'\n");
        app.write("Libraries/gender", "gender_saw = CORVEL_TMP0 .. '/' .. tostring(CORVEL_FEMALE)\n");
        RunResult r = app.run_game("print(anglish_saw, gender_saw, Corvel.processAnglish('a {cat}'))\n");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "0\tjane/true\ta dog\n");
    }
}

TEST(StartupSequence, MissingOrBrokenLibraryEndsStartUpNamingIt) {
    for (const char* library : {"Libraries/anglish", "Libraries/gender"}) {
        for (Program p : kBothVersions) {
            AppDir app(p);
            // Each round takes one library through three failures: no file, text that does not
            // compile, and code that raises an error. The other library stays intact, so the
            // message must name the right one.
            app.remove(library);
            RunResult r = app.run_game("print('game ran')\n");
            EXPECT_EQ(r.status, 1) << library;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "Error running bytecode: cannot open the game library " +
                                 resource_path(app, library) + ": No such file or directory\n");

            app.write(library, "local = 1\n");
            r = app.run_game("print('game ran')\n");
            EXPECT_EQ(r.status, 1) << library;
            // Lua cuts a chunk name at the first line break and adds "...". The text here ends in
            // a line break, unlike the one in the settings test, which is shown whole.
            EXPECT_EQ(r.err, "Error running bytecode: the game library " + resource_path(app, library) +
                                 " does not compile: [string \"local = 1...\"]:1: <name> expected near '='\n");

            app.write(library, "error('library failed', 0)\n");
            r = app.run_game("print('game ran')\n");
            EXPECT_EQ(r.status, 1) << library;
            EXPECT_EQ(r.err, "Error running bytecode: library failed\n");
        }
    }
}

TEST(StartupSequence, ClickSoundOpensOnlyWithTheMixer) {
    // Counts the calls and returns a second value, so that the test covers an open with more than
    // one result; click takes the first.
    const char* recorder =
        "Audio.open = function(path) opened = (opened or 0) + 1 opened_path = path return 'click', 'more' end\n";
    const char* report = "print(opened, opened_path == Corvel.getPath() .. '../Resources/package/audio/click.wav', click)\n";
    AppDir app;
    app.write(kSettings, recorder);
    RunResult r = app.run_game(report);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\ttrue\tclick\n");

    // With the mixer off, Audio.open must not be called at all, so the counter and click both stay
    // nil. The first run shows that the mixer is on by default.
    app.write(kSettings, std::string(recorder) + "MIXER_ENABLED = false\n");
    r = app.run_game(report);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "nil\tfalse\tnil\n");
}

TEST(StartupSequence, GameScriptResultsAreDiscarded) {
    AppDir app;
    // The returned numbers must neither be printed nor become the exit status.
    RunResult r = app.run_game("print('played')\nreturn 1, 2, 3\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "played\n");
}

}  // namespace
