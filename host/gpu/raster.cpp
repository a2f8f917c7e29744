// Software rasteriser: draw routing, screen-space filler, transformed route, set-up, the
// triangle bin and the raster workers.
#include "host/gpu/gpu_config.h"
#include "host/gpu/raster.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "host/core/guest_memory.h"
#include "host/gpu/clip.h"
#include "host/gpu/combiners.h"
#include "host/gpu/combiners_simd.h"
#include "host/gpu/gpu_limits.h"
#include "host/gpu/gpu_vs_batch.h"
#include "host/gpu/nv2a_draw.h"
#include "host/gpu/nv2a_exec.h"
#include "host/gpu/nv2a_formats.h"
#include "host/gpu/nv2a_report.h"
#include "host/gpu/nv2a_scanout.h"
#include "host/gpu/raster_pool.h"
#include "host/gpu/raster_shading.h"
#include "host/gpu/texture.h"
#include "host/gpu/vertex_program.h"
#include "host/platform/log.h"

namespace {
RasterStats& g_stats = raster_stats();
RasterCounters g_filler_counters;

struct RasterSwitches {
    bool no_vsh, ffp_inline, strip_alt, no_combiners, ffp_trace;
    int vsh_traces;  // ZUZAZE_VSH_TRACE
};
RasterSwitches read_switches() {
    RasterSwitches v;
    const GpuConfig& c = gpu_config();
    v.no_vsh = c.no_vsh;
    v.ffp_inline = c.ffp_inline;
    v.strip_alt = c.strip_alt_winding;
    v.no_combiners = c.no_combiners;
    v.ffp_trace = c.ffp_trace;
    v.vsh_traces = c.vsh_traces;
    return v;
}
// Derived at the first use after each hand-in of the configuration.
RasterSwitches g_switches;
DecidedPerGeneration g_switches_decided;
const RasterSwitches& raster_switches() {
    decide_per_gpu_config(g_switches_decided, [] { g_switches = read_switches(); });
    return g_switches;
}

bool program_mode() { return (nv2a_state().transform_mode & 3) == 2 && !raster_switches().no_vsh; }

bool renderer_takes_batches() {
    const RendererOps* r = nv2a_renderer();
    return r && r->draw_batch;
}

// Calls fn(a, b, c, first) for each triangle of a primitive over n list positions; `first` is
// the position whose colour a screen-space triangle takes.
template <typename Fn>
void for_each_triangle(uint32_t prim, uint32_t n, Fn&& fn) {
    switch (prim) {
    case 5:
        for (uint32_t i = 2; i < n; i += 3) fn(i - 2, i - 1, i, i - 2);
        break;
    case 6:
        for (uint32_t i = 2; i < n; ++i) {
            if (raster_switches().strip_alt && (i & 1)) fn(i - 1, i - 2, i, i - 2);
            else fn(i - 2, i - 1, i, i - 2);
        }
        break;
    case 8:
        for (uint32_t i = 3; i < n; i += 4) {
            fn(i - 3, i - 2, i - 1, i - 3);
            fn(i - 3, i - 1, i, i - 3);
        }
        break;
    case 9:
        for (uint32_t i = 3; i < n; i += 2) {
            fn(i - 3, i - 2, i, i - 3);
            fn(i - 3, i, i - 1, i - 3);
        }
        break;
    case 7: case 10:
        for (uint32_t i = 2; i < n; ++i) fn(0, i - 1, i, 0);
        break;
    default: break;
    }
}

// std::fmin and std::fmax as this host's C library computes them (a NaN operand yields the
// other one, equal operands the second), inline: the calls were a tenth of the set-up's time.
inline float min_num(float a, float b) { return (a < b || b != b) ? a : b; }
inline float max_num(float a, float b) { return (a > b || b != b) ? a : b; }

// Float bounds to integer pixel bounds inside [lo, hi]; NaN falls to the limit.
int32_t bound_floor(float v, int32_t lo, int32_t hi) {
    const float f = std::floor(v);
    if (!(f >= float(lo))) return lo;
    if (!(f <= float(hi))) return hi;
    return int32_t(f);
}
int32_t bound_ceil(float v, int32_t lo, int32_t hi) {
    const float f = std::ceil(v);
    if (!(f >= float(lo))) return lo;
    if (!(f <= float(hi))) return hi;
    return int32_t(f);
}

void note_pair(uint32_t* list, uint32_t& count, uint32_t value) {
    for (uint32_t i = 0; i < count; ++i)
        if (list[i] == value) return;
    if (count < 16) list[count++] = value;
}

// ---------------------------------------------------------------------------------------
// Bins and workers.

// A binned triangle and the vertices its set-up points at. Of a vertex only what shading
// reads is copied (position, diffuse, specular and fog): the draw's own vertices are
// overwritten by the next draw, and the texture coordinates went into the set-up already.
struct BinRecord {
    TriangleSetup setup;
    TransformedVertex v[3];
};
constexpr size_t kBinVertexBytes = sizeof(float) * tv::kTex;

// A bin holds the targets of at most this many state changes; a bin whose targets are all
// used is handed to the workers and the set-up goes on into the next bin.
constexpr uint32_t kBinTargets = 64;

// A bin shared with the raster workers: each tile shades its rows of every binned triangle
// that reaches them, in bin order, each on the target (surface and raster state) bound when
// it was set up; each thread counts into its own slot. The triangles of each tile are listed
// once, before the bin is posted.
struct Bin {
    std::unique_ptr<BinRecord[]> records;
    std::unique_ptr<PixelTarget[]> targets;  // kBinTargets
    std::unique_ptr<uint8_t[]> target_of;    // per record, its target's index
    uint32_t count = 0;
    uint32_t target_count = 0;
    uint64_t target_binding = 0;  // g_binding of the last target copied in
    uint64_t area = 0;
    // Tile k holds the rows [k * tile_rows, (k + 1) * tile_rows); the bin lists the tiles from
    // first_tile on.
    int32_t tile_rows = 0;
    int32_t first_tile = 0;
    uint32_t tile_first[kDepthRows / kRasterTileRows + 1];  // listed tile i's entries: [first[i], first[i + 1])
    std::vector<uint32_t> tile_list;
    bool posted = false;  // handed to the workers and not yet merged
    uint64_t ticket = 0;
    struct alignas(64) Slot {
        RasterCounters counters;
    } slots[kMaxRasterThreads];
};
static_assert(kDepthRows <= kRasterMaxRows, "every row the set-up keeps lies in a worker tile");

// The set-up fills one bin while the workers shade the ones posted before it, so a frame's
// vertex work and set-up run beside its shading instead of between its flushes. The bins are
// filled and posted in turn; the bin after the filling one is the oldest posted.
Bin g_bins[kRasterJobs];
uint32_t g_filling = 0;
// The target stays bound from the first triangle set up after a flush or a state change to the
// next of either; each bin takes a copy of each target its triangles are set up on (with the
// texture stages and combiner program captured at the bind), which the workers read.
// g_binding counts the binds.
bool g_target_bound = false;
uint64_t g_binding = 0;
// The depth buffer of the bound target, once a triangle has asked for it: its surface, whose
// zeta offset picks the buffer, stays while the target is bound.
float* g_bound_depth = nullptr;
// Whether a triangle set up since the bind has chosen the presenting surface: the surface
// and flip state it reads stay until the next bind.
bool g_presenting_chosen = false;
bool g_draw_untextured = false;
int (*g_gpu_program_draw)() = nullptr;

Bin& filling_bin() { return g_bins[g_filling]; }

// Fills b's tile lists for the rows [row_begin, row_end) cut into tiles of tile_rows (a
// multiple of kRasterTileRows).
void list_tiles(Bin& b, int32_t row_begin, int32_t row_end, int32_t tile_rows) {
    const int32_t first_tile = row_begin / tile_rows;
    const int32_t tiles = (row_end - 1) / tile_rows + 1 - first_tile;
    uint32_t* first = b.tile_first;
    std::fill(first, first + tiles + 1, 0u);
    auto tile_range = [&](const TriangleSetup& t, int32_t* lo, int32_t* hi) {
        *lo = t.y0 / tile_rows - first_tile;
        *hi = (t.y1 - 1) / tile_rows - first_tile;
    };
    for (uint32_t i = 0; i < b.count; ++i) {
        int32_t lo, hi;
        tile_range(b.records[i].setup, &lo, &hi);
        for (int32_t k = lo; k <= hi; ++k) first[k + 1]++;
    }
    for (int32_t k = 0; k < tiles; ++k) first[k + 1] += first[k];
    b.tile_list.resize(first[tiles]);
    uint32_t fill[kDepthRows / kRasterTileRows];
    std::copy(first, first + tiles, fill);
    for (uint32_t i = 0; i < b.count; ++i) {
        int32_t lo, hi;
        tile_range(b.records[i].setup, &lo, &hi);
        for (int32_t k = lo; k <= hi; ++k) b.tile_list[fill[k]++] = i;
    }
    b.tile_rows = tile_rows;
    b.first_tile = first_tile;
}

void shade_tile(void* context, int32_t row_begin, int32_t row_end, int32_t slot) {
    Bin& b = *static_cast<Bin*>(context);
    RasterCounters& c = b.slots[slot].counters;
    const int32_t tile = row_begin / b.tile_rows - b.first_tile;
    const uint32_t* list = b.tile_list.data() + b.tile_first[tile];
    const uint32_t n = b.tile_first[tile + 1] - b.tile_first[tile];
    // Triangles land anywhere on the surface, so their rows are seldom in the cache: the next
    // triangle's rows of this tile are asked for while this one is shaded.
    constexpr uint32_t kAhead = 2;
    auto target = [&](uint32_t k) -> const PixelTarget& { return b.targets[b.target_of[list[k]]]; };
    for (uint32_t k = 0; k < n && k < kAhead; ++k)
        raster_prefetch_rows(b.records[list[k]].setup, target(k), row_begin, row_end);
    for (uint32_t k = 0; k < n; ++k) {
        if (k + 2 * kAhead < n) prefetch_line(&b.records[list[k + 2 * kAhead]].setup);
        if (k + kAhead < n) raster_prefetch_rows(b.records[list[k + kAhead]].setup, target(k + kAhead), row_begin, row_end);
        raster_span_rows(b.records[list[k]].setup, target(k), row_begin, row_end, c);
    }
}

int32_t clamp_threads(int32_t n) { return n <= 0 ? 1 : (n > kMaxRasterThreads ? kMaxRasterThreads : n); }

void merge_counters(const RasterCounters& c) {
    g_stats.pixels_written += c.written;
    g_stats.pixels_depth_failed += c.depth_failed;
    nv2a_state().report_value += c.zpass;
    if ((c.brightest & 0xFFFFFF) > (g_stats.brightest & 0xFFFFFF)) g_stats.brightest = c.brightest;
}

void empty(Bin& b) {
    b.count = 0;
    b.area = 0;
    b.target_count = 0;
}

// Waits for a posted bin (shading beside the workers), merges its counters and empties it.
void finish(Bin& b) {
    if (!b.posted) return;
    raster_pool_wait(b.ticket);
    RasterCounters total;
    for (const Bin::Slot& slot : b.slots) total.add(slot.counters);
    merge_counters(total);
    empty(b);
    b.posted = false;
}

// Every posted bin, oldest first.
void finish_all() {
    for (uint32_t i = 1; i <= kRasterJobs; ++i) finish(g_bins[(g_filling + i) % kRasterJobs]);
}

// Shades the filling bin after the bins before it: on the workers while the set-up fills the
// next bin, or here at once when it is too small to share or the pool has one thread.
void post_filling_bin() {
    Bin& b = filling_bin();
    if (!b.count) return;
    int32_t y0 = kDepthRows, y1 = 0;
    for (uint32_t i = 0; i < b.count; ++i) {
        y0 = std::min(y0, b.records[i].setup.y0);
        y1 = std::max(y1, b.records[i].setup.y1);
    }
    for (Bin::Slot& slot : b.slots) slot.counters = RasterCounters{};
    if (raster_thread_count() > 1 && b.area >= kParallelAreaPixels) {
        list_tiles(b, y0, y1, kRasterTileRows);
        g_stats.parallel_flushes++;
        b.ticket = raster_pool_post(y0, y1, &shade_tile, &b);
        b.posted = true;
        g_filling = (g_filling + 1) % kRasterJobs;
        finish(filling_bin());  // the oldest posted bin: its records are filled next
        return;
    }
    finish_all();
    // Shaded band by band even on one thread, so the rows of colour and depth a band touches
    // stay in the cache while all its triangles are drawn. Alone, the thread takes tall bands:
    // a triangle is set going once per band it reaches, and that costs more than the cache
    // saves below a few hundred rows (256-row bands draw the raster benchmark's frame 10-15%
    // faster than 32-row ones).
    constexpr int32_t kSoloTileRows = 16 * kRasterTileRows;  // 256 rows
    list_tiles(b, y0, y1, kSoloTileRows);
    for (int32_t y = y0; y < y1; y = (y / kSoloTileRows + 1) * kSoloTileRows)
        shade_tile(&b, y, std::min((y / kSoloTileRows + 1) * kSoloTileRows, y1), 0);
    merge_counters(b.slots[0].counters);
    empty(b);
}

// The clear method's depth and stencil clear. Shared out when there are workers, each tile
// clearing its own rows: the clear then takes a fraction of its time on the one thread, and
// leaves the rows in the caches of the threads that go on to shade them.
void zeta_clear_tile(void* context, int32_t row_begin, int32_t row_end, int32_t) {
    nv2a_zeta_clear_rows(*static_cast<const Nv2aZetaClear*>(context), uint32_t(row_begin), uint32_t(row_end));
}

void zeta_clear(const Nv2aZetaClear& z) {
    finish_all();
    if (raster_thread_count() > 1 && uint64_t(z.x1 - z.x0) * (z.y1 - z.y0) >= kParallelAreaPixels) {
        const Nv2aZetaClear job = z;
        raster_pool_wait(raster_pool_post(int32_t(z.y0), int32_t(z.y1), &zeta_clear_tile, const_cast<Nv2aZetaClear*>(&job)));
        return;
    }
    nv2a_zeta_clear_rows(z, z.y0, z.y1);
}

// The filling bin with room for one more triangle on the bound target, which it holds a copy
// of; a bin without records (out of memory) when none could be had, after everything binned
// is shaded.
Bin& bin_with_room() {
    Bin* b = &filling_bin();
    const bool new_target = !b->target_count || b->target_binding != g_binding;
    if (b->count == kBinTriangles || (new_target && b->target_count == kBinTargets)) {
        post_filling_bin();
        b = &filling_bin();
    }
    if (!b->records) {
        b->records.reset(new (std::nothrow) BinRecord[kBinTriangles]);
        b->targets.reset(new (std::nothrow) PixelTarget[kBinTargets]);
        b->target_of.reset(new (std::nothrow) uint8_t[kBinTriangles]);
        if (!b->targets || !b->target_of) b->records.reset();
    }
    if (!b->records) {
        finish_all();
        return *b;
    }
    if (!b->target_count || b->target_binding != g_binding) {
        b->targets[b->target_count++] = pixel_target();
        b->target_binding = g_binding;
    }
    return *b;
}

// ---------------------------------------------------------------------------------------
// Transformed route.

std::unique_ptr<TransformedVertex[]> g_transformed;
std::unique_ptr<float[]> g_point_inputs;

void setup_sink(const TransformedVertex& a, const TransformedVertex& b, const TransformedVertex& c, void*) {
    raster_setup_triangle(a, b, c);
}

void ffp_trace_draw(const Nv2aMethodState& s) {
    if (!raster_switches().ffp_trace || g_stats.ffp_draws > 4) return;
    const float* M = s.composite;
    LOG_INFO(gpu, "[FFP] batch %u prim %u n %u mode 0x%X clip %ux%u+%u+%u aa %gx%g\n"
                 "  [FFP]   M = %g %g %g %g | %g %g %g %g | %g %g %g %g | %g %g %g %g",
                 g_stats.ffp_draws, s.primitive, s.index_count, s.transform_mode, s.clip_width, s.clip_height,
                 s.clip_x, s.clip_y, double(s.aa_x), double(s.aa_y), M[0], M[1], M[2], M[3], M[4], M[5], M[6], M[7],
                 M[8], M[9], M[10], M[11], M[12], M[13], M[14], M[15]);
    for (uint32_t k = 0; k < 4 && k < s.index_count; ++k) {
        Float4 p;
        fetch_attr(s.arrays[0], s.index_list[k], &p);
        const float* o = g_transformed[k].f;
        LOG_INFO(gpu, "[FFP]   v%u (%g %g %g %g) -> (%g %g %g, w %g)", s.index_list[k], p.x, p.y, p.z, p.w,
                     o[0], o[1], o[2], o[3]);
    }
}

// Every 20,000th vertex-program draw, up to ZUZAZE_VSH_TRACE times: the draw's inputs,
// the viewport and a few program constants, and the first transformed vertices.
void vsh_trace_draw(const Nv2aMethodState& s) {
    static int traces = 0;
    if (traces >= raster_switches().vsh_traces || s.index_count <= 2 || g_stats.program_draws % 20000 != 0) return;
    ++traces;
    LOG_DEBUG(gpu, "[VTRACE] prim %u n %u idx %u %u %u", s.primitive, s.index_count, s.index_list[0],
                 s.index_list[1], s.index_list[2]);
    for (uint32_t i = 0; i < 16; ++i) {
        const VertexArray& a = s.arrays[i];
        if (!a.size) continue;
        Float4 v;
        fetch_attr(a, s.index_list[0], &v);
        LOG_DEBUG(gpu, "[VTRACE]   v%u off %08X type %u size %u stride %u = %g %g %g %g", i, a.offset, a.type,
                     a.size, a.stride, v.x, v.y, v.z, v.w);
    }
    for (uint32_t k : {58u, 59u, 96u, 97u, 112u, 113u, 114u, 115u}) {
        const float* c = vsh_constant(k);
        LOG_DEBUG(gpu, "[VTRACE]   c[%u] %g %g %g %g", k, c[0], c[1], c[2], c[3]);
    }
    for (uint32_t k = 0; k < 3; ++k) {
        const float* o = g_transformed[k].f;
        LOG_DEBUG(gpu, "[VTRACE]   out%u pos %g %g %g %g", k, o[0], o[1], o[2], o[3]);
    }
}

// ---------------------------------------------------------------------------------------
// Renderer batch.

std::unique_ptr<BatchVertex[]> g_batch;
uint32_t g_batch_count = 0;

TextureStageDesc stage_desc(const TextureStageState& t, bool pitch_means_one_level) {
    return {t.address, t.width,  t.height, t.pitch,
            t.format,  t.wrap_u, t.wrap_v, (pitch_means_one_level && t.pitch) ? 1u : t.mip_levels,
            t.filter,  t.palette};
}

void fog_colour_floats(uint32_t c, float out[4]) {
    out[0] = float(c & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float((c >> 16) & 0xFF) / 255.0f;
    out[3] = float(c >> 24) / 255.0f;
}


// ---------------------------------------------------------------------------------------
// What the rasteriser installs besides itself: texture sampling and the register combiners
// behind the pixel pipeline, and the GPU vertex-program path with the CPU routines it needs.

int stage0_texel(const Stage0Sample& smp, uint32_t* argb) {
    TexFootprint fp;
    fp.dsdx = smp.s_x1 - smp.s;
    fp.dtdx = smp.t_x1 - smp.t;
    fp.dsdy = smp.s_y1 - smp.s;
    fp.dtdy = smp.t_y1 - smp.t;
    if (smp.shading) return texture_stage0_texel(smp.shading->stages.tex[0], smp.s, smp.t, &fp, smp.clamp_zero != 0, argb);
    return texture_stage0_texel(smp.s, smp.t, &fp, smp.clamp_zero != 0, argb);
}

int combine(const CombinerPixel& p, float out[4]) {
    if (p.shading) return rc_shade_pixel(*p.shading, p.diffuse, p.specular, p.fog, p.coords, p.coords_x1, p.coords_y1, out);
    return rc_shade_pixel(p.diffuse, p.specular, p.fog, p.coords, p.coords_x1, p.coords_y1, out);
}

int transform_vertex_floats(uint32_t index, float out[32]) {
    TransformedVertex v;
    if (!transform_vertex(index, &v)) return 0;
    static_assert(sizeof v.f == 32 * sizeof(float));
    std::memcpy(out, v.f, sizeof v.f);
    return 1;
}

void ffp_constant_block(uint8_t* block, uint32_t diffuse_attr, uint32_t texture_attr) {
    uint32_t words[kFfpConstantWords];
    ffp_gpu_constants(words, diffuse_attr, texture_attr);
    std::memcpy(block, words, sizeof words);
}

// Face culling as the surface shows the triangle: with y growing downwards a positive doubled
// area A is clockwise on screen. The front face (0x03A0) names the winding of front faces
// (0x900 clockwise, 0x901 counter-clockwise); the cull face (0x039C) 0x404 removes front faces,
// 0x405 back faces, 0x408 both.
bool g_no_cull = false;  // points and lines are never culled
bool culled(float A) {
    if (g_no_cull || !nv2a_shadow(0x0308)) return false;
    const uint32_t face = nv2a_shadow(0x039C);
    if (face == 0x408) return true;
    const bool front = (nv2a_shadow(0x03A0) == 0x900) == (A > 0.0f);
    return face == 0x404 ? front : !front;
}

constexpr uint32_t kShadeFlat = 0x1D00;

// The segments of a line primitive over n list positions: lists in pairs, strips joining each
// position to the next, loops closing back to the first.
template <typename Fn>
void for_each_segment(uint32_t prim, uint32_t n, Fn&& fn) {
    if (prim == 2) {
        for (uint32_t i = 1; i < n; i += 2) fn(i - 1, i);
        return;
    }
    for (uint32_t i = 1; i < n; ++i) fn(i - 1, i);
    if (prim == 3 && n > 2) fn(n - 1, 0);
}

// The point parameters (0x0A30..0x0A4C): the distance scale A, B and C, the smallest and
// largest size (no largest when 0), and the height the scaled size is measured against.
float point_param(uint32_t i) { return f32_from_bits(nv2a_shadow(0x0A30 + 4 * i)); }

// Size in surface pixels of a point: a program's point-size output, or else the point size
// (0x043C, in eighths of a pixel), scaled by the eye distance while the point parameters are
// on (0x0318) in the fixed function; then kept inside the smallest and largest size. `input`
// is the program's output or the eye distance, as transform_vertex gave it.
float point_size(float input, bool program) {
    float size = program ? input : 0.0f;
    if (!(size > 0.0f)) {
        size = static_cast<float>(nv2a_shadow(0x043C) & 0xFFF) / 8.0f;
        if (!program && nv2a_shadow(0x0318)) {
            const float d = input;
            const float q = point_param(0) + point_param(1) * d + point_param(2) * d * d;
            if (q > 0.0f) size *= point_param(5) * std::sqrt(1.0f / q);
        }
    }
    const float lo = point_param(3), hi = point_param(4);
    if (size < lo) size = lo;
    if (hi > 0.0f && size > hi) size = hi;
    return size;
}

// A point as a square of its size around its position, never culled. With point sprites on
// (0x031C) texture stage 3 reads the square from (0, 0) at its top left to (1, 1) at its
// bottom right; the other stages keep the point's coordinates.
template <typename Tri>
void point_quad(const TransformedVertex& p, float input, bool program, Tri&& triangle) {
    if (!(p.f[3] > 0.0f)) {
        g_stats.behind_eye++;
        return;
    }
    const Nv2aMethodState& s = nv2a_state();
    const float size = point_size(input, program);
    if (!(size > 0.0f)) return;
    const float hx = 0.5f * size * std::fmax(1.0f, s.aa_x), hy = 0.5f * size * std::fmax(1.0f, s.aa_y);
    const bool sprite = nv2a_shadow(0x031C) != 0;
    TransformedVertex c[4] = {p, p, p, p};  // top left, top right, bottom left, bottom right
    for (int k = 0; k < 4; ++k) {
        c[k].f[0] += (k & 1) ? hx : -hx;
        c[k].f[1] += (k & 2) ? hy : -hy;
        if (sprite) {
            float* t3 = c[k].f + tv::kTex + 12;
            t3[0] = (k & 1) ? 1.0f : 0.0f;
            t3[1] = (k & 2) ? 1.0f : 0.0f;
            t3[2] = 0.0f;
            t3[3] = 1.0f;
        }
    }
    g_no_cull = true;
    triangle(c[0], c[1], c[2]);
    triangle(c[1], c[3], c[2]);
    g_no_cull = false;
}

// A line segment as a quad one pixel wide along it, each end with its vertex's colours (the
// first's at both ends under flat shading); never culled.
template <typename Tri>
void line_quad(const TransformedVertex& a, const TransformedVertex& b, Tri&& triangle) {
    const Nv2aMethodState& s = nv2a_state();
    const float fx = std::fmax(1.0f, s.aa_x), fy = std::fmax(1.0f, s.aa_y);
    const float dx = (b.f[0] - a.f[0]) / fx, dy = (b.f[1] - a.f[1]) / fy;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 0.0f)) return;
    const float ox = -dy / len * 0.5f * fx, oy = dx / len * 0.5f * fy;
    TransformedVertex c[4] = {a, a, b, b};
    if (nv2a_shadow(0x037C) == kShadeFlat) std::memcpy(c[2].f + tv::kDiffuse, a.f + tv::kDiffuse, 8 * sizeof(float));
    c[3] = c[2];
    for (int k = 0; k < 4; ++k) {
        const float side = (k & 1) ? 1.0f : -1.0f;
        c[k].f[0] += side * ox;
        c[k].f[1] += side * oy;
    }
    g_no_cull = true;
    triangle(c[0], c[1], c[2]);
    triangle(c[1], c[3], c[2]);
    g_no_cull = false;
}

