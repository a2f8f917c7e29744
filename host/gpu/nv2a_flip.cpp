// Renderer registration, the state snapshots handed to it, the flip sequence and flip pacing.
#include <atomic>
#include <chrono>
#include <cstdio>

#include "host/gpu/gpu_env.h"
#include "host/gpu/nv2a_surface.h"
#include "host/gpu/nv2a_flip.h"
#include "host/gpu/nv2a_render.h"
#include "host/gpu/nv2a_scanout.h"
#include "host/gpu/nv2a_report.h"
#include "host/platform/log.h"

namespace {
const RendererOps* g_ops = nullptr;
FlipHook g_flip_hook = nullptr;
FlipPacing& g_pacing = flip_pacing();
std::atomic<uint32_t> g_hold_due{0};

constexpr uint64_t kClockRunningNs = 100'000'000;  // a vblank seen within 100 ms
constexpr uint64_t kHoldLimitNs = 100'000'000;

// Samples the vblank count; returns whether the vblank clock counts as running.
bool sample_vblank(uint64_t now, uint32_t* count) {
    FlipPacing& f = g_pacing;
    const uint32_t v = gpu_vblank_count();
    if (v != f.last_vblank) {
        f.last_vblank = v;
        f.last_vblank_change_ns = now;
    }
    *count = v;
    return f.last_vblank_change_ns != 0 && now - f.last_vblank_change_ns < kClockRunningNs;
}

// The hold ends: its flip's blank counts as reached and the flip's frame is shown now. A flip
// that comes while the one before still holds (the segment walk does not stop at a hold) ends
// that hold this way before it chooses its own frame.
void release_hold() {
    FlipPacing& f = g_pacing;
    if (!f.hold_active) return;
    f.base = f.target;
    f.hold_active = false;
    g_hold_due.store(0);
    nv2a_flip_show();
}

// The hold ends at the flip's vertical blank (or gives up), its time counted.
void end_hold(uint64_t now) {
    FlipPacing& f = g_pacing;
    if (now > f.hold_start_ns) f.held_ns += now - f.hold_start_ns;
    release_hold();
}

uint32_t aa_factor(float f) { return f > 1.5f ? 2 : 1; }
}  // namespace

FlipHook nv2a_flip_hook() { return g_flip_hook; }

void register_render_backend(const RendererOps* ops, FlipHook hook) {
    g_ops = ops;
    g_flip_hook = ops ? hook : nullptr;
}

const RendererOps* nv2a_renderer() { return g_ops; }

void nv2a_target_state(RenderTargetState* out) {
    const Nv2aMethodState& s = nv2a_state();
    RenderTargetState t;
    t.color_address = nv2a_translate_address(s.color_offset);
    t.width = s.clip_width;
    t.height = s.clip_height;
    t.pitch = s.color_pitch;
    t.bpp = surface_bytes_per_pixel();
    t.aa_x = aa_factor(s.aa_x);
    t.aa_y = aa_factor(s.aa_y);
    t.zeta_format = (s.surface_format >> 4) & 0xF;
    if (((s.surface_format >> 8) & 0xF) == 2) {
        t.swizzled_width = surface_swizzled_width();
        t.swizzled_height = surface_swizzled_height();
    }
    *out = t;
}

void nv2a_raster_state(RenderRasterState* out) {
    const Nv2aMethodState& s = nv2a_state();
    *out = RenderRasterState{s.blend_enable,
                             s.blend_src,
                             s.blend_dst,
                             s.blend_equation,
                             s.blend_colour,
                             s.alpha_test_enable,
                             s.alpha_func,
                             s.alpha_ref,
                             s.depth_test_enable,
                             s.depth_func,
                             s.depth_write_enable,
                             s.color_mask,
                             nv2a_shadow(0x0308),
                             nv2a_shadow(0x039C),
                             nv2a_shadow(0x03A0),
                             s.zeta_offset ? nv2a_translate_address(s.zeta_offset) : 0,
                             nv2a_shadow(0x0394),
                             nv2a_shadow(0x0398),
                             nv2a_shadow(0x032C),
                             nv2a_shadow(0x0364),
                             nv2a_shadow(0x0368),
                             nv2a_shadow(0x036C),
                             nv2a_shadow(0x0360),
                             nv2a_shadow(0x0370),
                             nv2a_shadow(0x0374),
                             nv2a_shadow(0x0378)};
}

