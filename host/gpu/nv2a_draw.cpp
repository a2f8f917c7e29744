// Draw assembly between SET_BEGIN_END pairs, and the vertex attribute fetch every later
// stage uses.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/core/guest_memory.h"
#include "host/gpu/gpu_env.h"
#include "host/gpu/gpu_limits.h"
#include "host/gpu/nv2a_aperture.h"
#include "host/gpu/nv2a_draw.h"
#include "host/gpu/nv2a_surface.h"
#include "host/gpu/nv2a_formats.h"
#include "host/gpu/nv2a_render.h"
#include "host/gpu/nv2a_report.h"
#include "host/platform/log.h"

namespace {
std::atomic<Nv2aDrawDispatch> g_dispatch{nullptr};

constexpr uint32_t kWordsPerImmediateVertex = 64;  // 16 attributes of 4 floats

// Attribute values persist between vertices: a stream that sets a colour once gives it to each
// later vertex until it changes.
void set_immediate(Nv2aMethodState& s, uint32_t attr, float x, float y, float z, float w) {
    s.immediate[attr] = {x, y, z, w};
    s.immediate_mask |= static_cast<uint16_t>(1u << attr);
}

void emit_vertex(Nv2aMethodState& s) {
    // Vertices sent outside a begin/end pair, or past the capacity of inline_words, are dropped
    // silently.
    if (!s.primitive || (s.inline_vertex_count + 1) * kWordsPerImmediateVertex > kNv2aListMax) return;
    uint32_t* dst = &s.inline_words[s.inline_vertex_count * kWordsPerImmediateVertex];
    // The snapshot takes all 16 attributes, so an attribute written after attribute 0 belongs to
    // the next vertex.
    std::memcpy(dst, s.immediate, sizeof(s.immediate));
    s.inline_vertex_count++;
}

void index_run(Nv2aMethodState& s, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) s.index_list[i] = i;
    s.index_count = n;
}

// Presents the gathered vertices as an inline vertex array, so nv2a_draw and fetch_attr need no
// separate immediate path. Fewer than three vertices draw nothing.
void draw_immediate(Nv2aMethodState& s) {
    const uint32_t n = s.inline_vertex_count;
    if (n >= 3) {
        VertexArray saved[16];
        std::memcpy(saved, s.arrays, sizeof(saved));
        // Describes the layout emit_vertex wrote: four floats per attribute, 256 bytes per vertex.
        // Attribute 3 of vertex 2 is at 2 * 256 + 48 = 560.
        for (uint32_t i = 0; i < 16; ++i) s.arrays[i] = {16 * i, 2, 4, 256};
        s.inline_word_count = kWordsPerImmediateVertex * n;
        index_run(s, n < kNv2aListMax ? n : kNv2aListMax);
        s.inline_source = true;
        nv2a_draw();
        s.inline_source = false;
        // The title's own array setup has to come back, because later draws use it without setting
        // it again.
        std::memcpy(s.arrays, saved, sizeof(saved));
    }
    s.index_count = 0;
    s.inline_word_count = 0;
}

uint32_t inline_element_bytes(const VertexArray& a) {
    switch (a.type) {
    case 0: case 6: return 4;
    case 4: return a.size;
    case 1: case 5: return 2 * a.size;
    default: return 4 * a.size;
    }
}

void draw_inline_array(Nv2aMethodState& s) {
    VertexArray saved[16];
    std::memcpy(saved, s.arrays, sizeof(saved));
    uint32_t total = 0;
    // Inline elements are packed in attribute order, each rounded up to 4 bytes. Three floats in
    // attribute 0, type 0 in 3 and two floats in 9 get offsets 0, 12 and 16, for a vertex of 24
    // bytes.
    for (VertexArray& a : s.arrays) {
        if (!a.size) continue;
        a.offset = total;
        total += (inline_element_bytes(a) + 3) & ~3u;
    }
    if (total > 0) {
        // Left-over words that do not fill a vertex are ignored: 75 words with 24-byte vertices
        // give 12. A count below 3 or above the list limit draws nothing.
        const uint64_t n = (4ull * s.inline_word_count) / total;
        if (n >= 3 && n <= kNv2aListMax) {
            for (VertexArray& a : s.arrays)
                if (a.size) a.stride = total;
            index_run(s, static_cast<uint32_t>(n));
            s.inline_source = true;
            nv2a_draw();
            s.inline_source = false;
        }
    }
    // Needed even when nothing was drawn, since the loop above has already replaced the offsets.
    std::memcpy(s.arrays, saved, sizeof(saved));
    s.index_count = 0;
}

