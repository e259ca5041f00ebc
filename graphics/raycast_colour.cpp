// raycast_colour.cpp: the final colour of a ray: its base colour, the
// translucent and reflective layers composited far to near, each fogged by
// its own distance, and the closing fog.
//
// Every stored channel is saturated to 0..255, so a light brighter than full
// or a fog colour set outside 0..255 gives the brightest or darkest channel
// rather than wrapping around.
#include "graphics/raycast.hpp"
#include "graphics/raycast_geometry.hpp"

void rayColour(const RaycastScene& s, const RayEnd& end, const std::vector<RayLayer>& layers, uint8_t rgb[3]) {
    using raycast::channel;
    // How far the fog has closed in at a path length: faster toward the
    // image's edges, complete at the render distance (at once when that is
    // not above 0).
    auto fogFactor = [&](float distance) {
        if (!(s.maxDistance > 0.0f)) return 1.0f;
        const float f = end.fogScale * distance / s.maxDistance;
        return f < 1.0f ? f : 1.0f;
    };
    int32_t base[3];
    if (end.surface) {
        const float f = fogFactor(end.surfaceDistance);
        for (int c = 0; c < 3; ++c) base[c] = channel(static_cast<float>(end.lit[c]) * (1.0f - f) + s.fog[c] * f);
    } else {
        for (int c = 0; c < 3; ++c) base[c] = channel(s.fog[c]);
    }
    for (size_t k = layers.size(); k-- > 0;) {
        const RayLayer& layer = layers[k];
        const float g = fogFactor(layer.distance);
        const uint8_t colour[3] = {layer.r, layer.g, layer.b};
        for (int c = 0; c < 3; ++c) {
            const int32_t fogged = channel(static_cast<float>(colour[c]) * (1.0f - g) + s.fog[c] * g);
            base[c] = channel(static_cast<float>(fogged) * layer.weight +
                              (1.0f - layer.weight) * static_cast<float>(base[c]));
        }
    }
    const float f = fogFactor(end.endDistance);
    for (int c = 0; c < 3; ++c)
        rgb[c] = static_cast<uint8_t>(channel(static_cast<float>(base[c]) * (1.0f - f) + s.fog[c] * f));
}
