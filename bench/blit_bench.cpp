// blit_bench.cpp: full-frame blits beside their anchors, measured in the
// same run and interleaved round by round, so that the load of the machine
// weighs on both alike:
//   - a blended 960x544 blit of sprite-like alpha (half of it transparent,
//     two fifths opaque, the rest soft edges: a figure on a clear ground)
//     against pixman's OVER composite of the same pixels, and the same mix
//     in short runs of a few pixels, where few groups are uniform;
//   - blits scaled by 1.0001 against the copy path of the same frame;
//   - blits turned 30 degrees, and plain copies, against a memcpy of the
//     frame's bytes;
//   - each kind of job with 6 threads allowed against the same on 1 thread,
//     back to back and after an idle millisecond (the pooled workers
//     asleep): the thread decision must never make a job slower.
// Each figure is the minimum and the median over the rounds, with its
// anchor's and the ratio of the two; the machine's load (/proc/loadavg) is
// printed before and after. Last, what handing out 6 empty bands costs on
// the pooled workers, still awake or asleep, against starting and joining 6
// fresh threads. The wake-up the thread decision weighs jobs against, as
// measured here, is printed first, and each job of the decision shows the
// threads it was given.
//
// Usage: blit_bench [rounds]   (default 300)
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "graphics/bands.hpp"
#include "graphics/blit.hpp"
#include "graphics/gossam_image.hpp"
#include "graphics/pool_wake_up.hpp"

namespace {

constexpr int32_t kWidth = 960;
constexpr int32_t kHeight = 544;

struct Frame {
    std::vector<uint8_t> bytes;
    GossamImage record;
    explicit Frame(uint32_t seed) : bytes(static_cast<size_t>(kWidth) * kHeight * 4) {
        uint32_t state = seed;
        for (uint8_t& b : bytes) {
            state = state * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(state >> 24);
        }
        record = GossamImage{kWidth, kHeight, bytes.data(), 0, 0, nullptr};
    }
};

// Gives the frame the alpha of a drawn figure: on each row a transparent
// margin, a soft edge of rising alpha, an opaque body, a soft edge falling
// again and a transparent margin, with the body's width and place swaying
// from row to row: about 50 % of the pixels transparent, 40 % opaque and
// 10 % on the edges.
void make_sprite_like(Frame& frame) {
    for (int32_t i = 0; i < kHeight; ++i) {
        uint8_t* row = frame.bytes.data() + static_cast<size_t>(i) * kWidth * 4;
        const int32_t centre = 480 + static_cast<int32_t>(std::lround(30 * std::sin(i * 0.03)));
        const int32_t body = 192 + static_cast<int32_t>(std::lround(40 * std::sin(i * 0.05)));
        const int32_t edge = 48 + static_cast<int32_t>(std::lround(8 * std::cos(i * 0.07)));
        for (int32_t j = 0; j < kWidth; ++j) {
            const int32_t from_body = std::abs(j - centre) - body;  // <= 0 inside the body
            uint8_t alpha = 0;
            if (from_body <= 0) alpha = 255;
            else if (from_body <= edge) alpha = static_cast<uint8_t>(255 * (edge + 1 - from_body) / (edge + 2));
            row[j * 4 + 3] = alpha;
        }
    }
}

// The same mix in short stretches: transparent runs, soft edges of 2 to 6
// pixels and opaque runs of a few dozen pixels at most, so that many groups
// of neighbouring pixels hold more than one kind of alpha.
void make_fine_alpha(Frame& frame, uint32_t seed) {
    uint32_t state = seed;
    auto draw = [&state](uint32_t below) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int32_t>((state >> 8) % below);
    };
    for (int32_t i = 0; i < kHeight; ++i) {
        uint8_t* row = frame.bytes.data() + static_cast<size_t>(i) * kWidth * 4;
        int32_t j = 0;
        while (j < kWidth) {
            const int32_t edge = 2 + draw(5);
            const int32_t clear = 10 * edge + draw(2 * edge + 1) - edge;
            const int32_t solid = 8 * edge + draw(2 * edge + 1) - edge;
            for (int32_t k = 0; k < clear && j < kWidth; ++k, ++j) row[j * 4 + 3] = 0;
            for (int32_t k = 0; k < edge && j < kWidth; ++k, ++j)
                row[j * 4 + 3] = static_cast<uint8_t>(255 * (k + 1) / (edge + 1));
            for (int32_t k = 0; k < solid && j < kWidth; ++k, ++j) row[j * 4 + 3] = 255;
            for (int32_t k = 0; k < edge && j < kWidth; ++k, ++j)
                row[j * 4 + 3] = static_cast<uint8_t>(255 * (edge - k) / (edge + 1));
        }
    }
}

