// raycast_render.cpp: a whole render: the snapshot, then every block traced
// in bands of block rows. With AllowedThreads above 1 each non-empty band
// gets a short-lived thread of its own (as many as AllowedThreads, whatever
// the processor count), joined before the render returns; otherwise the
// calling thread traces everything.
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "graphics/raycast.hpp"

namespace {

// The layer list of the thread tracing a band, reused from ray to ray.
thread_local std::vector<RayLayer> transparentLayersTL;

// Traces every block whose top row lies in block rows first to end - 1.
void traceBand(const RaycastScene& scene, int64_t first, int64_t end) {
    std::vector<RayLayer>& layers = transparentLayersTL;
    layers.reserve(8);
    for (int64_t row = first; row < end; ++row)
        for (int64_t x = 0; x < scene.width; x += scene.step) traceBlock(scene, x, row * scene.step, layers);
}

}  // namespace

RaycastBands raycastBands(int64_t blockRows, int64_t threads) {
    const int64_t perBand = (blockRows + threads - 1) / threads;
    return RaycastBands{perBand, (blockRows + perBand - 1) / perBand};
}

void renderScene(GossamImage* image) {
    // Kept between renders so that its room is reused; renders run only on
    // the script thread.
    static RaycastScene scene;
    if (!prepareRaycastScene(scene, image)) return;
    const int64_t blockRows = (scene.height + scene.step - 1) / scene.step;
    const int64_t n = AllowedThreads;
    if (n <= 1) {
        traceBand(scene, 0, blockRows);
        return;
    }
    const RaycastBands split = raycastBands(blockRows, n);
    const int64_t perBand = split.perBand, bands = split.bands;
    std::vector<std::thread> threads(static_cast<size_t>(bands));
    // A band that runs out of memory stops; the render then fails as a whole
    // once every thread is joined.
    std::atomic<bool> outOfMemory{false};
    auto band = [&outOfMemory](int64_t first, int64_t end) {
        try {
            traceBand(scene, first, end);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    };
    for (int64_t i = 0; i < bands; ++i) {
        const int64_t first = perBand * i, end = first + perBand < blockRows ? first + perBand : blockRows;
        try {
            threads[static_cast<size_t>(i)] = std::thread(band, first, end);
        } catch (const std::system_error&) {
            // Not started: traced on the calling thread below.
        } catch (const std::bad_alloc&) {
        }
    }
    for (int64_t i = 0; i < bands; ++i) {
        if (threads[static_cast<size_t>(i)].joinable()) continue;
        const int64_t first = perBand * i, end = first + perBand < blockRows ? first + perBand : blockRows;
        band(first, end);
    }
    for (std::thread& t : threads)
        if (t.joinable()) t.join();
    if (outOfMemory) throw std::bad_alloc();
}
