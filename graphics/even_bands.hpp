// even_bands.hpp: bands of nearly equal size, for the operations that share
// rows out as evenly as they can instead of in ceil-sized bands.
//
// run_in_even_bands(rows, n, band) cuts rows 0..rows-1 into n consecutive
// bands, band k holding rows / n rows plus one more when k < rows % n, and
// runs them through run_in_bands as n blocks of one band each, on at most n
// threads, returning after all have finished. Bands past the last row would
// be empty, so n is first bounded by rows; with n <= 1 the calling thread
// does all rows.
#pragma once

#include <algorithm>
#include <cstdint>

#include "graphics/bands.hpp"

template <class Band>
void run_in_even_bands(int64_t rows, int64_t n, const Band& band) {
    if (rows <= 0) return;
    n = std::min(n, rows);
    if (n <= 1) {
        band(int64_t{0}, rows);
        return;
    }
    const int64_t base = rows / n;
    const int64_t extra = rows % n;
    // n "rows" of one band each: every band is a block of its own.
    run_in_bands(n, n, [&](int64_t first_band, int64_t end_band) {
        for (int64_t k = first_band; k < end_band; ++k) {
            const int64_t first = k * base + std::min(k, extra);
            band(first, first + base + (k < extra ? 1 : 0));
        }
    });
}