void print_alpha_mix(const char* name, const Frame& frame) {
    size_t clear = 0, solid = 0;
    const size_t pixels = frame.bytes.size() / 4;
    for (size_t p = 0; p < pixels; ++p) {
        clear += frame.bytes[p * 4 + 3] == 0;
        solid += frame.bytes[p * 4 + 3] == 255;
    }
    std::printf("%s: %.1f %% transparent, %.1f %% opaque, %.1f %% between\n", name, 100.0 * clear / pixels,
                100.0 * solid / pixels, 100.0 * (pixels - clear - solid) / pixels);
}

std::string load_average() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return file ? one + " " + five + " " + fifteen : "unknown";
}

double microseconds_of(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(stop - start).count();
}

struct Spread {
    double min, median;
};

Spread spread_of(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return Spread{times.front(), times[times.size() / 2]};
}

// Times engine and anchor alternately, one call each a round, after a call
// of each to warm caches and the pooled workers. With a pause, each call
// comes that long after the last, as the first blits of a frame come after
// the frame's wait: the pooled workers are asleep by then.
void compare(const char* name, int rounds, const std::function<void()>& engine, const char* anchor_name,
             const std::function<void()>& anchor, std::chrono::microseconds pause = {}) {
    engine();
    anchor();
    std::vector<double> engine_times, anchor_times;
    for (int r = 0; r < rounds; ++r) {
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
        anchor_times.push_back(microseconds_of(anchor));
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
        engine_times.push_back(microseconds_of(engine));
    }
    const Spread e = spread_of(engine_times), a = spread_of(anchor_times);
    std::printf("%-42s %8.1f %8.1f   %-22s %8.1f %8.1f   %5.2f %5.2f\n", name, e.min, e.median, anchor_name, a.min,
                a.median, e.min / a.min, e.median / a.median);
}

