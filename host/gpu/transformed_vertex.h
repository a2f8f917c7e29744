#pragma once
// The record between the transform stages and the rasteriser.

// One transformed vertex as both transform paths fill it and the rasteriser reads it.
// 0-3 position (x, y in surface pixels scaled by the anti-aliasing factors, z, w),
// 4-7 diffuse, 8-11 specular, 12-15 fog output (its x the fog coordinate), 16-31 texture
// coordinates of stages 0-3.
struct TransformedVertex {
    float f[32];
};
static_assert(sizeof(TransformedVertex) == 128);

namespace tv {
constexpr int kPos = 0, kDiffuse = 4, kSpecular = 8, kFog = 12, kTex = 16;
}

// Clamp to [0, 1]; NaN becomes 0 so later integer conversions stay defined.
inline float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
