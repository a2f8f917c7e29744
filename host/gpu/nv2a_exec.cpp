// The kelvin method executor: every (subchannel, method, parameter) the walker decodes lands
// here and updates Nv2aMethodState.
#include "host/gpu/nv2a_exec.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "host/core/contig_arena.h"
#include "host/core/guest_atomic.h"
#include "host/core/guest_memory.h"
#include "host/core/memory_layout.h"
#include "host/gpu/gpu_env.h"
#include "host/gpu/gpu_limits.h"
#include "host/gpu/nv2a_aperture.h"
#include "host/gpu/nv2a_draw.h"
#include "host/gpu/nv2a_formats.h"
#include "host/gpu/nv2a_flip.h"
#include "host/gpu/nv2a_render.h"
#include "host/gpu/nv2a_scanout.h"
#include "host/gpu/nv2a_report.h"
#include "host/gpu/nv2a_fence.h"
#include "host/gpu/texture_shadow.h"
#include "host/gpu/vertex_program.h"
#include "host/platform/log.h"

namespace {
// The one method state that all the functions below read and write. It has no lock, so calls that
// change it must not overlap. The three callbacks after it are atomic and can be installed
// independently of it.
Nv2aMethodState g_state;
std::atomic<Nv2aDepthBufferFn> g_depth_source{nullptr};
std::atomic<Nv2aStencilBufferFn> g_stencil_source{nullptr};
std::atomic<Nv2aZetaClearFn> g_zeta_clear{nullptr};

float as_float(uint32_t u) { return f32_from_bits(u); }

// Runs once, before the first method is stored, so that method's own value replaces a default
// rather than being overwritten by it. Shadow entries are indexed by method address divided by
// four. The bounds start inverted (minimum 1e30, maximum -1e30), which stands for an empty box:
// the first ordinary coordinate replaces both ends.
void apply_defaults(Nv2aMethodState& s) {
    s.defaults_applied = true;
    s.aa_x = s.aa_y = 1.0f;
    s.shadow[0x364 >> 2] = 0x207;
    s.shadow[0x36C >> 2] = 255;
    s.shadow[0x360 >> 2] = 255;
    s.shadow[0x370 >> 2] = s.shadow[0x374 >> 2] = s.shadow[0x378 >> 2] = 0x1E00;
    s.color_mask = 0x01010101;
    for (Float4& a : s.immediate) a.w = 1.0f;
    s.min_x = s.min_y = 1e30f;
    s.max_x = s.max_y = -1e30f;
}

// Keeps one row for each distinct method address. unhandled_index stores the row number plus one,
// so zero means that no row exists yet. The subchannel is not part of the key: the same address on
// two subchannels shares a row. The total goes up even when no row can be added.
void record_unhandled(Nv2aMethodState& s, uint32_t method, uint32_t param) {
    s.unhandled_total++;
    const uint32_t key = (method >> 2) & 0x7FF;
    uint16_t& idx = s.unhandled_index[key];
    if (idx == 0) {
        if (s.unhandled_rows >= 2048) return;
        s.unhandled[s.unhandled_rows] = {method, 0, 0};
        idx = static_cast<uint16_t>(++s.unhandled_rows);
    }
    UnhandledMethod& row = s.unhandled[idx - 1];
    row.count++;
    row.last = param;
}

// Appends to a cursor, whichever address in the 0B00-0B7C window the word came through. With the
// load slot at 5, eight words fill slots 5 and 6 and leave the cursor at slot 7, word 0. Words
// beyond the last slot are dropped but still advance the cursor. Each stored word changes the
// generation, which is how a decoded copy of the program is known to be stale.
void program_word(Nv2aMethodState& s, uint32_t value) {
    if (s.program_load_slot < kVshSlots) {
        s.program_generation++;
        s.program[s.program_load_slot][s.program_word] = value;
    }
    if (++s.program_word == 4) {
        s.program_word = 0;
        s.program_load_slot++;
    }
}

// Works like program_word, with four components to a constant and its own cursor. Out-of-range
// words are discarded while the cursor keeps moving. The dump waits for component 3, when the
// whole constant has been loaded.
void constant_word(Nv2aMethodState& s, uint32_t value) {
    if (s.constant_load < kVshConstants) {
        s.constants[s.constant_load][s.constant_component] = value;
        if (s.constant_component == 3 && s.constant_load > 63 && vsh_dump_enabled()) vsh_dump_constant(s.constant_load);
    } else if (vsh_dump_enabled()) {
        vsh_dump_dropped_constant(s.constant_load);
    }
    if (++s.constant_component == 4) {
        s.constant_component = 0;
        s.constant_load++;
    }
}

void texture_stage_method(Nv2aMethodState& s, uint32_t method, uint32_t p) {
    // Each stage has a block of 0x40 bytes. Method 0x1B44 gives rel 0x44: stage 1, register 0x04.
    const uint32_t rel = method - 0x1B00;
    TextureStageState& t = s.tex[rel >> 6];
    switch (rel & 0x3F) {
    case 0x00: t.address = nv2a_translate_address(p); break;
    case 0x04:
        t.format = (p >> 8) & 0xFF;
        t.cube_map = (p >> 2) & 1;
        t.border_source = (p >> 3) & 1;
        t.mip_levels = (p >> 16) & 0xF;
        // These formats carry their size as powers of two in the format word: a field of 8 gives
        // 256 texels. For other formats width and height are left alone here and come from
        // register 0x1C.
        if (texture_coords_normalised(t.format)) {
            t.width = 1u << ((p >> 20) & 0xF);
            t.height = 1u << ((p >> 24) & 0xF);
        }
        break;
    case 0x08:
        t.wrap_u = p & 0xF;
        t.wrap_v = (p >> 8) & 0xF;
        break;
    case 0x0C: t.control0 = p; break;
    case 0x10: t.pitch = p >> 16; break;
    case 0x14: t.filter = p; break;
    case 0x1C:
        t.width = p >> 16;
        t.height = p & 0xFFFF;
        break;
    case 0x20: t.palette = nv2a_translate_address(p & ~0x3Fu); break;
    case 0x24: t.border_colour = p; break;
    default: break;
    }
    // Validity is worked out again after every register, because they can arrive in any order and
    // a stage becomes usable only when the last needed piece is in. Swizzled formats and formats
    // 12, 14 and 15 do not need a pitch; the rest do.
    const bool fmt_ok = nv2a_format_is_swizzled(t.format) || t.format == 12 || t.format == 14 || t.format == 15 ||
                        t.pitch != 0;
    t.valid = (t.address && t.width && t.height && fmt_ok) ? 1 : 0;
}

void write_report(Nv2aMethodState& s, uint32_t param) {
    // Only the low 24 bits of the parameter are the report's offset. The record is 16 bytes: a
    // 64-bit stamp, the 32-bit value and a zero word. The counter advances even when the address
    // is rejected, so later stamps do not depend on whether this one was written; a counter of 2
    // stamps 2000.
    const uint32_t va = nv2a_translate_address(param & 0xFFFFFF);
    if (!gpu_guest_range_ok(va, 16)) {
        LOG_INFO(gpu, "report address 0x%08X is outside guest memory; not written", va);
        s.report_counter++;
        return;
    }
    store64(va, s.report_counter * 1000);
    store32(va + 8, s.report_value);
    store32(va + 12, 0);
    s.report_counter++;
}

void wait_for_idle(Nv2aMethodState& s) {
    // Does not block. It decides whether this idle could end a frame, and if so marks a flip as
    // pending with the current time and draw count. Nothing is marked without new draws since the
    // last presentation, without a surface, for a presenting surface of known size under 320x240,
    // or when the flip gate answers 1. A repeated call marks it again with newer values.
    if (s.draws == s.draws_at_last_presentation) return;
    if (s.presenting.offset == 0 && s.color_offset == 0) return;
    const PresentingSurface& p = s.presenting;
    if (p.width && p.height && (p.width < 320 || p.height < 240)) return;
    const uint64_t now = gpu_now_ns();
    if (scanout_flip_gate(now) == 1) return;
    s.idle_flip_pending = true;
    s.idle_flip_ns = now;
    s.idle_flip_draws = s.draws;
}

void set_color_offset(Nv2aMethodState& s, uint32_t p) {
    const PresentingSurface& ps = s.presenting;
    // Leaving the presenting surface for another target records it as the last one presented, with
    // its pitch and the draw count so far. The test needs the old offset, so it must come before
    // the assignment below. Surfaces under 320x240 are not recorded.
    if (p != s.color_offset && ps.offset == s.color_offset && ps.width >= 320 && ps.height >= 240) {
        s.last_presented_surface = ps.offset;
        s.last_presented_pitch = ps.pitch;
        s.last_presented_draws = s.draws;
    }
    s.color_offset = p;
}

void clear_method(Nv2aMethodState& s, uint32_t p) {
    if (nv2a_frame_trace_active())
        LOG_DEBUG(gpu, "[FTRACE] clear %X surf %08X %ux%u colour %08X", p, s.color_offset, s.clip_width,
                     s.clip_height, s.color_clear);
    gpu_work_add(uint64_t{s.clip_width} * s.clip_height);
    nv2a_clear_surface(p);
    const RendererOps* r = nv2a_renderer();
    // Bit 0 asks for depth and bit 1 for stencil. With neither set, or with a renderer that draws
    // batches itself, the software buffers below are not touched.
    if (!(p & 3) || (r && r->draw_batch)) return;
    const uint32_t zeta_format = (s.surface_format >> 4) & 0xF;
    // The host depth and stencil buffers are cleared whole, whatever the clear rectangle or the
    // surface's size: the zeta surface in guest memory is never drawn into, so the buffer is all
    // there is of it, and a draw on a larger surface later must not find depths left from before.
    Nv2aZetaClear z{};
    z.x0 = 0;
    z.x1 = kDepthBufferStride;
    z.y0 = 0;
    z.y1 = kDepthBufferRows;
    if (p & 1) {
        Nv2aDepthBufferFn src = g_depth_source.load(std::memory_order_relaxed);
        if ((z.depth = src ? src(1) : nullptr)) {
            // The value stays in the surface's integer units, not scaled to 0..1. Format 1 uses
            // the low 16 bits; otherwise depth is the upper 24 bits and stencil the low 8, so
            // 0xFFFFFF00 clears depth to 16777215 and stencil to 0.
            z.depth_value = static_cast<float>(zeta_format == 1 ? (s.zeta_clear & 0xFFFF) : (s.zeta_clear >> 8));
            gpu_work_add(kDepthBufferEntries);
        }
    }
    // A 16-bit depth surface has no stencil.
    if ((p & 2) && zeta_format != 1) {
        Nv2aStencilBufferFn src = g_stencil_source.load(std::memory_order_relaxed);
        if ((z.stencil = src ? src(1) : nullptr)) z.stencil_value = static_cast<uint8_t>(s.zeta_clear & 0xFF);
    }
    if (!z.depth && !z.stencil) return;
    // z lives on this stack frame, so an installed function must finish with it, or copy it,
    // before returning.
    if (Nv2aZetaClearFn fn = g_zeta_clear.load(std::memory_order_relaxed)) fn(z);
    else nv2a_zeta_clear_rows(z, z.y0, z.y1);
}

// Subchannel-0 methods of the kelvin class.
void kelvin_method(Nv2aMethodState& s, uint32_t m, uint32_t p) {
    // Address ranges are tested first, then single methods in the switch; what neither takes is
    // offered to the immediate-vertex handler. Combiner words are packed by group, not by address:
    // 0-7 from 0AC0, 8-15 from 0260, 16-23 from 1E40, 24-31 from 0AA0, 32-39 from 0A60, 40-47 from
    // 0A80, and 48-53 from single methods.
    if (m >= 0x0260 && m <= 0x027C) { s.combiner.w[8 + ((m - 0x0260) >> 2)] = p; return; }
    if (m >= 0x0680 && m <= 0x06BC) { s.composite[(m - 0x0680) >> 2] = as_float(p); s.composite_loaded = 1; return; }
    // This and the next three ranges write fixed constants directly, without moving the constant
    // load cursor. Method 0x09D4 sets component 1 of constant 57.
    if (m >= 0x09D0 && m <= 0x09DC) { vsh_set_constant_component(57, (m & 0xF) >> 2, p); return; }
    if (m >= 0x0A20 && m <= 0x0A2C) { vsh_set_constant_component(59, (m & 0xF) >> 2, p); return; }
    if (m >= 0x0A50 && m <= 0x0A5C) { vsh_set_constant_component(56, (m & 0xF) >> 2, p); return; }
    if (m >= 0x0AF0 && m <= 0x0AFC) { vsh_set_constant_component(58, (m & 0xF) >> 2, p); return; }
    if (m >= 0x0A60 && m <= 0x0A7C) { s.combiner.w[32 + ((m - 0x0A60) >> 2)] = p; return; }
    if (m >= 0x0A80 && m <= 0x0A9C) { s.combiner.w[40 + ((m - 0x0A80) >> 2)] = p; return; }
    if (m >= 0x0AA0 && m <= 0x0ABC) { s.combiner.w[24 + ((m - 0x0AA0) >> 2)] = p; return; }
    if (m >= 0x0AC0 && m <= 0x0ADC) { s.combiner.w[(m - 0x0AC0) >> 2] = p; return; }
    if (m >= 0x0B00 && m <= 0x0B7C) { program_word(s, p); return; }
    if (m >= 0x0B80 && m <= 0x0BFC) { constant_word(s, p); return; }
    if (m >= 0x1720 && m <= 0x175C) { s.arrays[(m - 0x1720) >> 2].offset = nv2a_translate_address(p); return; }
    if (m >= 0x1760 && m <= 0x179C) {
        // Size code 7 is stored as 3. For example, 0x1072 gives type 2, size 3 and a stride of 16
        // bytes.
        VertexArray& a = s.arrays[(m - 0x1760) >> 2];
        a.type = p & 0xF;
        a.size = (p >> 4) & 0xF;
        if (a.size == 7) a.size = 3;
        a.stride = (p >> 8) & 0xFF;
        return;
    }
    if (m >= 0x1E40 && m <= 0x1E5C) { s.combiner.w[16 + ((m - 0x1E40) >> 2)] = p; return; }

    switch (m) {
    case 0x0100:
        if (gpu_switches().flip_pacing) {
            if (p) nv2a_flip_marker(p);
        } else {
            record_unhandled(s, m, p);
        }
        return;
    case 0x0110: wait_for_idle(s); return;
    case 0x0120:
        s.flip_read = p;
        if (nv2a_frame_trace_active()) LOG_DEBUG(gpu, "[FTRACE] P_READ %u", p);
        return;
    case 0x0124:
        s.flip_write = p;
        if (nv2a_frame_trace_active()) LOG_DEBUG(gpu, "[FTRACE] P_WRITE %u", p);
        return;
    case 0x0128: s.flip_modulo = p; return;
    case 0x012C:
        // A modulo of zero means no wrapping, which also avoids dividing by zero. With a modulo of
        // 3, a write index of 2 goes back to 0.
        s.flip_write = s.flip_modulo ? (s.flip_write + 1) % s.flip_modulo : s.flip_write + 1;
        s.flip_count++;
        nv2a_frame_trace_flip();
        return;
    case 0x0130: nv2a_flip_stall(); return;
    // surface_clip_update takes no arguments, so the new value has to be in the state before the
    // call. surface_extent_method remembers which of these methods came last.
    case 0x0200: s.surface_clip_h = p; s.surface_extent_method = m; surface_clip_update(); return;
    case 0x0204: s.surface_clip_v = p; s.surface_extent_method = m; surface_clip_update(); return;
    case 0x0208: s.surface_format = p; s.surface_extent_method = m; surface_clip_update(); return;
    case 0x020C: s.color_pitch = p & 0xFFFF; s.surface_extent_method = m; return;
    case 0x0210:
        if (nv2a_frame_trace_active()) LOG_DEBUG(gpu, "[FTRACE] color offset -> %08X", p);
        set_color_offset(s, p);
        return;
    case 0x0214: s.zeta_offset = p; return;
    case 0x0288: s.combiner.w[48] = p; return;
    case 0x028C: s.combiner.w[49] = p; return;
    case 0x029C: s.fog_mode = p; return;
    case 0x02A4: s.fog_enable = p; return;
    case 0x02A8: s.fog_colour = p; return;
    case 0x0300: s.alpha_test_enable = p; return;
    case 0x0304: s.blend_enable = p; return;
    case 0x030C: s.depth_test_enable = p; return;
    case 0x033C: s.alpha_func = p; return;
    case 0x0340: s.alpha_ref = p; return;
    case 0x0344: s.blend_src = p; return;
    case 0x0348: s.blend_dst = p; return;
    case 0x034C: s.blend_colour = p; return;
    case 0x0350: s.blend_equation = p; return;
    case 0x0354: s.depth_func = p; return;
    case 0x0358: s.color_mask = p; return;
    case 0x035C: s.depth_write_enable = p; return;
    case 0x09C0: s.fog_param0 = as_float(p); return;
    case 0x09C4: s.fog_param1 = as_float(p); return;
    case 0x17C8: s.report_value = 0; return;
    case 0x17CC: s.pass_count_enable = p; return;
    case 0x17D0: write_report(s, p); return;
    case 0x17F8: s.shader_clip_mode = p; return;
    case 0x17FC: nv2a_begin_end(p); return;
    case 0x1800: case 0x1808: case 0x1810: case 0x1818: nv2a_gather(m, p); return;
    case 0x1D8C: s.zeta_clear = p; return;
    case 0x1D90: s.color_clear = p; return;
    case 0x1D94: clear_method(s, p); return;
    // The mask records which halves of the clear rectangle have been given: bit 0 for horizontal,
    // bit 1 for vertical.
    case 0x1D98: s.clear_rect_h = p; s.clear_rect_mask |= 1; return;
    case 0x1D9C: s.clear_rect_v = p; s.clear_rect_mask |= 2; return;
    case 0x1E20: s.combiner.w[50] = p; return;
    case 0x1E24: s.combiner.w[51] = p; return;
    case 0x1E60: s.combiner.w[52] = p; s.combiners_configured = true; return;
    case 0x1E70: s.combiner.w[53] = p; return;
    case 0x1E94: s.transform_mode = p; return;
    case 0x1E98: s.constant_write_enable = p; return;
    // Restarting at word 0 abandons a partly loaded slot, so the next word begins the new slot.
    case 0x1E9C: s.program_load_slot = p; s.program_word = 0; return;
    case 0x1EA0:
        // The generation changes only when the start really moves, so repeating the same start
        // does not make a decoded program stale.
        if (p != s.program_start) {
            s.program_generation++;
            s.program_start = p;
        }
        return;
    case 0x1EA4:
        s.constant_load = p;
        s.constant_component = 0;
        if (vsh_dump_enabled()) LOG_INFO(gpu, "[VSH] constant load -> c[%u]", p);
        return;
    default: break;
    }
    // A non-zero result means that the word was taken as vertex data; otherwise it is counted as
    // unhandled.
    if (!nv2a_vertex_immediate(m, p)) record_unhandled(s, m, p);
}
}  // namespace