// pixman's images over copies of the frames' bytes, the source premultiplied
// as pixman expects; the channel order does not matter to the cost.
struct PixmanPair {
    std::vector<uint32_t> source_bits, target_bits;
    pixman_image_t* source = nullptr;
    pixman_image_t* target = nullptr;
    PixmanPair(const Frame& source_frame, const Frame& target_frame)
        : source_bits(static_cast<size_t>(kWidth) * kHeight), target_bits(source_bits.size()) {
        std::memcpy(target_bits.data(), target_frame.bytes.data(), target_frame.bytes.size());
        for (size_t p = 0; p < source_bits.size(); ++p) {
            const uint8_t* s = source_frame.bytes.data() + p * 4;
            const uint32_t a = s[3];
            source_bits[p] = a << 24 | (s[0] * a / 255) << 16 | (s[1] * a / 255) << 8 | (s[2] * a / 255);
        }
        source = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, source_bits.data(), kWidth * 4);
        target = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, target_bits.data(), kWidth * 4);
        if (source == nullptr || target == nullptr) std::abort();
    }
    ~PixmanPair() {
        pixman_image_unref(source);
        pixman_image_unref(target);
    }
    void over() { pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, target, 0, 0, 0, 0, 0, 0, kWidth, kHeight); }
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    Frame target(1);
    Frame noise(2);  // every alpha, in short runs
    Frame sprite(3);
    make_sprite_like(sprite);
    Frame fine(4);
    make_fine_alpha(fine, 5);
    const size_t frame_bytes = target.bytes.size();
    Frame memcpy_target(5);
    auto copy_frame = [&] { std::memcpy(memcpy_target.bytes.data(), noise.bytes.data(), frame_bytes); };
    PixmanPair pixman(sprite, target);
    PixmanPair pixman_fine(fine, target);

    std::printf("load average before: %s\n", load_average().c_str());
    std::printf("hardware threads: %lld, rounds: %d, frames 960x544 RGBA\n", static_cast<long long>(hardware_threads()),
                rounds);
    std::printf("band pool wake-up, as the thread decision measured it: %.1f us\n", pool_wake_up_ps() / 1e6);
    print_alpha_mix("sprite-like alpha", sprite);
    print_alpha_mix("the same mix in short runs", fine);
    std::printf("%-42s %8s %8s   %-22s %8s %8s   %11s\n", "engine", "min us", "med us", "anchor", "min us", "med us",
                "ratio m/med");

    auto blit_into = [](Frame& into, const Frame& source, BlitPlacement placement, int32_t threads) {
        return [&into, &source, placement, threads] { blit_image(into.record, source.record, placement, threads); };
    };
    auto blit = [&](const Frame& source, BlitPlacement placement, int32_t threads) {
        return blit_into(target, source, placement, threads);
    };
    for (int32_t threads : {1, 6}) {
        std::printf("-- %d thread%s allowed\n", threads, threads == 1 ? "" : "s");
        compare("blended, sprite-like alpha", rounds, blit(sprite, {0, 0, true, 1, 0}, threads), "pixman OVER",
                [&] { pixman.over(); });
        compare("blended, sprite-like mix in short runs", rounds, blit(fine, {0, 0, true, 1, 0}, threads),
                "pixman OVER", [&] { pixman_fine.over(); });
        compare("blended, noise alpha", rounds, blit(noise, {0, 0, true, 1, 0}, threads), "memcpy of the frame",
                copy_frame);
        compare("copy, not blended", rounds, blit(noise, {0, 0, false, 1, 0}, threads), "memcpy of the frame",
                copy_frame);
        compare("scaled 1.0001, blended, sprite-like", rounds, blit(sprite, {0, 0, true, 1.0001, 0}, threads),
                "copy path, blended", blit(sprite, {0, 0, true, 1, 0}, threads));
        compare("scaled 1.0001, not blended", rounds, blit(noise, {0, 0, false, 1.0001, 0}, threads),
                "copy path, not blended", blit(noise, {0, 0, false, 1, 0}, threads));
        compare("scaled 2 (480x272 source region), blended", rounds, blit(sprite, {0, 0, true, 2, 0}, threads),
                "memcpy of the frame", copy_frame);
        compare("rotated 30 deg, blended, sprite-like", rounds, blit(sprite, {0, 0, true, 1, 30}, threads),
                "memcpy of the frame", copy_frame);
        compare("rotated 30 deg, not blended", rounds, blit(noise, {0, 0, false, 1, 30}, threads),
                "memcpy of the frame", copy_frame);
        compare("rotated 30 deg, scale 1.2, not blended", rounds, blit(noise, {0, 0, false, 1.2, 30}, threads),
                "memcpy of the frame", copy_frame);
    }

    // The thread decision: every job with 6 threads allowed against the same
    // job on 1 thread, back to back and after an idle millisecond each. Each
    // side draws into a target of its own: rows that helpers wrote sit in
    // their processors' caches, and would make the next call on one thread
    // pay for fetching them.
    Frame target_many(1), target_one(1);
    for (const auto pause : {std::chrono::microseconds{0}, std::chrono::microseconds{1000}}) {
        std::printf("-- 6 threads allowed against 1 thread, %s\n",
                    pause.count() == 0 ? "back to back" : "each call after 1 ms idle");
        const std::pair<const char*, std::pair<const Frame*, BlitPlacement>> jobs[] = {
            {"blended, sprite-like alpha", {&sprite, {0, 0, true, 1, 0}}},
            {"blended, sprite-like mix in short runs", {&fine, {0, 0, true, 1, 0}}},
            {"blended, noise alpha", {&noise, {0, 0, true, 1, 0}}},
            {"copy, not blended", {&noise, {0, 0, false, 1, 0}}},
            {"scaled 2 (480x272 source region), blended", {&sprite, {0, 0, true, 2, 0}}},
            {"rotated 30 deg, blended, sprite-like", {&sprite, {0, 0, true, 1, 30}}},
        };
        for (const auto& [name, job] : jobs) {
            const int64_t given = blit_image_threads(target_many.record, job.first->record, job.second, 6);
            const std::string named = std::string(name) + " [" + std::to_string(given) + "]";
            compare(named.c_str(), rounds, blit_into(target_many, *job.first, job.second, 6), "1 thread",
                    blit_into(target_one, *job.first, job.second, 1), pause);
        }
    }

    // Handing out bands on its own: back to back, as the blits of a frame
    // come, when the pooled workers are still watching for work; after a
    // pause, when they sleep; and with fresh threads started and joined.
    auto empty_bands = [] { run_in_bands(6, 6, [](int64_t, int64_t) {}); };
    std::vector<double> warm, cold, fresh;
    empty_bands();
    for (int r = 0; r < rounds; ++r) warm.push_back(microseconds_of(empty_bands));
    for (int r = 0; r < rounds; ++r) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cold.push_back(microseconds_of(empty_bands));
    }
    for (int r = 0; r < rounds; ++r) {
        fresh.push_back(microseconds_of([] {
            std::vector<std::thread> threads;
            for (int k = 0; k < 6; ++k) threads.emplace_back([] {});
            for (std::thread& t : threads) t.join();
        }));
    }
    const Spread w = spread_of(warm), c = spread_of(cold), f = spread_of(fresh);
    std::printf("6 empty bands, min / median: pooled back to back %.1f / %.1f us, pooled after 1 ms %.1f / %.1f us, "
                "fresh threads %.1f / %.1f us\n",
                w.min, w.median, c.min, c.median, f.min, f.median);
    std::printf("load average after: %s\n", load_average().c_str());
    return 0;
}
