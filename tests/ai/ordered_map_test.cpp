// The map under the models: look-ups on both sides of the size at which it
// starts an index, insertion order kept, copies independent of the original.
#include <string>

#include "ai/ai_ordered_map.hpp"
#include <gtest/gtest.h>

namespace {

using Map = kx_ai::AIOrderedMap<int64_t>;

std::string key(int i) { return "k" + std::to_string(i * 7919 % 100003); }

TEST(AiOrderedMap, FindsEveryKeyAtEverySize) {
    Map map;
    for (int n = 0; n < 3000; ++n) {
        ASSERT_EQ(map.find(key(n)), nullptr) << n;
        map[key(n)] = n;
        // Check a spread of the keys so far, the newest included.
        for (int i : {0, n / 3, n / 2, n - 1, n}) {
            if (i < 0) continue;
            ASSERT_NE(map.find(key(i)), nullptr) << i << " of " << n;
            ASSERT_EQ(*map.find(key(i)), i);
        }
    }
    for (int n = 0; n < 3000; ++n) {
        EXPECT_EQ(map.entry(n).first, key(n));  // insertion order
        EXPECT_EQ(*map.find(key(n)), n);
    }
    EXPECT_EQ(map.find("absent"), nullptr);
    EXPECT_EQ(map.find(""), nullptr);
}

TEST(AiOrderedMap, UpdatesKeepPlaceAndCopiesStandAlone) {
    Map map;
    for (int i = 0; i < 20; ++i) map[key(i)] = i;
    map[key(3)] = 300;  // an update, not a new entry
    EXPECT_EQ(map.size(), 20u);
    EXPECT_EQ(map.entry(3).second, 300);

    Map copy = map;
    copy[key(3)] = -1;
    copy["new"] = 5;
    EXPECT_EQ(*map.find(key(3)), 300);
    EXPECT_EQ(map.find("new"), nullptr);
    EXPECT_EQ(*copy.find("new"), 5);
    EXPECT_EQ(*copy.find(key(19)), 19);

    Map moved = std::move(copy);
    EXPECT_EQ(*moved.find(key(3)), -1);
    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved.find(key(3)), nullptr);
    moved.reserve(1000);
    moved[std::string("a\0b", 3)] = 1;
    moved["a"] = 2;
    EXPECT_EQ(*moved.find(std::string("a\0b", 3)), 1);
    EXPECT_EQ(*moved.find("a"), 2);
}

}  // namespace
