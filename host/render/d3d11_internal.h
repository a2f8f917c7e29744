#pragma once
// State shared by the back end's modules (executor's thread only).
#include <cstdint>

#include "host/platform/gfx_device.h"

// The device and the objects created with it.
struct D3d11Objects {
    gfx::Device* dev = nullptr;
    gfx::Context* ctx = nullptr;
    uint32_t fl = 0;
    gfx::Shader* vs = nullptr;
    gfx::Shader* ps = nullptr;
    gfx::InputLayout* layout = nullptr;
    gfx::Buffer* cb = nullptr;
};
D3d11Objects& d3d11_objects();

// Timings in counter ticks and counts, for the end-of-frame statistics.
struct D3d11Stats {
    // This frame's, reset at every end of frame.
    uint64_t map_write, map_read, map_vb, map_cb, map_rc, upload, tex_decode, draw_api, state_cache;
    uint64_t map_peak, map_vb_peak, map_cb_peak;
    uint32_t vb_discard, vb_no_overwrite;
    // Running totals, reset at every performance report.
    uint64_t draw_callback, readback, readback_runs, decodes, rt_decodes, texels;
    // For the life of the run.
    uint32_t gpu_batches;
    uint32_t last_target;
};
D3d11Stats& d3d11_stats();
uint64_t d3d11_ticks();

// Adds a map's time to its total and the peaks.
void d3d11_map_timed(uint64_t ticks, uint64_t* total, uint64_t* peak);

// The frame counter (flips seen) of the end-of-frame statistics.
uint32_t d3d11_frame_count();

// The diagnostics around every draw (trigger poll, texture trace, dump line, untransformed
// warning), in that order.
struct RenderBatch;
struct RenderTargetState;
void d3d11_draw_hooks(const RenderTargetState& t, const RenderBatch& b);

// Resets of each module's state (tests).
void d3d11_draw_reset();
void d3d11_frame_reset();
void rt_reset();
