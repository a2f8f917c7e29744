// End of frame and the diagnostics around every draw: frame reports, the CSV of timings,
// the texture trace, the draw dump (requested by a trigger file) and the untransformed warning.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/core/guest_memory.h"
#include "host/gpu/bmp.h"
#include "host/gpu/nv2a_aperture.h"
#include "host/gpu/raster.h"
#include "host/platform/clock.h"
#include "host/platform/files.h"
#include "host/render/d3d11_backend.h"
#include "host/render/d3d11_internal.h"
#include "host/render/d3d11_targets.h"
#include "host/platform/log.h"
#include "host/render/render_config.h"

namespace {

// Collects the renderer's diagnostics batch by batch and turns them into log lines, CSV rows and
// an image dump when a frame ends. d3d11_draw_hooks inspects a batch for the trace, dump and
// warning, while code elsewhere adds to the counters through the reference from d3d11_stats.
// d3d11_end_frame then writes the CSV row, folds the frame's timings into running sums, clears
// them and at intervals calls report. That order matters, because the row and the sums need the
// values before they are cleared. The state is file-wide and unlocked, so calls must not overlap.
constexpr const char* kTrigger = "analysis/draw_dump.trigger";

// The fields have different lifetimes: map, upload and draw timings are cleared at every frame
// end, draw_callback, readback and the decode counts at every report, and gpu_batches only by
// d3d11_frame_reset.
D3d11Stats g_stats{};
uint32_t g_frame = 0;

// Running sums of the per-frame values between two reports.
struct Sums {
    // All in clock ticks. The two peaks hold the largest single value since the last report, the
    // rest are totals.
    uint64_t map_vb, map_cb, map_rc, upload, draw_api, state_cache, vb_peak, cb_peak;
    uint32_t discard, no_overwrite;
};
Sums g_sums{};
bool g_reported = false;
uint32_t g_report_frame = 0, g_report_batches = 0;
uint64_t g_report_ticks = 0;

uint32_t g_dump = 0;  // frames still to dump
uint32_t g_draws_since_poll = 0, g_dumped_draw = 0;

int g_trace_read = 0;
uint32_t g_trace = 0, g_trace_batches = 0;

bool g_warned = false;

int g_csv_read = 0;
std::FILE* g_csv = nullptr;
// draw_callback and readback keep growing between reports, so the CSV subtracts their values at
// the previous frame end: 900 ticks now against 700 then gives 200 for this frame.
uint64_t g_csv_prev = 0, g_csv_callback = 0, g_csv_readback = 0;

// With a 10,000,000 Hz counter, 25,000 ticks give 2.5 ms.
double ms(uint64_t ticks) { return 1000.0 * static_cast<double>(ticks) / static_cast<double>(platform_counter_frequency()); }

bool take_trigger() {
    // A pipe there is no trigger: opening it would hold the frame until a writer came.
    if (!platform::file_readable_regular(kTrigger)) return false;
    // Removing the file consumes the request, so one trigger starts one dump.
    std::remove(kTrigger);
    return true;
}

void log_dump_draw(const RenderTargetState& t, const RenderBatch& b) {
    // The bounds start inverted, so the first ordinary value replaces both; a batch without
    // vertices logs them as they stand here.
    float lo[6] = {1e30f, 1e30f, 1e30f, 1e30f, 1e30f, 1e30f}, hi[6] = {-1e30f, -1e30f, -1e30f, -1e30f, -1e30f, -1e30f};
    for (uint32_t i = 0; b.vertices && i < b.count; ++i) {
        const BatchVertex& v = b.vertices[i];
        const float f[6] = {v.x, v.y, v.z, v.rhw, v.tex[0][0], v.tex[0][1]};
        for (int k = 0; k < 6; ++k) {
            if (f[k] < lo[k]) lo[k] = f[k];
            if (f[k] > hi[k]) hi[k] = f[k];
        }
    }
    // Stands in for an absent stage, which then logs as zeros instead of being dereferenced.
    const TextureStageDesc z{};
    const TextureStageDesc& s = b.stage0 ? *b.stage0 : z;
    const TextureStageDesc& s0 = b.stages && (b.stage_flags & 1) ? b.stages[0] : z;
    const RenderRasterState& r = *b.raster;
    LOG_INFO(render, "[DRAW] f%u #%u surf=%08X n=%u x=%.0f..%.0f y=%.0f..%.0f z=%.3f..%.3f w=%.3g..%.3g "
                 "uv=(%.3f..%.3f,%.3f..%.3f) tex=%08X fmt=%X %ux%u addr=%u/%u rc=%d st0=%08X fmt0=%X %ux%u addr0=%u/%u "
                 "cull=%u/%X front=%X",
                 g_frame, g_dumped_draw++, t.color_address, b.count, lo[0], hi[0], lo[1], hi[1], lo[2], hi[2], lo[3], hi[3],
                 lo[4], hi[4], lo[5], hi[5], s.address, s.format, s.width, s.height, s.wrap_u, s.wrap_v, b.combiners ? 1 : 0,
                 s0.address, s0.format, s0.width, s0.height, s0.wrap_u, s0.wrap_v, r.cull_enable, r.cull_face, r.front_face);
}

void warn_untransformed_batch(const RenderTargetState& t, const RenderBatch& b) {
    if (g_warned || !b.count || !b.vertices || b.gpu) return;
    float xlo = 1e30f, xhi = -1e30f, wlo = 1e30f, whi = -1e30f;
    for (uint32_t i = 0; i < b.count; ++i) {
        const BatchVertex& v = b.vertices[i];
        // A zero rhw becomes w = 0, which pulls wlo under 0.5 and so keeps the batch from being
        // reported.
        const float w = v.rhw != 0 ? 1.0f / v.rhw : 0.0f;
        if (v.x < xlo) xlo = v.x;
        if (v.x > xhi) xhi = v.x;
        if (w < wlo) wlo = w;
        if (w > whi) whi = w;
    }
    // Looks for w near 1 on every vertex together with an x span no screen-space batch would
    // normally have: on a 640-wide target the span must exceed 1280. g_warned limits this to one
    // line until the reset.
    if (wlo >= 0.5f && whi <= 1.5f && xhi - xlo > 2.0f * static_cast<float>(t.width)) {
        g_warned = true;
        LOG_INFO(render, "WARN TAL-8 untransformed world-space batch x=%.0f..%.0f w=%.3g..%.3g (set ZUZAZE_FFP_INLINE=1 "
                     "/ check FFP inline)",
                     xlo, xhi, wlo, whi);
    }
}

// The last target, read back now and written top-down as a 32-bit BMP.
void dump_last_target() {
    RenderTargetEntry* found = nullptr;
    for (uint32_t i = 0; i < kRenderTargets; ++i) {
        RenderTargetEntry* e = rt_entry(i);
        if (e->color && e->target.color_address == g_stats.last_target) found = e;
    }
    // Counted down before the search result is tested, so a dump ends even if the target is gone.
    // Left set, it would retry every frame and keep the draw hook from polling the trigger.
    --g_dump;
    if (!found) return;
    rt_readback_now(found);
    const RenderTargetState& t = found->target;
    // The last row counts only its pixels, not its full pitch, so a surface ending right at the
    // limit passes. For 640x480 with pitch 2560 that is 2560 * 479 + 2560 = 1,228,800 bytes. The
    // 64-bit sum cannot wrap.
    if (!gpu_surface_range_ok(t.color_address, uint64_t{t.pitch} * (t.height - 1) + uint64_t{t.width} * 4)) return;
    std::vector<uint32_t> rows(size_t{t.width} * t.height);
    for (uint32_t y = 0; y < t.height; ++y) guest_read(t.color_address + y * t.pitch, &rows[size_t{y} * t.width], size_t{t.width} * 4);
    char name[64];
    std::snprintf(name, sizeof name, "analysis/draw_dump_f%u.bmp", g_frame);
    bmp_write_file(name, bmp_encode_32_top_down(t.width, t.height, rows.data()));
}

void write_csv_line(uint64_t now) {
    if (!g_csv_read) {
        // Set before the open, so an empty path or a failed open is not tried again until
        // d3d11_frame_reset.
        g_csv_read = 1;
        if (const char* path = render_config().render_csv.c_str(); *path) {
            g_csv = platform::file_fopen_write_regular(path);
            if (g_csv)
                std::fprintf(g_csv,
                             "qpc,frame,interval_ms,draw_callback_ms,readback_ms,map_write_ms,map_read_ms,map_vb_ms,map_cb_ms,"
                             "map_rc_ms,upload_ms,texture_decode_ms,draw_api_ms,state_cache_ms,map_peak_ms,map_vb_peak_ms,"
                             "map_cb_peak_ms,vb_discard,vb_no_overwrite\n");
        }
    }
    if (!g_csv) return;
    const D3d11Stats& s = g_stats;
    // Runs before g_frame is advanced, hence the + 1. The first row has no earlier timestamp and
    // gets an interval of 0.
    std::fprintf(g_csv, "%lld,%u,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%u,%u\n",
                 static_cast<long long>(now), g_frame + 1, g_csv_prev ? ms(now - g_csv_prev) : 0.0,
                 ms(s.draw_callback - g_csv_callback), ms(s.readback - g_csv_readback), ms(s.map_write), ms(s.map_read),
                 ms(s.map_vb), ms(s.map_cb), ms(s.map_rc), ms(s.upload), ms(s.tex_decode), ms(s.draw_api), ms(s.state_cache),
                 ms(s.map_peak), ms(s.map_vb_peak), ms(s.map_cb_peak), s.vb_discard, s.vb_no_overwrite);
    // Flushing each row keeps the finished ones if the process dies.
    std::fflush(g_csv);
}

void report(uint64_t now) {
    LOG_INFO(render, "completed frame %u; GPU draw batches %u", g_frame, g_stats.gpu_batches);
    D3d11Stats& s = g_stats;
    // The first report only sets the baseline. Later ones divide by the frames since: after frame
    // 3, the report at frame 300 averages over 297. The comparison also rules out a division by
    // zero.
    if (g_reported && g_frame > g_report_frame) {
        const double n = g_frame - g_report_frame;
        LOG_INFO(render, "[PERF] frames=%u wall=%.1fms/frame draws=%.0f/frame submit=%.2fms/frame readback=%.2fms/frame (%lld "
                     "syncs) tex_decodes=%.1f/frame (%.1f from render targets, %.0f texels/frame)",
                     g_frame - g_report_frame, ms(now - g_report_ticks) / n, (s.gpu_batches - g_report_batches) / n,
                     ms(s.draw_callback) / n, ms(s.readback) / n, static_cast<long long>(s.readback_runs), s.decodes / n,
                     s.rt_decodes / n, s.texels / n);
        LOG_INFO(render, "[PERF] draw_split map_vb=%.2fms map_cb=%.2fms map_rc=%.2fms upload=%.2fms draw=%.2fms state=%.2fms "
                     "/frame (vb_peak=%.2fms cb_peak=%.2fms discard=%u no_ow=%u)",
                     ms(g_sums.map_vb) / n, ms(g_sums.map_cb) / n, ms(g_sums.map_rc) / n, ms(g_sums.upload) / n,
                     ms(g_sums.draw_api) / n, ms(g_sums.state_cache) / n, ms(g_sums.vb_peak), ms(g_sums.cb_peak),
                     g_sums.discard, g_sums.no_overwrite);
    }
    g_reported = true;
    g_report_frame = g_frame;
    g_report_batches = s.gpu_batches;
    g_report_ticks = now;
    // The CSV baselines must drop to zero together with these counters, or the next row's unsigned
    // subtraction would wrap.
    s.draw_callback = s.readback = s.readback_runs = s.decodes = s.rt_decodes = s.texels = 0;
    g_csv_callback = g_csv_readback = 0;
    g_sums = Sums{};
}

}  // namespace

