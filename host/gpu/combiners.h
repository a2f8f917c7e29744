#pragma once
// The NV2A register combiners evaluated on the CPU, once per pixel: up to eight general
// stages and the final combiner. This arithmetic is the reference that any GPU combiner
// shader must reproduce.
#include <cstdint>

#include "host/gpu/nv2a_state.h"
#include "host/gpu/texture.h"

// The combiner words decoded once per state: what every pixel of a draw runs.
struct RcStage {
    uint32_t rgb_in[4], alpha_in[4];  // input bytes A, B, C, D
    uint32_t cflags, aflags;          // output flags (bits 12 and up of the output words)
    uint32_t ab, cd, sum, a_ab, a_cd, a_sum;  // destinations (0: discard)
    float c0[4], c1[4];               // constants 0 and 1 of the stage
};

struct RcProgram {
    uint32_t stages;
    bool mux_msb;
    bool spare_alpha_from_texture;
    RcStage stage[8];
    bool final_is_spare;  // both final words 0
    uint32_t f0, f1;
    float fc0[4], fc1[4];
};

// Decodes the combiner words into a program.
void rc_compile(const CombinerState& cs, RcProgram* p);
// Runs a program for one pixel: as nv2a_rc_eval over the words it was compiled from.
void rc_run(const RcProgram& p, const float diffuse[4], const float specular[4], const float fog[4],
            const float textures[16], float out[4]);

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

// What a draw's combiner pixels are shaded with, captured when its target is bound: the texture
// stages as the executor held them and the program of its combiner words.
struct RcShading {
    TextureStagesState stages;
    RcProgram program;
};
// Captures the executor's current state; the program is compiled again only when the combiner
// words differ from those of the last capture (on the push-buffer thread).
void rc_shading_capture(RcShading* out);
// rc_shade_pixel under captured state.
int rc_shade_pixel(const RcShading& s, const float diffuse[4], const float specular[4], const float fog[4],
                   const float coords[4][4], const float (*coords_x1)[4], const float (*coords_y1)[4], float out[4]);

// What rc_shade_pixel reads under the current state (RasterShading::combine_reads): the
// coordinates of the stages whose texture mode is not 0, and the neighbours' coordinates when
// anisotropic filtering is on.
uint32_t rc_shade_reads();

// Output colour of one pixel. textures holds the four texture registers (R, G, B, A each);
// out is R, G, B, A clamped to [0, 1].
void nv2a_rc_eval(const CombinerState& cs, const float diffuse[4], const float specular[4], const float fog[4],
                  const float textures[16], float out[4]);