uint32_t g_draw_dumps = 0;  // framebuffer dumps taken after draws

// The first eight screen-space draws that rasterised something are offered to the framebuffer
// dump (which writes only when ZUZAZE_FB_DUMP is set), unless the flips are being dumped.
void dump_after_draw(uint32_t triangles_before) {
    if (g_stats.triangles == triangles_before || g_draw_dumps >= 8 || nv2a_flip_dumps_active()) return;
    ++g_draw_dumps;
    nv2a_dump_framebuffer();
}
}  // namespace


void raster_set_gpu_program_draw(int (*fn)()) { g_gpu_program_draw = fn; }

void raster_install() {
    RasterShading shading;
    shading.capture = &rc_shading_capture;
    shading.stage0_texel = &stage0_texel;
    shading.combine = &combine;
    shading.stage0_direct = &texture_stage0_direct;
    shading.combine_reads = &rc_shade_reads;
    shading.combine_simd_prepare = &rc_simd_prepare;
    shading.combine_span = &rc_simd_rows;
    shading.combine_release = &rc_simd_release;
    raster_set_shading(shading);
    GvsHooks hooks;
    hooks.ffp_inline_enabled = &ffp_inline_enabled;
    hooks.texcoord_attr = &texcoord_attr_find;
    hooks.submit = &render_batch_submit_gpu;
    hooks.transform_vertex = &transform_vertex_floats;
    hooks.fog_factor = &fog_factor;
    hooks.ffp_constants = &ffp_constant_block;
    gvs_set_hooks(hooks);
    raster_set_gpu_program_draw(&gpu_vertex_program_draw);
    nv2a_set_draw_dispatch(&nv2a_draw_screen_space);
    nv2a_set_draw_flush(&raster_flush);
    nv2a_set_draw_state_change(&raster_state_change);
    nv2a_set_depth_buffer_source(&depth_buffer_get);
    nv2a_set_stencil_buffer_source(&stencil_buffer_get);
    nv2a_set_zeta_clear(&zeta_clear);
    nv2a_set_raster_self_test([](const float x[3], const float y[3], uint32_t argb) {
        raster_fill_triangle(x, y, argb, nullptr);
    });
}

