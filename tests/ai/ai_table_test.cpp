// The AI table as a game uses it: synchronous generation and its request
// modes, argument reading and errors, model userdata and their finaliser,
// generateText, model files and defaultdict.
#include "tests/ai/ai_lua.hpp"
#include "tests/harness/app_dir.hpp"

#include <gtest/gtest.h>

using namespace corvel_test;

namespace {

// Builds a fresh AppDir for one script and lets it go on return, so files are shared within a
// script but not between calls. A test that needs the folder's path afterwards, to build expected
// error messages, has to create its own AppDir and call run_game itself.
RunResult run_ai(const std::string& lua) {
    AppDir app;
    return app.run_game(std::string(ai_test::kAiLua) + lua);
}

// Lengths here count what is added to the start text, not the whole result. 'zabc' with length 6
// and the default order 3 looks up its last three characters, 'abc', and gains d, e, f, g, h, a,
// giving the ten characters of 'zabcdefgha'.
TEST(AiTable, GenerateTrainsGeneratesAndSaves) {
    // The default length gives 3 + 100 = 103 characters, hence 13 repeats of eight letters (104)
    // cut to 103. A length of 2^32 + 5 acts as 5, so 'abc' grows to 'abcdefgh'. The table model
    // stops early despite its length of 10: 'ab' leads to c and 'bc' to d, but 'cd' is no context,
    // which leaves 'abcd'.
    RunResult r = run_ai(R"(
local train = write('train.txt', 'abcdefgh')
local text, model = AI.generate('zabc', train, false, false, nil, true, path('m.txt'), 6)
show(text, model)
show(canon(model))
show(read('m.txt') ~= nil and canon(AI.loadModel(path('m.txt'))) == canon(model))
-- defaults: 100 characters, order 3, separator ",,,"
local long = AI.generate('abc', train)
show(#long, long == ('abcdefgh'):rep(13):sub(1, 103))
-- only the low 32 bits of the length count; numbers serve as strings
show((AI.generate('abc', train, nil, nil, nil, nil, nil, 2^32 + 5)))
show((AI.generate(123, write('digits.txt', '1234567'), nil, nil, nil, nil, nil, 3)))
-- order 1 and a one-character separator given as argument 9
show((AI.generate('a', train, nil, nil, nil, nil, nil, 50, 'e', 1)))
-- retraining: nothing generated, the start text joins the training text
show(AI.generate('xy', train, true, true, nil, false, nil, 5, nil, 2))
local retrained = select(2, AI.generate('xy', train, true, nil, nil, nil, nil, nil, nil, 1))
show(AI.generateText('h', retrained, 5, nil, 1))
-- skip training with a table model, saved unchanged
local chain = { ab = { c = 1 }, bc = { d = 2 } }
show(AI.generate('ab', nil, false, true, chain, true, path('chain.txt'), 10, nil, 2))
show(canon(AI.loadModel(path('chain.txt'))))
-- skip training from the model file, saving it nowhere when the path is empty
show(AI.generate('ab', nil, nil, true, nil, nil, path('chain.txt'), 10, nil, 2))
show((AI.generate('ab', nil, nil, true, chain, true, '', 10, nil, 2)))
-- in the default mode a given model is ignored
show(canon(select(2, AI.generate(nil, train, nil, nil, chain, nil, nil, 0, nil, 7))))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // Training wraps around the end of the text: 'fgh' is followed by a, 'gha' by b and 'hab' by
    // c, so eight letters give eight contexts at order 3 and again at order 7. The separator 'e'
    // ends its text before being added, giving 'abcd'. The retrained result 'h\nxyab' shows that
    // the start text is joined after a line feed, and that its last letter y wraps round to a.
    EXPECT_EQ(r.out,
              "\"zabcdefgha\" model\n"
              "\"abc|d:1 ; bcd|e:1 ; cde|f:1 ; def|g:1 ; efg|h:1 ; fgh|a:1 ; gha|b:1 ; hab|c:1\"\n"
              "true\n"
              "103 true\n"
              "\"abcdefgh\"\n"
              "\"123456\"\n"
              "\"abcd\"\n"
              "\"\" model\n"
              "\"h\\nxyab\"\n"
              "\"abcd\" model\n"
              "\"ab|c:1 ; bc|d:2\"\n"
              "\"abcd\" model\n"
              "\"abcd\"\n"
              "\"abcdefg|h:1 ; bcdefgh|a:1 ; cdefgha|b:1 ; defghab|c:1 ; efghabc|d:1 ; fghabcd|e:1 ; ghabcde|f:1 ; "
              "habcdef|g:1\"\n");
}

TEST(AiTable, RequestFailuresAreLuaErrors) {
    AppDir app;
    // Retraining and skipped training are each asked for without their input, because the message
    // differs by mode. The folder stands for a path that exists but can be neither read nor
    // written as a file. For the negative order just a non-empty message is required; for the
    // oversized count the message must contain the digits, so the rest of the wording is free to
    // change.
    RunResult r = app.run_game(std::string(ai_test::kAiLua) + R"(
local train = write('train.txt', 'abcdefgh')
os.execute('mkdir ' .. path('folder'))
show(pcall(AI.generate, 'abc'))
show(pcall(AI.generate, 'abc', {}))
show(pcall(AI.generate, nil, nil, true))
show(pcall(AI.generate, nil, nil, false, true))
show(pcall(AI.generate, nil, path('none.txt')))
show(pcall(AI.generate, nil, path('folder')))
show(pcall(AI.generate, nil, nil, nil, true, nil, nil, path('none.model')))
show(pcall(AI.generate, nil, train, nil, nil, nil, true, path('folder')))
local ok, message = pcall(AI.generate, 'abc', train, nil, nil, nil, nil, nil, 5, nil, -1)
show(ok, #message > 0)
write('big.model', 'ab|c:99999999999999999999')
ok, message = pcall(AI.generate, nil, nil, nil, true, nil, nil, path('big.model'))
show(ok, message:find('99999999999999999999', 1, true) ~= nil)
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // The messages carry the full path as the script built it from HOME, so the expected text has
    // to be put together from this run's own folder.
    const std::string home = app.file("home/");
    EXPECT_EQ(r.out,
              "false \"filePath is required for training\"\n"
              "false \"filePath is required for training\"\n"
              "false \"filePath is required for retraining\"\n"
              "false \"Either model or modelPath must be provided when skipTraining is true\"\n"
              "false \"Cannot open file: " + home + "none.txt\"\n"
              "false \"Cannot open file: " + home + "folder\"\n"
              "false \"Cannot open file: " + home + "none.model\"\n"
              "false \"Cannot open file for writing: " + home + "folder\"\n"
              "false true\n"
              "false true\n");
}

// Bad argument types are reported with the position of the argument, which pins down both the type
// rules and the order in which arguments are read.
TEST(AiTable, ArgumentErrors) {
    // The helper drops pcall's leading false and shows the message alone. In the last call both
    // argument 5 (42) and argument 8 (1.5) are bad, and the error names 8; with 42 as the sole bad
    // argument, earlier in the script, it names 5. Reading the model sooner would change that last
    // line.
    RunResult r = run_ai(R"(
local train = write('train.txt', 'abcdefgh')
local function try(f, ...) show(select(2, pcall(f, ...))) end
try(AI.generate, {}, train)
try(AI.generate, 'abc', train, nil, nil, nil, nil, nil, 1.5)
try(AI.generate, 'abc', train, nil, nil, nil, nil, nil, 'many')
try(AI.generate, 'abc', train, nil, nil, nil, nil, nil, nil, {})
try(AI.generate, 'abc', train, nil, nil, nil, nil, nil, nil, nil, 2.5)
try(AI.generate, 'abc', train, nil, nil, 42)
try(AI.generate, 'abc', train, nil, nil, io.stdout)
try(AI.generateText, nil, 'model', 5, nil, 3)
try(AI.generateText, nil, {}, nil, nil, 3)
try(AI.generateText, nil, {}, 5, nil, nil)
try(AI.generateText, {}, {}, 5, nil, 3)
try(AI.generateText, nil, {}, 5, false, 3)
try(AI.saveModel, {}, nil)
try(AI.saveModel, 7, path('x'))
try(AI.loadModel, nil)
try(AI.checkJob, 'one')
try(AI.checkJob, 1.5)
try(AI.defaultdict, {})
-- arguments 2 and 7 that are not strings or numbers give empty paths
show(pcall(AI.generate, 'abc', true))
show(pcall(AI.generate, nil, nil, nil, true, nil, nil, {}))
-- the model is read after the other nine arguments
try(AI.generate, 'abc', train, nil, nil, 42, nil, nil, 1.5)
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // The function name is '?' because pcall calls the function as a value, leaving Lua no name
    // from the call site. The two lines starting with false come from calls shown whole: there the
    // wrongly typed path passes as empty, and the request fails later for want of a file or model.
    EXPECT_EQ(r.out,
              "\"bad argument #1 to '?' (string expected, got table)\"\n"
              "\"bad argument #8 to '?' (number has no integer representation)\"\n"
              "\"bad argument #8 to '?' (number expected, got string)\"\n"
              "\"bad argument #9 to '?' (string expected, got table)\"\n"
              "\"bad argument #10 to '?' (number has no integer representation)\"\n"
              "\"bad argument #5 to '?' (table expected, got number)\"\n"
              "\"bad argument #5 to '?' (table expected, got FILE*)\"\n"
              "\"bad argument #2 to '?' (table expected, got string)\"\n"
              "\"bad argument #3 to '?' (number expected, got nil)\"\n"
              "\"bad argument #5 to '?' (number expected, got nil)\"\n"
              "\"bad argument #1 to '?' (string expected, got table)\"\n"
              "\"bad argument #4 to '?' (string expected, got boolean)\"\n"
              "\"bad argument #2 to '?' (string expected, got nil)\"\n"
              "\"bad argument #1 to '?' (table expected, got number)\"\n"
              "\"bad argument #1 to '?' (string expected, got nil)\"\n"
              "\"bad argument #1 to '?' (number expected, got string)\"\n"
              "\"bad argument #1 to '?' (number has no integer representation)\"\n"
              "\"bad argument #1 to '?' (function expected, got table)\"\n"
              "false \"filePath is required for training\"\n"
              "false \"Either model or modelPath must be provided when skipTraining is true\"\n"
              "\"bad argument #8 to '?' (number has no integer representation)\"\n");
}

// Calling the finaliser by hand releases the model while the script still holds the userdata, a
// state that ordinary collection does not let a script see. A second call must do nothing, since
// the collector will run the finaliser again on the same userdata.
TEST(AiTable, ModelFinaliserAndReleasedModels) {
    // generateAsync must refuse a released model at the call itself, not through checkJob. The
    // variable kept is a global on purpose: it is still reachable when the script ends, so its
    // finaliser is left to the closing of the state, and the exit status checked below covers that
    // too.
    RunResult r = run_ai(R"(
local model = AI.loadModel(write('m.txt', 'ab|c:1'))
local gc = getmetatable(model).__gc
show(gc(model))
show(gc(model))
show(select(2, pcall(AI.generateText, nil, model, 5, nil, 2)))
show(select(2, pcall(AI.generate, nil, nil, nil, true, model)))
show(select(2, pcall(AI.generateAsync, nil, nil, nil, true, model)))
show(select(2, pcall(AI.saveModel, model, path('out.txt'))))
show(read('out.txt'))
show(select(2, pcall(gc, {})))
show(select(2, pcall(gc, io.stdout)))
-- collected models go without a trace; closing the state collects the rest
for i = 1, 200 do AI.loadModel(path('m.txt')) end
collectgarbage()
kept = AI.loadModel(path('m.txt'))
show(AI.generateText('ab', kept, 3, nil, 2))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // The two empty lines come from show being given no values, as the finaliser returns nothing.
    // The nil after the four errors shows that saveModel rejects the released model before it
    // creates out.txt.
    EXPECT_EQ(r.out,
              "\n\n"
              "\"bad argument #2 to '?' (invalid AI model)\"\n"
              "\"bad argument #5 to '?' (invalid AI model)\"\n"
              "\"bad argument #5 to '?' (invalid AI model)\"\n"
              "\"bad argument #1 to '?' (invalid AI model)\"\n"
              "nil\n"
              "\"bad argument #1 to '?' (kx_ai.model expected, got table)\"\n"
              "\"bad argument #1 to '?' (kx_ai.model expected, got FILE*)\"\n"
              "\"abc\"\n");
}

TEST(AiTable, GenerateText) {
    // With the words table the length counts successors, not characters: six steps from 'a' add
    // bc, a, bc, a, bc, a, making ten characters. The context after 'bc' is the whole successor,
    // as 'c' is no key of the table. Separator 'c' therefore matches nothing although the text
    // contains that letter, while 'bc' stops at the first step.
    RunResult r = run_ai(R"(
local trained = select(2, AI.generate(nil, write('train.txt', 'abcdefgh'), true))
local before = canon(trained)
show(AI.generateText('abc', trained, 4, nil, 3))
show(AI.generateText('abc', trained, 4, 'f', 3))
show(AI.generateText('abc', trained, 2^32 + 2, nil, 3))
show(canon(trained) == before)
-- the separator compares with whole successors, and only when given
local words = { a = { bc = 1 }, bc = { a = 1 } }
show(AI.generateText('a', words, 6, nil, 1))
show(AI.generateText('a', words, 6, 'bc', 1))
show(AI.generateText('a', words, 6, 'c', 1))
-- unknown start, empty model, no start text
show(AI.generateText('zzz', trained, 5, nil, 3))
show(AI.generateText(nil, {}, 5, nil, 3), AI.generateText('hi', {}, 5, nil, 3))
show(pcall(AI.generateText, 'abc', trained, 5, nil, -1))
-- a context without usable successors is not entered: the model is empty
show(AI.generateText(nil, { only = {}, also = { [1] = 2 } }, 5, nil, 4))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // The two 'abcde' lines have different causes: in the first the separator 'f' cuts a length of
    // 4 short, in the second 2^32 + 2 acts as a length of 2. An unknown start text or an empty
    // model is no error; the start text comes back unchanged, or an empty string when there is
    // none.
    EXPECT_EQ(r.out,
              "\"abcdefg\"\n"
              "\"abcde\"\n"
              "\"abcde\"\n"
              "true\n"
              "\"abcabcabca\"\n"
              "\"a\"\n"
              "\"abcabcabca\"\n"
              "\"zzz\"\n"
              "\"\" \"hi\"\n"
              "false \"the order must not be negative when a start text is given\"\n"
              "\"\"\n");
}

// Tables are written to a file and loaded back, so the expected text shows what survives the whole
// trip rather than what the file holds after saving.
TEST(AiTable, ModelFilesAndTheTableForm) {
    AppDir app;
    // The count 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds, and it
    // fails the whole load although the line before it is good. In 'a\0b' the C++ raw string
    // leaves the escape for Lua to turn into a zero byte. Reading 'a' afterwards checks that the
    // path was not cut at that byte and written under the shorter name.
    RunResult r = app.run_game(std::string(ai_test::kAiLua) + R"(
os.execute('mkdir ' .. path('folder'))
AI.saveModel({ ab = { c = 2, d = '3', e = 2.5, [1] = 4 }, [5] = { x = 1 }, cd = 7, ef = {} }, path('t.txt'))
show(canon(AI.loadModel(path('t.txt'))))
AI.saveModel({ ab = { c = '0x10', d = ' 4 ', e = 'x', f = 1e300, g = -2 } }, path('u.txt'))
show(read('u.txt'):find('e:') == nil, canon(AI.loadModel(path('u.txt'))))
AI.saveModel({}, path('empty.txt'))
show(read('empty.txt'), canon(AI.loadModel(path('empty.txt'))))
show(pcall(AI.loadModel, path('none.txt')))
show(pcall(AI.loadModel, path('folder')))
show(pcall(AI.saveModel, {}, path('folder')))
write('big.txt', 'ab|c:1\nbc|d:9223372036854775808')
local ok, message = pcall(AI.loadModel, path('big.txt'))
show(ok, type(message), #message > 0)
show(pcall(AI.saveModel, {}, path('a\0b')))
show(read('a'))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string home = app.file("home/");
    // Numeric strings count as numbers, so '0x10' becomes 16 and ' 4 ' becomes 4. Numbers without
    // an integer form, 2.5 and 1e300, keep their entry with count 0, while the text 'x' loses it
    // and the entry of -2 is gone after loading. Non-string keys, contexts that are not tables and
    // the empty context 'ef' disappear. The path with the zero byte needs its explicit length of
    // 3, or the C++ string would end after 'a'.
    EXPECT_EQ(r.out,
              "\"ab|c:2,d:3,e:0\"\n"
              "true \"ab|c:16,d:4,f:0\"\n"
              "\"\" \"\"\n"
              "false \"Cannot open file: " + home + "none.txt\"\n"
              "false \"Cannot open file: " + home + "folder\"\n"
              "false \"Cannot open file for writing: " + home + "folder\"\n"
              "false \"string\" true\n"
              "false \"Cannot open file for writing: " + home + std::string("a\0b", 3) + "\"\n"
              "nil\n");
}

TEST(AiTable, DefaultDict) {
    // The calls counter shows when the function runs: once for 'a', whose result is stored, and
    // not at all for d.f, since a stored false is still a present value. A nil result is not
    // stored, so the two reads of d.nothing call it twice and bring the counter from 1 to 3.
    RunResult r = run_ai(R"(
local calls = 0
local d = AI.defaultdict(function(k)
  calls = calls + 1
  if k ~= 'nothing' then return { key = k } end
end)
show(d.a.key, d.a.key, calls)
show(rawget(d, 'a') ~= nil, rawget(d, 'b'))
d.f = false
show(d.f, calls)
show(d.nothing, d.nothing, calls, rawget(d, 'nothing'))
local counts = AI.defaultdict(function() return 0 end)
for c in ('hello'):gmatch('.') do counts[c] = counts[c] + 1 end
show(counts.l, counts.h, counts.z)
show(pcall(getmetatable(d).__index, 'not a table', 'k'))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // Counting the letters of 'hello' relies on the default being stored and then overwritten: l
    // reaches 2 and h 1, while z, first read here, gets the default 0.
    EXPECT_EQ(r.out,
              "\"a\" \"a\" 1\n"
              "true nil\n"
              "false 1\n"
              "nil nil 3 nil\n"
              "2 1 0\n"
              "false \"bad argument #1 to '?' (table expected, got string)\"\n");
}

}  // namespace
