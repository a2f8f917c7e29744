#pragma once
// The software rasteriser's counters: kept on the push-buffer thread (the raster workers'
// counts are folded in at the end of each flush), read by the executor's report and traces.
#include <cstdint>

// Diagnostics of the rasteriser, read by the executor's periodic report.
struct RasterStats {
    uint32_t triangles = 0;             // rasterised (filler) or binned
    uint32_t skipped_not_screen = 0;    // screen-space draws skipped
    uint32_t fully_off_surface = 0;
    uint32_t behind_eye = 0;
    uint32_t degenerate = 0;
    uint32_t culled = 0;               // removed by face culling
    uint32_t off_surface = 0;
    uint32_t set_up = 0;
    uint32_t parallel_flushes = 0;     // flushes shared with the workers
    uint64_t pixels_written = 0;
    uint64_t pixels_depth_failed = 0;
    uint32_t textured_draws = 0, draws_without_coords = 0, draws_without_stage = 0;
    uint32_t program_draws = 0;
    uint64_t program_vertices = 0;
    uint32_t ffp_draws = 0;
    uint32_t blend_pairs[16] = {};
    uint32_t blend_pair_count = 0;
    uint32_t attr_formats[16] = {};
    uint32_t attr_format_count = 0;
    float x_range[2] = {1e30f, -1e30f}, y_range[2] = {1e30f, -1e30f}, z_range[2] = {1e30f, -1e30f};
    uint32_t brightest = 0;
};
RasterStats& raster_stats();
