// ai_jobs.hpp: the process-wide state behind background jobs: job ids, the
// worker pool and the table of results waiting to be collected.
//
// The pool is made at its first use and destroyed when the process exits,
// after main has closed the Lua state: its workers first run every job still
// queued, so the process ends only when the last submitted job is done.
// Results never collected are dropped with the job table.
#pragma once

#include <cstdint>
#include <future>
#include <mutex>
#include <unordered_map>

#include "ai/ai_thread_pool.hpp"

namespace kx_ai {

// A new job id: 1 for the first call of a run, then 2, 3, ...; never reused.
int64_t ai_next_job_id();
AIThreadPool& ai_thread_pool();
// Guarded by ai_jobs_mutex().
std::unordered_map<int64_t, std::future<AIJobResult>>& ai_jobs();
std::mutex& ai_jobs_mutex();

}  // namespace kx_ai