void raster_set_draw_untextured(bool untextured) { g_draw_untextured = untextured; }


int ffp_inline_enabled() {
    const Nv2aMethodState& s = nv2a_state();
    if (!s.composite_loaded || (s.transform_mode & 3) == 2) return 0;
    return raster_switches().ffp_inline || !s.inline_source;
}

uint32_t vertex_diffuse_argb(uint32_t index) {
    Float4 c;
    if (!fetch_attr(nv2a_diffuse_array(), index, &c)) return 0xFFFFFFFFu;
    // Truncating conversions, clamped so out-of-range or NaN colours stay defined.
    auto byte = [](float v) { return uint32_t(clamp01(v) * 255.0f); };
    return byte(c.w) << 24 | byte(c.x) << 16 | byte(c.y) << 8 | byte(c.z);
}

int transform_vertex(uint32_t index, TransformedVertex* out, float* point_input) {
    const Nv2aMethodState& s = nv2a_state();
    if (!program_mode()) return ffp_transform_vertex(index, out, point_input);
    Float4 in[16];
    for (uint32_t i = 0; i < 16; ++i) {
        if (s.arrays[i].size) fetch_attr(s.arrays[i], index, &in[i]);
        else in[i] = s.immediate[i];
    }
    if (!nv2a_vsh_interp(in, out, point_input)) return 0;
    float& w = out->f[3];
    if (w == 0.0f && !std::signbit(w)) w = 1.0f;
    out->f[0] *= s.aa_x;
    out->f[1] *= s.aa_y;
    return 1;
}

