// The numeric and list helpers, Corvel.contents, and the debug log with
// its flush on every Metal.forceUpdate.
#include <gtest/gtest.h>

#include "tests/bootstrap/game_cases.hpp"

using namespace corvel_test;

namespace {

// Rounding takes halves to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. 1.005 is stored
// slightly below its written value, so two digits give 1.0 and not 1.01. The result is an integer
// without a digit count and a float with one. clamp and between accept their bounds in either
// order, between includes both ends, and middle is half of the first argument minus the second.
// findID returns the first matching index, or -1.
TEST(NumberHelpers, RoundClampBetweenMiddleFindID) {
    AppDir app;
    expect_game_cases(app, {
        {"Corvel.round(2.5)", "2"},
        {"Corvel.round(3.5)", "4"},
        {"Corvel.round(-2.5)", "-2"},
        {"Corvel.round(1.005, 2)", "1.0"},
        {"Corvel.round(3.14159, 2)", "3.14"},
        {"Corvel.round(7)", "7"},
        {"Corvel.round(7, false)", "7"},
        {"math.type(Corvel.round(2.5)), math.type(Corvel.round(2.5, 1))", "integer, float"},
        {"Corvel.clamp(5, 10, 0)", "0"},
        {"Corvel.clamp(5, 0, 10)", "5"},
        {"Corvel.clamp(-1, 0, 10)", "0"},
        {"Corvel.clamp(11, 0, 10)", "10"},
        {"Corvel.between(5, 10, 0), Corvel.between(5, 0, 10)", "true, true"},
        {"Corvel.between(10, 0, 10), Corvel.between(11, 0, 10), Corvel.between(-1, 10, 0)",
         "true, false, false"},
        {"Corvel.middle(120, 200)", "-40.0"},
        {"Corvel.middle(3, 0)", "1.5"},
        {"Corvel.findID({{identifier = 3}, {identifier = 7}, {identifier = 7}}, 7)", "2"},
        {"Corvel.findID({{identifier = 3}}, 4), Corvel.findID({}, 1)", "-1, -1"},
        {"Corvel.findID(nil, 1)", "error: ?:-1: attempt to get length of a nil value"},
    });
}

TEST(FileContents, ReadsTheWholeFile) {
    AppDir app;
    // The final byte is a control character with no newline after it, so trimming or line-wise
    // reading would show.
    app.write("home/note.txt", "line one\nline two\n\x01");
    expect_game_cases(app, {
        {"Corvel.contents(os.getenv('HOME') .. '/note.txt')", "line one\nline two\n\x01"},
        {"(function() local ok, message = pcall(Corvel.contents, os.getenv('HOME') .. '/missing.txt')"
         " return ok, message == os.getenv('HOME') .. '/missing.txt: No such file or directory' end)()",
         "false, true"},
    });
}

TEST(DebugLog, RecordsOnlyWhileDebuggerIsExactlyTrue) {
    AppDir app;
    const std::string prelude =
        "CORVEL_PROCESSOR_NAME, CORVEL_OS_PLATFORM, CORVEL_OS_VERSION = 'Apple M1', 'Darwin arm64', '14.5'\n";
    // The cases share one Lua state and depend on their order: debugger stays true after the
    // fourth, so the next two pushes are numbered 2 and 3. The header is written along with the
    // first entry. The last case clears both globals, and the log starts over with a new header
    // and number 1.
    expect_game_cases(app, {
        {"debuglog, debugentries", ", nil"},
        {"(function() Corvel.logPush('x') return debuglog end)()", ""},
        {"(function() debugger = 1 Corvel.logPush('x') return debuglog end)()", ""},
        {"(function() debugger = true Corvel.logPush('x') return debuglog, debugentries end)()",
         "LOG: Apple M1:Darwin arm64:14.5\n1: x\n, 1"},
        {"(function() Corvel.logPush({}) Corvel.logPush(nil) return debuglog:match('\\n3: nil\\n$') ~= nil,"
         " debuglog:match('\\n2: table: ') ~= nil end)()",
         "true, true"},
        {"(function() debuglog = nil debugentries = false Corvel.logPush(5) return debuglog end)()",
         "LOG: Apple M1:Darwin arm64:14.5\n1: 5\n"},
    }, prelude);
}

TEST(DebugLog, ForceUpdatePrintsThePendingLogOnce) {
    AppDir app;
    RunResult r = app.run_game(R"(
CORVEL_PROCESSOR_NAME, CORVEL_OS_PLATFORM, CORVEL_OS_VERSION = 'Apple M1', 'Darwin arm64', '14.5'
Metal.forceUpdate()
debugger = true
Metal.forceUpdate()
Corvel.logPush('first')
Corvel.logPush('second')
io.write('[')
Metal.forceUpdate()
io.write(']', debuglog, '|', debugentries, '\n')
Render.forceUpdate()
Corvel.logPush('again')
debugger = false
Corvel.flushDebugLog()
io.write(#debuglog > 0 and 'kept' or 'lost', '\n')
)");
    EXPECT_EQ(r.status, 0) << r.err;
    // Nothing comes before "[" because the first two updates had no log to print. The flush adds a
    // newline after the log, then leaves debuglog empty and debugentries at 0. "kept" shows that
    // flushDebugLog neither prints nor clears while debugger is false.
    EXPECT_EQ(r.out,
              "[LOG: Apple M1:Darwin arm64:14.5\n1: first\n2: second\n\n]|0\n"
              "kept\n");
}

}  // namespace
