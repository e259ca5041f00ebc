// Training: exact counts for small texts, and the fast counting checked
// against a plain reference on many texts and orders (short windows packed
// into words, long ones hashed, texts shorter than the order, high bytes).
#include <random>

#include "tests/ai/model_fixtures.hpp"

using namespace ai_test;

namespace {

// The plain form of training: wrap the text, then count every window.
Counts reference_training(const std::string& text, int order) {
    const size_t k = order > 0 ? static_cast<size_t>(order) : 0;
    std::string s = text;
    if (k > 0 && !text.empty()) s += text.substr(0, std::min(text.size(), k));
    Counts counts;
    for (size_t i = 0; i + k < s.size(); ++i) ++counts[s.substr(i, k)][s.substr(i + k, 1)];
    return counts;
}

struct TrainingCase {
    std::string text;
    int order;
    Counts expected;
};

TEST(AiTraining, ExactCounts) {
    const TrainingCase cases[] = {
        {"", 0, {}},
        {"", 1, {}},
        {"", 3, {}},
        {"", -4, {}},
        {"a", 3, {}},
        {"ab", 3, {{"aba", {{"b", 1}}}}},
        {"abab", 1, {{"a", {{"b", 2}}}, {"b", {{"a", 2}}}}},
        {"abcab", 2, {{"ab", {{"c", 1}, {"a", 1}}}, {"bc", {{"a", 1}}}, {"ca", {{"b", 1}}}, {"ba", {{"b", 1}}}}},
        {"aab", 0, {{"", {{"a", 2}, {"b", 1}}}}},
        {"aab", -7, {{"", {{"a", 2}, {"b", 1}}}}},
        {"a", 1, {{"a", {{"a", 1}}}}},
        {"abc", 3, {{"abc", {{"a", 1}}}, {"bca", {{"b", 1}}}, {"cab", {{"c", 1}}}}},
        {std::string("\xff\x00\xff", 3), 1, {{"\xff", {{std::string(1, '\0'), 1}, {"\xff", 1}}},
                                             {std::string(1, '\0'), {{"\xff", 1}}}}},
    };
    for (const TrainingCase& c : cases) {
        const Counts got = counts_of(kx_ai::ai_train_model(c.text, c.order));
        EXPECT_EQ(got, c.expected) << "text \"" << c.text << "\" order " << c.order << "\n" << describe(got);
    }
}

TEST(AiTraining, EveryCharacterIsOneTransition) {
    const std::string text = "it was the best of times, it was the worst of times";
    for (int order : {0, 1, 2, 5, 12, 20, 51}) {
        int64_t total = 0;
        for (const auto& [context, successors] : kx_ai::ai_train_model(text, order).contexts) {
            EXPECT_EQ(context.size(), static_cast<size_t>(order));
            for (const auto& [successor, count] : successors) {
                EXPECT_EQ(successor.size(), 1u);
                EXPECT_GE(count, 1);
                total += count;
            }
        }
        EXPECT_EQ(total, static_cast<int64_t>(text.size())) << "order " << order;
    }
}

TEST(AiTraining, MatchesThePlainFormOnRandomTexts) {
    std::mt19937 rng(20240607);
    // Few distinct bytes, so that windows repeat and the table's equality
    // tests matter; 0xff and 0x80 catch sign extension of bytes.
    const char alphabet[] = {'a', 'b', '\n', '\xff', '\x80'};
    for (int round = 0; round < 300; ++round) {
        const size_t length = round < 200 ? rng() % 40 : 500 + rng() % 3000;
        const size_t letters = 2 + rng() % 4;
        std::string text;
        for (size_t i = 0; i < length; ++i) text += alphabet[rng() % letters];
        const int orders[] = {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 24, 45};
        const int order = orders[rng() % std::size(orders)];
        const Counts want = reference_training(text, order);
        const Counts got = counts_of(kx_ai::ai_train_model(text, order));
        ASSERT_EQ(got, want) << "length " << length << " order " << order;
    }
}

}  // namespace