void nv2a_choose_presenting_surface() {
    Nv2aMethodState& s = nv2a_state();
    // A swizzled surface is a render target (a texture in the making), never a scan-out:
    // drawing into one leaves the choice to the next linear surface.
    if (((s.surface_format >> 8) & 0xF) == 2) return;
    PresentingSurface& p = s.presenting;
    const uint64_t current = uint64_t{s.clip_width} * s.clip_height;
    if (!s.flipped_since_choice && p.offset && current < uint64_t{p.width} * p.height) return;
    p = {s.color_offset, s.color_pitch, s.clip_x,  s.clip_y, s.clip_width, s.clip_height, surface_bytes_per_pixel(),
         s.surface_format & 0xF, s.aa_y > 1.5f ? 2u : 1u};
    s.flipped_since_choice = false;
}

void nv2a_flip_marker(uint32_t p) {
    if ((p & 0x1F) != 1) return;
    g_pacing.marker_seen = true;
    g_pacing.marker_interval = (p >> 5) & 7;
    g_pacing.marker_immediate = (p >> 8) & 1;
}


void flip_pacing_step(uint32_t v, bool permitted, uint64_t now) {
    FlipPacing& f = g_pacing;
    release_hold();
    uint32_t c = 1, b = 0;
    if (f.marker_seen) {
        c = f.marker_interval;
        b = f.marker_immediate;
        if (c == 0 && b == 0) c = 1;
    } else {
        f.flips_without_marker++;
    }
    f.marker_seen = false;
    f.iv[c < 3 ? c : 3]++;
    if (c != 0 && permitted) {
        // The first flip counts its interval from the blank it comes in, as every later flip
        // counts from the blank of the one before: each waits for a blank of its own.
        if (!f.primed) {
            f.primed = true;
            f.base = v;
        }
        f.target = f.base + c;
        if (gpu_switches().flip_pacing == 2 && b == 0 && v >= f.target) f.target = v + 1;
        if (v < f.target) {
            f.holds++;
            f.hold_active = true;
            f.hold_start_vblank = v;
            f.hold_start_ns = now;
            g_hold_due.store(f.target);
        } else {
            f.base = v;
        }
    } else {
        f.primed = true;
        f.base = v;
    }
}

void nv2a_flip_stall() {
    Nv2aMethodState& s = nv2a_state();
    const uint64_t now = gpu_now_ns();
    uint32_t vblank;
    const bool clock_running = sample_vblank(now, &vblank);
    if (nv2a_frame_trace_active())
        LOG_DEBUG(gpu, "[FTRACE] FLIP_STALL presenting %08X (color now %08X)", s.presenting.offset,
                     s.color_offset);
    s.flip_read = s.flip_write;
    frame_counter_note_bump();
    s.idle_flip_pending = false;
    release_hold();
    nv2a_flip_begin(kFlipHookFlip);
    s.last_flip_ns = now;
    s.flipped_since_choice = true;
    if (g_ops && g_ops->end_frame) g_ops->end_frame();
    if (gpu_switches().exec_verbose && s.flip_count <= 8)
        LOG_DEBUG(gpu, "flip %u: read=%u write=%u", s.flip_count, s.flip_read, s.flip_write);
    if (gpu_switches().flip_pacing) flip_pacing_step(s.vblank_snapshot, clock_running && !s.walk_in_call, now);
    // The console shows the frame at the blank its flip waits for: a flip that holds shows it
    // when the hold ends, any other now.
    if (!g_pacing.hold_active) nv2a_flip_show();
}

int flip_hold_poll() {
    scanout_idle_check();
    FlipPacing& f = g_pacing;
    if (!f.hold_active) return 0;
    const uint64_t now = gpu_now_ns();
    uint32_t v;
    const bool running = sample_vblank(now, &v);
    if (v >= f.target) {
        end_hold(now);
        return 0;
    }
    if (running && now - f.hold_start_ns < kHoldLimitNs) return 1;
    if (running && v != f.hold_start_vblank) f.hold_timeouts++;
    else f.clock_stops++;
    end_hold(now);
    return 0;
}

void nv2a_render_reset() {
    nv2a_flip_reset();
    nv2a_scanout_reset();
}

uint32_t flip_hold_due() { return g_hold_due.load(); }

void nv2a_flip_reset() {
    g_ops = nullptr;
    g_flip_hook = nullptr;
    g_pacing = FlipPacing{};
    g_hold_due.store(0);
}
