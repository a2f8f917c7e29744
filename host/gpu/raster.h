#pragma once
// The software rasteriser: draw routing, the screen-space filler, the transformed route with
// its set-up, the triangle bin and the raster worker threads, and the renderer batch.
#include <cstdint>

#include "host/gpu/ffp_transform.h"
#include "host/gpu/nv2a_render.h"
#include "host/gpu/nv2a_state.h"
#include "host/gpu/pixel_pipeline.h"
#include "host/gpu/raster_pool.h"
#include "host/gpu/raster_stats.h"

// Installs the rasteriser as the executor's draw dispatch and depth-clear source. The boot
// sequence calls it once when the GPU emulation starts.
void raster_install();

// The vertex of a RenderBatch (112 bytes).
struct BatchVertex {
    float x, y, z, rhw;
    uint32_t diffuse;  // ARGB
    float s, t;        // stage 0
    float specular[4];
    float tex[4][4];
    float fog;
};
static_assert(sizeof(BatchVertex) == 112);

struct TextureStageDesc {
    uint32_t address, width, height, pitch, format, wrap_u, wrap_v, mip_levels, filter, palette;
};

struct RenderBatch {
    const BatchVertex* vertices;  // null for a batch of the GPU vertex-program path
    uint32_t count;  // a multiple of 3: a triangle list
    const TextureStageDesc* stage0;
    const RenderRasterState* raster;
    const CombinerState* combiners;
    const TextureStageDesc* stages;
    uint32_t stage_flags;  // bit i: stage i valid
    float fog_colour[4];
    const GpuVertexBatch* gpu;
    TextureStageDesc stage0_copy;
    TextureStageDesc stage_block[4];
    RenderTargetState target;
    RenderRasterState raster_state;
    // With combiners, per stage: the texture control 0 word (bit 2: alpha kill) and the bump
    // matrix m00, m01, m11, m10 with the luminance scale and offset (stage methods +0x28..+0x3C).
    uint32_t stage_control[4];
    float bump[4][6];
};

constexpr uint32_t kBatchVertices = 196608;
// A bin holds at most this many triangles; a full one is handed to the workers and the set-up
// goes on into the next bin.
constexpr uint32_t kBinTriangles = 2048;
// A bin is shared with the workers when its triangles' bounds cover this many pixels.
constexpr uint64_t kParallelAreaPixels = 8192;
// While draws are held and there are workers, a draw's end hands its bin to them once its
// triangles' bounds cover this many pixels (about three screens), so the next draws are set up
// while it is shaded: the set-up of a frame held in one bin ran alone before any shading
// (three screens take a fifth off the raster benchmark's coloured frame at sixteen threads
// against ten); much smaller bins cost more in waking workers than they save.
constexpr uint64_t kBinPostArea = 3 * 640 * 480;


// Routing: the entry of every draw.
void nv2a_draw_screen_space();
void nv2a_draw_transformed();

// Screen-space triangles.
void raster_triangle(uint32_t i0, uint32_t i1, uint32_t i2, uint32_t argb);
// st: six stage-0 texel coordinates (s0, t0, s1, t1, s2, t2) or null.
void raster_fill_triangle(const float x[3], const float y[3], uint32_t argb, const float* st);

// `point_input`, when given, receives what sizes the vertex as a point: a program's point-size
// output, or the fixed function's eye distance (see ffp_transform_vertex).
int transform_vertex(uint32_t index, TransformedVertex* out, float* point_input = nullptr);
uint32_t vertex_diffuse_argb(uint32_t index);
int ffp_inline_enabled();

// Set-up of one clipped triangle: to the renderer batch, or into the bin.
void raster_setup_triangle(const TransformedVertex& a, const TransformedVertex& b, const TransformedVertex& c);
// Shades every binned triangle and empties the bins.
void raster_flush();
// Before a change of the state draws are drawn with: the binned triangles stay binned under
// the target they were set up on, which holds all they are shaded with.
void raster_state_change();
// The end of a transformed draw: its triangles are shaded now, or, while draws are held
// (nv2a_draw_hold), stay binned with the next draws' until a flush, or are handed to the
// workers while the next draws are set up.
void raster_draw_end();
// The raster thread count (1..16), read once from ZUZAZE_RASTER_THREADS (default: processors
// minus four); starts the workers. Fewer when the system refuses a worker: then the threads that
// could be started (the calling thread at least), with an error line.
int32_t raster_thread_count();
// The count raster_thread_count starts with: ZUZAZE_RASTER_THREADS, else processors minus
// four, clamped to 1..16.
int32_t raster_default_thread_count();
// Replaces the thread count and its workers (tests and benchmarks); n is clamped to 1..16.
void raster_set_thread_count(int32_t n);

// Whether the set-up marks triangles untextured (the draw's texture coordinates are absent).
void raster_set_draw_untextured(bool untextured);

// The GPU vertex-program path, offered every transformed draw first: 1 when it took the
// draw. Null (the default) keeps every draw on the CPU.
void raster_set_gpu_program_draw(int (*fn)());

// Renderer batch.
void render_batch_submit(bool textured);
// A batch whose vertices the GPU path transforms: vertex_count triangle-list vertices with
// the captured program attached.
void render_batch_submit_gpu(const GpuVertexBatch& gpu, uint32_t vertex_count);
void batch_vertex_from_transformed(const TransformedVertex& v, BatchVertex* out);
BatchVertex* batch_vertex_alloc();
uint32_t render_batch_vertex_count();

// Back to power-on state: statistics, bin, batch, depth buffers (tests and benchmarks).
void raster_reset();
