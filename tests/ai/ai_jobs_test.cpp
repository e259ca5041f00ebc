// Background jobs as a game uses them: job ids, the five results of
// checkJob, copies of the model taken when a job is submitted, and every
// job finished before the process ends. Named pipes hold jobs back where
// a test needs them queued or running: a job reading one waits until the
// script (or a shell) writes to it.
#include <gtest/gtest.h>

#include "tests/ai/ai_lua.hpp"
#include "tests/harness/app_dir.hpp"

using namespace corvel_test;

namespace {

RunResult run_ai(const AppDir& app, const std::string& lua) {
    RunOptions options;
    options.timeout_seconds = 60;
    return app.run_game(std::string(ai_test::kAiLua) + lua, options);
}

// Defines fifo(i), the path of pipe i, after making pipes 1 .. n.
std::string make_pipes(int n) {
    return "os.execute('cd ' .. path('') .. ' && for i in $(seq 1 " + std::to_string(n) +
           "); do mkfifo pipe$i; done')\n"
           "function fifo(i) return path('pipe' .. i) end\n";
}

TEST(AiJobs, IdsAndResults) {
    AppDir app;
    RunResult r = run_ai(app, R"(
show(pcall(AI.generateAsync, {}))
show(AI.checkJob(1))
local train = write('train.txt', 'abcdefgh')
local first = AI.generateAsync('abc', train, nil, nil, nil, nil, nil, 5)
local second = AI.generateAsync()
show(first, second, math.type(first))
show(wait(second))
local done, ok, text, model, err = wait(first)
show(done, ok, text, model, err)
show(AI.checkJob(first))
show(AI.generateText('fgh', model, 3, nil, 3))
show(AI.checkJob(0))
show(AI.checkJob(-5))
show(AI.checkJob(3))
show(AI.checkJob(2^53))
show(AI.generateAsync(nil, train, true))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "false \"bad argument #1 to '?' (string expected, got table)\"\n"
              "true false nil nil \"Unknown job id\"\n"
              "1 2 \"integer\"\n"
              "true false nil nil \"filePath is required for training\"\n"
              "true true \"abcdefgh\" model nil\n"
              "true false nil nil \"Unknown job id\"\n"
              "\"fghabc\"\n"
              "true false nil nil \"Unknown job id\"\n"
              "true false nil nil \"Unknown job id\"\n"
              "true false nil nil \"Unknown job id\"\n"
              "true false nil nil \"Unknown job id\"\n"
              "3\n");
    EXPECT_EQ(r.err, "");
}

TEST(AiJobs, RunningJobIsReportedUntilItEnds) {
    AppDir app;
    RunResult r = run_ai(app, make_pipes(1) + R"(
local id = AI.generateAsync('abc', fifo(1), nil, nil, nil, nil, nil, 4)
show(AI.checkJob(id))
show(AI.checkJob(id))
local f = io.open(fifo(1), 'w')
f:write('abcdefgh')
f:close()
show(wait(id))
show(AI.checkJob(id))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "false nil nil nil nil\n"
              "false nil nil nil nil\n"
              "true true \"abcdefg\" model nil\n"
              "true false nil nil \"Unknown job id\"\n");
}

TEST(AiJobs, JobsOwnCopiesOfTheirModelsAndStartInOrder) {
    // Pipe jobs occupy the workers, so the model jobs wait in the queue
    // while the script changes the table and releases the userdata; the
    // pipes are then fed one by one, which works only when the jobs start
    // in the order they were submitted.
    AppDir app;
    RunResult r = run_ai(app, make_pipes(64) + R"(
local held = {}
for i = 1, 64 do held[i] = AI.generateAsync(nil, fifo(i), true) end
local chain = { ab = { c = 1 }, bc = { d = 1 } }
local from_table = AI.generateAsync('ab', nil, false, true, chain, false, nil, 5, nil, 2)
local model = AI.loadModel(write('m.txt', 'ab|x:1\nbx|y:1'))
local from_userdata = AI.generateAsync('ab', nil, false, true, model, false, nil, 5, nil, 2)
chain.ab.c = nil
chain.ab.z = 1
getmetatable(model).__gc(model)
model = nil
collectgarbage()
for i = 1, 64 do
  local f = io.open(fifo(i), 'w')
  f:write('pipe ' .. i)
  f:close()
end
for i = 1, 64 do assert(select(2, wait(held[i]))) end
local _, ok1, text1, model1 = wait(from_table)
local _, ok2, text2, model2 = wait(from_userdata)
show(ok1, text1, canon(model1))
show(ok2, text2, canon(model2))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "true \"abcd\" \"ab|c:1 ; bc|d:1\"\n"
              "true \"abxy\" \"ab|x:1 ; bx|y:1\"\n");
}

TEST(AiJobs, EveryJobEndsBeforeTheProcess) {
    // The pipes are written by a shell only after the script has returned,
    // while the engine is already shutting down; the saving jobs behind
    // them are still queued then, and must all run before the process ends.
    AppDir app;
    RunResult r = run_ai(app, make_pipes(64) + R"(
local train = write('train.txt', ('the quick brown fox jumps over the lazy dog; '):rep(2000))
AI.saveModel(select(2, AI.generate(nil, train, true)), path('reference.model'))
for i = 1, 64 do AI.generateAsync(nil, fifo(i), true) end
for i = 1, 30 do AI.generateAsync(nil, train, true, nil, nil, true, path('job' .. i .. '.model')) end
-- (the time-out ends the shell should the jobs never read their pipes)
os.execute('(sleep 0.3; cd ' .. path('') .. [[ && timeout 30 sh -c 'for i in $(seq 1 64); do printf abc > pipe$i; done')]] ..
           ' > /dev/null 2>&1 &')
print('script done')
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "script done\n");
    const std::string reference = app.read("home/reference.model");
    ASSERT_FALSE(reference.empty());
    for (int i = 1; i <= 30; ++i) {
        const std::string name = "home/job" + std::to_string(i) + ".model";
        ASSERT_TRUE(app.exists(name)) << name;
        EXPECT_EQ(app.read(name), reference) << name;
    }
}

}  // namespace