D3d11Stats& d3d11_stats() { return g_stats; }
uint32_t d3d11_frame_count() { return g_frame; }

void d3d11_map_timed(uint64_t ticks, uint64_t* total, uint64_t* peak) {
    g_stats.map_write += ticks;
    *total += ticks;
    if (ticks > *peak) *peak = ticks;
    // Keeps the frame's overall peak beside the caller's own. When `peak` already points at
    // map_peak, as in the stream-output check, this changes nothing.
    if (ticks > g_stats.map_peak) g_stats.map_peak = ticks;
}

void d3d11_draw_hooks(const RenderTargetState& t, const RenderBatch& b) {
    // Looks for the file on every 16th draw only, to spare the file system. This also catches a
    // request when no flip ever comes, since d3d11_end_frame would not run then.
    if (!g_dump && (g_draws_since_poll++ & 15) == 15 && take_trigger()) {
        g_dump = 1;
        LOG_INFO(render, "[DRAW] dumping from draw %u (frame %u, no flip yet)", g_stats.gpu_batches, g_frame);
    }
    if (!g_trace_read) {
        g_trace_read = 1;
        g_trace = render_config().trace_texture;
    }
    if (g_trace && ((b.stage0 && b.stage0->address == g_trace) ||
                    (b.stages && (b.stage_flags & 1) && b.stages[0].address == g_trace)))
        LOG_DEBUG(render, "[TRACE] f%u tex %08X into %08X n=%u gpu=%d", g_frame, g_trace, t.color_address, b.count,
                     b.gpu ? 1 : 0);
    if (g_dump) log_dump_draw(t, b);
    warn_untransformed_batch(t, b);
}

