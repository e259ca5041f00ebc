// bands.hpp: splitting rows of work into bands, one worker thread a band.
//
// run_in_bands(rows, n, band) cuts rows 0..rows-1 into n bands of
// B = ceil(rows / n) rows (band k: B*k to min(rows, B*k + B) - 1), gives every
// band that has rows to band(first, end) on a thread of its own and returns
// after joining them. With n <= 1 the calling thread does all rows. A thread
// that cannot be started runs its band on the calling thread, so the work is
// always done. Workers must write only their own band's rows.
#pragma once

#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

// The processor's hardware thread count, 1 when it reports 0.
inline int64_t hardware_threads() {
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int64_t>(n);
}

template <class Band>
void run_in_bands(int64_t rows, int64_t n, const Band& band) {
    if (rows <= 0) return;
    if (n <= 1) {
        band(int64_t{0}, rows);
        return;
    }
    const int64_t per_band = rows / n + (rows % n != 0 ? 1 : 0);
    std::vector<std::thread> workers;
    std::vector<std::pair<int64_t, int64_t>> not_started;
    for (int64_t first = 0; first < rows; first += per_band) {
        const int64_t end = first + per_band < rows ? first + per_band : rows;
        try {
            workers.emplace_back([&band, first, end] { band(first, end); });
        } catch (const std::system_error&) {
            not_started.emplace_back(first, end);
        } catch (const std::bad_alloc&) {
            not_started.emplace_back(first, end);
        }
    }
    for (auto [first, end] : not_started) band(first, end);
    for (std::thread& w : workers) w.join();
}
