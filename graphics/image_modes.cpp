// image_modes.cpp: the per-pixel colour operations of Gossam.modifyImage
// (greyscale, greying of inactive characters, inversions, fills, alpha
// clean-up and undoing premultiplied alpha).
#include <algorithm>
#include <cstdio>

#include "graphics/image_ops.hpp"
#include "graphics/pixel_math.hpp"

namespace {

// A channel fraction back to its byte. Every byte b comes back as itself from
// b / 255, so channels a mode leaves alone are unchanged. A NaN (a fill colour
// of 0/0) is written as 0 rather than converted.
inline uint8_t channel_byte(float v) {
    if (!(v >= 0.0f)) return 0;
    return static_cast<uint8_t>(std::min(v, 1.0f) * 255.0f);
}

inline bool known_mode(int mode) { return mode >= kGreyscale && mode <= kAetherSet; }

}  // namespace

void processGossamImagePixels(GossamImage* image, int mode, float red, float green, float blue) {
    if (image == nullptr || image->pixels == nullptr || image->width <= 0 || image->height <= 0) {
        std::fputs("Invalid image\n", stderr);
        return;
    }
    // Any other mode changes nothing, and unchanged channels round-trip exactly.
    if (!known_mode(mode)) return;
    const size_t count = gossam_buffer_size(image->width, image->height) / 4;
    uint8_t* p = image->pixels;
    for (size_t n = 0; n < count; ++n, p += 4) {
        float R = static_cast<float>(p[0]) / 255.0f;
        float G = static_cast<float>(p[1]) / 255.0f;
        float B = static_cast<float>(p[2]) / 255.0f;
        float A = static_cast<float>(p[3]) / 255.0f;
        switch (mode) {
            case kGreyscale:
                if (A > 0.0f) R = G = B = gossam_luminance(R, G, B);
                break;
            case kInactive:
                if (A > 0.0f) {
                    const float L = gossam_luminance(R, G, B);
                    R = (R + L) * 0.5f;
                    G = (G + L) * 0.5f;
                    B = (B + L) * 0.5f;
                }
                break;
            case kAetherInvert:
                A = 1.0f - A;
                R = G = B = 0.0f;
                break;
            case kColourInvert:
                R = 1.0f - R;
                G = 1.0f - G;
                B = 1.0f - B;
                break;
            case kColourFill:
                R = red;
                G = green;
                B = blue;
                break;
            case kAetherCleanup:
                A = 1.0f;
                break;
            case kAetherFill:
                if (A == 0.0f) {
                    R = red;
                    G = green;
                    B = blue;
                }
                A = 1.0f;
                break;
            case kAetherSet:
                if (A > 0.0f && A < 1.0f) {
                    R /= A;
                    G /= A;
                    B /= A;
                }
                break;
        }
        p[0] = channel_byte(R);
        p[1] = channel_byte(G);
        p[2] = channel_byte(B);
        p[3] = channel_byte(A);
    }
}
