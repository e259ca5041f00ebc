// Generation on chain models, where every context has one successor and the
// output is certain, and statistical checks with wide bounds where a choice
// is random.
#include <set>
#include <stdexcept>

#include "tests/ai/model_fixtures.hpp"

using namespace ai_test;

namespace {

struct GenerationCase {
    const char* name;
    Counts model;
    bool has_start;
    std::string start;
    int32_t length;
    bool has_separator;
    std::string separator;
    int32_t order;
    std::string expected;
};

// a -> b -> c -> d -> a, order 1.
const Counts kCycle = {{"a", {{"b", 1}}}, {"b", {{"c", 1}}}, {"c", {{"d", 1}}}, {"d", {{"a", 1}}}};

TEST(AiGeneration, ChainModels) {
    const GenerationCase cases[] = {
        {"length steps", kCycle, true, "xa", 6, false, "", 1, "xabcdabc"},
        {"length 0 keeps the start", kCycle, true, "xa", 0, false, "", 1, "xa"},
        {"negative length keeps the start", kCycle, true, "xa", -3, false, "", 1, "xa"},
        {"separator stops, not appended", kCycle, true, "a", 10, true, "d", 1, "abc"},
        {"separator only when flagged", kCycle, true, "a", 5, false, "d", 1, "abcdab"},
        {"whole successors only", kCycle, true, "a", 5, true, "bc", 1, "abcdab"},
        {"unknown start context", kCycle, true, "az", 5, false, "", 1, "az"},
        {"empty model, start", {}, true, "hello", 5, false, "", 3, "hello"},
        {"empty model, short start", {}, true, "hi", 5, false, "", 3, "hi"},
        {"empty model, no start", {}, false, "", 5, false, "", 3, ""},
        {"chain ends at a context without successors", {{"ab", {{"c", 1}}}, {"bc", {}}}, true, "ab", 9, false, "", 2,
         "abc"},
        {"counts adding up to 0 end it", {{"a", {{"b", 2}, {"c", -2}}}}, true, "a", 4, false, "", 1, "a"},
        {"negative sum ends it", {{"a", {{"b", -1}}}}, true, "a", 4, false, "", 1, "a"},
        // A successor of three characters makes a context longer than the
        // order; it moves on by dropping its first character and keeping
        // the next order - 1: bxyz + e gives xe (not ze).
        {"long context moves on from its second character",
         {{"ab", {{"xyz", 1}}}, {"bxyz", {{"e", 1}}}, {"xe", {{"!", 1}}}, {"ze", {{"?", 1}}}}, true, "ab", 5, false, "",
         2, "abxyze!"},
        {"order 0: the successor is the next context", {{"", {{"a", 1}}}, {"a", {{"z", 1}}}}, true, "q", 5, false, "",
         0, "qaz"},
        {"multi-character separator stops", {{"a", {{"xy", 1}}}}, true, "a", 3, true, "xy", 1, "a"},
        {"multi-character successor appended whole", {{"a", {{"xy", 1}}}}, true, "a", 3, true, ",,,", 1, "axy"},
    };
    for (const GenerationCase& c : cases) {
        const kx_ai::AIModel model = model_of(c.model);
        EXPECT_EQ(kx_ai::ai_generate_text_impl(c.has_start, c.start, model, c.length, c.has_separator, c.separator,
                                               c.order),
                  c.expected)
            << c.name;
    }
}

TEST(AiGeneration, DrawnShortContextGrowsUpToTheOrder) {
    // Whichever context is drawn, a context shorter than the order grows by
    // each successor until it has `order` characters.
    const kx_ai::AIModel model =
        model_of({{"a", {{"b", 1}}}, {"ab", {{"c", 1}}}, {"abc", {{"d", 1}}}, {"bcd", {{"e", 1}}}});
    std::set<std::string> seen;
    for (int i = 0; i < 400; ++i) seen.insert(kx_ai::ai_generate_text_impl(false, "", model, 9, false, "", 3));
    EXPECT_EQ(seen, (std::set<std::string>{"abcde", "bcde"}));
}

TEST(AiGeneration, EmptySuccessorIsReplacedByTheFirst) {
    // "" is the only successor after the first one: a draw landing on it
    // takes the first successor in its place, so x and y alone appear.
    kx_ai::AIModel model;
    auto& successors = model.contexts["k"];
    successors["x"] = 1;
    successors[""] = 1000;
    model.contexts["x"]["k"] = 1;
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(kx_ai::ai_generate_text_impl(true, "k", model, 2, false, "", 1), "kxk");
    }
    // When the first successor is itself empty, the step appends nothing
    // but counts and moves the context on (to "", which has no entry).
    kx_ai::AIModel empty_first;
    empty_first.contexts["k"][""] = 1;
    EXPECT_EQ(kx_ai::ai_generate_text_impl(true, "k", empty_first, 5, false, "", 1), "k");
    empty_first.contexts[""]["z"] = 1;
    EXPECT_EQ(kx_ai::ai_generate_text_impl(true, "k", empty_first, 2, false, "", 1), "kz");
    EXPECT_EQ(kx_ai::ai_generate_text_impl(true, "k", empty_first, 1, false, "", 1), "k");
}

