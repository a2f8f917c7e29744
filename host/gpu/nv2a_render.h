#pragma once
// The contract between the executor and a renderer back end, the flip, flip pacing, the
// surface clear and the scan-out decisions.
#include <cstdint>

struct RenderBatch;     // built by the software rasteriser's batch builder
struct GpuVertexBatch;  // built by the GPU vertex-program path

struct RenderTargetState {
    uint32_t color_address = 0, width = 0, height = 0, pitch = 0, bpp = 0;
    uint32_t aa_x = 1, aa_y = 1;
    uint32_t swizzled_width = 0, swizzled_height = 0;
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

struct RendererOps {
    int (*clear)(const RenderTargetState&, const RenderRasterState&, uint32_t flags, uint32_t colour,
                 uint32_t zeta) = nullptr;
    void (*draw_batch)(const RenderTargetState&, const RenderBatch&) = nullptr;
    void (*end_frame)() = nullptr;
    int (*gpu_vertex_batch)(const GpuVertexBatch&) = nullptr;
};
using FlipHook = void (*)(int);

void register_render_backend(const RendererOps* ops, FlipHook hook);
const RendererOps* nv2a_renderer();
FlipHook nv2a_flip_hook();

void nv2a_raster_state(RenderRasterState* out);
void nv2a_target_state(RenderTargetState* out);
void nv2a_choose_presenting_surface();

// What the scan-out shows: a linear colour surface in guest memory.
struct ScanoutFrame {
    uint32_t address = 0;  // guest address of the surface's first byte
    uint32_t pitch = 0;    // bytes from one row to the next
    uint32_t width = 0, height = 0;  // pixels from the surface's origin to the far edge of its clip
    uint32_t color_format = 0;       // SET_SURFACE_FORMAT bits 0-3
    uint32_t bytes_per_pixel = 4;    // 4: ARGB words; 2: R5G6B5
    uint32_t line_step = 1;          // surface rows per displayed row (2 for double-height anti-aliasing)
};

// Where frames go: the game window implements these; until it is registered nothing is shown.
struct FrameSink {
    void (*set_scanout)(const ScanoutFrame& frame) = nullptr;
    void (*post_frame)(const ScanoutFrame& frame) = nullptr;  // copy it into the window's buffers
    void (*window_start)() = nullptr;
};
void gpu_set_frame_sink(const FrameSink& sink);

// Flip sequence (FLIP_STALL) and flip pacing.
void nv2a_flip_stall();
void nv2a_flip_marker(uint32_t param);
int flip_hold_poll();

struct FlipPacing {
    bool marker_seen = false;
    uint32_t marker_interval = 0, marker_immediate = 0;
    bool primed = false;
    uint32_t base = 0;
    bool hold_active = false;
    uint32_t target = 0, hold_start_vblank = 0;
    uint64_t hold_start_ns = 0;
    uint32_t holds = 0, hold_timeouts = 0, clock_stops = 0, flips_without_marker = 0;
    uint32_t iv[4] = {};
    uint64_t held_ns = 0;
    // Clock sampling shared by the flip and the hold poll.
    uint32_t last_vblank = 0;
    uint64_t last_vblank_change_ns = 0;
};
FlipPacing& flip_pacing();
void flip_pacing_step(uint32_t vblank, bool permitted, uint64_t now);

// Surface clear, flip hand-off and scan-out decisions.
int nv2a_clear_surface(uint32_t flags);
void nv2a_flip(int hook_arg);
void scanout_idle_check();
int scanout_flip_gate(uint64_t now);
uint32_t walk_vblank_snapshot();

// Frame-counter upkeep of the flip (no frame counter is registered in this system).
void frame_counter_note_bump();
uint64_t frame_counter_last_bump_ms();
int frame_counter_self_moving();

void nv2a_flip_reset();  // registration and pacing record only
// Resets the renderer registration, the sink, the pacing record and once-only log state.
void nv2a_render_reset();
