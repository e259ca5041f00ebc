// bands.hpp: splitting rows of work over threads.
//
// run_in_blocks(rows, threads, block_rows, block) cuts rows 0..rows-1 into
// blocks of block_rows rows (the last one shorter), runs block(first, end)
// for each and returns when all have finished. The blocks are claimed one
// at a time, in order, by the threads working on the call as each finishes
// its previous block, so a thread that is held up (pre-empted, or given the
// costly rows) holds up no more than the block in its hands. At most
// `threads` threads work on one call at once, the calling thread among
// them, and never more than the processor has; with threads <= 1 the
// calling thread does all rows. The helpers come from a process-wide pool
// of workers, started when first needed and kept (starting threads anew for
// every call costs about as much as a full-frame copy); only as many are
// woken as the call can use, and a call completes even when none is free or
// none could be started, because the calling thread works too.
//
// run_in_bands(rows, n, band) is run_in_blocks with n blocks of
// B = ceil(rows / n) rows (band k: B*k to min(rows, B*k + B) - 1) on at most
// n threads.
//
// Blocks must write only their own rows and must not throw. A block may
// itself split its work: those blocks then run on its own thread.
#pragma once

#include <cstdint>
#include <thread>

// The processor's hardware thread count, 1 when it reports 0. Asked once:
// the question costs a system call.
inline int64_t hardware_threads() {
    static const int64_t count = [] {
        const unsigned n = std::thread::hardware_concurrency();
        return n == 0 ? int64_t{1} : static_cast<int64_t>(n);
    }();
    return count;
}

// The untyped form of run_in_blocks for threads > 1 (band_pool.cpp).
using BlockFunction = void (*)(const void* context, int64_t first, int64_t end);
void run_blocks_on_pool(int64_t rows, int64_t threads, int64_t block_rows, BlockFunction function,
                        const void* context);

template <class Block>
void run_in_blocks(int64_t rows, int64_t threads, int64_t block_rows, const Block& block) {
    if (rows <= 0) return;
    if (block_rows < 1) block_rows = 1;
    if (threads <= 1 || block_rows >= rows) {
        block(int64_t{0}, rows);
        return;
    }
    run_blocks_on_pool(
        rows, threads, block_rows,
        [](const void* context, int64_t first, int64_t end) { (*static_cast<const Block*>(context))(first, end); },
        &block);
}

template <class Band>
void run_in_bands(int64_t rows, int64_t n, const Band& band) {
    if (rows <= 0) return;
    if (n <= 1) {
        band(int64_t{0}, rows);
        return;
    }
    run_in_blocks(rows, n, rows / n + (rows % n != 0 ? 1 : 0), band);
}