TEST(AiGeneration, NegativeOrderWithAStartIsOutOfRange) {
    const kx_ai::AIModel model = model_of(kCycle);
    EXPECT_THROW(kx_ai::ai_generate_text_impl(true, "a", model, 3, false, "", -1), std::out_of_range);
    EXPECT_THROW(kx_ai::ai_generate_text_impl(true, "", kx_ai::AIModel{}, 3, false, "", -1), std::out_of_range);
    // Without a start text a context is drawn and the order only moves it.
    EXPECT_EQ(kx_ai::ai_generate_text_impl(false, "", model_of({{"a", {{"b", 1}}}}), 3, false, "", -1), "ab");
}

TEST(AiGeneration, ShortStartDrawsAContextButKeepsTheStart) {
    const kx_ai::AIModel model = model_of({{"abc", {{"d", 1}}}});
    EXPECT_EQ(kx_ai::ai_generate_text_impl(true, "xy", model, 3, false, "", 3), "xyd");
    EXPECT_EQ(kx_ai::ai_generate_text_impl(false, "", model, 0, false, "", 3), "abc");
}

TEST(AiGeneration, SuccessorsFollowTheirCounts) {
    const kx_ai::AIModel model = model_of({{"a", {{"b", 1}, {"c", 3}}}});
    const int draws = 20000;
    int c_count = 0;
    for (int i = 0; i < draws; ++i) {
        const std::string out = kx_ai::ai_generate_text_impl(true, "a", model, 1, false, "", 1);
        ASSERT_TRUE(out == "ab" || out == "ac") << out;
        c_count += out == "ac";
    }
    // Expected 0.75; the standard deviation is about 0.003.
    EXPECT_GT(c_count, draws * 0.72);
    EXPECT_LT(c_count, draws * 0.78);
}

TEST(AiGeneration, StartContextsAreDrawnUniformly) {
    Counts counts;
    for (const char* context : {"aa", "bb", "cc", "dd"}) counts[context] = {};
    const kx_ai::AIModel model = model_of(counts);
    std::map<std::string, int> seen;
    const int draws = 20000;
    for (int i = 0; i < draws; ++i) ++seen[kx_ai::ai_generate_text_impl(false, "", model, 5, false, "", 2)];
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& [context, n] : seen) {
        EXPECT_GT(n, draws / 4 * 0.9) << context;
        EXPECT_LT(n, draws / 4 * 1.1) << context;
    }
}

TEST(AiGeneration, TrainedModelContinuesTheText) {
    // Every window of "abcdefgh" is unique, so order 3 reproduces it exactly.
    const kx_ai::AIModel model = kx_ai::ai_train_model("abcdefgh", 3);
    EXPECT_EQ(kx_ai::ai_generate_text_impl(true, "xxabc", model, 10, true, ",,,", 3), "xxabcdefghabcde");
    EXPECT_EQ(kx_ai::ai_generate_text_impl(true, "abc", model, 10, true, "f", 3), "abcde");
}

}  // namespace
