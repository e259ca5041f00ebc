// ai_jobs.cpp: the process-wide job state, each object held by its accessor.
#include "ai/ai_jobs.hpp"

#include <atomic>
#include <thread>

namespace kx_ai {

int64_t ai_next_job_id() {
    // Constant-initialised, so it is ready before any code runs.
    static constinit std::atomic<int64_t> next_job_id{1};
    return next_job_id.fetch_add(1);
}

AIThreadPool& ai_thread_pool() {
    static AIThreadPool pool(ai_pool_worker_count(std::thread::hardware_concurrency()));
    return pool;
}

std::unordered_map<int64_t, std::future<AIJobResult>>& ai_jobs() {
    static std::unordered_map<int64_t, std::future<AIJobResult>> jobs;
    return jobs;
}

std::mutex& ai_jobs_mutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace kx_ai
