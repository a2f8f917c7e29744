#pragma once
// Shared between the two fixed-function stages, and the fills of their constant buffers
// (by Direct3D's byte offsets) for inspection.
#include <cstdint>

#include "host/platform/gfx_device.h"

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