float s16f(uint32_t half) { return static_cast<float>(static_cast<int16_t>(half & 0xFFFF)); }
// Flipping bit 10 and subtracting 0x400 extends the sign: 0x3FF stays 1023, 0x400 becomes -1024
// and 0x7FF becomes -1.
int32_t sext11(uint32_t v) { return static_cast<int32_t>((v & 0x7FF) ^ 0x400) - 0x400; }
}  // namespace

void nv2a_set_draw_dispatch(Nv2aDrawDispatch fn) { g_dispatch.store(fn); }

namespace {
std::atomic<Nv2aDrawFlush> g_draw_flush{nullptr};
std::atomic<Nv2aDrawStateChange> g_draw_state_change{nullptr};
bool g_holding = false;  // the push-buffer thread's alone
}  // namespace

void nv2a_set_draw_flush(Nv2aDrawFlush fn) { g_draw_flush.store(fn); }
void nv2a_set_draw_state_change(Nv2aDrawStateChange fn) { g_draw_state_change.store(fn); }

void nv2a_draw_flush() {
    if (Nv2aDrawFlush fn = g_draw_flush.load(std::memory_order_relaxed)) fn();
}

void nv2a_draw_state_change() {
    if (Nv2aDrawStateChange fn = g_draw_state_change.load(std::memory_order_relaxed)) fn();
    else nv2a_draw_flush();
}

void nv2a_draw_hold(bool on) {
    // The flush comes before the flag changes, so nv2a_draw_holding still gives the old answer
    // while the held draws go out.
    if (!on) nv2a_draw_flush();
    g_holding = on;
}

bool nv2a_draw_holding() { return g_holding; }

bool nv2a_method_keeps_held_draws(uint32_t subchannel, uint32_t m) {
    if (subchannel != 0) return false;
    // These are the methods that can arrive without forcing held draws out. The immediate ranges
    // at 0x1500, 0x1518, 0x1900 and 0x1980, which nv2a_vertex_immediate also handles, are not
    // among them.
    return m == 0x17FC || (m >= 0x1720 && m <= 0x179C) || (m >= 0x1800 && m <= 0x1818) ||
           (m >= 0x1880 && m <= 0x18FC) || (m >= 0x1940 && m <= 0x197C) || (m >= 0x1A00 && m <= 0x1AFC);
}

bool nv2a_method_changes_draw_state_only(uint32_t subchannel, uint32_t m) {
    if (subchannel != 0) return false;
    // Object binds, notifies, waits, flips and semaphores; the colour and zeta surfaces.
    if (m < 0x0220) return false;
    // Reports (their counts come from the pixels shaded before them).
    if (m >= 0x17C8 && m <= 0x17D0) return false;
    // Back-end semaphores and fences, the clear values, rectangle and the clear itself.
    if (m >= 0x1D6C && m <= 0x1D9C) return false;
    // The exclusions above are the whole list: a method on subchannel 0 that they do not name
    // counts as draw state.
    return true;
}

// A nonzero parameter opens a primitive and empties the lists; zero closes it and draws what was
// gathered.
void nv2a_begin_end(uint32_t param) {
    Nv2aMethodState& s = nv2a_state();
    if (param) {
        s.primitive = param;
        s.index_count = s.inline_word_count = s.inline_vertex_count = 0;
        return;
    }
    // Immediate vertices take precedence over inline words, and both over the index list. The
    // first two share inline_words, so a pair that mixes them draws the immediate vertices.
    if (s.inline_vertex_count) draw_immediate(s);
    else if (s.inline_word_count) draw_inline_array(s);
    else nv2a_draw();
    // From here nv2a_gather and emit_vertex ignore data until the next begin.
    s.primitive = 0;
    s.inline_word_count = 0;
    s.inline_vertex_count = 0;
}