void d3d11_end_frame() {
    d3d11_apply_pending();
    if (g_trace) {
        LOG_DEBUG(render, "[TRACE] flip f%u last_target %08X draws %u", g_frame, g_stats.last_target,
                     g_stats.gpu_batches - g_trace_batches);
        g_trace_batches = g_stats.gpu_batches;
    }
    // Must come before the trigger is polled below: a request found there is for the next frame,
    // whose draws have not been logged yet.
    if (g_dump) dump_last_target();
    if (take_trigger()) {
        g_dump = 1;
        g_dumped_draw = 0;
        LOG_INFO(render, "[DRAW] dumping frame %u", g_frame + 1);
    }
    const uint64_t now = d3d11_ticks();
    write_csv_line(now);
    g_csv_prev = now;
    D3d11Stats& s = g_stats;
    g_sums.map_vb += s.map_vb;
    g_sums.map_cb += s.map_cb;
    g_sums.map_rc += s.map_rc;
    g_sums.upload += s.upload;
    g_sums.draw_api += s.draw_api;
    g_sums.state_cache += s.state_cache;
    if (s.map_vb_peak > g_sums.vb_peak) g_sums.vb_peak = s.map_vb_peak;
    if (s.map_cb_peak > g_sums.cb_peak) g_sums.cb_peak = s.map_cb_peak;
    g_sums.discard += s.vb_discard;
    g_sums.no_overwrite += s.vb_no_overwrite;
    // Safe to clear only now that the CSV row and g_sums have taken the values.
    s.map_write = s.map_read = s.map_vb = s.map_cb = s.map_rc = s.upload = s.tex_decode = s.draw_api = s.state_cache = 0;
    s.map_peak = s.map_vb_peak = s.map_cb_peak = 0;
    s.vb_discard = s.vb_no_overwrite = 0;
    g_csv_callback = s.draw_callback;
    g_csv_readback = s.readback;
    ++g_frame;
    // Reports after frames 1, 2 and 3, then at 300, 600 and so on.
    if (g_frame <= 3 || g_frame % 300 == 0) report(now);
}

void d3d11_frame_reset() {
    g_stats = D3d11Stats{};
    g_frame = 0;
    g_sums = Sums{};
    g_reported = false;
    g_report_frame = g_report_batches = 0;
    g_report_ticks = 0;
    g_dump = g_draws_since_poll = g_dumped_draw = 0;
    g_trace_read = 0;
    g_trace = g_trace_batches = 0;
    g_warned = false;
    // With the file closed and g_csv_read back at 0, the next frame end reads the path and opens
    // it again.
    if (g_csv) std::fclose(g_csv);
    g_csv = nullptr;
    g_csv_read = 0;
    g_csv_prev = g_csv_callback = g_csv_readback = 0;
}