void nv2a_draw_screen_space() {
    Nv2aMethodState& s = nv2a_state();
    const uint32_t n = s.index_count;
    if (n < (s.primitive == 1 ? 1u : s.primitive <= 4 ? 2u : 3u)) return;
    if (program_mode() || ffp_inline_enabled()) {
        nv2a_draw_transformed();
        return;
    }
    if (!s.clip_width || !s.clip_height) {
        g_stats.skipped_not_screen++;
        return;
    }
    float minx = INFINITY, miny = INFINITY, maxx = -INFINITY, maxy = -INFINITY;
    for (uint32_t i = 0; i < n; ++i) {
        Float4 p;
        if (!fetch_attr(s.arrays[0], s.index_list[i], &p)) {
            g_stats.skipped_not_screen++;
            return;
        }
        minx = std::fmin(minx, p.x);
        maxx = std::fmax(maxx, p.x);
        miny = std::fmin(miny, p.y);
        maxy = std::fmax(maxy, p.y);
    }
    const float fx = std::fmax(1.0f, s.aa_x), fy = std::fmax(1.0f, s.aa_y);
    const float cx = float(s.clip_x), cy = float(s.clip_y);
    if (cx > fx * maxx || fx * minx > cx + float(s.clip_width) || cy > fy * maxy ||
        fy * miny > cy + float(s.clip_height) || (maxx - minx < 8.0f && maxy - miny < 8.0f)) {
        g_stats.skipped_not_screen++;
        return;
    }
    const VertexArray& tc = s.arrays[texcoord_attr_find()];
    bool textured = false;
    if (!(tc.offset && tc.stride)) {
        g_stats.draws_without_coords++;
    } else if (s.tex[0].valid) {
        g_stats.textured_draws++;
        textured = true;
        nv2a_note_texture_use();
    } else {
        g_stats.draws_without_stage++;
    }
    const uint32_t before = g_stats.triangles;
    for_each_triangle(s.primitive, n, [&](uint32_t a, uint32_t b, uint32_t c, uint32_t first) {
        raster_triangle(s.index_list[a], s.index_list[b], s.index_list[c], vertex_diffuse_argb(s.index_list[first]));
    });
    if (renderer_takes_batches()) render_batch_submit(textured);
    if (g_stats.triangles != before && g_stats.triangles % 500 == 0)
        LOG_INFO(gpu, "%u triangles rasterised", g_stats.triangles);
    dump_after_draw(before);
}

