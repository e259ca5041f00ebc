// The worker pool: order of jobs, parallel workers, every queued job run
// before destruction returns, and many jobs from many threads at once (the
// test to run under ThreadSanitizer).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ai/ai_thread_pool.hpp"
#include "tests/ai/model_fixtures.hpp"

using namespace ai_test;

namespace {

// Drives the pool through submit and reads each outcome back from the future it returns. Jobs are
// lambdas that give an AIJobResult, most of them built by this helper, and they report through
// captured locals that are atomic or held under a mutex. Sleeps, a condition variable and a gate
// hold jobs in place, so that an overlap, a missing worker or a dropped job shows up in the
// results. Jobs that capture locals by reference must have finished before those locals go.
kx_ai::AIJobResult done(std::string text = "") {
    kx_ai::AIJobResult result;
    result.success = true;
    result.text = std::move(text);
    return result;
}

TEST(AiThreadPool, WorkerCount) {
    const std::pair<unsigned, size_t> cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {8, 7}, {64, 63}};
    for (auto [hardware, workers] : cases) EXPECT_EQ(kx_ai::ai_pool_worker_count(hardware), workers) << hardware;
    // The constructor takes a number of workers, not of hardware threads: 3 stays 3 here, while
    // ai_pool_worker_count(3) is 2. Zero is raised to one.
    EXPECT_EQ(kx_ai::AIThreadPool(0).worker_count(), 1u);
    EXPECT_EQ(kx_ai::AIThreadPool(3).worker_count(), 3u);
}

TEST(AiThreadPool, OneWorkerRunsJobsOneAfterAnotherInOrder) {
    kx_ai::AIThreadPool pool(1);
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0}, most_at_once{0};
    std::vector<std::future<kx_ai::AIJobResult>> futures;
    for (int i = 0; i < 40; ++i) {
        futures.push_back(pool.submit([&, i] {
            int now = ++running;
            int seen = most_at_once.load();
            // Keeps the highest count seen. A failed exchange reloads seen, so the loop ends once
            // the stored value is at least now.
            while (now > seen && !most_at_once.compare_exchange_weak(seen, now)) {
            }
            // Holds the job open long enough for a second worker, if there were one, to raise
            // running to 2.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            {
                std::lock_guard<std::mutex> lock(mutex);
                order.push_back(i);
            }
            --running;
            return done(std::to_string(i));
        }));
    }
    // Getting all results also makes order and most_at_once final before they are compared.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(futures[i].get().text, std::to_string(i));
    std::vector<int> want(40);
    for (int i = 0; i < 40; ++i) want[i] = i;
    EXPECT_EQ(order, want);
    EXPECT_EQ(most_at_once.load(), 1);
}

TEST(AiThreadPool, WorkersRunAtTheSameTime) {
    // Each job waits for all four to have started: with fewer than four
    // running at once they would time out.
    kx_ai::AIThreadPool pool(4);
    std::mutex mutex;
    std::condition_variable arrived;
    int started = 0;
    std::vector<std::future<kx_ai::AIJobResult>> futures;
    for (int i = 0; i < 4; ++i) {
        futures.push_back(pool.submit([&] {
            std::unique_lock<std::mutex> lock(mutex);
            ++started;
            arrived.notify_all();
            kx_ai::AIJobResult result;
            // Waiting releases the mutex, so the other jobs can get in to count themselves. The
            // fourth finds the condition already true, and the time limit turns too few workers
            // into a false result instead of a hang.
            result.success = arrived.wait_for(lock, std::chrono::seconds(20), [&] { return started == 4; });
            return result;
        }));
    }
    for (auto& f : futures) EXPECT_TRUE(f.get().success);
}

TEST(AiThreadPool, DestructionRunsEveryQueuedJob) {
    std::atomic<int> ran{0};
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::vector<std::future<kx_ai::AIJobResult>> futures;
    // Declared outside the block because it must still be running while the pool's destructor
    // waits.
    std::thread opener;
    {
        kx_ai::AIThreadPool pool(1);
        // This job occupies the only worker, so the hundred jobs after it are still queued when
        // destruction begins.
        futures.push_back(pool.submit([opened] {
            opened.wait();
            return done();
        }));
        for (int i = 0; i < 100; ++i) {
            futures.push_back(pool.submit([&ran] {
                ++ran;
                return done();
            }));
        }
        // The gate opens while the destructor below is already waiting.
        opener = std::thread([&gate] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            gate.set_value();
        });
    }
    EXPECT_EQ(ran.load(), 100);
    for (auto& f : futures) {
        // A zero wait only asks whether the result is there, so a job that never ran fails here
        // instead of blocking.
        ASSERT_EQ(f.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_TRUE(f.get().success);
    }
    opener.join();
}

TEST(AiThreadPool, ManyRequestsFromManyThreads) {
    TempDir dir;
    const std::string training = dir.write("train.txt", "abcdefgh");
    const kx_ai::AIModel model = kx_ai::ai_train_model("the rain in spain stays mainly in the plain", 2);
    kx_ai::AIThreadPool pool(4);
    std::vector<std::thread> submitters;
    // Sized before the threads start and never resized, so each thread appends to its own inner
    // vector without a lock.
    std::vector<std::vector<std::future<kx_ai::AIJobResult>>> futures(4);
    for (int t = 0; t < 4; ++t) {
        submitters.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                kx_ai::AIRequest request;
                request.hasInput = true;
                if (i % 2 == 0) {
                    request.skipTraining = true;
                    request.hasModel = true;
                    request.model = model;
                    request.inputText = "th";
                    request.order = 2;
                    request.length = 300;
                } else {
                    request.filePath = training;
                    request.inputText = "abc";
                    request.length = 13;
                }
                // The request is captured by copy because the local one ends with this loop pass,
                // perhaps before the job runs.
                futures[t].push_back(pool.submit([request] { return kx_ai::ai_execute_request(request); }));
            }
        });
    }
    for (std::thread& s : submitters) s.join();
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 50; ++i) {
            const kx_ai::AIJobResult result = futures[t][i].get();
            ASSERT_TRUE(result.success) << result.error;
            if (i % 2 == 0) {
                EXPECT_EQ(result.text.rfind("th", 0), 0u);
                EXPECT_FALSE(result.model.contexts.empty());
            } else {
                // The eight training letters are all different and training wraps round, so each
                // has one successor: 3 input letters plus 13 generated make 16, two full turns.
                EXPECT_EQ(result.text, "abcdefghabcdefgh");
            }
        }
    }
}

}  // namespace
