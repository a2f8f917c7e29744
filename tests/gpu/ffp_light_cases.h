#pragma once
// The fixed-function lighting cases both renderers answer alike: one light, ambient 0.1 and
// diffuse 0.5, the vertex at the origin with the normal (0, 0, nz) and the colour 0.5; the light
// infinite along +z (mode 1) or local and spot at (0, 0, 2) with constant attenuation 1. A normal
// counts by its direction only (normalised unasked), a spot light is lit as a local light at its
// place (no cone), and ambient from the vertex (colour material bits 2-3 = 1) colours only the
// light's ambient, never the scene's.
#include <cstdint>

struct FfpLightCase {
    const char* name;
    float nz;
    uint32_t mode, material;
    float scene, expect;  // scene ambient per channel, and each lit channel
};

inline constexpr FfpLightCase kFfpLightCases[] = {
    {"long normal", 3.0f, 1, 0, 0, 0.6f},
    {"short normal", 0.5f, 1, 0, 0, 0.6f},
    {"local light", 1.0f, 2, 0, 0, 0.6f},
    {"spot light", 1.0f, 3, 0, 0, 0.6f},
    {"ambient from the vertex", 1.0f, 1, 1 << 2, 0.2f, 0.2f + 0.5f + 0.1f * 0.5f},
};
