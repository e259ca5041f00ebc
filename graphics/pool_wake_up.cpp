// pool_wake_up.cpp: timing the band pool's wake-up once.
#include "graphics/pool_wake_up.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <thread>

#include "graphics/bands.hpp"

namespace {

// The bands of a large blit with Gossam.threads at its default.
constexpr int64_t kBands = 6;
// Long enough for the workers to have gone to sleep, as between the large
// jobs of two frames.
constexpr std::chrono::milliseconds kIdle{1};
constexpr int kTrials = 5;

double measure_wake_up_ps() {
    const int64_t bands = std::min(hardware_threads(), kBands);
    if (bands < 2) return 0;
    const auto call = [bands] { run_in_bands(bands, bands, [](int64_t, int64_t) {}); };
    call();  // starts the workers
    double trials[kTrials];
    for (double& trial : trials) {
        std::this_thread::sleep_for(kIdle);
        const auto start = std::chrono::steady_clock::now();
        call();
        trial = std::chrono::duration<double, std::pico>(std::chrono::steady_clock::now() - start).count();
    }
    std::sort(std::begin(trials), std::end(trials));
    return trials[kTrials / 2];
}

}  // namespace

double pool_wake_up_ps() {
    static const double ps = measure_wake_up_ps();
    return ps;
}
