// A script that fills the memory fails with "Not enough memory", and the
// game goes on and ends with its own exit status: releasing the script's
// huge structures, during the game or at exit, must neither fail nor
// allocate. Each case runs the real program under an address-space limit
// (RLIMIT_AS) small enough that the script reaches it within a second.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>

#include "tests/harness/app_dir.hpp"

using namespace corvel_test;

namespace {

// AddressSanitizer and ThreadSanitizer reserve terabytes of address space
// for their shadow memory, so a program built with them cannot start under
// the limit at all.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kShadowMemory = true;
#elif defined(__has_feature)
constexpr bool kShadowMemory = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kShadowMemory = false;
#endif

constexpr rlim_t kAddressSpace = rlim_t{400} << 20;

// Runs the game with the program's address space limited.
RunResult runWithAddressSpaceLimit(const AppDir& app, const std::string& lua) {
    RunOptions options;
    options.limits = {{RLIMIT_AS, kAddressSpace}};
    return app.run_game(lua, options);
}

// Runs one script text and prints whether it succeeded and the first line
// of its error.
const char* const kRun = R"lua(
local function run(text)
  local ok, e = pcall(Corvel.runScript, text)
  print(ok, ok or e:match('^[^\n]*'))
end
)lua";

const char* const kFull = "false\tCorvelScript error: Not enough memory\n";

struct Case {
    const char* name;
    const char* game;
    int status;
    const char* out;
    const char* err = "";
};

const Case kCases[] = {
    {"an array of arrays kept until the exit",
     "run('a = []\\ni = 0\\nwhile true\\n  push(a, [i, i, i])\\n  i += 1\\nend')\nprint('done')\n", 0,
     "done\n"},
    // The failed call's arguments (a) are held until the next run starts.
    {"an array of arrays released during the game",
     "run('a = []\\ni = 0\\nwhile true\\n  push(a, [i, [i], \"text\"])\\n  i += 1\\nend')\n"
     "Corvel.setVar('a', 0)\nrun('b = [1, 2]\\nprint(len(b))')\nprint('done')\n",
     0, "2\ntrue\ttrue\ndone\n"},
    // Every element is held twice, and one array holds itself: the exit
    // path's search for cycles has more to remember than memory allows.
    {"shared elements and a cycle kept until the exit",
     "run('c = [1]\\npush(c, c)\\na = [c]\\nb = [c]\\ni = 0\\nwhile true\\n  e = [i, c]\\n  push(a, e)\\n"
     "  push(b, e)\\n  i += 1\\nend')\nprint('done')\n",
     0, "done\n"},
    {"a table of tables, then the game fails",
     "run('t = {}\\nset(t, \"self\", t)\\ni = 0\\nwhile true\\n  set(t, toString(i), {k: i, v: [i]})\\n  i += 1\\nend')\n"
     "error('the game gives up', 0)\n",
     1, "", "Error running bytecode: the game gives up\n"},
};

TEST(ScriptMemory, AScriptThatFillsTheMemoryLeavesTheGameItsExit) {
    if (kShadowMemory) GTEST_SKIP() << "a sanitizer's shadow memory takes more address space than the limit allows";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        AppDir app;
        RunResult r = runWithAddressSpaceLimit(app, std::string(kRun) + c.game);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, kFull + std::string(c.out));
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
