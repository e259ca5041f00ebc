// ai_thread_pool.cpp: the worker pool.
#include "ai/ai_thread_pool.hpp"

#include <algorithm>
#include <memory>

namespace kx_ai {

AIThreadPool::AIThreadPool(size_t worker_total) {
    // With no workers a queued task would never run and its future would never become ready, so 0
    // becomes 1.
    worker_total = std::max<size_t>(worker_total, 1);
    try {
        workers.reserve(worker_total);
        for (size_t i = 0; i < worker_total; ++i) workers.emplace_back([this] { worker_loop(); });
    } catch (const std::system_error&) {
        // A constructor that throws does not get its destructor run, and destroying a joinable
        // std::thread ends the process. The threads already started must be joined here.
        stop_and_join();
        throw;
    } catch (const std::bad_alloc&) {
        stop_and_join();
        throw;
    }
}

AIThreadPool::~AIThreadPool() { stop_and_join(); }

void AIThreadPool::stop_and_join() {
    {
        // Setting stop under the mutex keeps a worker from missing the wake-up between testing its
        // condition and going to sleep.
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_all();
    for (std::thread& worker : workers) {
        if (worker.joinable()) worker.join();
    }
}

void AIThreadPool::worker_loop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return stop || !tasks.empty(); });
            // A stopped pool still drains its queue before the worker ends.
            if (tasks.empty()) return;
            task = std::move(tasks.front());
            tasks.pop();
        }
        // Run without the lock, so that other workers can take tasks meanwhile.
        task();
    }
}

std::future<AIJobResult> AIThreadPool::submit(std::function<AIJobResult()> job) {
    // std::function needs a copyable callable and a packaged_task can only be moved, hence the
    // shared pointer.
    auto packaged = std::make_shared<std::packaged_task<AIJobResult()>>(std::move(job));
    std::future<AIJobResult> result = packaged->get_future();
    {
        std::lock_guard<std::mutex> lock(mutex);
        tasks.emplace([packaged] { (*packaged)(); });
    }
    wake.notify_one();
    return result;
}

size_t ai_pool_worker_count(unsigned hardware_threads) {
    if (hardware_threads == 0) return 1;
    // Raising to 2 before subtracting keeps the result at least 1: 1 gives 1, 2 gives 1, 8 gives
    // 7.
    return std::max(hardware_threads, 2u) - 1;
}

}  // namespace kx_ai
