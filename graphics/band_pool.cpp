// band_pool.cpp: the worker threads behind run_in_bands.
//
// A call publishes one job and takes bands from it itself, as the workers
// do; bands are claimed with an atomic counter, so no lock is held while
// they are handed out. The call returns when every band has finished and no
// worker can still reach the job. Because the caller always works too, a
// call completes even when no worker is free or none could be started.
// Calls from several threads take turns; a band that itself splits work into
// bands runs those on its own thread.
//
// Workers are started when first needed, up to one fewer than the hardware
// threads, and kept for the life of the process. Waking a sleeping thread
// takes tens of microseconds, as long as a small blit, so an idle worker,
// and a caller whose bands are still running, watch for a short while
// before they sleep: the blits of one frame follow each other closely and
// find the workers awake.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>

#include "graphics/bands.hpp"

namespace {

struct BandJob {
    BandFunction function;
    const void* context;
    int64_t rows;
    int64_t per_band;
    int64_t bands;
    std::atomic<int64_t> next{0};      // first band not yet claimed
    std::atomic<int64_t> finished{0};  // bands done
};

struct BandPool {
    std::mutex turn;                        // one job at a time
    std::atomic<BandJob*> current{nullptr}; // the job being worked on
    std::atomic<uint64_t> posts{0};         // jobs published so far
    std::atomic<int64_t> reaching{0};       // workers that may hold current
    std::mutex sleep;                       // guards the two waits below
    std::condition_variable work_posted;
    std::condition_variable job_finished;
    int64_t workers = 0;                    // under turn
};

// Never destroyed: at exit the workers are still waiting on it.
BandPool& band_pool() {
    static BandPool* pool = new BandPool;
    return *pool;
}

// True on a thread while it runs a band.
thread_local bool running_band = false;

// How long an idle worker or a waiting caller watches before it sleeps.
constexpr std::chrono::microseconds kWatch{100};

inline void relax_processor() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

// Watches until done() holds or the watch time is over; true when it holds.
template <class Done>
bool watch(const Done& done) {
    const auto until = std::chrono::steady_clock::now() + kWatch;
    for (;;) {
        for (int k = 0; k < 64; ++k) {
            if (done()) return true;
            relax_processor();
        }
        if (std::chrono::steady_clock::now() >= until) return false;
    }
}

// Claims and runs bands of job until none is left.
void work_on(BandPool& pool, BandJob& job) {
    running_band = true;
    for (;;) {
        const int64_t band = job.next.fetch_add(1);
        if (band >= job.bands) break;
        const int64_t first = band * job.per_band;
        job.function(job.context, first, std::min(job.rows, first + job.per_band));
        if (job.finished.fetch_add(1) + 1 == job.bands) {
            std::lock_guard<std::mutex> held(pool.sleep);
            pool.job_finished.notify_all();
        }
    }
    running_band = false;
}

void worker_loop(BandPool& pool) {
    uint64_t seen = 0;
    for (;;) {
        auto posted = [&] { return pool.posts.load() != seen; };
        if (!watch(posted)) {
            std::unique_lock<std::mutex> held(pool.sleep);
            pool.work_posted.wait(held, posted);
        }
        seen = pool.posts.load();
        // Announce first, then look: the caller retracts its job and then
        // waits until no worker is announced, so a job seen here stays alive.
        pool.reaching.fetch_add(1);
        if (BandJob* job = pool.current.load()) work_on(pool, *job);
        pool.reaching.fetch_sub(1);
    }
}

// Starts workers until there are wanted of them (the caller holds turn).
// A thread that cannot be started leaves the pool smaller.
void grow_pool(BandPool& pool, int64_t wanted) {
    while (pool.workers < wanted) {
        try {
            std::thread(worker_loop, std::ref(pool)).detach();
        } catch (const std::system_error&) {
            return;
        } catch (const std::bad_alloc&) {
            return;
        }
        ++pool.workers;
    }
}

}  // namespace

void run_bands_on_pool(int64_t rows, int64_t n, BandFunction function, const void* context) {
    const int64_t per_band = rows / n + (rows % n != 0 ? 1 : 0);
    const int64_t bands = rows / per_band + (rows % per_band != 0 ? 1 : 0);
    BandJob job{function, context, rows, per_band, bands};
    BandPool& pool = band_pool();
    if (running_band) {
        // Already inside a band: the workers may all be busy with the outer job.
        work_on(pool, job);
        running_band = true;
        return;
    }
    std::lock_guard<std::mutex> turn(pool.turn);
    grow_pool(pool, std::min(bands, hardware_threads()) - 1);
    pool.current.store(&job);
    {
        std::lock_guard<std::mutex> held(pool.sleep);
        pool.posts.fetch_add(1);
    }
    pool.work_posted.notify_all();
    work_on(pool, job);
    auto all_finished = [&] { return job.finished.load() == job.bands; };
    if (!watch(all_finished)) {
        std::unique_lock<std::mutex> held(pool.sleep);
        pool.job_finished.wait(held, all_finished);
    }
    pool.current.store(nullptr);
    while (pool.reaching.load() != 0) std::this_thread::yield();
}
