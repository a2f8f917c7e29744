#pragma once
// The movie device's pipeline state objects: blend, depth-stencil and rasterizer states built
// from Direct3D 8's render states and rebuilt only when those change; one sampler per texture
// stage, made anew for every draw.
#include <cstdint>

#include "host/platform/gfx_device.h"

namespace movie {

void states_bind();
void blend_state_update(const uint32_t* render_states);
void sampler_bind(uint32_t stage);
void states_shutdown();

uint32_t compare_func_map(uint32_t v);
uint32_t stencil_op_map(uint32_t v);
uint32_t blend_factor_map(uint32_t v);
uint32_t blend_op_map(uint32_t v);
uint32_t blend_alpha_form(uint32_t factor);

// The descriptors built from the current states (what `states_bind` creates objects from).
gfx::BlendDesc blend_desc_of(const uint32_t* render_states);
gfx::DepthStencilDesc depth_stencil_desc_of(const uint32_t* render_states);
gfx::RasterizerDesc rasterizer_desc_of(const uint32_t* render_states);
gfx::SamplerDesc sampler_desc_of(const uint32_t* stage_states);

// The objects kept, for inspection.
gfx::BlendState* states_blend();
gfx::DepthStencilState* states_depth_stencil();
gfx::RasterizerState* states_rasterizer();
gfx::SamplerState* states_sampler(uint32_t stage);

}  // namespace movie
