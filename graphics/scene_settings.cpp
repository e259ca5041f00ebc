// scene_settings.cpp: the scene's settings with their defaults.
#include "graphics/scene_state.hpp"

int32_t AllowedThreads = 6;
int32_t step = 4;
float tileSize = 16.0f;
float maxDistance = 160.0f;
float playerx = 24.0f;
float playery = 24.0f;
float cameraHeightOffset = 6.0f;
// About 90 degrees, in radians.
float hFOV = 1.5708f;
float reflectionIntensity = 0.15f;
int32_t maxRaytrace = 2;
float minBright = 0.25f;
float maxBright = 1.0f;
float fogR = 0.0f, fogG = 0.0f, fogB = 255.0f;
float cameraangle = 0.0f;
float cameratilt = 0.0f;

void scene_forget_texture(const GossamImage* image) {
    // Entries are nulled in place, not erased, because quads refer to textures by position; an
    // image listed twice loses both entries.
    for (GossamImage*& t : textures)
        if (t == image) t = nullptr;
}
