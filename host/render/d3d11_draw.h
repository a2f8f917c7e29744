#pragma once
// Draw submission: the NV2A clear and draw batch as device work, the four state caches and
// the vertex ring.
#include <cstdint>

#include "host/platform/gfx_device.h"

struct RenderTargetState;
struct RenderRasterState;
struct RenderBatch;

void d3d11_submit_batch(const RenderTargetState& t, const RenderBatch& b);

// The blend state object of the raster state, from the blend cache.
gfx::BlendState* d3d11_blend_state_for(const RenderRasterState& r);

// Copies the bytes into the vertex ring and returns their offset in it.
uint32_t vb_ring_append(const void* data, uint32_t bytes);
constexpr uint32_t kVertexRingBytes = 4194304;

// NV2A (OpenGL enumerant) values to the device's.
uint32_t blend_factor_from_nv2a(uint32_t v);
uint32_t blend_op_from_nv2a(uint32_t v);
uint32_t stencil_op_from_nv2a(uint32_t v);
uint32_t comparison_from_nv2a(uint32_t v);

// What tests look at: the ring's offset and size, a cache's filled count and descriptors.
struct D3d11DrawProbe {
    uint32_t ring_offset, ring_size;
    uint32_t blend_filled;
    const gfx::BlendDesc* blend_descs;  // 256
};
D3d11DrawProbe d3d11_draw_probe();