void nv2a_gather(uint32_t method, uint32_t p) {
    Nv2aMethodState& s = nv2a_state();
    if (!s.primitive) return;
    switch (method) {
    case 0x1800:
        // The two indices go in together or not at all, low half first: 0x00020001 adds 1, then 2.
        if (s.index_count + 2 <= kNv2aListMax) {
            s.index_list[s.index_count++] = p & 0xFFFF;
            s.index_list[s.index_count++] = p >> 16;
        }
        break;
    case 0x1808:
        if (s.index_count < kNv2aListMax) s.index_list[s.index_count++] = p;
        break;
    case 0x1810: {
        // The top byte holds the count less one, so one word adds 1 to 256 consecutive indices.
        // 0x02000010 adds 0x10, 0x11 and 0x12.
        const uint32_t start = p & 0xFFFFFF, n = (p >> 24) + 1;
        for (uint32_t i = 0; i < n && s.index_count < kNv2aListMax; ++i) s.index_list[s.index_count++] = start + i;
        break;
    }
    case 0x1818:
        if (s.inline_word_count < kNv2aListMax) s.inline_words[s.inline_word_count++] = p;
        break;
    default: break;
    }
}

// Answers 1 when the method belongs to an immediate attribute range and 0 otherwise. Completing
// attribute 0 emits the vertex, so the other attributes have to be set before it.
int nv2a_vertex_immediate(uint32_t m, uint32_t p) {
    Nv2aMethodState& s = nv2a_state();
    const float f = f32_from_bits(p);
    if (m >= 0x1500 && m <= 0x1508) {
        const uint32_t c = (m - 0x1500) >> 2;
        Float4 v = s.immediate[0];
        (&v.x)[c] = f;
        // The three-component form carries no w, so the last write sets it to 1 before the vertex
        // is emitted.
        if (c == 2) v.w = 1.0f;
        set_immediate(s, 0, v.x, v.y, v.z, v.w);
        if (c == 2) emit_vertex(s);
        return 1;
    }
    if (m >= 0x1518 && m <= 0x1524) {
        const uint32_t c = (m - 0x1518) >> 2;
        Float4 v = s.immediate[0];
        (&v.x)[c] = f;
        set_immediate(s, 0, v.x, v.y, v.z, v.w);
        if (c == 3) emit_vertex(s);
        return 1;
    }
    if (m >= 0x1880 && m <= 0x18FC) {
        // Eight bytes of method space per attribute, x then y: 0x188C is y of attribute 1. The y
        // write also resets z and w to 0 and 1.
        const uint32_t attr = (m - 0x1880) >> 3;
        Float4 v = s.immediate[attr];
        if ((m & 4) == 0) {
            set_immediate(s, attr, f, v.y, v.z, v.w);
        } else {
            set_immediate(s, attr, v.x, f, 0.0f, 1.0f);
            if (attr == 0) emit_vertex(s);
        }
        return 1;
    }
    if (m >= 0x1900 && m <= 0x193C) {
        const uint32_t attr = (m - 0x1900) >> 2;
        // Shorts are taken at face value here, unlike the byte form below, which is scaled to 0 to
        // 1.
        set_immediate(s, attr, s16f(p), s16f(p >> 16), 0.0f, 1.0f);
        if (attr == 0) emit_vertex(s);
        return 1;
    }
    if (m >= 0x1940 && m <= 0x197C) {
        const uint32_t attr = (m - 0x1940) >> 2;
        set_immediate(s, attr, (p & 0xFF) / 255.0f, ((p >> 8) & 0xFF) / 255.0f, ((p >> 16) & 0xFF) / 255.0f,
                      (p >> 24) / 255.0f);
        if (attr == 0) emit_vertex(s);
        return 1;
    }
    if (m >= 0x1980 && m <= 0x19FC) {
        const uint32_t attr = (m - 0x1980) >> 3;
        Float4 v = s.immediate[attr];
        if ((m & 4) == 0) {
            set_immediate(s, attr, s16f(p), s16f(p >> 16), v.z, v.w);
        } else {
            set_immediate(s, attr, v.x, v.y, s16f(p), s16f(p >> 16));
            if (attr == 0) emit_vertex(s);
        }
        return 1;
    }
    if (m >= 0x1A00 && m <= 0x1AFC) {
        // Sixteen bytes of method space per attribute, four per component: 0x1A38 is component 2
        // of attribute 3. Only the w write of attribute 0 emits.
        const uint32_t attr = (m - 0x1A00) >> 4, c = (m >> 2) & 3;
        Float4 v = s.immediate[attr];
        (&v.x)[c] = f;
        set_immediate(s, attr, v.x, v.y, v.z, v.w);
        if (attr == 0 && c == 3) emit_vertex(s);
        return 1;
    }
    return 0;
}

