// ScriptEngine in this process, where a script cannot reach: the random
// generator's exact draws, the clock's wrap, the built-in table entries that
// the evaluator shadows, the report for an empty token, raw and pointer
// values, the engine's slots, the release of deep structures and the
// test-only loop budget of the fuzzing targets.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <new>
#include <regex>
#include <stdexcept>

#include "script/inline_functions.hpp"
#include "script/lexer.hpp"
#include "script/loop_budget.hpp"
#include "script/script_engine.hpp"
#include "script/value_rules.hpp"

using corvel_script::timeSinceStart;

namespace {

// Copies the variable out of its slot. The copy of an array or table still refers to the engine's
// own container, which the cycle test below relies on. An unknown name or a slot number past the
// end makes at() throw, which fails the test.
Variable slot(const ScriptEngine& e, const std::string& name) { return e.slots.at(e.slotByName.at(name)); }

// Returns an empty string on success, so tests compare with "" to demand a clean run. The engine
// stays usable after a failure, and several tests go on running scripts in the same one.
std::string errorOf(ScriptEngine& e, const std::string& text) {
    try {
        e.runScript(text);
    } catch (const std::exception& ex) {
        return ex.what();
    }
    return "";
}

TEST(ScriptRandom, DrawsAreRawGeneratorOutputsInOrder) {
    ScriptEngine e;
    // Replaces the seed the constructor chose, so that ref, a second generator with the same seed,
    // predicts each draw. Every draw the engine makes needs one matching ref() call, in the same
    // order.
    e.rng.seed(12345);
    std::mt19937 ref(12345);
    e.runScript("r1 = random(1000)");
    e.runScript("r2 = random()\nr3 = random(-5, 5)");
    EXPECT_EQ(slot(e, "r1").intValue(), static_cast<int32_t>(ref() % 1000));
    // The division is done in double and narrowed to float afterwards, which is why the result can
    // round up to 1 (see the next test).
    EXPECT_EQ(slot(e, "r2").floatValue(), static_cast<float>(ref() / 4294967296.0));
    // The upper bound is excluded: the width is 5 - (-5) = 10, so the results run from -5 to 4. A
    // draw of 17 gives 17 % 10 = 7 and so 2.
    EXPECT_EQ(slot(e, "r3").intValue(), static_cast<int32_t>(-5 + static_cast<int32_t>(ref() % 10)));

    // A call that fails still uses its draw.
    EXPECT_NE(errorOf(e, "random(5, 5)").find("random function requires min < max"), std::string::npos);
    // Skips the draw used by random(5, 5). Without it r4 and r5 would be compared with outputs one
    // place too early.
    ref();
    e.runScript("r4 = random(2147483647)\nr5 = random(-2147483647 - 1, 2147483647)");
    EXPECT_EQ(slot(e, "r4").intValue(), static_cast<int32_t>(ref() % 2147483647u));
    uint32_t u = ref();
    // The width of this range, 0xFFFFFFFF, does not fit in int32_t, so the sum is made in unsigned
    // arithmetic, wraps, and is converted last. A draw of 0 gives the minimum, 0x80000000 gives 0,
    // and 0xFFFFFFFE gives 2147483646, one below the excluded maximum.
    EXPECT_EQ(slot(e, "r5").intValue(), static_cast<int32_t>(0x80000000u + u % 0xFFFFFFFFu));
}

TEST(ScriptRandom, DrawsOneAtTheTopOfTheRangeAsOne) {
    EXPECT_EQ(corvel_script::randomFromDraw(4294967295u, nullptr, 0).floatValue(), 1.0f);
    // Floats just below 2^32 lie 256 apart. This draw is 2^32 - 128, exactly halfway between the
    // last such float and 2^32, and the tie rounds to the even neighbour, so the result is 1.
    EXPECT_EQ(corvel_script::randomFromDraw(4294967168u, nullptr, 0).floatValue(), 1.0f);
    // One less than the halfway point rounds down, to 1 - 2^-24, the largest float below 1.
    EXPECT_LT(corvel_script::randomFromDraw(4294967167u, nullptr, 0).floatValue(), 1.0f);
    EXPECT_EQ(corvel_script::randomFromDraw(0, nullptr, 0).floatValue(), 0.0f);
}

TEST(ScriptRandom, TheTableEntryDrawsBeforeItRefusesMoreArguments) {
    ScriptEngine e;
    e.rng.seed(7);
    std::mt19937 ref(7);
    std::vector<Variable> three = {Variable::ofInt(1), Variable::ofInt(2), Variable::ofInt(3)};
    try {
        // Calls the registered function directly, as a host would, and not through script text.
        // The refusal comes as a plain std::runtime_error without a line report.
        e.functions.at("random")(three);
        FAIL() << "random with three arguments succeeded";
    } catch (const std::runtime_error& ex) {
        EXPECT_STREQ(ex.what(), "random function takes 0, 1, or 2 arguments");
    }
    ref();
    // Equal next outputs show that the refused call used exactly one draw: with none or two, the
    // generators would be out of step here.
    EXPECT_EQ(e.rng(), ref());
}

TEST(ScriptRandom, EachEngineIsSeededFromTheSystem) {
    ScriptEngine a, b;
    std::vector<uint32_t> fromA, fromB;
    // A fixed seed would give both engines the same four values. Comparing four draws and not one
    // keeps a chance match between different seeds very unlikely.
    for (int i = 0; i < 4; ++i) fromA.push_back(a.rng()), fromB.push_back(b.rng());
    EXPECT_NE(fromA, fromB);
}

TEST(ScriptClock, MillisecondsWrapAt32Bits) {
    ScriptEngine e;
    // Moves the start 2^32 + 1000 ms into the past. Cut to 32 bits the elapsed time is about 1000
    // again, and the upper bound of 60000 leaves a slow machine 59 seconds between the two clock
    // readings.
    e.startTime = std::chrono::steady_clock::now() - std::chrono::milliseconds(4294967296LL + 1000);
    int32_t wrapped = timeSinceStart(e).intValue();
    EXPECT_GE(wrapped, 1000);
    EXPECT_LT(wrapped, 60000);
    // Just past 2^31 ms the same 32 bits read as a negative number, so a script sees the clock
    // jump from the largest int to the smallest and count up from there.
    e.startTime = std::chrono::steady_clock::now() - std::chrono::milliseconds(2147483648LL + 1000);
    int32_t negative = timeSinceStart(e).intValue();
    EXPECT_GE(negative, INT32_MIN + 1000);
    EXPECT_LT(negative, INT32_MIN + 60000);
}

TEST(ScriptBuiltins, TwentyAreRegisteredAndTheEightInlineOnesAreShadowed) {
    ScriptEngine e;
    // Together with the twenty distinct names looked up below, this size shows that no other
    // function is registered. A new built-in has to change both the number and the list.
    EXPECT_EQ(e.functions.size(), 20u);
    for (const char* name : {"print", "getTimeMs", "random", "toString", "toNumber", "gsub", "typeOf", "pop",
                             "clear", "erase", "contains", "keys", "values", "array", "table", "len", "push",
                             "reserve", "get", "set"})
        EXPECT_EQ(e.functions.count(name), 1u) << name;

    // The table entries work when a host calls them...
    std::vector<Variable> none;
    // Gives the text of the refusal, or an empty string if the call succeeds. An exception that is
    // not a std::runtime_error escapes and fails the test.
    auto message = [&](const char* name, const std::vector<Variable>& args) {
        try {
            e.functions.at(name)(args);
        } catch (const std::runtime_error& ex) {
            return std::string(ex.what());
        }
        return std::string();
    };
    EXPECT_EQ(message("getTimeMs", {Variable::ofInt(1)}), "getTimeMs function takes no arguments");
    EXPECT_EQ(message("toNumber", none), "toNumber function requires exactly 1 argument");
    EXPECT_EQ(message("toString", none), "toString function requires exactly 1 argument");
    EXPECT_EQ(message("len", none), "len(x) requires exactly 1 argument");
    EXPECT_EQ(message("gsub", none), "gsub(string, pattern, replacement) requires exactly 3 arguments");
    EXPECT_EQ(message("get", none), "get(container, keyOrIndex[, defaultValue]) requires 2 or 3 arguments");
    EXPECT_EQ(message("set", none), "set(container, keyOrIndex, value) requires exactly 3 arguments");
    Variable list = Variable::newArray({Variable::ofInt(4)});
    // Index 5 is past the end of the one-element array, so the third argument comes back and the
    // array is not grown.
    EXPECT_EQ(e.functions.at("get")({list, Variable::ofInt(5), Variable::ofInt(9)}).intValue(), 9);
    // Writing index 2 of [4] grows the array, fills the gap at index 1 with the int 0 and returns
    // the written value. The arguments hold a copy of list, yet list itself changes, because both
    // share one container.
    EXPECT_EQ(e.functions.at("set")({list, Variable::ofInt(2), Variable::ofInt(7)}).intValue(), 7);
    EXPECT_EQ(list.toString(), "[4, 0, 7]");
    EXPECT_EQ(e.functions.at("len")({list}).intValue(), 3);

    // ...but script text never reaches them.
    for (const char* name : {"len", "toString", "get"})
        e.functions[name] = [](const std::vector<Variable>&) { return Variable::ofInt(99); };
    // The three entries were just replaced by functions that return 99, so a call that went
    // through the table would show up as 99 in the result.
    e.runScript("sh = [len(\"abc\"), toString(1), get([5], 0)]");
    EXPECT_EQ(slot(e, "sh").toString(), "[3, 1, 5]");
}

TEST(ScriptErrors, AnEmptyTokenLeavesTheNearTokenOut) {
    ScriptEngine e;
    e.lineIndex = 4;
    e.lineText = "abc";
    try {
        e.throwError("something", "");
        FAIL();
    } catch (const std::runtime_error& ex) {
        EXPECT_STREQ(ex.what(),
                     "CorvelScript error: something\n  at line 5\n  abc\n     ^\n"
                     "  hint: check spelling, operators, parentheses, and quote matching\n");
    }
}

TEST(ScriptErrors, ExceptionsOfFunctionsBecomeReports) {
    ScriptEngine e;
    // Running out of memory and asking for a container beyond its maximum size are different
    // exceptions, but both must reach the script's author as "Not enough memory".
    e.functions["noMemory"] = [](const std::vector<Variable>&) -> Variable { throw std::bad_alloc(); };
    e.functions["tooLong"] = [](const std::vector<Variable>&) -> Variable { throw std::length_error("vector"); };
    e.functions["badRegex"] = [](const std::vector<Variable>&) -> Variable {
        throw std::regex_error(std::regex_constants::error_complexity);
    };
    EXPECT_EQ(errorOf(e, "x = noMemory()\nzz_e[0] = 0").substr(0, 57),
              "CorvelScript error: Not enough memory\n  at line 1, near t");
    EXPECT_EQ(errorOf(e, "tooLong()\nzz_e[0] = 0").substr(0, 38), "CorvelScript error: Not enough memory\n");
    std::string regex = errorOf(e, "badRegex()\nzz_e[0] = 0");
    // The wording of a std::regex_error differs between standard libraries, so just the prefix and
    // the token are checked, not the message itself.
    EXPECT_EQ(regex.rfind("CorvelScript error: ", 0), 0u) << regex;
    EXPECT_NE(regex.find("near token ')'"), std::string::npos) << regex;
}

TEST(ScriptErrors, ABrokenSlotIsReportedNotFollowed) {
    ScriptEngine e;
    // Maps a name to a slot number that has no slot behind it. Each use of the name below must
    // check the number before it indexes slots.
    e.slotByName["broken"] = 99;
    try {
        e.pushVariable("broken", Variable::ofInt(1));
        FAIL();
    } catch (const std::runtime_error& ex) {
        EXPECT_STREQ(ex.what(), "Internal slot error while setting variable: broken");
    }
    // The same broken name takes different checks by the way the script runs. With an element
    // assignment in the script, a write reports the slot and a read treats the name as unknown;
    // without one, both fail earlier, while the variable is compiled.
    EXPECT_NE(errorOf(e, "zz_b[0] = 0\nbroken = 1").find("Internal slot error while assigning variable: broken"),
              std::string::npos);
    EXPECT_NE(errorOf(e, "zz_b[0] = 0\nprint(broken)").find("Unknown token: broken"), std::string::npos);
    EXPECT_NE(errorOf(e, "broken = 1").find("Internal slot error while compiling variable: broken"), std::string::npos);
    EXPECT_NE(errorOf(e, "print(broken)").find("Internal slot error while compiling variable: broken"),
              std::string::npos);
}

TEST(ScriptEngineState, SlotsAreKeptAndAppended) {
    ScriptEngine e;
    // The built-in constants take the first four slots in this order, before any variable of a
    // script or host.
    EXPECT_EQ(e.slotByName.at("CORVEL_VERSION"), 0u);
    EXPECT_EQ(e.slotByName.at("CORVEL_RELEASE"), 1u);
    EXPECT_EQ(e.slotByName.at("CORVEL_NAME"), 2u);
    EXPECT_EQ(e.slotByName.at("CORVEL_AUTHOR"), 3u);
    EXPECT_EQ(slot(e, "CORVEL_VERSION").floatValue(), 0.2f);
    size_t before = e.slots.size();
    e.pushVariable("fresh", Variable::ofInt(1));
    EXPECT_EQ(e.slots.size(), before + 1);
    EXPECT_EQ(e.slotByName.at("fresh"), before);
    // A second push under a known name overwrites the same slot, even with another type, so a slot
    // number once handed out stays valid.
    e.pushVariable("fresh", Variable(std::string("again")));
    EXPECT_EQ(e.slots.size(), before + 1);
    EXPECT_EQ(slot(e, "fresh").stringValue(), "again");
    // slots and defined run in parallel. describe_variable checks an index against slots.size()
    // alone and then reads defined with it, so the two must grow together.
    EXPECT_EQ(e.slots.size(), e.defined.size());
    EXPECT_TRUE(e.lineText.empty());
    EXPECT_TRUE(e.tokenText.empty());
}

// The budget ends endless loops of the stack machine and of the line
// interpreter alike; without it (as in every game) loops are unbounded.
TEST(ScriptEngineState, TheLoopBudgetEndsEndlessLoopsOnBothPaths) {
    ScriptEngine e;
    for (const char* endless : {"while true\nend", "repeat\nuntil false", "a = [0]\nwhile true\n a[0] = 1\nend",
                                "a = [0]\nrepeat\n a[0] = 1\nuntil false"}) {
        // Set anew for each script, because the loop before has used the budget up. The last two
        // scripts assign to an element to take the line interpreter's path.
        corvel_script::setLoopBudgetForTesting(1000, std::chrono::minutes(1));
        EXPECT_NE(errorOf(e, endless).find("Loop budget exhausted"), std::string::npos) << endless;
    }
    corvel_script::setLoopBudgetForTesting(1000, std::chrono::minutes(1));
    EXPECT_EQ(errorOf(e, "i = 0\nwhile i < 500\n i += 1\nend"), "");
    // Here the time runs out and not the count: the same 500 rounds passed just above under a
    // limit of 1000.
    corvel_script::setLoopBudgetForTesting(1000, std::chrono::milliseconds(0));
    EXPECT_EQ(errorOf(e, "i = 0\nwhile i < 500\n i += 1\nend"), "Loop budget exhausted");
    // The budget is set by a free function that takes no engine, so one left in place could end
    // loops in the tests that follow. The 5000 rounds of each loop below would exceed the old
    // limit.
    corvel_script::clearLoopBudgetForTesting();
    EXPECT_EQ(errorOf(e, "i = 0\nwhile i < 5000\n i += 1\nend\nb = [0]\nrepeat\n b[0] += 1\nuntil b[0] == 5000"), "");
    EXPECT_EQ(slot(e, "b").arrayRef()->at(0).intValue(), 5000);
}

TEST(ScriptValues, RawAndPointerValues) {
    Variable raw = Variable::ofRaw({1, 2});
    Variable empty = Variable::ofRaw({});
    int target = 0;
    Variable pointer = Variable::ofPointer(&target);
    Variable null = Variable::ofPointer(nullptr);
    EXPECT_EQ(raw.toString(), "[unconvertible type]");
    EXPECT_EQ(Variable::newArray({raw, pointer}).toString(), "[[unconvertible type], [unconvertible type]]");
    EXPECT_TRUE(ScriptEngine::isTruthy(raw));
    // Raw values count as true when they hold any bytes, and pointers when they are not null.
    EXPECT_FALSE(ScriptEngine::isTruthy(empty));
    EXPECT_TRUE(ScriptEngine::isTruthy(pointer));
    EXPECT_FALSE(ScriptEngine::isTruthy(null));
    // Raw values are compared by their content, pointers by the address they hold, so two
    // separately made values can be equal.
    EXPECT_TRUE(ScriptEngine::variablesEqual(raw, Variable::ofRaw({1, 2})));
    EXPECT_FALSE(ScriptEngine::variablesEqual(raw, empty));
    EXPECT_TRUE(ScriptEngine::variablesEqual(pointer, Variable::ofPointer(&target)));
    EXPECT_FALSE(ScriptEngine::variablesEqual(pointer, null));
    EXPECT_THROW(ScriptEngine::keyToString(raw), std::runtime_error);
    // Pointers have equality but no order: even comparing one with itself throws.
    EXPECT_THROW(ScriptEngine::compareVariables(pointer, pointer), std::runtime_error);
    // Type numbers are given as plain ints, so renumbering the types breaks these lines. Numbers
    // outside the known types, negative ones too, get a name and no exception.
    EXPECT_EQ(ScriptEngine::typeName(3), "raw");
    EXPECT_EQ(ScriptEngine::typeName(5), "pointer");
    EXPECT_EQ(ScriptEngine::typeName(8), "unknown");
    EXPECT_EQ(ScriptEngine::typeName(-1), "unknown");
}

TEST(ScriptValues, NumberConversions) {
    using corvel_script::toDouble;
    using corvel_script::toInt;
    // Conversion cuts off the fraction toward zero, so -2.9 becomes -2 and not -3.
    EXPECT_EQ(toInt(Variable::ofFloat(2.9f)), 2);
    EXPECT_EQ(toInt(Variable::ofFloat(-2.9f)), -2);
    // Floats beyond the int range stop at its nearest end and NaN becomes 0. In C++ a plain cast
    // of such values is undefined, so they have to be caught before it.
    EXPECT_EQ(toInt(Variable::ofFloat(3e10f)), 2147483647);
    EXPECT_EQ(toInt(Variable::ofFloat(-3e10f)), -2147483647 - 1);
    EXPECT_EQ(toInt(Variable::ofFloat(std::numeric_limits<float>::quiet_NaN())), 0);
    EXPECT_EQ(toInt(Variable::ofBool(true)), 1);
    EXPECT_EQ(toDouble(Variable::ofBool(false)), 0.0);
    try {
        // Text is not parsed here, even when it spells a number.
        toInt(Variable(std::string("5")));
        FAIL();
    } catch (const std::runtime_error& ex) {
        EXPECT_STREQ(ex.what(), "Expected a numeric value");
    }
}

TEST(ScriptValues, ElementWritesWithAndWithoutCreate) {
    Variable list = Variable::newArray();
    try {
        ScriptEngine::setIndexedValue(list, Variable::ofInt(5), Variable::ofInt(1), false);
        FAIL();
    } catch (const std::runtime_error& ex) {
        EXPECT_STREQ(ex.what(), "Array index out of range");
    }
    // With create set, the array grows to reach the index and the gap, here indexes 0 to 4, is
    // filled with the int 0.
    ScriptEngine::setIndexedValue(list, Variable::ofInt(5), Variable(std::string("v")), true);
    EXPECT_EQ(list.toString(), "[0, 0, 0, 0, 0, v]");
    Variable map = Variable::newTable();
    EXPECT_THROW(ScriptEngine::setIndexedValue(map, Variable::ofInt(1), Variable::ofInt(1), false), std::runtime_error);
    ScriptEngine::setIndexedValue(map, Variable::ofInt(1), Variable::ofInt(1), true);
    // The int 1 and the string "1" name the same table key. That is why this write succeeds with
    // create off, and why the table ends with one entry.
    ScriptEngine::setIndexedValue(map, Variable(std::string("1")), Variable::ofInt(2), false);
    EXPECT_EQ(map.toString(), "{1: 2}");
    // An array written into one of its own elements, then grown through it.
    ScriptEngine::setIndexedValue(list, Variable::ofInt(0), list, true);
    // inner is the same container as list, so growing it to index 100 gives list 101 elements. The
    // write must cope with the container, the value and the element being one object.
    Variable inner = ScriptEngine::getIndexedValue(list, Variable::ofInt(0));
    ScriptEngine::setIndexedValue(inner, Variable::ofInt(100), Variable::ofInt(3), true);
    EXPECT_EQ(list.arrayRef()->size(), 101u);
    EXPECT_EQ(ScriptEngine::getIndexedValue(list, Variable::ofInt(100)).intValue(), 3);
    list.arrayRef()->clear();  // the engine ends such cycles; a bare value must be broken by hand
}

TEST(ScriptValues, DeepChainsAreReleasedWithoutRecursion) {
    {
        Variable chain = Variable::newArray();
        // Each new array becomes the sole holder of the one before, a chain a million levels deep.
        // Freeing it with one nested destructor call per level would overflow the stack.
        for (int i = 0; i < 1000000; ++i) chain = Variable::newArray({chain});
    }
    {
        Variable chain = Variable::newTable();
        for (int i = 0; i < 1000000; ++i) chain = Variable::newTable({{"next", chain}});
    }
    {
        // Each level held twice by the one above it.
        Variable chain = Variable::newArray();
        for (int i = 0; i < 300000; ++i) chain = Variable::newArray({chain, chain});
        // The copy keeps the structure alive when chain is overwritten, so the release happens at
        // the end of the block, when copy goes.
        Variable copy = chain;
        chain = Variable::ofInt(0);
    }
    {
        ScriptEngine e;
        e.runScript("a = []");
        Variable chain = Variable::newArray();
        for (int i = 0; i < 1000000; ++i) chain = Variable::newArray({chain});
        // chain is declared after the engine and so is destroyed before it. That leaves the engine
        // as last holder, and the deep release runs as the engine ends.
        e.pushVariable("deep", chain);
    }
    // Getting here without a crash is the whole result of the test.
    SUCCEED();
}

// The release takes apart only what nothing else holds: a value held from
// outside, at any depth and in arrays and tables alike, comes out whole.
TEST(ScriptValues, ReleasingAStructureKeepsWhatOthersHold) {
    // Forty characters are too long for the usual small-string buffer, so the text lives on the
    // heap and freeing it too early would damage what is read at the end.
    Variable kept = Variable::newArray({Variable::ofInt(1), Variable::newTable({{"k", Variable(std::string(40, 'k'))}})});
    Variable keptTable = Variable::newTable({{"a", Variable::newArray({Variable::ofInt(2)})}});
    {
        Variable chain = Variable::newTable();
        for (int i = 0; i < 200000; ++i) {
            // Odd levels are arrays that hold kept, even ones tables that hold keptTable, so the
            // release has to cross from one kind of container to the other and drops 100000
            // references to each kept value.
            Variable level = i % 2 ? Variable::newArray({chain, kept, Variable(std::string(30, 's'))})
                                   : Variable::newTable({{"next", chain}, {"kept", keptTable}, {"n", Variable::ofInt(i)}});
            // Moving leaves each level held just by the one above it. A copy would keep a second
            // reference until level goes out of scope.
            chain = std::move(level);
        }
        // A level held twice inside the structure, and an empty container.
        chain = Variable::newArray({chain, chain, Variable::newArray(), Variable::newTable({{"e", Variable::newTable()}})});
    }
    // A count of 1 means that each reference from the structure was given back exactly once; a
    // higher count would be a leak.
    EXPECT_EQ(kept.arrayRef().use_count(), 1u);
    EXPECT_EQ(keptTable.tableRef().use_count(), 1u);
    EXPECT_EQ(kept.toString(), "[1, {k: " + std::string(40, 'k') + "}]");
    EXPECT_EQ(keptTable.toString(), "{a: [2]}");
}

// At the engine's end every container its variables reach is freed, those
// inside themselves too: each cycle is opened, so a container held from
// outside comes out empty and held by nothing else.
TEST(ScriptEngineState, TheEndOpensEveryCycleTheVariablesReach) {
    // Walks nested containers one step at a time. In the last two cases the variable c has been
    // set to 0, so its old container can be reached only through u.
    auto at = [](const Variable& container, const Variable& index) {
        return ScriptEngine::getIndexedValue(container, index);
    };
    auto zero = Variable::ofInt(0);
    struct Case {
        const char* script;
        std::function<Variable(const ScriptEngine&)> probe;  // a container of a cycle, taken before the end
    } cases[] = {
        {"a = [1]\npush(a, a)", [](const ScriptEngine& e) { return slot(e, "a"); }},
        {"t = {}\nset(t, \"me\", [t])", [](const ScriptEngine& e) { return slot(e, "t"); }},
        {"m1 = []\nm2 = [m1]\npush(m1, m2)", [](const ScriptEngine& e) { return slot(e, "m2"); }},
        // Reached only through containers held once.
        {"c = [1]\npush(c, c)\nu = [[{x: c}]]\nc = 0",
         [&](const ScriptEngine& e) { return at(at(at(slot(e, "u"), zero), zero), Variable(std::string("x"))); }},
        {"c = {}\nset(c, \"c\", [1, c])\nu = {in: [c]}\nc = 0",
         [&](const ScriptEngine& e) { return at(at(slot(e, "u"), Variable(std::string("in"))), zero); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Declared outside the inner block so that it outlives the engine and can show what the
        // engine's end did to the container.
        Variable probe;
        {
            ScriptEngine e;
            e.runScript(c.script);
            probe = c.probe(e);
            e.runScript("zz_end = 0");  // lets go of the last call's arguments
        }
        if (probe.type() == VarType::ARRAY) {
            // For a = [1, a] an unopened cycle would leave two holders, the probe and the array's
            // own element, and the array would still have its contents.
            EXPECT_EQ(probe.arrayRef().use_count(), 1u);
            EXPECT_TRUE(probe.arrayRef()->empty());
        } else {
            ASSERT_EQ(probe.type(), VarType::TABLE);
            EXPECT_EQ(probe.tableRef().use_count(), 1u);
            EXPECT_TRUE(probe.tableRef()->empty());
        }
    }
}

TEST(ScriptValues, TextFormsOfSharedStructuresAreBounded) {
    // Each level holds the one below twice: the text doubles per level.
    Variable v = Variable::newArray({Variable(std::string(64, 'x'))});
    // Forty-one small containers stand for 64 * 2^40 bytes of text, so the limit has to act while
    // the text is being built, not after.
    for (int i = 0; i < 40; ++i) v = Variable::newArray({v, v});
    try {
        v.toString();
        FAIL() << "a text of 2^46 bytes was made";
    } catch (const std::runtime_error& ex) {
        EXPECT_STREQ(ex.what(), "Text form of the value is too long");
    }
    ScriptEngine e;
    e.pushVariable("huge", v);
    std::string error = errorOf(e, "print(huge)\nzz_h[0] = 0");
    EXPECT_EQ(error.rfind("CorvelScript error: Text form of the value is too long\n", 0), 0u) << error;
    // Without an element assignment in the script the same failure comes back as the bare message,
    // with no prefix or line.
    EXPECT_EQ(errorOf(e, "print(huge)"), "Text form of the value is too long");
}

TEST(ScriptLexer, TokensAndLines) {
    ScriptEngine e;
    // One inner list per source line. A blank line keeps an empty list so that later line numbers
    // stay right, while a final newline adds none. Operators take the longest match from the left,
    // so "===" splits into "==" and "=", and strings keep their quotes and backslashes.
    struct Case {
        const char* text;
        std::vector<std::vector<std::string>> lines;
    } cases[] = {
        {"a==b", {{"a", "==", "b"}}},
        {"a===b", {{"a", "==", "=", "b"}}},
        {"x=-1", {{"x", "=", "-", "1"}}},
        {"!==", {{"!=", "="}}},
        {"=<", {{"=", "<"}}},
        {"ab\"c\"d", {{"ab", "\"c\"", "d"}}},
        {"a&&b a&b a||b a|b", {{"a", "&&", "b", "a&b", "a", "||", "b", "a|b"}}},
        {"1.5 a.b $x_1 ~ #?^", {{"1.5", "a.b", "$x_1", "~", "#?^"}}},
        {"a,b;c:d", {{"a", ",", "b", ";", "c", ":", "d"}}},
        {"f(x)[1]{}", {{"f", "(", "x", ")", "[", "1", "]", "{", "}"}}},
        {"+= -= *= /= <= >= ~= != && ||", {{"+=", "-=", "*=", "/=", "<=", ">=", "~=", "!=", "&&", "||"}}},
        {"s = 'it\\'s'", {{"s", "=", "'it\\'s'"}}},
        {"x = \"a @@ b\" @@ note", {{"x", "=", "\"a @@ b\""}}},
        {"a\n\nb", {{"a"}, {}, {"b"}}},
        {"a\n", {{"a"}}},
        {"", {}},
        {"\n", {{}}},
        {"a\r\nb\r", {{"a"}, {"b"}}},
    };
    for (const Case& c : cases) {
        std::vector<ScriptEngine::ParsedLine> lines = lexScript(e, c.text);
        // Must stop the test on a mismatch, since the loop below indexes the expected lines by the
        // number of lexed ones.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.text;
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].tokens, c.lines[i]) << c.text;
    }
    std::vector<ScriptEngine::ParsedLine> lines = lexScript(e, "  x = 1 \t@@ c\r\n\t\ty\r");
    EXPECT_EQ(lines[0].text, "x = 1");
    // A carriage return with no newline after it stays in the line's text, though it yields no
    // token, as the "b\r" case above shows.
    EXPECT_EQ(lines[1].text, "y\r");
    // Lexing leaves the engine's line position on the last line, counted from 0.
    EXPECT_EQ(e.lineIndex, 1u);
    EXPECT_EQ(e.lineText, "y\r");
}

}  // namespace