void raster_triangle(uint32_t i0, uint32_t i1, uint32_t i2, uint32_t argb) {
    const Nv2aMethodState& s = nv2a_state();
    const float fx = std::fmax(1.0f, s.aa_x), fy = std::fmax(1.0f, s.aa_y);
    const uint32_t idx[3] = {i0, i1, i2};
    Float4 p[3];
    float x[3], y[3], st[6];
    bool textured = true;
    for (int k = 0; k < 3; ++k) {
        if (!fetch_attr(s.arrays[0], idx[k], &p[k])) return;
        x[k] = p[k].x * fx;
        y[k] = p[k].y * fy;
        if (!nv2a_fetch_texcoord0(idx[k], &st[2 * k], &st[2 * k + 1])) textured = false;
    }
    if (!renderer_takes_batches()) {
        raster_fill_triangle(x, y, argb, textured ? st : nullptr);
        return;
    }
    for (int k = 0; k < 3; ++k) {
        BatchVertex* v = batch_vertex_alloc();
        if (!v) return;
        v->x = x[k];
        v->y = y[k];
        v->z = p[k].z;
        v->rhw = p[k].w;
        v->diffuse = vertex_diffuse_argb(idx[k]);
        v->s = textured ? st[2 * k] : 0.0f;
        v->t = textured ? st[2 * k + 1] : 0.0f;
    }
}

