// blit.hpp: drawing one image into another, optionally blended by the
// source's alpha, scaled and rotated about the centre of the scaled image.
#pragma once

#include <cstdint>

struct GossamImage;

// How a blit places its source, as a script gives the values: x and y are
// truncated to whole pixels (64 bits, of which the low 32 count), scale and
// rotation (degrees) are taken in single precision.
struct BlitPlacement {
    double x = 0;
    double y = 0;
    bool blend = false;
    double scale = 1;
    double rotation = 0;
};

// The band pool's wake-up of this machine, measured when first needed
// (pool_wake_up.hpp): what a job's estimated time is weighed against unless
// a caller names another machine's, in picoseconds.
constexpr double kThisMachinesWakeUp = -1;

// Draws source into target. Both must have pixel buffers. Large jobs are cut
// into blocks of rows worked on by at most allowed_threads threads at once
// (and at most the hardware thread count); the bytes are the same for every
// thread count. A job gets helpers only when it has at least 180000 pixels of
// work and would take one thread well over the time the band pool's workers
// need to wake on this machine (see blit_image_threads, pool_wake_up.hpp). A
// coordinate beyond the 64-bit range or a non-finite one, and a scale or
// rotation that is not finite in single precision, draw nothing. When target
// and source are the same record the source is copied first, so the result
// never depends on the order of reads and writes.
// Throws std::bad_alloc when that copy, or the column table of a scaled
// blit, cannot be had.
void blit_image(GossamImage& target, const GossamImage& source, const BlitPlacement& placement,
                int32_t allowed_threads, double pool_wake_up_ps = kThisMachinesWakeUp);

// The number of threads blit_image would work with on this job, the calling
// thread among them, on a machine whose band pool takes pool_wake_up_ps to
// wake; 1 when it stays on the calling thread or draws nothing. Draws
// nothing.
int64_t blit_image_threads(const GossamImage& target, const GossamImage& source, const BlitPlacement& placement,
                           int32_t allowed_threads, double pool_wake_up_ps = kThisMachinesWakeUp);
