#pragma once
// The contract between the executor and a renderer back end: the operations a back end
// registers, the render-target and raster-state snapshots handed to it, and the choice of the
// presenting surface.
#include <cstdint>

struct RenderBatch;     // built by the software rasteriser's batch builder
struct GpuVertexBatch;  // built by the GPU vertex-program path

struct RenderTargetState {
    uint32_t color_address = 0, width = 0, height = 0, pitch = 0, bpp = 0;
    uint32_t aa_x = 1, aa_y = 1;
    uint32_t swizzled_width = 0, swizzled_height = 0;
    uint32_t zeta_format = 0;  // SET_SURFACE_FORMAT bits 4-7: 1 a 16-bit depth surface, else 24-bit depth and stencil
};

struct RenderRasterState {
    uint32_t blend_enable, blend_src, blend_dst, blend_equation, blend_colour;
    uint32_t alpha_test_enable, alpha_func, alpha_ref;
    uint32_t depth_test_enable, depth_func, depth_write_enable;
    uint32_t color_mask;
    uint32_t cull_enable, cull_face, front_face;
    uint32_t depth_address;
    uint32_t clip_min, clip_max;  // float bits
    uint32_t stencil_enable, stencil_func, stencil_ref, stencil_func_mask, stencil_write_mask;
    uint32_t stencil_fail, stencil_zfail, stencil_pass;
};
static_assert(sizeof(RenderRasterState) == 26 * 4);

// The pixels a clear covers, [x0, x1) x [y0, y1) of the surface (anti-aliasing applied): on a
// linear surface the whole surface clip; on a swizzled one the clear rectangle the title wrote
// (the clip before it wrote both halves), within the swizzled size.
struct ClearRect {
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct RendererOps {
    int (*clear)(const RenderTargetState&, const RenderRasterState&, uint32_t flags, uint32_t colour, uint32_t zeta,
                 const ClearRect* rect) = nullptr;
    void (*draw_batch)(const RenderTargetState&, const RenderBatch&) = nullptr;
    void (*end_frame)() = nullptr;
    int (*gpu_vertex_batch)(const GpuVertexBatch&) = nullptr;
};
// The flip hook's argument: a flip (FLIP_STALL), a scan-out of a title that does not flip, and
// the moment the frame of either is handed to the window (after the flip's vertical blank).
enum : int { kFlipHookScanout = 0, kFlipHookFlip = 1, kFlipHookShow = 2 };
using FlipHook = void (*)(int);

void register_render_backend(const RendererOps* ops, FlipHook hook);
const RendererOps* nv2a_renderer();
FlipHook nv2a_flip_hook();

void nv2a_raster_state(RenderRasterState* out);
void nv2a_target_state(RenderTargetState* out);
ClearRect nv2a_clear_rect();
void nv2a_choose_presenting_surface();

// Resets the renderer registration, the frame sink, the pacing record and once-only log
// state.
void nv2a_render_reset();
