#pragma once
// Shared between the two fixed-function stages, and the fills of their constant buffers
// (by Direct3D's byte offsets) for inspection.
#include <cstdint>

#include "host/platform/gfx_device.h"

// The fog formulas of both stages, as GLSL text: mode 1 exponential, 2 squared exponential,
// 3 linear, any other none; `FogParams` holds start, end and density.
#define FFP_FOG_FUNCTION(name)                                                       \
    "float " name "(uint mode, float d) {\n"                                         \
    "    float start = FogParams.x, end = FogParams.y, density = FogParams.z;\n"    \
    "    if (mode == 1u) return clamp(exp(-density * d), 0.0, 1.0);\n"               \
    "    if (mode == 2u) return clamp(exp(-(density * d) * (density * d)), 0.0, 1.0);\n" \
    "    if (mode == 3u) return clamp((end - d) / max(end - start, 1e-6), 0.0, 1.0);\n" \
    "    return 1.0;\n"                                                               \
    "}\n"

namespace movie {

// Makes the input layouts; tests put a failing maker in its place (null restores the device's).
using FfpLayoutMaker = gfx::HRESULT (*)(const gfx::InputElement* elements, uint32_t count, gfx::InputLayout** out);
void ffp_set_layout_maker(FfpLayoutMaker maker);
gfx::HRESULT ffp_create_layout(const gfx::InputElement* elements, uint32_t count, gfx::InputLayout** out);

void ffp_pixel_cache_clear();

// 640, 992 and 208 bytes.
void ffp_fill_transform(uint8_t* cb, uint32_t fvf);
void ffp_fill_lighting(uint8_t* cb);
void ffp_fill_pixel(uint8_t* cb);
// The signature of the textures bound now: two bits a stage, 1 cube, 2 volume.
uint32_t ffp_signature();

}  // namespace movie
