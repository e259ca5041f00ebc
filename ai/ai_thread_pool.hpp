// ai_thread_pool.hpp: AIThreadPool, a fixed set of worker threads fed
// first-in first-out from one queue. Destroying the pool lets the workers
// run every task still queued, then joins them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <future>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "ai/ai_request.hpp"

namespace kx_ai {

class AIThreadPool {
  public:
    // Starts `workers` threads (at least one). When a thread cannot be
    // started, the ones already running are stopped and the error is thrown.
    explicit AIThreadPool(size_t workers);
    ~AIThreadPool();
    AIThreadPool(const AIThreadPool&) = delete;
    AIThreadPool& operator=(const AIThreadPool&) = delete;

    // Queues job; the future receives its result once a worker has run it.
    std::future<AIJobResult> submit(std::function<AIJobResult()> job);
    size_t worker_count() const { return workers.size(); }

  private:
    void worker_loop();
    void stop_and_join();

    std::vector<std::thread> workers;
    std::queue<std::function<void()>> tasks;
    std::mutex mutex;  // guards tasks and stop
    std::condition_variable wake;
    bool stop = false;
};

// Workers of the process-wide pool for a machine with `hardware_threads`
// hardware threads (0 when unknown): one fewer, at least one.
size_t ai_pool_worker_count(unsigned hardware_threads);

}  // namespace kx_ai