uint32_t nv2a_attr_bytes(uint32_t type, uint32_t size) {
    // The cap at four components keeps a fetch within the 16-byte buffer of fetch_attr.
    // gpu_vertex_program_draw uses the same figure for the end of its spans, so both paths bound
    // an attribute alike.
    const uint32_t n = size < 4 ? size : 4;
    switch (type) {
    case 0: case 6: return 4;
    case 1: case 5: return 2 * n;
    case 4: return n;
    default: return 4 * n;
    }
}

// Attribute 9 wins when it has an offset and a stride, then the lowest-numbered array of two
// floats. The answer is 9 again when neither exists, so the caller still has to check its fetch.
uint32_t texcoord_attr_find() {
    const Nv2aMethodState& s = nv2a_state();
    if (s.arrays[9].offset && s.arrays[9].stride) return 9;
    for (uint32_t i = 0; i < 16; ++i) {
        const VertexArray& a = s.arrays[i];
        if (a.type == 2 && a.size == 2 && a.offset && a.stride) return i;
    }
    return 9;
}

// Returns 0 and leaves the default value in out when the array is unset, has another type or
// reaches out of range.
int fetch_attr(const VertexArray& a, uint32_t index, Float4* out) {
    *out = Float4{};
    if (!a.size || !a.stride) return 0;
    if (a.type != 0 && a.type != 1 && a.type != 2 && a.type != 4 && a.type != 5 && a.type != 6) return 0;
    const Nv2aMethodState& s = nv2a_state();
    // A 64-bit sum, so a large index is caught by the range tests below instead of wrapping to a
    // valid address.
    const uint64_t d = uint64_t{index} * a.stride + a.offset;
    const uint32_t bytes = nv2a_attr_bytes(a.type, a.size);
    uint8_t raw[16];
    if (s.inline_source) {
        // Bounded by the bytes this attribute really reads, inside the gathered words.
        if (d + bytes > 4ull * s.inline_word_count) return 0;
        std::memcpy(raw, reinterpret_cast<const uint8_t*>(s.inline_words) + d, bytes);
    } else {
        // An offset of 0 means no array in guest memory, but for inline data it is the first
        // attribute's normal place, so this test belongs to this branch.
        if (a.offset == 0) return 0;
        if (d > 0xFFFFFFFFull || !gpu_guest_range_ok(static_cast<GuestVa>(d), bytes)) {
            if (gpu_notice_first(GpuNotice::kVertexArray)) {
                LOG_INFO(gpu, "vertex array at 0x%08X (stride %u) reaches outside guest memory at vertex %u; its draws are skipped (reported once)",
                             a.offset, a.stride, index);
            }
            return 0;
        }
        guest_read(static_cast<GuestVa>(d), raw, bytes);
    }
    const uint32_t n = a.size < 4 ? a.size : 4;
    float* c = &out->x;
    switch (a.type) {
    case 0:
        // The bytes lie in memory as blue, green, red, alpha and are swapped into red-first order:
        // 00 80 FF FF reads as x = 1, y = 0.502, z = 0, w = 1.
        c[0] = raw[2] / 255.0f;
        c[1] = raw[1] / 255.0f;
        c[2] = raw[0] / 255.0f;
        c[3] = raw[3] / 255.0f;
        break;
    case 1: case 5:
        for (uint32_t i = 0; i < n; ++i) {
            int16_t v;
            std::memcpy(&v, raw + 2 * i, 2);
            // Type 1 is scaled so 32767 becomes 1.0; type 5 keeps the integer value. Components
            // beyond the array's size keep their default.
            c[i] = a.type == 1 ? v / 32767.0f : static_cast<float>(v);
        }
        break;
    case 2: std::memcpy(c, raw, 4 * n); break;
    case 4:
        for (uint32_t i = 0; i < n; ++i) c[i] = raw[i] / 255.0f;
        break;
    case 6: {
        uint32_t w;
        std::memcpy(&w, raw, 4);
        // One word holds signed fields of 11, 11 and 10 bits, x lowest. The lowest codes fall just
        // below -1: an x of 0x400 gives -1024 / 1023.
        c[0] = sext11(w) / 1023.0f;
        c[1] = sext11(w >> 11) / 1023.0f;
        // The signed right shift brings down the top ten bits with their sign, so no separate
        // extension is needed.
        c[2] = (static_cast<int32_t>(w) >> 22) / 511.0f;
        break;
    }
    }
    return 1;
}

