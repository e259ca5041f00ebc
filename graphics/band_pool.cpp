// band_pool.cpp: the worker threads behind run_in_blocks.
//
// A call makes one job on its own stack, takes as many idle workers as it
// can use off the pool's idle list, hands each the job and wakes them all
// at once. Then it claims blocks itself, as the helpers do, with an atomic
// counter, so no lock is held while blocks are handed out. A helper that
// wakes late finds the blocks taken and only leaves, and one that has not
// taken the job by the time every block is claimed is called back, so that
// the call waits only for helpers still inside a block. Calls from several
// threads run side by side, each with its own helpers; a block that itself
// splits work runs those blocks on its own thread.
//
// Workers are started when a call wants more helpers than are idle, up to
// one fewer than the hardware threads, and kept for the life of the
// process. Waking a sleeping thread takes tens of microseconds, as long as
// a small blit, and the blits of a frame follow each other closely; so a
// worker that has just finished its part of a job watches for the next
// hand-over for a short while before it sleeps. Workers that had no part
// sleep throughout.
//
// Waking: on Linux every sleeping worker waits on one futex word of the
// pool, each with a bit of its own, so that one system call wakes every
// helper of a call together and none of the others; woken one after
// another, the last helper of a six-thread render would start a good part
// of a frame after the first. Elsewhere each worker sleeps on a condition
// variable of its own and the helpers are woken in turn.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>

// CORVEL_PORTABLE_POOL builds the other form on Linux too, for its tests.
#if defined(__linux__) && !defined(CORVEL_PORTABLE_POOL)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#define CORVEL_POOL_FUTEX 1
#else
#define CORVEL_POOL_FUTEX 0
#endif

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
    // Set by the helper that leaves last, under the lock, so that the call
    // returns (and the job ends) only once no helper touches the job again.
    std::mutex left_lock{};
    std::condition_variable left{};
    bool all_left = false;
};

// What a worker is handed when the call that chose it no longer needs it.
char called_back_tag;
BlockJob* const kCalledBack = reinterpret_cast<BlockJob*>(&called_back_tag);

struct Worker {
    std::atomic<BlockJob*> handed{nullptr};  // a job (or kCalledBack), until the worker takes it
    std::atomic<bool> sleeping{false};       // the worker waits to be woken, not watching
#if CORVEL_POOL_FUTEX
    uint32_t wake_bit = 1;                   // its bit in the pool's futex waits and wakes
#else
    std::mutex sleep_lock;
    std::condition_variable woken;
#endif
    Worker* next_idle = nullptr;             // under the pool's lock
};

struct Pool {
    std::mutex lock;
    Worker* idle = nullptr;  // workers waiting for a job
    int64_t idle_count = 0;
    int64_t workers = 0;
#if CORVEL_POOL_FUTEX
    std::atomic<uint32_t> bell{0};  // the word sleeping workers wait on; moved on at every wake
#endif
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
// it sleeps. The call's helpers are each inside one block at most, and a
// sleeping call is woken as late as a sleeping helper.
constexpr std::chrono::microseconds kWorkerWatch{50};
constexpr std::chrono::microseconds kCallerWatch{100};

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

// ---- sleeping and waking ----

#if CORVEL_POOL_FUTEX

long futex(std::atomic<uint32_t>& word, int operation, uint32_t value, uint32_t bits) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), operation, value, nullptr, nullptr, bits);
}

// Sleeps until the worker is handed something.
void sleep_until_handed(Pool& p, Worker& self) {
    self.sleeping.store(true);
    for (;;) {
        // The bell is read before the hand-over is looked at: a hand-over
        // after that moves the bell on, and the wait then returns at once.
        const uint32_t rung = p.bell.load();
        if (self.handed.load() != nullptr) break;
        futex(p.bell, FUTEX_WAIT_BITSET_PRIVATE, rung, self.wake_bit);
    }
    self.sleeping.store(false);
}

// Wakes the helpers of a call, which have all been handed their job:
// one system call for all of them, none when all are watching.
void wake_helpers(Pool& p, Worker* const* helpers, int64_t count) {
    p.bell.fetch_add(1);
    uint32_t bits = 0;
    for (int64_t k = 0; k < count; ++k)
        if (helpers[k]->sleeping.load()) bits |= helpers[k]->wake_bit;
    if (bits != 0) futex(p.bell, FUTEX_WAKE_BITSET_PRIVATE, INT_MAX, bits);
}

void name_wake_bit(Worker& worker, int64_t index) { worker.wake_bit = uint32_t{1} << (index % 32); }

#else

void sleep_until_handed(Pool&, Worker& self) {
    std::unique_lock<std::mutex> held(self.sleep_lock);
    self.sleeping.store(true);
    self.woken.wait(held, [&self] { return self.handed.load() != nullptr; });
    self.sleeping.store(false);
}

void wake_helpers(Pool&, Worker* const* helpers, int64_t count) {
    for (int64_t k = 0; k < count; ++k) {
        Worker& worker = *helpers[k];
        bool asleep;
        {
            // Under the lock the worker has either not yet looked at its
            // hand-over or is waiting: it cannot miss the notify.
            std::lock_guard<std::mutex> held(worker.sleep_lock);
            asleep = worker.sleeping.load();
        }
        if (asleep) worker.woken.notify_one();
    }
}

void name_wake_bit(Worker&, int64_t) {}

#endif

// Waits until the worker is handed something and takes it.
BlockJob* take_hand_over(Pool& p, Worker& self, bool watching) {
    if (!watching || !watch(kWorkerWatch, [&self] { return self.handed.load() != nullptr; }))
        sleep_until_handed(p, self);
    return self.handed.exchange(nullptr);
}

// ---- jobs ----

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

// A helper is done with the job. Only the last one to leave touches the job
// after its count: the call waits for that one's mark.
void leave(BlockJob& job) {
    if (job.helping.fetch_sub(1) != 1) return;
    std::lock_guard<std::mutex> held(job.left_lock);
    job.all_left = true;
    job.left.notify_one();
}

void wait_for_helpers(BlockJob& job) {
    watch(kCallerWatch, [&job] { return job.helping.load() == 0; });
    std::unique_lock<std::mutex> held(job.left_lock);
    job.left.wait(held, [&job] { return job.all_left; });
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
        BlockJob* job = take_hand_over(p, self, worked);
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
        name_wake_bit(*worker, p.workers);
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
    if (count == 0) {
        work_on(job);
        return;
    }
    job.helping.store(count);
    for (int64_t k = 0; k < count; ++k) helpers[k]->handed.store(&job);
    wake_helpers(p, helpers, count);
    work_on(job);
    // Every block is claimed: a helper that has not taken the job yet is not
    // needed, and goes back to the idle list when it sees the call-back (it
    // has been woken already, or is watching).
    for (int64_t k = 0; k < count; ++k) {
        BlockJob* expected = &job;
        if (helpers[k]->handed.compare_exchange_strong(expected, kCalledBack) && job.helping.fetch_sub(1) == 1)
            return;  // no helper took the job: none touches it again
    }
    wait_for_helpers(job);
}
