// Splitting rows into bands and blocks: the pieces a split gives, that every
// row is done once, that no more threads work on a call at once than it
// allows, that a held-up block holds up no other, and that calls from
// several threads and from inside a band finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "graphics/bands.hpp"

namespace {

using Bands = std::vector<std::pair<int64_t, int64_t>>;

Bands bands_of(int64_t rows, int64_t n) {
    std::mutex lock;
    Bands seen;
    run_in_bands(rows, n, [&](int64_t first, int64_t end) {
        std::lock_guard<std::mutex> held(lock);
        seen.emplace_back(first, end);
    });
    std::sort(seen.begin(), seen.end());
    return seen;
}

TEST(Bands, SplitIntoCeilingSizedBands) {
    EXPECT_EQ(bands_of(400, 6), (Bands{{0, 67}, {67, 134}, {134, 201}, {201, 268}, {268, 335}, {335, 400}}));
    // Bands of 2 rows: the last band has one row, and bands without rows are not run.
    EXPECT_EQ(bands_of(7, 6), (Bands{{0, 2}, {2, 4}, {4, 6}, {6, 7}}));
    EXPECT_EQ(bands_of(3, 64), (Bands{{0, 1}, {1, 2}, {2, 3}}));
    EXPECT_EQ(bands_of(10, 1), (Bands{{0, 10}}));
    EXPECT_EQ(bands_of(10, 0), (Bands{{0, 10}}));
    EXPECT_EQ(bands_of(10, -3), (Bands{{0, 10}}));
    EXPECT_EQ(bands_of(0, 6), Bands{});
}

TEST(Blocks, SplitIntoBlocksOfTheGivenSize) {
    std::mutex lock;
    Bands seen;
    run_in_blocks(100, 4, 7, [&](int64_t first, int64_t end) {
        std::lock_guard<std::mutex> held(lock);
        seen.emplace_back(first, end);
    });
    std::sort(seen.begin(), seen.end());
    Bands expected;
    for (int64_t first = 0; first < 100; first += 7) expected.emplace_back(first, std::min<int64_t>(100, first + 7));
    EXPECT_EQ(seen, expected);
}

TEST(Blocks, NoMoreThreadsAtOnceThanAllowed) {
    for (int64_t threads : {1, 2, 3, 5}) {
        std::atomic<int> working{0}, most{0};
        std::mutex lock;
        std::set<std::thread::id> workers;
        std::vector<std::atomic<int>> done(300);
        run_in_blocks(300, threads, 1, [&](int64_t first, int64_t end) {
            const int now = ++working;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            {
                std::lock_guard<std::mutex> held(lock);
                workers.insert(std::this_thread::get_id());
            }
            // Long enough for every thread that could join to have joined.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            for (int64_t r = first; r < end; ++r) done[static_cast<size_t>(r)]++;
            --working;
        });
        EXPECT_LE(most.load(), threads) << threads << " threads";
        EXPECT_LE(static_cast<int64_t>(workers.size()), threads) << threads << " threads";
        for (size_t r = 0; r < done.size(); ++r) ASSERT_EQ(done[r].load(), 1) << "row " << r;
    }
    // As many threads as blocks at most, however many are allowed.
    std::mutex lock;
    std::set<std::thread::id> workers;
    run_in_blocks(2, 6, 1, [&](int64_t, int64_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard<std::mutex> held(lock);
        workers.insert(std::this_thread::get_id());
    });
    EXPECT_LE(workers.size(), 2u);
}

TEST(Blocks, AHeldUpBlockHoldsUpNoOther) {
    if (hardware_threads() < 2) GTEST_SKIP() << "one hardware thread: every block runs on the calling thread";
    // Block 0 waits until every other block is done. With the blocks tied to
    // threads in fixed bands the thread holding it would never get to its
    // other blocks; claimed as threads free up, the others do them all.
    constexpr int64_t kBlocks = 60;
    std::mutex lock;
    std::condition_variable changed;
    int64_t others_done = 0;
    bool waited_out = false;
    run_in_blocks(kBlocks, 4, 1, [&](int64_t first, int64_t) {
        std::unique_lock<std::mutex> held(lock);
        if (first == 0) {
            waited_out = !changed.wait_for(held, std::chrono::seconds(20), [&] { return others_done == kBlocks - 1; });
        } else {
            ++others_done;
            changed.notify_all();
        }
    });
    EXPECT_FALSE(waited_out);
    EXPECT_EQ(others_done, kBlocks - 1);
}

TEST(Bands, OneBandRunsOnTheCallingThread) {
    std::thread::id ran_on;
    run_in_bands(5, 1, [&](int64_t, int64_t) { ran_on = std::this_thread::get_id(); });
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(Bands, EveryRowOnceUnderCallsFromManyThreads) {
    constexpr int kCallers = 4;
    constexpr int64_t kRows = 1000;
    std::vector<std::vector<std::atomic<int>>> counts(kCallers);
    for (auto& c : counts) c = std::vector<std::atomic<int>>(kRows);
    std::vector<std::thread> callers;
    for (int t = 0; t < kCallers; ++t) {
        callers.emplace_back([&, t] {
            for (int repeat = 0; repeat < 50; ++repeat)
                run_in_bands(kRows, 3 + t * 5, [&](int64_t first, int64_t end) {
                    for (int64_t r = first; r < end; ++r) counts[t][r]++;
                });
        });
    }
    for (std::thread& c : callers) c.join();
    for (int t = 0; t < kCallers; ++t)
        for (int64_t r = 0; r < kRows; ++r) ASSERT_EQ(counts[t][r].load(), 50) << "caller " << t << " row " << r;
}

TEST(Bands, BandsInsideABandFinish) {
    std::atomic<int64_t> rows_done{0};
    run_in_bands(8, 8, [&](int64_t, int64_t) {
        run_in_bands(100, 4, [&](int64_t first, int64_t end) { rows_done += end - first; });
    });
    EXPECT_EQ(rows_done.load(), 800);
}

TEST(Bands, ManyCallsInARow) {
    // The blits of a frame follow one another; none may be lost or left running.
    int64_t total = 0;
    std::vector<int64_t> per_band(6);
    for (int call = 0; call < 2000; ++call) {
        std::fill(per_band.begin(), per_band.end(), 0);
        run_in_bands(60, 6, [&](int64_t first, int64_t end) { per_band[static_cast<size_t>(first / 10)] = end - first; });
        for (int64_t v : per_band) total += v;
    }
    EXPECT_EQ(total, 2000 * 60);
}

}  // namespace