// Returns a reference into the state's own arrays, never a copy; array_number depends on that to
// recover the attribute number.
const VertexArray& nv2a_diffuse_array() {
    const Nv2aMethodState& s = nv2a_state();
    if (s.arrays[3].offset && s.arrays[3].stride) return s.arrays[3];
    for (const VertexArray& a : s.arrays)
        if (a.type == 0 && a.size == 4 && a.offset && a.stride) return a;
    return s.arrays[3];
}

// u and v are written, and scaled, even when the fetch fails, so callers go by the return value.
int nv2a_fetch_texcoord0(uint32_t index, float* u, float* v) {
    const Nv2aMethodState& s = nv2a_state();
    Float4 t;
    const int ok = fetch_attr(s.arrays[texcoord_attr_find()], index, &t);
    *u = t.x;
    *v = t.y;
    nv2a_texcoord0_to_texels(u, v);
    return ok;
}

bool nv2a_texcoord0_scale(float* su, float* sv) {
    const TextureStageState& t = nv2a_state().tex[0];
    // Other formats already count in texels and stay unscaled. A normalised 0.5 on a texture 256
    // wide becomes 128.
    if (!texture_coords_normalised(t.format)) return false;
    *su = static_cast<float>(t.width);
    *sv = static_cast<float>(t.height);
    return true;
}

void nv2a_texcoord0_to_texels(float* u, float* v) {
    float su, sv;
    if (nv2a_texcoord0_scale(&su, &sv)) {
        *u *= su;
        *v *= sv;
    }
}