void raster_fill_triangle(const float x[3], const float y[3], uint32_t argb, const float* st) {
    raster_flush();  // the held draws lie beneath this triangle
    const Nv2aMethodState& s = nv2a_state();
    const uint32_t bpp = surface_bytes_per_pixel();
    if (bpp != 2 && bpp != 4) return;
    const float x0 = x[0], y0 = y[0], x1 = x[1], y1 = y[1], x2 = x[2], y2 = y[2];
    const float A = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
    if (A == 0.0f || std::isnan(A)) return;
    const RasterShading& sh = raster_shading();
    const bool textured = st && s.tex[0].valid && sh.stage0_texel;
    if (!raster_target_bind()) return;
    const PixelTarget& t = pixel_target();
    const int32_t bx0 = bound_floor(std::fmin(x0, std::fmin(x1, x2)), t.clip_x0, t.clip_x1);
    const int32_t bx1 = bound_ceil(std::fmax(x0, std::fmax(x1, x2)), t.clip_x0, t.clip_x1);
    const int32_t by0 = bound_floor(std::fmin(y0, std::fmin(y1, y2)), t.clip_y0, t.clip_y1);
    const int32_t by1 = bound_ceil(std::fmax(y0, std::fmax(y1, y2)), t.clip_y0, t.clip_y1);
    if (bx0 >= bx1 || by0 >= by1) {
        g_stats.fully_off_surface++;
        return;
    }
    gpu_work_add(4 * uint64_t(bx1 - bx0) * uint64_t(by1 - by0));
    float dsdx = 0, dsdy = 0, dtdx = 0, dtdy = 0;
    if (textured) {
        dsdx = ((st[2] - st[0]) * (y2 - y0) - (st[4] - st[0]) * (y1 - y0)) / A;
        dsdy = ((st[4] - st[0]) * (x1 - x0) - (st[2] - st[0]) * (x2 - x0)) / A;
        dtdx = ((st[3] - st[1]) * (y2 - y0) - (st[5] - st[1]) * (y1 - y0)) / A;
        dtdy = ((st[5] - st[1]) * (x1 - x0) - (st[3] - st[1]) * (x2 - x0)) / A;
    }
    RasterCounters& c = g_filler_counters;
    c = RasterCounters{};
    for (int32_t py = by0; py < by1; ++py) {
        const float cy = float(py) + 0.5f;
        for (int32_t px = bx0; px < bx1; ++px) {
            const float cx = float(px) + 0.5f;
            const float e01 = (x1 - x0) * (cy - y0) - (y1 - y0) * (cx - x0);
            const float e12 = (x2 - x1) * (cy - y1) - (y2 - y1) * (cx - x1);
            const float e20 = (x0 - x2) * (cy - y2) - (y0 - y2) * (cx - x2);
            if (!((e01 >= 0 && e12 >= 0 && e20 >= 0) || (e01 <= 0 && e12 <= 0 && e20 <= 0))) continue;
            uint32_t colour = argb;
            if (textured) {
                Stage0Sample smp{};
                smp.s = (e12 * st[0] + e20 * st[2] + e01 * st[4]) / A;
                smp.t = (e12 * st[1] + e20 * st[3] + e01 * st[5]) / A;
                smp.s_x1 = smp.s + dsdx;
                smp.t_x1 = smp.t + dtdx;
                smp.s_y1 = smp.s + dsdy;
                smp.t_y1 = smp.t + dtdy;
                smp.clamp_zero = 1;
                uint32_t texel;
                if (sh.stage0_texel(smp, &texel)) colour = texel;
            }
            pixel_write(t, px, py, colour, c);
        }
    }
    merge_counters(c);
    g_stats.triangles++;
    nv2a_choose_presenting_surface();
}

void nv2a_draw_transformed() {
    Nv2aMethodState& s = nv2a_state();
    const uint32_t prim = s.primitive;
    const uint32_t n = s.index_count;
    if (g_gpu_program_draw && g_gpu_program_draw()) return;
    if (!g_transformed) {
        g_transformed.reset(new (std::nothrow) TransformedVertex[kNv2aListMax]());
        if (!g_transformed) return;
    }
    // Points also keep what sizes them, beside their records.
    if (prim == 1 && !g_point_inputs) {
        g_point_inputs.reset(new (std::nothrow) float[kNv2aListMax]());
        if (!g_point_inputs) return;
    }
    float* point_inputs = prim == 1 ? g_point_inputs.get() : nullptr;
    for (uint32_t k = 0; k < n; ++k)
        if (!transform_vertex(s.index_list[k], &g_transformed[k], point_inputs ? point_inputs + k : nullptr)) return;
    const float k_near = reinterpret_cast<const float*>(s.constants[59])[2];
    const bool program = program_mode();
    const VertexArray& tc = s.arrays[texcoord_attr_find()];
    const bool untextured = !program && !(tc.offset && tc.stride);
    if (program) {
        g_stats.program_draws++;
        g_stats.program_vertices += n;
        if (raster_switches().vsh_traces > 0) vsh_trace_draw(s);
        for (uint32_t i = 0; i < 16; ++i) {
            const VertexArray& a = s.arrays[i];
            if (a.size && a.stride) note_pair(g_stats.attr_formats, g_stats.attr_format_count, i << 8 | a.size << 4 | a.type);
        }
    } else {
        g_stats.ffp_draws++;
        ffp_trace_draw(s);
    }
    if (s.blend_enable) note_pair(g_stats.blend_pairs, g_stats.blend_pair_count, s.blend_src << 16 | (s.blend_dst & 0xFFFF));
    if (s.tex[0].valid) nv2a_note_texture_use();
    if (prim > 10) return;
    raster_set_draw_untextured(untextured);
    const bool clip_z = clip_near_z_enabled();
    const bool trace = program && nv2a_frame_trace_active();
    auto triangle = [&](const TransformedVertex& a, const TransformedVertex& b, const TransformedVertex& c) {
        const ClipResult r = clip_near_triangle(a, b, c, k_near, clip_z, &setup_sink, nullptr);
        if (r == ClipResult::kBehindEye) g_stats.behind_eye++;
    };
    if (prim == 1) {
        for (uint32_t k = 0; k < n; ++k) point_quad(g_transformed[k], point_inputs[k], program, triangle);
    } else if (prim <= 4) {
        for_each_segment(prim, n, [&](uint32_t a, uint32_t b) { line_quad(g_transformed[a], g_transformed[b], triangle); });
    } else {
        const bool flat = nv2a_shadow(0x037C) == kShadeFlat;
        for_each_triangle(prim, n, [&](uint32_t a, uint32_t b, uint32_t c, uint32_t first) {
            if (trace) {
                const float* p0 = g_transformed[a].f;
                const float last[8] = {p0[0], p0[1], p0[2], p0[3], g_transformed[b].f[0], g_transformed[b].f[1],
                                       g_transformed[c].f[0], g_transformed[c].f[1]};
                nv2a_trace_note_triangle(last);
            }
            if (!flat) {
                triangle(g_transformed[a], g_transformed[b], g_transformed[c]);
                return;
            }
            // Flat shading: the colours of the triangle's first vertex everywhere.
            TransformedVertex v[3] = {g_transformed[a], g_transformed[b], g_transformed[c]};
            const float* from = g_transformed[first].f;
            for (TransformedVertex& x : v) std::memcpy(x.f + tv::kDiffuse, from + tv::kDiffuse, 8 * sizeof(float));
            triangle(v[0], v[1], v[2]);
        });
    }
    raster_draw_end();
    if (renderer_takes_batches()) render_batch_submit(!untextured);
    raster_set_draw_untextured(false);
}

