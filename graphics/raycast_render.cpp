// raycast_render.cpp: a whole render: the snapshot, then every block traced,
// one row of blocks at a time.
//
// The rows of blocks are handed out through run_in_blocks: the calling
// thread and the band pool's workers claim them one at a time as each
// finishes its last, so the rows that cost most (a wall full of reflections,
// a light's reach) spread over the threads instead of weighing on the one
// band that holds them, and a thread that is pre-empted holds up one row
// only. A row of rays costs tens of microseconds and more, a claim well
// under one, so nothing is gained by claiming several at once. The workers
// are kept between renders: starting threads anew for every frame cost
// about 7 % of a frame at step 4.
//
// AllowedThreads bounds the threads working at once, the calling thread
// among them; the pool further bounds them by the hardware thread count (and
// 64), since threads beyond the processor's only take turns with the others.
// Every block is traced by the same code whichever thread takes it, and
// blocks write disjoint pixels, so the bytes do not depend on the split.
#include <atomic>
#include <new>
#include <vector>

#include "graphics/bands.hpp"
#include "graphics/raycast.hpp"

namespace {

// The layer list of the thread tracing a row, reused from ray to ray and
// from render to render.
thread_local std::vector<RayLayer> transparentLayersTL;

// Traces every block whose top row lies in block rows first to end - 1.
void traceBlockRows(const RaycastScene& scene, int64_t first, int64_t end) {
    std::vector<RayLayer>& layers = transparentLayersTL;
    layers.reserve(8);
    for (int64_t row = first; row < end; ++row)
        for (int64_t x = 0; x < scene.width; x += scene.step) traceBlock(scene, x, row * scene.step, layers);
}

}  // namespace

void renderScene(GossamImage* image) {
    // Kept between renders so that its room is reused; renders run only on
    // the script thread.
    static RaycastScene scene;
    if (!prepareRaycastScene(scene, image)) return;
    const int64_t blockRows = (scene.height + scene.step - 1) / scene.step;
    // A thread whose layer list cannot grow stops tracing; the others skip
    // what is left, and the render fails as a whole once all are done.
    std::atomic<bool> outOfMemory{false};
    run_in_blocks(blockRows, AllowedThreads, 1, [&outOfMemory](int64_t first, int64_t end) {
        if (outOfMemory.load(std::memory_order_relaxed)) return;
        try {
            traceBlockRows(scene, first, end);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    });
    if (outOfMemory) throw std::bad_alloc();
}
