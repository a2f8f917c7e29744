#pragma once
// The NV2A register combiners evaluated on the CPU, once per pixel: up to eight general
// stages and the final combiner. This arithmetic is the reference that any GPU combiner
// shader must reproduce.
#include <cstdint>

#include "host/gpu/nv2a_state.h"

// Input mapping of one value by bits 5-7 of an input byte.
float rc_map_input_scalar(float x, uint32_t input);
// RGB input: the register's R, G, B (or its alpha three times with bit 4) mapped.
void rc_map_input_rgb(const float regs[16][4], uint32_t input, float out[3]);

// A combiner constant unpacked through the calling thread's small cache.
const float* rc_constant_cached(uint32_t argb);

// One pixel of the combiner pipeline: the four texture registers from the stage program
// (rc_stage_fetch, given the coordinates at x + 1 and y + 1 when anisotropic filtering is on
// and they are not null), then nv2a_rc_eval over the executor's combiner words. coords holds
// (s, t, r, q) per stage. 0 when a clip-plane stage kills the pixel.
int rc_shade_pixel(const float diffuse[4], const float specular[4], const float fog[4], const float coords[4][4],
                   const float (*coords_x1)[4], const float (*coords_y1)[4], float out[4]);

// What rc_shade_pixel reads under the current state (RasterShading::combine_reads): the
// coordinates of the stages whose texture mode is not 0, and the neighbours' coordinates when
// anisotropic filtering is on.
uint32_t rc_shade_reads();

// Output colour of one pixel. textures holds the four texture registers (R, G, B, A each);
// out is R, G, B, A clamped to [0, 1].
void nv2a_rc_eval(const CombinerState& cs, const float diffuse[4], const float specular[4], const float fog[4],
                  const float textures[16], float out[4]);