void raster_setup_triangle(const TransformedVertex& a, const TransformedVertex& b, const TransformedVertex& c) {
    const Nv2aMethodState& s = nv2a_state();
    // While bound, the target holds the surface's (which only a flush may change).
    const uint32_t bpp = g_target_bound ? uint32_t(pixel_target().bpp) : surface_bytes_per_pixel();
    if (bpp != 2 && bpp != 4) return;
    const TransformedVertex* v[3] = {&a, &b, &c};
    if (!(a.f[3] > 0.0f) || !(b.f[3] > 0.0f) || !(c.f[3] > 0.0f)) {
        g_stats.behind_eye++;
        return;
    }
    const float x0 = a.f[0], y0 = a.f[1], x1 = b.f[0], y1 = b.f[1], x2 = c.f[0], y2 = c.f[1];
    const float A = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
    if (A == 0.0f || std::isnan(A)) {
        g_stats.degenerate++;
        return;
    }
    if (culled(A)) {
        g_stats.culled++;
        return;
    }
    if (renderer_takes_batches()) {
        for (const TransformedVertex* p : v) {
            BatchVertex* bv = batch_vertex_alloc();
            if (!bv) return;
            batch_vertex_from_transformed(*p, bv);
        }
        return;
    }
    g_stats.x_range[0] = min_num(g_stats.x_range[0], x0);
    g_stats.x_range[1] = max_num(g_stats.x_range[1], x0);
    g_stats.y_range[0] = min_num(g_stats.y_range[0], y0);
    g_stats.y_range[1] = max_num(g_stats.y_range[1], y0);
    g_stats.z_range[0] = min_num(g_stats.z_range[0], a.f[2]);
    g_stats.z_range[1] = max_num(g_stats.z_range[1], a.f[2]);

    if (!g_target_bound) {
        if (!raster_target_bind()) return;
        g_target_bound = true;
        g_binding++;
        g_bound_depth = nullptr;
        g_presenting_chosen = false;
    }
    const PixelTarget& pt = pixel_target();
    const int32_t xmax = std::min(pt.clip_x1, kDepthStride), ymax = std::min(pt.clip_y1, kDepthRows);
    const int32_t xmin = std::min(pt.clip_x0, xmax), ymin = std::min(pt.clip_y0, ymax);
    const int32_t bx0 = bound_floor(min_num(x0, min_num(x1, x2)), xmin, xmax);
    const int32_t bx1 = bound_ceil(max_num(x0, max_num(x1, x2)), xmin, xmax);
    const int32_t by0 = bound_floor(min_num(y0, min_num(y1, y2)), ymin, ymax);
    const int32_t by1 = bound_ceil(max_num(y0, max_num(y1, y2)), ymin, ymax);
    if (bx0 >= bx1 || by0 >= by1) {
        g_stats.off_surface++;
        g_stats.fully_off_surface++;
        return;
    }
    const uint64_t area = uint64_t(bx1 - bx0) * uint64_t(by1 - by0);
    gpu_work_add(4 * area);

    // Set up in place in the bin: the record is written once.
    Bin& bin = bin_with_room();
    BinRecord local;
    BinRecord& r = bin.records ? bin.records[bin.count] : local;
    TriangleSetup& t = r.setup;
    t.guest_base = guest_memory_base;
    t.bpp = int32_t(bpp);
    if (!g_bound_depth && (pt.depth_test || pt.depth_write)) g_bound_depth = depth_buffer_get(1);
    t.depth = g_bound_depth;
    t.textured = s.tex[0].valid && !g_draw_untextured;
    t.combiners = s.combiners_configured && !raster_switches().no_combiners;
    // nv2a_texcoord0_to_texels for the three vertices, its state read once.
    float su = 1.0f, sv = 1.0f;
    const bool scaled = nv2a_texcoord0_scale(&su, &sv);
    for (int i = 0; i < 3; ++i) {
        const float* f = v[i]->f;
        std::memcpy(r.v[i].f, f, kBinVertexBytes);
        t.v[i] = &r.v[i];
        const float iw = 1.0f / f[3];
        t.inv_w[i] = iw;
        float ss = f[tv::kTex], tt = f[tv::kTex + 1];
        if (scaled) {
            ss *= su;
            tt *= sv;
        }
        t.st_over_w[2 * i] = ss * iw;
        t.st_over_w[2 * i + 1] = tt * iw;
        if (t.combiners) {
            float coords[16];  // apart from the record, so the products go four at a time
            for (int k = 0; k < 16; ++k) coords[k] = f[tv::kTex + k] * iw;
            std::memcpy(t.coords_over_w[i], coords, sizeof coords);
            t.fog[i] = fog_factor(f[tv::kFog]);
        }
    }
    if (t.combiners) {
        float fc[4];
        fog_colour_floats(s.fog_colour, fc);
        t.fog_colour[0] = fc[0];
        t.fog_colour[1] = fc[1];
        t.fog_colour[2] = fc[2];
    }
    t.x0 = bx0;
    t.x1 = bx1;
    t.y0 = by0;
    t.y1 = by1;
    t.inv_area = 1.0f / A;
    // The weights' steps are read only by the texel footprint that looks at the neighbouring
    // pixels; six divisions a triangle are saved where the target does not.
    if (pt.combine_reads & kCombineReadsNeighbours) {
        t.grad[0] = -(y2 - y1) / A;
        t.grad[1] = (x2 - x1) / A;
        t.grad[2] = -(y0 - y2) / A;
        t.grad[3] = (x0 - x2) / A;
        t.grad[4] = -(y1 - y0) / A;
        t.grad[5] = (x1 - x0) / A;
    }
    g_stats.set_up++;

    if (bin.records) {
        bin.target_of[bin.count] = static_cast<uint8_t>(bin.target_count - 1);
        bin.count++;
        bin.area += area;
        // The records are seldom in this thread's cache: the lines the set-up of the triangle
        // after next writes are asked for now, for writing.
        if (bin.count + 1 < kBinTriangles) {
            const BinRecord& next = bin.records[bin.count + 1];
            const char* first = reinterpret_cast<const char*>(&next.setup);
            for (size_t line = 0; line < offsetof(TriangleSetup, coords_over_w); line += 64)
                prefetch_line_for_writing(first + line);
            for (const TransformedVertex& nv : next.v) prefetch_line_for_writing(nv.f);
        }
    } else {
        RasterCounters rc;
        raster_span_pixels(t, t.y0, 1, rc);
        merge_counters(rc);
    }
    g_stats.triangles++;
    if (!g_presenting_chosen) {
        nv2a_choose_presenting_surface();
        g_presenting_chosen = true;
    }
}