Nv2aMethodState& nv2a_state() { return g_state; }

void nv2a_state_reset() {
    // Rebuilds the object in place, so references from nv2a_state() keep pointing at the same
    // storage. The installed depth, stencil and clear callbacks are separate and survive the
    // reset.
    g_state.~Nv2aMethodState();
    new (&g_state) Nv2aMethodState();
    vsh_decode_reset();  // the generation starts again, so an old decode could look current
}

void nv2a_set_depth_buffer_source(Nv2aDepthBufferFn fn) { g_depth_source.store(fn); }
void nv2a_set_stencil_buffer_source(Nv2aStencilBufferFn fn) { g_stencil_source.store(fn); }
void nv2a_set_zeta_clear(Nv2aZetaClearFn fn) { g_zeta_clear.store(fn); }

void nv2a_zeta_clear_rows(const Nv2aZetaClear& z, uint32_t row_begin, uint32_t row_end) {
    // Clamping lets callers split a clear into bands without knowing its extent: for a clear of
    // rows 0-480, the band 400-600 becomes 400-480. An empty overlap must return here, because the
    // depth path fills its first row without a further test.
    row_begin = std::max(row_begin, z.y0);
    row_end = std::min(row_end, z.y1);
    if (row_begin >= row_end) return;
    // Unsigned, so x1 must not be below x0.
    const uint32_t n = z.x1 - z.x0;
    if (z.depth) {
        // The first row is filled value by value and copied into the others: copies of whole rows
        // run several times faster than the plain fill.
        float* first = z.depth + row_begin * kDepthBufferStride + z.x0;
        std::fill(first, first + n, z.depth_value);
        for (uint32_t y = row_begin + 1; y < row_end; ++y)
            std::memcpy(z.depth + y * kDepthBufferStride + z.x0, first, n * sizeof(float));
    }
    if (z.stencil)
        for (uint32_t y = row_begin; y < row_end; ++y)
            std::memset(z.stencil + y * kDepthBufferStride + z.x0, z.stencil_value, n);
}