// The first six draws in detail, with ZUZAZE_PB_EXEC_VERBOSE.
void nv2a_verbose_draw() {
    static uint32_t verbose_draws = 0;
    if (!gpu_switches().exec_verbose || verbose_draws >= 6) return;
    verbose_draws++;
    const Nv2aMethodState& s = nv2a_state();
    const VertexArray& pos = s.arrays[0];
    const TextureStageState& t = s.tex[0];
    const uint32_t n = std::min(s.index_count, kNv2aListMax);
    auto uv_lines = [&](uint32_t count) {
        for (uint32_t i = 0; i < count && i < n; ++i) {
            float u = 0, v = 0;
            if (nv2a_fetch_texcoord0(s.index_list[i], &u, &v)) LOG_INFO(gpu, "  uv[%u] = %.3f %.3f", i, u, v);
        }
    };
    LOG_INFO(gpu, "prim %u, %u indices, pos attr: off 0x%08X type %u size %u stride %u", s.primitive, n,
                 pos.offset, pos.type, pos.size, pos.stride);
    if (s.inline_source) {
        LogLine line;
        line.add("  inline %u dwords:", s.inline_word_count);
        for (uint32_t i = 0; i < 16 && i < s.inline_word_count; ++i) line.add(" %08X", s.inline_words[i]);
        line.write(LogChannel::gpu, kLogInfo);
        uv_lines(4);
        LOG_INFO(gpu, "  tex: off 0x%08X %ux%u pitch %u colour 0x%02X valid %d", t.address, t.width,
                     t.height, t.pitch, t.format, int(t.valid));
    } else {
        LOG_INFO(gpu, "  tex: off 0x%08X %ux%u pitch %u colour 0x%02X swizzled %d valid %d", t.address,
                     t.width, t.height, t.pitch, t.format, nv2a_format_is_swizzled(t.format), int(t.valid));
        uv_lines(3);
    }
    for (uint32_t a = 0; a < 16; ++a) {
        const VertexArray& arr = s.arrays[a];
        if (!arr.offset || !arr.size) continue;
        uint32_t set = 0;
        // The check covers the full 64 bytes before load8 reads them; an array outside guest
        // memory is listed with 0 bytes set.
        if (gpu_guest_range_ok(arr.offset, 64))
            for (uint32_t i = 0; i < 64; ++i) set += load8(arr.offset + i) != 0;
        LOG_INFO(gpu, "  attr%-2u off 0x%08X type %u size %u stride %-3u  %u/64 bytes set", a, arr.offset,
                     arr.type, arr.size, arr.stride, set);
    }
    if (gpu_guest_range_ok(pos.offset, 32)) {
        LogLine line;
        line.add("  bytes @0x%08X:", pos.offset);
        for (uint32_t i = 0; i < 32; ++i) line.add(" %02X", load8(pos.offset + i));
        line.write(LogChannel::gpu, kLogInfo);
    }
    LogLine indices;
    indices.add("  indices:");
    for (uint32_t i = 0; i < 8 && i < n; ++i) indices.add(" %u", s.index_list[i]);
    indices.write(LogChannel::gpu, kLogInfo);
    for (uint32_t i = 0; i < 3 && i < n; ++i) {
        Float4 v;
        if (fetch_attr(pos, s.index_list[i], &v))
            LOG_INFO(gpu, "  v[%u] = %.3f %.3f %.3f %.3f", i, v.x, v.y, v.z, v.w);
    }
}

// The common end of the indexed, inline and immediate paths. It updates the counters, then passes
// the draw to the installed dispatch, which reads its input from the shared state.
void nv2a_draw() {
    Nv2aMethodState& s = nv2a_state();
    if (!s.primitive || !s.index_count) return;
    if (++s.draws % 200 == 0) LOG_INFO(gpu, "draw #%u", s.draws);
    s.indices += s.index_count;
    gpu_work_add(16 * uint64_t{s.index_count});
    Float4 p;
    // Samples the first vertex alone, so the bounds are a rough sign of where draws land. Vertices
    // at the origin are left out, and fmin and fmax keep the old bound when a coordinate is NaN.
    if (fetch_attr(s.arrays[0], s.index_list[0], &p) &&
        (p.x != 0 || p.y != 0 || p.z != 0 || std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z))) {
        s.draws_with_coords++;
        s.min_x = std::fmin(s.min_x, p.x);
        s.min_y = std::fmin(s.min_y, p.y);
        s.max_x = std::fmax(s.max_x, p.x);
        s.max_y = std::fmax(s.max_y, p.y);
    }
    nv2a_verbose_draw();
    // st is a reference, so reading it again after the dispatch gives the new totals. The values
    // saved here turn them into this draw's own triangle and pixel counts.
    const RasterStats& st = raster_stats();
    const uint32_t triangles_before = st.triangles + st.set_up;
    const uint64_t pixels_before = st.pixels_written;
    if (Nv2aDrawDispatch fn = g_dispatch.load(std::memory_order_relaxed)) {
        fn();
        nv2a_trace_draw(st.triangles + st.set_up - triangles_before, st.pixels_written - pixels_before);
    } else {
        // Without a rasteriser the draw is dropped, but it still marks the surface it drew
        // into, so flips and scan-out present the right frame.
        nv2a_choose_presenting_surface();
    }
}
