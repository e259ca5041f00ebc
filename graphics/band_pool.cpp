// band_pool.cpp: the worker threads behind run_in_blocks.
//
// A call makes one job on its own stack, takes as many idle workers as it
// can use off the pool's idle list, hands each the job and wakes exactly
// those, each through a word of its own. Then it claims blocks itself, as
// the helpers do, with an atomic counter, so no lock is held while blocks
// are handed out. A helper that wakes late finds the blocks taken and only
// leaves, and one that has not taken the job by the time every block is
// claimed is called back, so that the call waits only for helpers still
// inside a block. Calls from several threads run side by side, each with
// its own helpers; a block that itself splits work runs those blocks on its
// own thread.
//
// Workers are started when a call wants more helpers than are idle, up to
// one fewer than the hardware threads, and kept for the life of the
// process. Waking a sleeping thread takes tens of microseconds, as long as
// a small blit, and the blits of a frame follow each other closely; so a
// worker that has just finished its part of a job watches its word for a
// short while before it sleeps. Workers that had no part sleep throughout.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>

#include "graphics/bands.hpp"

namespace {

struct BlockJob {
    BlockFunction function;
    const void* context;
    int64_t rows;
    int64_t block_rows;
    int64_t blocks;
    std::atomic<int64_t> next{0};     // first block not yet claimed
    std::atomic<int64_t> helping{0};  // helpers handed the job that have not left nor been called back
    std::mutex left_lock{};           // guards the wait on left, so the job outlives every notify
    std::condition_variable left{};
};

// What a worker is handed when the call that chose it no longer needs it.
char called_back_tag;
BlockJob* const kCalledBack = reinterpret_cast<BlockJob*>(&called_back_tag);

struct Worker {
    std::atomic<BlockJob*> handed{nullptr};  // a job (or kCalledBack), until the worker takes it
    std::atomic<uint32_t> signal{0};         // counts hand-overs; the word the worker sleeps on
    Worker* next_idle = nullptr;             // under the pool's lock
};

struct Pool {
    std::mutex lock;
    Worker* idle = nullptr;  // workers waiting for a job
    int64_t idle_count = 0;
    int64_t workers = 0;
};

// Never destroyed: at exit the workers are still waiting on it.
Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

// The most helpers one call takes: its hand-overs are kept on its stack.
constexpr int64_t kMostHelpers = 63;

// How long a worker that has just done its part watches for the next job,
// and a call whose blocks are all claimed for its helpers to leave, before
// it sleeps.
constexpr std::chrono::microseconds kWorkerWatch{50};
constexpr std::chrono::microseconds kCallerWatch{20};

// True on a thread while it runs a block.
thread_local bool running_block = false;

inline void relax_processor() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

// Watches until done() holds or the watch time is over; true when it holds.
template <class Done>
bool watch(std::chrono::microseconds time, const Done& done) {
    const auto until = std::chrono::steady_clock::now() + time;
    for (;;) {
        for (int k = 0; k < 32; ++k) {
            if (done()) return true;
            relax_processor();
        }
        if (std::chrono::steady_clock::now() >= until) return false;
    }
}

// Claims and runs blocks of job until none is left.
void work_on(BlockJob& job) {
    const bool was_running = running_block;
    running_block = true;
    for (;;) {
        const int64_t block = job.next.fetch_add(1);
        if (block >= job.blocks) break;
        const int64_t first = block * job.block_rows;
        job.function(job.context, first, std::min(job.rows, first + job.block_rows));
    }
    running_block = was_running;
}

void leave(BlockJob& job) {
    std::lock_guard<std::mutex> held(job.left_lock);
    if (job.helping.fetch_sub(1) == 1) job.left.notify_one();
}

void wait_for_helpers(BlockJob& job) {
    watch(kCallerWatch, [&job] { return job.helping.load() == 0; });
    // Taking the lock even when all have left: the last one may still be
    // inside leave(), and the job must outlive it.
    std::unique_lock<std::mutex> held(job.left_lock);
    job.left.wait(held, [&job] { return job.helping.load() == 0; });
}

void hand_over(Worker& worker, BlockJob* job) {
    worker.handed.store(job);
    worker.signal.fetch_add(1);
    worker.signal.notify_one();
}

// Waits until the worker is handed something and takes it.
BlockJob* take_hand_over(Worker& self, bool watching) {
    auto handed = [&self] { return self.handed.load() != nullptr; };
    if (!watching || !watch(kWorkerWatch, handed)) {
        for (;;) {
            // The count is read before the hand-over is looked at, so a
            // hand-over between the two makes the wait return at once.
            const uint32_t seen = self.signal.load();
            if (handed()) break;
            self.signal.wait(seen);
        }
    }
    return self.handed.exchange(nullptr);
}

void return_to_idle(Pool& p, Worker& worker) {
    std::lock_guard<std::mutex> held(p.lock);
    worker.next_idle = p.idle;
    p.idle = &worker;
    ++p.idle_count;
}

void worker_loop(Worker& self) {
    Pool& p = pool();
    bool worked = false;
    for (;;) {
        BlockJob* job = take_hand_over(self, worked);
        worked = job != kCalledBack;
        if (worked) {
            work_on(*job);
            leave(*job);
        }
        return_to_idle(p, self);
    }
}

// Starts workers until wanted are idle (the caller holds the pool's lock).
// A worker that cannot be started leaves the pool smaller.
void grow_pool(Pool& p, int64_t wanted) {
    while (p.idle_count < wanted && p.workers < hardware_threads() - 1) {
        Worker* worker = new (std::nothrow) Worker;
        if (worker == nullptr) return;
        try {
            std::thread(worker_loop, std::ref(*worker)).detach();
        } catch (const std::system_error&) {
            delete worker;
            return;
        } catch (const std::bad_alloc&) {
            delete worker;
            return;
        }
        worker->next_idle = p.idle;
        p.idle = worker;
        ++p.idle_count;
        ++p.workers;
    }
}

}  // namespace

void run_blocks_on_pool(int64_t rows, int64_t threads, int64_t block_rows, BlockFunction function,
                        const void* context) {
    const int64_t blocks = rows / block_rows + (rows % block_rows != 0 ? 1 : 0);
    BlockJob job{function, context, rows, block_rows, blocks};
    if (running_block) {
        // Already inside a block: the workers may all be busy with the outer job.
        work_on(job);
        return;
    }
    Pool& p = pool();
    Worker* helpers[kMostHelpers];
    int64_t count = 0;
    {
        const int64_t wanted = std::min({threads, blocks, kMostHelpers + 1}) - 1;
        std::lock_guard<std::mutex> held(p.lock);
        grow_pool(p, wanted);
        while (count < wanted && p.idle != nullptr) {
            helpers[count++] = p.idle;
            p.idle = p.idle->next_idle;
            --p.idle_count;
        }
    }
    job.helping.store(count);
    for (int64_t k = 0; k < count; ++k) hand_over(*helpers[k], &job);
    work_on(job);
    // Every block is claimed: a helper that has not taken the job yet is not
    // needed, and goes back to the idle list when it sees the call-back.
    for (int64_t k = 0; k < count; ++k) {
        BlockJob* expected = &job;
        if (helpers[k]->handed.compare_exchange_strong(expected, kCalledBack)) {
            helpers[k]->signal.fetch_add(1);
            helpers[k]->signal.notify_one();
            job.helping.fetch_sub(1);
        }
    }
    wait_for_helpers(job);
}