int32_t raster_default_thread_count() {
    const std::optional<int32_t> n = gpu_config().raster_threads;
    return clamp_threads(n ? *n : int32_t(std::thread::hardware_concurrency()) - 4);
}

int32_t raster_thread_count() {
    if (!raster_pool_threads()) raster_pool_start(raster_default_thread_count());
    return raster_pool_threads();
}

void raster_set_thread_count(int32_t n) {
    finish_all();
    raster_pool_start(clamp_threads(n));
}

void raster_draw_end() {
    if (!nv2a_draw_holding()) raster_flush();
    else if (raster_thread_count() > 1 && filling_bin().area >= kBinPostArea) post_filling_bin();
}

void raster_flush() {
    post_filling_bin();
    finish_all();
    g_target_bound = false;
    if (const RasterShading& sh = raster_shading(); sh.combine_release) sh.combine_release();
}

void raster_state_change() {
    // The binned triangles keep their bin's copy of the target, with the state their texels and
    // combiners are shaded under; the next one binds anew.
    g_target_bound = false;
}

// ---------------------------------------------------------------------------------------
// Renderer batch.

BatchVertex* batch_vertex_alloc() {
    if (!g_batch) {
        g_batch.reset(new (std::nothrow) BatchVertex[kBatchVertices]());
        if (!g_batch) return nullptr;
    }
    // Triangles are taken whole: the first vertex of a triangle needs room for all three.
    if (g_batch_count % 3 == 0 && g_batch_count + 3 > kBatchVertices) return nullptr;
    return &g_batch[g_batch_count++];
}

uint32_t render_batch_vertex_count() { return g_batch_count; }

void batch_vertex_from_transformed(const TransformedVertex& tvx, BatchVertex* out) {
    const float* f = tvx.f;
    out->x = f[0];
    out->y = f[1];
    out->z = f[2];
    out->rhw = 1.0f / f[3];
    out->diffuse = pack_argb(f[4], f[5], f[6], f[7]);
    out->s = f[tv::kTex];
    out->t = f[tv::kTex + 1];
    nv2a_texcoord0_to_texels(&out->s, &out->t);
    std::memcpy(out->specular, f + tv::kSpecular, 16);
    std::memcpy(out->tex, f + tv::kTex, 64);
    out->fog = fog_factor(f[tv::kFog]);
}

namespace {
// Builds the batch around `count` vertices and hands it to the renderer's draw-batch slot.
void submit_batch(bool textured, uint32_t count, const GpuVertexBatch* gpu) {
    const RendererOps* r = nv2a_renderer();
    const Nv2aMethodState& s = nv2a_state();
    RenderBatch b{};
    nv2a_target_state(&b.target);
    nv2a_raster_state(&b.raster_state);
    b.vertices = gpu ? nullptr : g_batch.get();  // the GPU path brings its own vertex data
    b.count = count;
    b.raster = &b.raster_state;
    b.gpu = gpu;
    if (s.combiners_configured && (program_mode() || ffp_inline_enabled())) {
        b.combiners = &s.combiner;
        fog_colour_floats(s.fog_colour, b.fog_colour);
        for (uint32_t i = 0; i < 4; ++i) {
            b.stage_block[i] = stage_desc(s.tex[i], false);
            if (s.tex[i].valid) b.stage_flags |= 1u << i;
            b.stage_control[i] = s.tex[i].control0;
            for (uint32_t k = 0; k < 6; ++k) b.bump[i][k] = f32_from_bits(nv2a_shadow(0x1B28 + 64 * i + 4 * k));
        }
        b.stages = b.stage_block;
    }
    if (textured && s.tex[0].valid) {
        b.stage0_copy = stage_desc(s.tex[0], true);
        b.stage0 = &b.stage0_copy;
    }
    r->draw_batch(b.target, b);
    g_stats.triangles += b.count / 3;
    nv2a_choose_presenting_surface();
}
}  // namespace

void render_batch_submit(bool textured) {
    const RendererOps* r = nv2a_renderer();
    if (!g_batch_count || !r || !r->draw_batch) return;
    submit_batch(textured, g_batch_count - g_batch_count % 3, nullptr);
    g_batch_count = 0;
}

void render_batch_submit_gpu(const GpuVertexBatch& gpu, uint32_t vertex_count) {
    const RendererOps* r = nv2a_renderer();
    if (!vertex_count || !r || !r->draw_batch) return;
    const VertexArray& tc = nv2a_state().arrays[texcoord_attr_find()];
    submit_batch(program_mode() || (tc.offset && tc.stride), vertex_count, &gpu);
}

void raster_reset() {
    finish_all();
    g_stats = RasterStats{};
    empty(filling_bin());
    g_target_bound = false;
    g_batch_count = 0;
    g_draw_untextured = false;
    g_draw_dumps = 0;
    depth_buffer_pool_reset();
}
