// The surface clear, the flip hand-off to the game window and the scan-out decisions for
// titles that draw without flipping.
#include <algorithm>
#include <cstdio>

#include "host/core/guest_memory.h"
#include "host/gpu/gpu_env.h"
#include "host/gpu/nv2a_aperture.h"
#include "host/gpu/nv2a_surface.h"
#include "host/gpu/nv2a_formats.h"
#include "host/gpu/nv2a_method_names.h"
#include "host/gpu/frame_sink.h"
#include "host/gpu/nv2a_render.h"
#include "host/gpu/nv2a_scanout.h"
#include "host/gpu/nv2a_report.h"
#include "host/platform/clock.h"
#include "host/platform/log.h"

namespace {
FrameSink g_sink;
RasterSelfTestFn g_self_test = nullptr;
bool g_clear_refusal_logged = false, g_present_refusal_logged = false;
uint32_t g_swapless_logs = 0, g_noflip_logs = 0;
// The poller's idle checks on the GPU clock, whose gaps tell a stop of the process; no look
// before the first check.
RunningTime g_idle_checks;
uint32_t g_clear_colours[8] = {};
uint32_t g_clear_colour_count = 0;
bool g_self_test_logged = false;

constexpr uint64_t kMs = 1'000'000;

uint32_t line_step(const Nv2aMethodState& s) { return s.aa_y > 1.5f ? 2 : 1; }

// The current colour surface as the scan-out would show it.
ScanoutFrame current_frame(const Nv2aMethodState& s, uint32_t address) {
    ScanoutFrame f;
    f.address = address;
    f.pitch = s.color_pitch;
    f.width = s.clip_x + s.clip_width;
    f.height = s.clip_y + s.clip_height;
    f.color_format = s.surface_format & 0xF;
    f.bytes_per_pixel = surface_bytes_per_pixel();
    f.line_step = line_step(s);
    return f;
}

// The recorded presenting surface, at `address` with `pitch`.
ScanoutFrame presenting_frame(const PresentingSurface& p, uint32_t address, uint32_t pitch) {
    ScanoutFrame f;
    f.address = address;
    f.pitch = pitch;
    f.width = p.clip_x + p.width;
    f.height = p.clip_y + p.height;
    f.color_format = p.color_format;
    f.bytes_per_pixel = p.bpp;
    f.line_step = p.line_step;
    return f;
}

void sink_scanout(const ScanoutFrame& f) {
    if (g_sink.set_scanout) g_sink.set_scanout(f);
}

// Once per run for each of "clear" and "present": the refused range with its real end, and
// the method that put the surface there (its address) or made it that large (its size).
void log_refusal(bool* logged, const char* what, uint32_t lo, uint64_t hi, uint32_t method) {
    if (*logged) return;
    *logged = true;
    const GpuGuestLayout& l = gpu_guest_layout();
    LOG_INFO(gpu, "REFUSING to %s surface 0x%08X..0x%08llX (set by %s): that overlaps the loaded image "
                 "(0x%08X..0x%08X), a thread stack, or is outside guest memory.\n  [GPU]   SET_SURFACE_COLOR_OFFSET is "
                 "a DMA-object offset, not a guest VA, and this executor treats it as one. Writing here would destroy "
                 "the title's own code and globals.",
                 what, lo, static_cast<unsigned long long>(hi), nv2a_method_label(method), l.image_start, l.image_end);
}

void refuse_clear(uint32_t lo, uint64_t hi) {
    log_refusal(&g_clear_refusal_logged, "clear", lo, hi, surface_refusal_method(lo));
}

void store_pixel(GuestVa va, uint32_t bpp, uint32_t value) {
    if (bpp == 4) store32(va, value);
    else if (bpp == 2) store16(va, static_cast<uint16_t>(value));
    else store8(va, static_cast<uint8_t>(value));
}

void software_clear(Nv2aMethodState& s, uint32_t flags) {
    if (!(flags & 0xF0)) return;
    const uint32_t bpp = surface_bytes_per_pixel();
    if (!s.color_offset || !s.color_pitch || !s.clip_height || !bpp) return;
    const uint32_t base = nv2a_translate_address(s.color_offset);
    const uint64_t bytes = uint64_t{s.clip_y + s.clip_height} * s.color_pitch;
    if (!gpu_surface_range_ok(base, bytes)) {
        refuse_clear(base, uint64_t{base} + bytes);
        return;
    }
    s.clears++;
    const uint32_t c = s.color_clear;
    const uint32_t value =
        bpp == 2 ? (((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x1F)) : c;
    const ClearRect r = nv2a_clear_rect();
    if (surface_swizzled()) {
        const uint32_t sw = surface_swizzled_width(), sh = surface_swizzled_height();
        const MortonMasks m = morton_masks(sw, sh);
        // The swizzled surface spans sw x sh pixels; keep every write inside the checked range
        // when the clip is smaller than the swizzled size.
        if (!gpu_surface_range_ok(base, uint64_t{sw} * sh * bpp)) {
            refuse_clear(base, base + uint64_t{sw} * sh * bpp);
            return;
        }
        for (uint32_t y = r.y0; y < r.y1; ++y)
            for (uint32_t x = r.x0; x < r.x1; ++x) store_pixel(base + morton_index(x, y, m) * bpp, bpp, value);
    } else {
        // A clip wider than the pitch would leave the row; the range check covers whole rows.
        const uint32_t x1 = std::min<uint32_t>(r.x1, s.color_pitch / bpp);
        for (uint32_t y = r.y0; y < r.y1; ++y) {
            const GuestVa row = base + y * s.color_pitch;
            for (uint32_t x = r.x0; x < x1; ++x) store_pixel(row + x * bpp, bpp, value);
        }
    }
    if (s.clears % 100 == 0) LOG_INFO(gpu, "clear #%u", s.clears);
    bool seen = false;
    for (uint32_t i = 0; i < g_clear_colour_count; ++i) seen |= g_clear_colours[i] == c;
    if (!seen && g_clear_colour_count < 8) {
        g_clear_colours[g_clear_colour_count++] = c;
        LOG_INFO(gpu, "clear colour 0x%08X -> surface 0x%08X (%ubpp)", c, s.color_offset, bpp);
    }
    if (gpu_switches().raster_test && g_self_test && s.clip_width && s.clip_height) {
        const float w = static_cast<float>(s.clip_width), h = static_cast<float>(s.clip_height);
        const float xs[3] = {0.5f * w, 0.85f * w, 0.15f * w}, ys[3] = {0.15f * h, 0.85f * h, 0.85f * h};
        g_self_test(xs, ys, 0xFFFF00FFu);
        if (!g_self_test_logged) {
            g_self_test_logged = true;
            LOG_INFO(gpu, "raster self-test: triangle (%.0f,%.0f) (%.0f,%.0f) (%.0f,%.0f) into 0x%08X %ubpp",
                         0.5 * w, 0.15 * h, 0.85 * w, 0.85 * h, 0.15 * w, 0.85 * h, base, bpp);
        }
    }
    if (s.flip_count == 0 && s.last_flip_ns == 0) sink_scanout(current_frame(s, base));
    if (g_sink.window_start) g_sink.window_start();
}

}  // namespace

void gpu_set_frame_sink(const FrameSink& sink) { g_sink = sink; }

ClearRect nv2a_clear_rect() {
    const Nv2aMethodState& s = nv2a_state();
    ClearRect r{s.clip_x, s.clip_y, s.clip_x + s.clip_width, s.clip_y + s.clip_height};
    if (!surface_swizzled()) return r;
    // A swizzled surface takes the last clear rectangle once both of its methods were written
    // (they hold inclusive limits in the pixels the surface clip is given in), and only its own
    // swizzled size limits it.
    if ((s.clear_rect_mask & 3) == 3) {
        const uint32_t fx = s.aa_x > 1.5f ? 2 : 1, fy = s.aa_y > 1.5f ? 2 : 1;
        r = {(s.clear_rect_h & 0xFFFF) * fx, (s.clear_rect_v & 0xFFFF) * fy, ((s.clear_rect_h >> 16) + 1) * fx,
             ((s.clear_rect_v >> 16) + 1) * fy};
    }
    r.x1 = std::min(r.x1, surface_swizzled_width());
    r.y1 = std::min(r.y1, surface_swizzled_height());
    r.x0 = std::min(r.x0, r.x1);
    r.y0 = std::min(r.y0, r.y1);
    return r;
}

void nv2a_set_raster_self_test(RasterSelfTestFn fn) { g_self_test = fn; }

int nv2a_clear_surface(uint32_t flags) {
    Nv2aMethodState& s = nv2a_state();
    const RendererOps* r = nv2a_renderer();
    if (r && r->clear) {
        if (!s.color_offset || !s.color_pitch || !s.clip_height || !surface_bytes_per_pixel()) return 0;
        RenderTargetState t;
        RenderRasterState rs;
        nv2a_target_state(&t);
        nv2a_raster_state(&rs);
        if (!gpu_surface_range_ok(t.color_address, uint64_t{s.clip_y + s.clip_height} * s.color_pitch)) {
            refuse_clear(t.color_address, t.color_address + uint64_t{s.clip_y + s.clip_height} * s.color_pitch);
            return 0;
        }
        s.clears++;
        const ClearRect rect = nv2a_clear_rect();
        return r->clear(t, rs, flags, s.color_clear, s.zeta_clear, &rect);
    }
    software_clear(s, flags);
    return 0;
}

// Presents `frame` (its address untranslated) to the window; false when it is refused.
static bool flip_to_window(ScanoutFrame frame) {
    if (!frame.address) return false;
    frame.address = nv2a_translate_address(frame.address);
    // The window reads the surface's rows; without a known height, those of a 480-row screen.
    const uint64_t bytes = uint64_t{frame.pitch} * (frame.height ? frame.height : 480);
    if (!gpu_guest_range_ok(frame.address, bytes)) {
        log_refusal(&g_present_refusal_logged, "present", frame.address, frame.address + bytes,
                    gpu_guest_range_ok(frame.address, 1) ? 0x020C : 0x0210);
        return false;
    }
    sink_scanout(frame);
    if (nv2a_reg_load(nv2a::kRamdacGammaEnable)) frame.gamma = nv2a_reg_ptr(nv2a::kRamdacGammaTable);
    if (g_sink.post_frame) g_sink.post_frame(frame);
    return true;
}

namespace {
// The flip's frame, chosen at the flip and handed to the window when it is shown.
struct DueFrame {
    bool pending = false;
    ScanoutFrame frame;
};
DueFrame g_due;
}  // namespace

static void flip_with(int hook_arg, const uint32_t* override_surface, const uint32_t* override_pitch) {
    Nv2aMethodState& s = nv2a_state();
    if (FlipHook hook = nv2a_flip_hook()) hook(hook_arg);
    s.draws_at_last_presentation = s.draws;
    s.last_presentation_ns = gpu_now_ns();
    g_due.pending = false;
    if (s.color_pitch == 0) return;
    ScanoutFrame frame = current_frame(s, s.color_offset);
    if (override_surface) {
        frame = presenting_frame(s.presenting, *override_surface, *override_pitch);
    } else if (s.presenting.offset) {
        frame = presenting_frame(s.presenting, s.presenting.offset, s.presenting.pitch);
    }
    g_due = {true, frame};
}

void nv2a_flip_begin(int hook_arg) { flip_with(hook_arg, nullptr, nullptr); }

void nv2a_flip_show() {
    if (!g_due.pending) return;
    g_due.pending = false;
    if (FlipHook hook = nv2a_flip_hook()) hook(kFlipHookShow);
    if (flip_to_window(g_due.frame) && nv2a_flip_dumps_active()) nv2a_dump_framebuffer();
}

void nv2a_flip(int hook_arg) {
    nv2a_flip_begin(hook_arg);
    nv2a_flip_show();
}

int scanout_flip_gate(uint64_t now) {
    const uint64_t gate = gpu_switches().scanout_flip_gate_ms;
    const uint64_t last = nv2a_state().last_flip_ns;
    return gate && last && now - last < gate * kMs ? 1 : 0;
}

namespace {

// The poller looks many times a millisecond: a gap of a second or more since its last look is
// a time the host did not run (Ctrl+Z and fg, a debugger, a paused machine), not one the title
// went without a flip or a draw. The stamps the checks measure from move on by the gap, so a
// stop neither presents a frame nor says the title stopped flipping.
void leave_out_a_stop(Nv2aMethodState& s, uint64_t now) {
    if (g_idle_checks.last_ns == 0) {
        g_idle_checks.start_at(now);
        return;
    }
    const uint64_t skipped = g_idle_checks.skipped_ns;
    g_idle_checks.look_at(now);
    const uint64_t gap = g_idle_checks.skipped_ns - skipped;
    if (gap == 0) return;
    for (uint64_t* stamp : {&s.last_flip_ns, &s.last_presentation_ns, &s.idle_flip_ns})
        if (*stamp) *stamp = std::min(*stamp + gap, now);  // a stamp taken within the gap: now
}

}  // namespace

void scanout_idle_check() {
    Nv2aMethodState& s = nv2a_state();
    const GpuSwitches& sw = gpu_switches();
    const uint64_t now = gpu_now_ns();
    leave_out_a_stop(s, now);
    const PresentingSurface& p = s.presenting;
    const bool big_or_unknown = p.width == 0 || p.height == 0 || (p.width > 319 && p.height > 239);
    if (sw.scanout_stall_ms > 0 && s.draws != s.draws_at_last_presentation &&
        (p.offset || s.color_offset) && big_or_unknown) {
        const uint64_t f = s.last_flip_ns, pr = s.last_presentation_ns;
        if (f == 0 && pr == 0) {
            s.last_presentation_ns = now;
        } else if (now - f >= sw.scanout_stall_ms * kMs && now - (f > pr ? f : pr) > 32'999'999) {
            if (g_swapless_logs < 4) {
                g_swapless_logs++;
                LOG_INFO(gpu, "swapless scanout (draws %u, %llu ms since last flip)", s.draws,
                             static_cast<unsigned long long>((now - f) / kMs));
            }
            s.idle_flip_pending = false;
            if (s.last_presented_surface && s.draws - s.last_presented_draws < 4096) {
                const uint32_t surf = s.last_presented_surface, pitch = s.last_presented_pitch;
                flip_with(kFlipHookScanout, &surf, &pitch);
                nv2a_flip_show();
            } else {
                nv2a_flip(kFlipHookScanout);
            }
        }
    }
    if (s.idle_flip_pending) {
        if (s.draws == s.idle_flip_draws) {
            if (scanout_flip_gate(now)) {
                s.idle_flip_pending = false;
            } else if (now - s.idle_flip_ns >= sw.scanout_idle_ms * kMs) {
                if (!(s.last_presentation_ns && now - s.last_presentation_ns < 16 * kMs)) {
                    s.idle_flip_pending = false;
                    if (g_noflip_logs < 24) {
                        g_noflip_logs++;
                        LOG_INFO(gpu, "no-flip scanout (draws %u)", s.draws);
                    }
                    nv2a_flip(kFlipHookScanout);
                }
            }
        } else {
            s.idle_flip_draws = s.draws;
            s.idle_flip_ns = now;
        }
    }
}

uint32_t walk_vblank_snapshot() {
    const uint32_t v = gpu_vblank_count();
    nv2a_state().vblank_snapshot = v;
    return v;
}

void nv2a_scanout_reset() {
    g_sink = FrameSink{};
    g_due = DueFrame{};
    g_clear_refusal_logged = g_present_refusal_logged = false;
    g_swapless_logs = g_noflip_logs = 0;
    g_idle_checks = RunningTime{};
    g_clear_colour_count = 0;
    g_self_test_logged = false;
}
