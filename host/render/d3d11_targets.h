#pragma once
// The render-target cache: one GPU target (scaled, multisampled) per drawn guest colour
// surface, with its depth-stencil target and the staging copy through which the picture goes
// back into guest memory, by default when the flip that copied it is shown.
#include <cstddef>
#include <cstdint>

#include "host/gpu/nv2a_formats.h"
#include "host/gpu/nv2a_render.h"
#include "host/platform/gfx_device.h"

struct RenderTargetEntry {
    RenderTargetState target;
    gfx::Texture2D* color;
    gfx::Texture2D* msaa_color;
    gfx::Texture2D* down;
    gfx::Texture2D* staging;
    gfx::Texture2D* depth;
    gfx::View* rtv;
    gfx::View* msaa_rtv;
    gfx::View* down_rtv;
    gfx::View* color_srv;
    gfx::View* dsv;
    int scale;
    int msaa;
    bool dirty;    // drawn or cleared since its last copy to staging
    bool pending;  // staging holds a copy not yet in guest memory
};
constexpr uint32_t kRenderTargets = 32;

// The entry for the state, made if needed; null for a surface the back end does not draw.
RenderTargetEntry* rt_lookup(const RenderTargetState& t);
RenderTargetEntry* rt_entry(uint32_t i);

void rt_readback_all();
void rt_readback_now(RenderTargetEntry* e);
void rt_write_back(RenderTargetEntry* e);
void rt_copy_to_staging(RenderTargetEntry* e);
void rt_resolve_msaa(RenderTargetEntry* e);
void rt_downsample(RenderTargetEntry* e);
void rt_release(RenderTargetEntry* e);
void rt_release_all();
void unbind_ps_resources();

// Calls f(row-order index, Morton index) for every texel of a swizzled W x H surface (powers
// of two), row by row: each mask is walked by stepping to its next value, (v - mask) & mask.
template <typename F>
inline void morton_walk(uint32_t w, uint32_t h, F f) {
    const MortonMasks m = morton_masks(w, h);
    size_t to = 0;
    for (uint32_t y = 0, yo = 0; y < h; ++y, yo = (yo - m.y) & m.y)
        for (uint32_t x = 0, xo = 0; x < w; ++x, xo = (xo - m.x) & m.x) f(to++, xo | yo);
}

// Copies a swizzled W x H image into rows of W texels (1, 2 or 4 bytes as units, other
// sizes byte-wise).
void morton_unswizzle(void* dst, const void* src, uint32_t w, uint32_t h, uint32_t bytes_per_texel);

// The sample count the device gives for a request (probed once per count).
int rt_supported_samples(int requested);