void vsh_set_constant_component(uint32_t k, uint32_t i, uint32_t value) {
    if (k < kVshConstants && i < 4) g_state.constants[k][i] = value;
}

int nv2a_const_fast(uint32_t method, uint32_t param) {
    // A result of 0 means nothing was changed and the word still has to go through
    // nv2a_exec_method, which also applies the defaults. The shortcut skips that function's
    // held-draw handling and tracing, and does not check that the method lies in the constant
    // window.
    if (!gpu_switches().const_fast || !g_state.defaults_applied) return 0;
    g_state.shadow[(method >> 2) & 0x7FF] = param;
    constant_word(g_state, param);
    return 1;
}

void nv2a_exec_method(uint32_t subchannel, uint32_t method, uint32_t param) {
    Nv2aMethodState& s = g_state;
    // Keeps a word-aligned address below 0x2000, so that the address divided by four fits the 2048
    // shadow entries.
    method &= 0x1FFC;
    // Held draws are shaded before anything they read changes or their pixels can be seen; a
    // change of the state later draws are drawn with leaves them under their own.
    if (!nv2a_method_keeps_held_draws(subchannel, method)) {
        if (nv2a_method_changes_draw_state_only(subchannel, method)) nv2a_draw_state_change();
        else nv2a_draw_flush();
    }
    if (gpu_switches().fence_exec) {
        // Looked up again for each method, since the guest words it is found through can change.
        // The release store makes earlier memory writes visible to a thread that acquires the new
        // fence value. A fence written here skips the shadow and the trace; with no address found,
        // the method takes the ordinary path.
        s.fence_address = fence_word_address();
        if (subchannel == 0 && method == 0x1D70 && s.fence_address) {
            guest_store_release32(s.fence_address, param);
            return;
        }
    }
    if (!s.defaults_applied) apply_defaults(s);
    // Stored after the defaults and before dispatch, so the shadow holds the raw parameter even
    // for methods nothing handles.
    if (subchannel == 0) s.shadow[(method >> 2) & 0x7FF] = param;
    nv2a_trace_method(subchannel, method, param);

    if (subchannel == 0 && method >= 0x1B00 && method <= 0x1BFC) {
        texture_stage_method(s, method, param);
        // Only stage 0 lies at or below 0x1B3C; the other stages are not passed on.
        if (method <= 0x1B3C) texture_method_shadow(method, param);
        return;
    }
    if (subchannel == 5 && method == 0x0310 && gpu_switches().walk_dma) {
        uint32_t value = param;
        if (s.fence_address == 0) {
            // Bits 2-6 are replaced by the low five bits of the guest's fence word, leaving the
            // rest of the parameter as it was. A fence of 0x23 gives 3, stored as 0x0C. Without a
            // resolvable fence the parameter is stored unchanged.
            if (GuestVa fence = fence_word_address())
                value = (value & ~0x7Cu) | ((guest_load_acquire32(fence) & 0x1F) << 2);
        }
        nv2a_reg_store(nv2a::kPgraphFenceCopy, value);
        return;
    }
    if (subchannel != 0) {
        record_unhandled(s, method, param);
        return;
    }
    kelvin_method(s, method, param);
}
