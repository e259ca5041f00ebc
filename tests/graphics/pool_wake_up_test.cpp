// The band pool's wake-up as the blits' thread rule reads it: measured once,
// a figure of microseconds, the same at every later call.
#include <gtest/gtest.h>

#include <chrono>

#include "graphics/bands.hpp"
#include "graphics/pool_wake_up.hpp"

namespace {

TEST(PoolWakeUp, IsMeasuredOnceAndIsAPlausibleTime) {
    const auto start = std::chrono::steady_clock::now();
    const double first = pool_wake_up_ps();
    const auto measured = std::chrono::steady_clock::now() - start;
    if (hardware_threads() < 2) {
        EXPECT_EQ(first, 0);
        return;
    }
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 20e9) << "over 20 ms to wake the pool";
    // Five idle milliseconds and the calls: a few milliseconds, once.
    EXPECT_LT(measured, std::chrono::seconds(1));
    EXPECT_EQ(pool_wake_up_ps(), first);
}

}  // namespace
