// image_ops_bench: times the threaded image operations on a 960x544 frame at
// 1 and 6 threads, beside a memcpy of the frame's bytes for scale. Prints the
// median of several runs of each, in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unordered_set>
#include <vector>

#include "graphics/bands.hpp"
#include "graphics/image_ops.hpp"

namespace {

// Measures each operation as the median of repeated runs and prints it with its ratio to a plain
// memcpy, which main therefore times first. The source images come from fixed seeds, so every
// launch works on the same bytes. Most operations change one shared scratch image, work, which an
// untimed setup step frees and copies anew before each run. main owns the pixel buffers and frees
// them itself.
constexpr int32_t kWidth = 960;
constexpr int32_t kHeight = 544;
constexpr int kRuns = 25;

// A record outside the registry, filled with noise.
GossamImage noisy_image(int32_t width, int32_t height, uint32_t seed) {
    GossamImage image{width, height, gossam_alloc_bytes(gossam_buffer_size(width, height)), 0, 0, nullptr};
    const size_t size = gossam_buffer_size(width, height);
    for (size_t k = 0; k < size; ++k) {
        // Unsigned arithmetic wraps modulo 2^32, and the top byte is taken because the low bits of
        // such a generator repeat with short periods. Seed 7 becomes 1025555898, so the first byte
        // is 61.
        seed = seed * 1664525u + 1013904223u;
        image.pixels[k] = static_cast<uint8_t>(seed >> 24);
    }
    return image;
}

GossamImage copy_of(const GossamImage& image) {
    const size_t size = gossam_buffer_size(image.width, image.height);
    // The struct copy still points at the source's pixels; the next line gives it a buffer of its
    // own, which the caller must free.
    GossamImage copy = image;
    copy.pixels = gossam_alloc_bytes(size);
    std::memcpy(copy.pixels, image.pixels, size);
    return copy;
}

// Median milliseconds of op over kRuns; setup runs untimed before each.
double median_ms(const std::function<void()>& setup, const std::function<void()>& op) {
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        // Restoring the input before the clock starts keeps its allocation and copying out of the
        // figure.
        setup();
        const auto start = std::chrono::steady_clock::now();
        op();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    // With 25 sorted times this is index 12, with twelve on either side, so a few disturbed runs
    // hardly move it.
    return times[times.size() / 2];
}

void report(const char* name, int threads, double ms, double memcpy_ms) {
    std::printf("%-34s %2d thread%s  %8.3f ms  %6.1fx memcpy\n", name, threads, threads == 1 ? " " : "s", ms,
                ms / memcpy_ms);
}

}  // namespace

int main() {
    const GossamImage frame = noisy_image(kWidth, kHeight, 7);
    const GossamImage half = noisy_image(kWidth / 2, kHeight / 2, 11);
    const size_t frame_bytes = gossam_buffer_size(kWidth, kHeight);
    std::vector<uint8_t> copy_target(frame_bytes);
    GossamImage work = copy_of(frame);

    std::printf("960x544 frame (%zu bytes), %lld hardware threads, median of %d runs\n", frame_bytes,
                static_cast<long long>(hardware_threads()), kRuns);
    const double memcpy_ms = median_ms([] {}, [&] {
        std::memcpy(copy_target.data(), frame.pixels, frame_bytes);
    });
    std::printf("%-34s             %8.3f ms\n", "memcpy of the frame", memcpy_ms);

    for (int threads : {1, 6}) {
        const auto fresh = [&] {
            gossam_free_bytes(work.pixels);
            // Width and height are restored along with the pixels, so a run never starts from the
            // size the previous one left.
            work = copy_of(frame);
        };
        report("bilinearSolid (step 4)", threads, median_ms(fresh, [&] {
                   bilinearInPlace(work, 4, threads, hardware_threads());
               }), memcpy_ms);
        report("bilinear x2 (to 1920x1088)", threads, median_ms(fresh, [&] {
                   upscaleGossamImage(work, 2.0f, threads);
               }), memcpy_ms);
        report("bilinear x2 (480x272 to 960x544)", threads, median_ms([&] {
                   gossam_free_bytes(work.pixels);
                   work = copy_of(half);
               }, [&] { upscaleGossamImage(work, 2.0f, threads); }), memcpy_ms);
        const SkewCorners corners{100, 20, 900, 0, 40, 530, 950, 500};
        GossamImage target = copy_of(frame);
        // The setup is empty, so target is not restored and later runs draw over the earlier
        // result.
        report("skew (frame onto frame)", threads, median_ms([] {}, [&] {
                   skewGossamImage(frame, target, corners, threads);
               }), memcpy_ms);
        gossam_free_bytes(target.pixels);
        report("dither 8", threads, median_ms(fresh, [&] { ditherImage(work, 8.0f, false, threads); }),
               memcpy_ms);
    }
    gossam_free_bytes(work.pixels);
    gossam_free_bytes(frame.pixels);
    gossam_free_bytes(half.pixels);
    return 0;
}
