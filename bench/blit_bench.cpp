// blit_bench.cpp: the cost of full-frame blits against the memcpy floor.
//
// Times a blended 960x544 copy-path blit, a scaled blit (480x272 drawn at
// scale 2) and a rotated one (960x544 turned 30 degrees), each with 1 and 6
// threads allowed, next to a memcpy of the frame's bytes on the same buffers.
// Prints the median of many runs of each and its ratio to the memcpy, and
// what handing out 6 empty bands costs on the pooled workers against
// starting and joining 6 fresh threads.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "graphics/bands.hpp"
#include "graphics/blit.hpp"
#include "graphics/gossam_image.hpp"

namespace {

constexpr int32_t kWidth = 960;
constexpr int32_t kHeight = 544;

// A record of its own, outside the engine's registry: the blit needs only
// the sizes and the bytes.
GossamImage make_frame(int32_t width, int32_t height, uint32_t seed) {
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    auto* pixels = static_cast<uint8_t*>(std::malloc(bytes));
    if (pixels == nullptr) std::abort();
    uint32_t state = seed;
    for (size_t i = 0; i < bytes; ++i) {
        state = state * 1664525u + 1013904223u;
        pixels[i] = static_cast<uint8_t>(state >> 24);
    }
    return GossamImage{width, height, pixels, 0, 0, nullptr};
}

double median_microseconds(const std::function<void()>& work, int runs) {
    work();  // warm the caches and, with a pool, its workers
    std::vector<double> times;
    times.reserve(static_cast<size_t>(runs));
    for (int r = 0; r < runs; ++r) {
        auto start = std::chrono::steady_clock::now();
        work();
        auto stop = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 400;
    GossamImage target = make_frame(kWidth, kHeight, 1);
    GossamImage source = make_frame(kWidth, kHeight, 2);   // alpha of every value
    GossamImage small = make_frame(kWidth / 2, kHeight / 2, 3);
    const size_t frame_bytes = static_cast<size_t>(kWidth) * kHeight * 4;

    const double floor_us = median_microseconds([&] { std::memcpy(target.pixels, source.pixels, frame_bytes); }, runs);
    std::printf("hardware threads: %lld\n", static_cast<long long>(hardware_threads()));
    std::printf("memcpy of %zu bytes (960x544 RGBA): %9.1f us\n", frame_bytes, floor_us);
    std::printf("%-44s %8s %9s %7s\n", "blit", "threads", "us", "x memcpy");

    struct Case {
        const char* name;
        const GossamImage* source;
        BlitPlacement placement;
    };
    const Case cases[] = {
        {"copy path, blended, 960x544", &source, {0, 0, true, 1, 0}},
        {"copy path, not blended, 960x544", &source, {0, 0, false, 1, 0}},
        {"scaled x2, blended, 480x272 -> 960x544", &small, {0, 0, true, 2, 0}},
        {"rotated 30 deg, blended, 960x544", &source, {0, 0, true, 1, 30}},
        {"rotated 30 deg, scale 1.2, not blended", &source, {0, 0, false, 1.2, 30}},
    };
    for (const Case& c : cases) {
        for (int32_t threads : {1, 6}) {
            const double us = median_microseconds([&] { blit_image(target, *c.source, c.placement, threads); }, runs);
            std::printf("%-44s %8d %9.1f %7.2f\n", c.name, threads, us, us / floor_us);
        }
    }

    const double pooled = median_microseconds([] { run_in_bands(6, 6, [](int64_t, int64_t) {}); }, runs);
    const double fresh = median_microseconds(
        [] {
            std::vector<std::thread> threads;
            for (int k = 0; k < 6; ++k) threads.emplace_back([] {});
            for (std::thread& t : threads) t.join();
        },
        runs);
    std::printf("6 empty bands: pooled workers %.1f us, fresh threads %.1f us\n", pooled, fresh);
    std::free(target.pixels);
    std::free(source.pixels);
    std::free(small.pixels);
    return 0;
}
