// skew.cpp: drawing one image onto a quadrilateral of another as two
// affine-mapped triangles (Gossam.skew).
//
// The source's corners go to p1 (top-left), p2 (top-right), p3 (bottom-left)
// and p4 (bottom-right); the triangles are (p1, p2, p3) and (p2, p4, p3).
// Each target pixel finds its barycentric coordinates in the first triangle,
// then in the second; the shared edge p2-p3 belongs to the first. Products
// are taken with the reciprocal of each triangle's doubled signed area, so
// both windings map and the bits do not depend on a division per pixel.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/bands.hpp"
#include "graphics/image_ops.hpp"
#include "graphics/pixel_math.hpp"

namespace {

constexpr uint8_t transparent[4] = {0, 0, 0, 0};

// The four bytes of pixel (x, y), or transparent outside the image.
inline const uint8_t* getPixel(const GossamImage& image, int64_t x, int64_t y) {
    if (image.pixels == nullptr || x < 0 || y < 0 || x >= image.width || y >= image.height)
        return transparent;
    return image.pixels + (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4;
}

// A source coordinate: rounded half away from zero and kept inside 0..last.
inline int64_t source_index(float v, float last) {
    if (!(v > 0.0f)) return 0;
    return round_half_up_nonnegative(std::min(v, last));
}

// One band of target rows. r1 and r2 are the reciprocals of the doubled
// areas, 0 for a degenerate triangle, which is then skipped.
void processRows(int64_t first_row, int64_t end_row, int64_t target_width, const SkewCorners& p, float r1,
                 float r2, float last_x, float last_y, const GossamImage& source, GossamImage& target) {
    const float x1 = p.x1, y1 = p.y1, x2 = p.x2, y2 = p.y2, x3 = p.x3, y3 = p.y3, x4 = p.x4, y4 = p.y4;
    for (int64_t row = first_row; row < end_row; ++row) {
        const float i = static_cast<float>(row);
        uint8_t* out = target.pixels + static_cast<size_t>(row) * static_cast<size_t>(target_width) * 4;
        for (int64_t column = 0; column < target_width; ++column) {
            const float j = static_cast<float>(column);
            float sx = 0.0f, sy = 0.0f;
            bool inside = false;
            if (r1 != 0.0f) {
                const float l2 = ((j - x1) * (y3 - y1) - (i - y1) * (x3 - x1)) * r1;
                const float l1 = ((x2 - j) * (y3 - i) - (x3 - j) * (y2 - i)) * r1;
                const float l3 = (1.0f - l1) - l2;
                if (l2 >= 0.0f && l1 >= 0.0f && l3 >= 0.0f) {
                    sx = l2 * last_x;
                    sy = l3 * last_y;
                    inside = true;
                }
            }
            if (!inside && r2 != 0.0f) {
                const float m4 = ((j - x2) * (y3 - y2) - (i - y2) * (x3 - x2)) * r2;
                const float m2 = ((x4 - j) * (y3 - i) - (x3 - j) * (y4 - i)) * r2;
                const float m3 = (1.0f - m2) - m4;
                if (m4 >= 0.0f && m2 >= 0.0f && m3 >= 0.0f) {
                    sx = last_x * (m2 + m4);
                    sy = last_y * (m3 + m4);
                    inside = true;
                }
            }
            if (!inside) continue;
            std::memcpy(out + column * 4,
                        getPixel(source, source_index(sx, last_x), source_index(sy, last_y)), 4);
        }
    }
}

inline float reciprocal_of_area(float area) { return std::fabs(area) < 0.00001f ? 0.0f : 1.0f / area; }

}  // namespace

void skewGossamImage(const GossamImage& source, GossamImage& target, const SkewCorners& p,
                     int64_t allowed_threads) {
    if (source.pixels == nullptr || target.pixels == nullptr) return;
    if (source.width < 1 || source.height < 1 || target.width < 1 || target.height < 1) return;
    const float area1 = (p.x2 - p.x1) * (p.y3 - p.y1) - (p.x3 - p.x1) * (p.y2 - p.y1);
    const float area2 = (p.x4 - p.x2) * (p.y3 - p.y2) - (p.x3 - p.x2) * (p.y4 - p.y2);
    const float r1 = reciprocal_of_area(area1);
    const float r2 = reciprocal_of_area(area2);
    if (r1 == 0.0f && r2 == 0.0f) return;

    // Drawing an image onto itself reads from a copy, so no worker sees
    // pixels another one has already moved.
    std::vector<uint8_t> copy;
    GossamImage from = source;
    if (&source == &target) {
        copy.assign(source.pixels, source.pixels + gossam_buffer_size(source.width, source.height));
        from.pixels = copy.data();
    }
    const int64_t rows = target.height;
    const int64_t threads = std::max<int64_t>(1, std::min(rows, allowed_threads));
    const float last_x = static_cast<float>(source.width - 1);
    const float last_y = static_cast<float>(source.height - 1);
    run_in_bands(rows, threads, [&](int64_t first, int64_t end) {
        processRows(first, end, target.width, p, r1, r2, last_x, last_y, from, target);
    });
}
