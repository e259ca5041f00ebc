// Start-up of the real program: the program directory it derives from its
// own path, exit statuses and the error lines of a failing chunk or game.
#include <gtest/gtest.h>

#include "tests/harness/app_dir.hpp"

using namespace corvel_test;

namespace {

// Runs the program on small Lua games and checks how it starts and ends. AppDir sets up a program
// directory, the program is run in it, and the RunResult is compared by exit status, standard
// output and error output. A normal end gives status 0; a damaged chunk, a raised error or an
// absent script gives 1 with a prefix naming the stage that failed.
TEST(Startup, ProgramDirectoryFollowsHowTheProgramWasStarted) {
    AppDir app;
    app.game("io.write('[', Corvel.getPath(), ']')\n");
    struct Case {
        Launch launch;
        std::string expected;
    } cases[] = {
        {Launch::AbsolutePath, "[" + app.root() + "/bin/]"},
        {Launch::DotSlash, "[./]"},
        {Launch::ThroughPath, "[]"},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.launch = c.launch;
        RunResult r = app.run(options);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.expected);
    }
}

TEST(Startup, GameThatEndsNormallyExitsZero) {
    AppDir app;
    RunResult r = app.run_game("print('hello from the game')\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "hello from the game\n");
    EXPECT_EQ(r.err, "");
}

// Lua adds a position only to string messages, so 42 and 4.5 arrive bare, and level 0 keeps it off
// the first string. The __tostring case shows that the metamethod is not consulted.
TEST(Startup, ErrorValuesGiveTheirTextOrThePrefixAlone) {
    struct Case {
        const char* game;
        std::string err;
    } cases[] = {
        {"error('no position', 0)\n", "Error running bytecode: no position\n"},
        {"error(42)\n", "Error running bytecode: 42\n"},
        {"error(4.5)\n", "Error running bytecode: 4.5\n"},
        {"error({})\n", "Error running bytecode: \n"},
        {"error(setmetatable({}, {__tostring = function() return 'shown' end}))\n",
         "Error running bytecode: \n"},
        {"error(nil)\n", "Error running bytecode: \n"},
        {"error(true)\n", "Error running bytecode: \n"},
    };
    for (const Case& c : cases) {
        AppDir app;
        RunResult r = app.run_game(c.game);
        EXPECT_EQ(r.status, 1) << c.game;
        EXPECT_EQ(r.err, c.err) << c.game;
        EXPECT_EQ(r.out, "") << c.game;
    }
}

TEST(Startup, RaisedStringCarriesLuasPosition) {
    AppDir app;
    RunResult r = app.run_game("\nerror('broken')\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Error running bytecode: ", 0), 0u) << r.err;
    const std::string tail = "visual-novel.lua:2: broken\n";
    // Ends the test if the output is shorter than the tail, since the unsigned subtraction below
    // would wrap and substr would throw.
    ASSERT_GE(r.err.size(), tail.size());
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "no traceback: " << r.err;
}

TEST(Startup, ChunkThatCannotBeLoadedFailsWithTheLoadLine) {
    AppDir app(Program::Damaged);
    RunResult r = app.run_game("print('never runs')\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Error loading bytecode: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("truncated"), std::string::npos) << r.err;
    // The first newline is also the last character, so there is one line. Empty output would pass
    // too, as npos equals 0 - 1, but the prefix check above rejects it.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

TEST(Startup, MissingGameScriptFails) {
    AppDir app;
    RunResult r = app.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Error running bytecode: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("visual-novel.lua"), std::string::npos) << r.err;
}

TEST(Startup, OutputWrittenBeforeAnErrorIsKept) {
    AppDir app;
    RunResult r = app.run_game("io.write('partial ')\nprint('line')\nerror('late', 0)\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "partial line\n");
    EXPECT_EQ(r.err, "Error running bytecode: late\n");
}

TEST(Startup, LuaWarningsWriteNothing) {
    AppDir app;
    // '@on' switches Lua's standard warnings on, so the silence is not merely their being off.
    RunResult r = app.run_game("warn('@on')\nwarn('visible?')\nprint('done')\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "done\n");
    EXPECT_EQ(r.err, "");
}

TEST(Startup, BothBootstrapVersionsRunTheGame) {
    for (Program p : {Program::Earlier, Program::Later}) {
        AppDir app(p);
        RunResult r = app.run_game("print(type(Corvel), type(Gossam), type(AI))\n");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "table\ttable\ttable\n");
    }
}

TEST(Startup, ObjectsStillAliveAreFinalisedWhenTheStateCloses) {
    AppDir app;
    // The global keeps the object reachable until the state closes, so its line must follow the
    // game's own.
    RunResult r = app.run_game(
        "keep = setmetatable({}, {__gc = function() io.write('finalised\\n') io.flush() end})\n"
        "print('game over')\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "game over\nfinalised\n");
}

}  // namespace
