// bands.hpp: splitting rows of work into bands that run at the same time.
//
// run_in_bands(rows, n, band) cuts rows 0..rows-1 into n bands of
// B = ceil(rows / n) rows (band k: B*k to min(rows, B*k + B) - 1), runs
// band(first, end) for every band that has rows and returns when all have
// finished. With n <= 1 the calling thread does all rows. Otherwise the bands
// run on a process-wide pool of worker threads, started when first needed
// and kept, with the calling thread taking bands too: starting threads anew
// for every call costs about as much as a full-frame copy. When no worker can
// be had the calling thread runs every band, so the work is always done.
// Bands must write only their own rows and must not throw.
#pragma once

#include <cstdint>
#include <thread>

// The processor's hardware thread count, 1 when it reports 0.
inline int64_t hardware_threads() {
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int64_t>(n);
}

// The untyped form of run_in_bands for n > 1 (band_pool.cpp).
using BandFunction = void (*)(const void* context, int64_t first, int64_t end);
void run_bands_on_pool(int64_t rows, int64_t n, BandFunction function, const void* context);

template <class Band>
void run_in_bands(int64_t rows, int64_t n, const Band& band) {
    if (rows <= 0) return;
    if (n <= 1) {
        band(int64_t{0}, rows);
        return;
    }
    run_bands_on_pool(
        rows, n,
        [](const void* context, int64_t first, int64_t end) { (*static_cast<const Band*>(context))(first, end); },
        &band);
}
