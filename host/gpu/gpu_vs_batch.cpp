// The GPU vertex-program batch.
#include "host/gpu/gpu_config.h"
#include "host/gpu/gpu_vs_batch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "host/core/guest_memory.h"
#include "host/gpu/nv2a_aperture.h"
#include "host/gpu/ffp_transform.h"
#include "host/gpu/nv2a_draw.h"
#include "host/gpu/nv2a_render.h"
#include "host/gpu/nv2a_formats.h"
#include "host/gpu/raster_stats.h"
#include "host/gpu/vsh_codegen.h"
#include "host/platform/log.h"

namespace {
GvsSwitches g_switches;
DecidedPerGeneration g_switches_decided;
GvsStats g_stats;
GvsHooks g_hooks;
GpuVertexBatch g_batch;
// Allocated on the first draw that gets past the renderer's probe, then kept for later draws.
// GpuVertexBatch::data points into it, so a batch's bytes last only until the next draw fills the
// buffer.
std::unique_ptr<uint8_t[]> g_staging;
// Set once the allocation has failed. Later draws then skip with kGvsSkipNoMem instead of trying
// again, and gvs_reset does not clear it.
bool g_staging_failed = false;
float g_verify_out[kGvsVerifyVertices * kGvsVerifyFloats];
uint32_t g_verify_count = 0;
uint32_t g_verify_reported_draws = 0;

// The captured program, reused while nothing it depends on changed.
struct Capture {
    bool valid = false;
    uint32_t generation = 0, start = 0, write_enable = 0;
    uint32_t words[kVshSlots][4];
    uint32_t count = 0, hash = 0, input_mask = 0;
    // True when the copied program has an end and does not write constants while constant writes
    // are enabled.
    bool exportable = false;
};
Capture g_capture;

void load_switches() {
    const GpuConfig& c = gpu_config();
    g_switches.gpuvs = c.gpuvs;
    g_switches.ffp = c.gvs_ffp;
    g_switches.no_vsh = c.no_vsh;
    g_switches.verify = c.gvs_verify;
    g_switches.stats = c.gvs_stats;
    g_switches.ffp_flip_normals = c.ffp_flip_normals;
    g_switches.strip_alt = c.strip_alt_winding;
}

// Counts the reason and returns 0, so a gate can leave with "return skip(reason)". The statistics
// line is printed from here, so it appears on a skipped draw, at least 2000 checked draws after
// the previous line.
int skip(GvsSkip reason) {
    GvsStats& st = g_stats;
    st.skips[reason]++;
    if (gvs_switches().stats && st.checked >= 500 && st.checked - st.checked_at_last_line >= 2000) {
        st.checked_at_last_line = st.checked;
        const uint64_t* k = st.skips;
        LOG_INFO(gpu, "[GVS] checked=%lu ok=%lu bad=%lu skip off=%lu noprog=%lu norc=%lu nbackend=%lu small=%lu "
                     "zorigin=%lu prim=%lu nidx=%lu export=%lu probe=%lu nomem=%lu attr=%lu sparse=%lu big=%lu",
                     (unsigned long)st.checked, (unsigned long)st.ok, (unsigned long)st.mismatching,
                     (unsigned long)k[kGvsSkipOff], (unsigned long)k[kGvsSkipNoProg], (unsigned long)k[kGvsSkipNoRc],
                     (unsigned long)k[kGvsSkipNoBackend], (unsigned long)k[kGvsSkipSmall],
                     (unsigned long)k[kGvsSkipZOrigin], (unsigned long)k[kGvsSkipPrim], (unsigned long)k[kGvsSkipNoIdx],
                     (unsigned long)k[kGvsSkipExport], (unsigned long)k[kGvsSkipProbe], (unsigned long)k[kGvsSkipNoMem],
                     (unsigned long)k[kGvsSkipAttr], (unsigned long)k[kGvsSkipSparse], (unsigned long)k[kGvsSkipBig]);
    }
    return 0;
}

// Captures the program from the start slot to its final instruction.
const Capture& capture_program(const Nv2aMethodState& s) {
    Capture& c = g_capture;
    // The generation stands for the program's contents: a change to s.program that left
    // program_generation alone would keep the old copy in use.
    if (c.valid && c.generation == s.program_generation && c.start == s.program_start &&
        c.write_enable == s.constant_write_enable)
        return c;
    c.valid = true;
    c.generation = s.program_generation;
    c.start = s.program_start;
    c.write_enable = s.constant_write_enable;
    c.count = c.input_mask = 0;
    c.exportable = false;
    bool final_seen = false, writes_constant = false;
    // Slots are packed from words[0] whatever the start slot, so a program starting at slot 10 has
    // its slot 10 in words[0]. A start at or beyond kVshSlots copies nothing, and the zero count
    // makes the program not exportable.
    for (uint32_t slot = s.program_start; slot < kVshSlots && !final_seen; ++slot) {
        std::memcpy(c.words[c.count], s.program[slot], sizeof c.words[0]);
        const VshDecoded d = vsh_decode_instruction(s.program[slot]);
        const VshDecodedOperand* ops[3] = {&d.a, &d.b, &d.c};
        // An operand counts as an attribute read when its usage bit is set and its selector is 2.
        // With usage 5, operands a and c reading attributes 0 and 3 give a mask of 0x9.
        for (uint32_t k = 0; k < 3; ++k)
            if ((d.usage >> k & 1) && ops[k]->sel == 2) c.input_mask |= 1u << ops[k]->index;
        if (d.out_kind == 0 && d.out_mask) writes_constant = true;
        final_seen = d.final != 0;
        c.count++;
    }
    c.hash = gvs_fnv1a(&c.words[0][0], c.count * 4);
    // Running off the last slot without a final instruction is refused. So is a program whose
    // constant writes would take effect, because the batch has no field that brings written
    // constants back.
    c.exportable = c.count > 0 && final_seen && !(s.constant_write_enable && writes_constant);
    return c;
}

// The index comes from pointer distance, so the reference must point into s.arrays itself; a copy
// of the array would not be found and would answer 3.
uint32_t array_number(const Nv2aMethodState& s, const VertexArray& a) {
    const ptrdiff_t i = &a - s.arrays;
    return (i >= 0 && i < 16) ? static_cast<uint32_t>(i) : 3;
}

// A half-open byte span. Its bounds are guest addresses for arrays in memory and byte offsets into
// inline_words for inline draws; placed is the span's offset in the staging buffer.
struct Range {
    uint64_t start, end;
    uint32_t placed;
};

bool range_in_guest(uint64_t start, uint64_t end) {
    // The bounds are compared in 64 bits before start is narrowed to GuestVa. This also leaves out
    // the tiled alias, which gpu_guest_range_ok alone would accept.
    const bool placed = end <= kGuestRamSize || (start >= kContigWindowVa && end <= kContigWindowEnd);
    return placed && gpu_guest_range_ok(static_cast<GuestVa>(start), end - start);
}

bool differs(float cpu, float gpu) {
    if (std::isnan(cpu) && std::isnan(gpu)) return false;
    if (std::isinf(cpu) && cpu == gpu) return false;
    // The tolerance has a relative and a fixed part: a CPU value of 100 allows a difference of
    // 0.102, and one of 0.5 allows 0.003.
    return std::fabs(cpu - gpu) > std::max(1.0f, std::fabs(cpu)) * 0.001f + 0.002f;
}

// Entry v of the readback is compared with the CPU transform of guest index tri[v], so the back
// end has to write vertices in triangle-list order. Vertices the CPU transform fails on are passed
// over.
void verify_draw(const GpuVertexBatch& b, const uint32_t* tri, uint32_t t) {
    GvsStats& st = g_stats;
    if (*b.verify_count == 0) {
        LOG_INFO(gpu, "[GPUVS-VERIFY] MISSING readback hash=%08X", b.hash);
        return;
    }
    st.verify_checked++;
    const uint32_t n = std::min({*b.verify_count, kGvsVerifyVertices, t});
    uint32_t mismatches = 0;
    // Component details are logged until 12 draws have mismatched, at most three for each draw;
    // the summary line below is still written for every compared draw.
    const bool report = g_verify_reported_draws < 12;
    for (uint32_t v = 0; v < n && g_hooks.transform_vertex; ++v) {
        float cpu32[32];
        if (!g_hooks.transform_vertex(tri[v], cpu32)) continue;
        float cpu[kGvsVerifyFloats];
        // The two layouts differ. CPU floats 0 to 11 keep their place, the texture coordinates at
        // 16 to 31 move to 12 to 27, and the fog coordinate at 12 becomes a fog factor in the last
        // slot, 28.
        std::memcpy(cpu, cpu32, 12 * sizeof(float));
        std::memcpy(cpu + 12, cpu32 + 16, 16 * sizeof(float));
        cpu[28] = g_hooks.fog_factor ? g_hooks.fog_factor(cpu32[12]) : cpu32[12];
        const float* gpu = b.verify_out + size_t{v} * kGvsVerifyFloats;
        for (uint32_t k = 0; k < kGvsVerifyFloats; ++k) {
            if (!differs(cpu[k], gpu[k])) continue;
            if (report && mismatches < 3)
                LOG_INFO(gpu, "[GPUVS-VERIFY] hash=%08X vertex=%u component=%u cpu=%g gpu=%g", b.hash, v, k,
                             cpu[k], gpu[k]);
            mismatches++;
        }
    }
    if (mismatches) {
        st.mismatching++;
        g_verify_reported_draws++;
    }
    LOG_INFO(gpu, "[GPUVS-VERIFY] compared=%lu mismatching_draws=%lu latest_components=%u",
                 (unsigned long)st.verify_checked, (unsigned long)st.mismatching, mismatches);
}
}  // namespace

GvsStats& gvs_stats() { return g_stats; }
void gvs_set_hooks(const GvsHooks& hooks) { g_hooks = hooks; }

const GvsSwitches& gvs_switches() {
    decide_per_gpu_config(g_switches_decided, load_switches);
    return g_switches;
}

// The switches, the staging buffer and its failure flag survive this call. Clearing valid is
// enough to make the next capture_program decode again.
void gvs_reset() {
    g_stats = GvsStats{};
    g_capture.valid = false;
    g_verify_reported_draws = 0;
}


// Called twice for a draw: with a null out to learn the size, then with the buffer to fill it.
// Both calls need the same arguments. The result counts indices, not triangles.
uint32_t gvs_triangle_list(uint32_t p, const uint32_t* i, uint32_t n, bool alt, uint32_t* out) {
    uint32_t t = 0;
    auto tri = [&](uint32_t a, uint32_t b, uint32_t c) {
        if (out) {
            out[t] = a;
            out[t + 1] = b;
            out[t + 2] = c;
        }
        t += 3;
    };
    switch (p) {
    case 5:
        // A trailing incomplete triangle is dropped: seven indices give six. Writing the bound as
        // k + 2 < n also keeps n below 2 from wrapping.
        for (uint32_t k = 0; k + 2 < n; k += 3) tri(i[k], i[k + 1], i[k + 2]);
        break;
    case 6:
        for (uint32_t k = 0; k + 2 < n; ++k) {
            // Each odd strip triangle has the opposite winding, and swapping its first two corners
            // turns it back. With alt, indices 0 1 2 3 give (0,1,2) and (2,1,3); without it the
            // second is (1,2,3).
            if (alt && (k & 1)) {
                tri(i[k + 1], i[k], i[k + 2]);
            } else {
                tri(i[k], i[k + 1], i[k + 2]);
            }
        }
        break;
    case 8:
        for (uint32_t k = 0; k + 3 < n; k += 4) {
            tri(i[k], i[k + 1], i[k + 2]);
            tri(i[k], i[k + 2], i[k + 3]);
        }
        break;
    case 9:
        // Each further pair of indices closes a quad with the pair before it. Indices 0 to 5 give
        // (0,1,3), (0,3,2), (2,3,5) and (2,5,4).
        for (uint32_t k = 3; k < n; k += 2) {
            tri(i[k - 3], i[k - 2], i[k]);
            tri(i[k - 3], i[k], i[k - 1]);
        }
        break;
    case 7: case 10:
        // Both primitives fan out from the first index, so n indices make n - 2 triangles: five
        // give nine output indices.
        for (uint32_t k = 2; k < n; ++k) tri(i[0], i[k - 1], i[k]);
        break;
    default: break;
    }
    return t;
}

// The checks run from cheap to costly, and the guest bytes are copied only after the renderer has
// accepted the program. Each refusal happens before submit, so a return of 0 leaves the whole draw
// to the caller.
int gpu_vertex_program_draw() {
    GvsStats& st = g_stats;
    st.checked++;
    const GvsSwitches& sw = gvs_switches();
    if (!sw.gpuvs) return skip(kGvsSkipOff);
    Nv2aMethodState& s = nv2a_state();
    const bool ffp = sw.ffp && g_hooks.ffp_inline_enabled && g_hooks.ffp_inline_enabled();
    if (!ffp && ((s.transform_mode & 3) != 2 || sw.no_vsh)) return skip(kGvsSkipNoProg);
    if (!s.combiners_configured) return skip(kGvsSkipNoRc);
    const RendererOps* r = nv2a_renderer();
    if (!r || !r->gpu_vertex_batch || !g_hooks.submit) return skip(kGvsSkipNoBackend);
    const uint32_t n = std::min(s.index_count, kNv2aListMax);
    if (n <= 2) return skip(kGvsSkipSmall);
    // The stored bits are compared as a float, so negative zero passes as well.
    if (f32_from_bits(s.constants[59][2]) != 0.0f) return skip(kGvsSkipZOrigin);
    const uint32_t p = s.primitive;
    if (p < 5 || p > 10) return skip(kGvsSkipPrim);
    // Flat shading takes one vertex's colours for a whole triangle, and the fixed function's
    // generated and transformed texture coordinates are the CPU's alone: those draws go that way.
    if (nv2a_shadow(0x037C) == 0x1D00 || (ffp && ffp_stage_coordinates_changed())) return skip(kGvsSkipExport);
    const uint32_t t = gvs_triangle_list(p, s.index_list, n, sw.strip_alt, nullptr);
    // The limit is what fits behind the fixed blocks: 3584 + 4 * 1571968 is exactly the 0x600000
    // bytes of the staging buffer. A list that long leaves no room for vertex bytes.
    if (t == 0 || t > kGvsMaxIndices) return skip(kGvsSkipNoIdx);

    GpuVertexBatch& b = g_batch;
    // The batch is reused between draws. Clearing it drops the previous program and leaves the
    // verify pointers null for a draw that is not verified.
    std::memset(&b, 0, sizeof b);
    uint32_t diffuse_attr = 3, texture_attr = 9;
    if (ffp) {
        diffuse_attr = array_number(s, nv2a_diffuse_array());
        texture_attr = g_hooks.texcoord_attr ? g_hooks.texcoord_attr() & 15 : 9;
        const bool lit = nv2a_shadow(0x0314) && s.arrays[2].size;
        const bool flip = sw.ffp_flip_normals;
        // Attribute 0 is always included. A lit draw with diffuse in 3 and texture coordinates in
        // 9 gives 0x20D, before attributes 10 to 12 are added where they have a size.
        uint32_t mask = 1u | 1u << diffuse_attr | 1u << texture_attr | (lit ? 4u : 0u);
        for (uint32_t a = 10; a <= 12; ++a)
            if (s.arrays[a].size) mask |= 1u << a;
        const uint32_t key = (nv2a_shadow(0x0298) & 0x3C) << 14 | (flip ? 0x20000u : 0u) | (lit ? 0x10000u : 0u) | mask;
        b.fixed_function = 1;
        b.input_mask = mask;
        b.hash = mask ^ (key * 0x9E3779B9u) ^ 0xFF700000u;
    } else {
        const Capture& c = capture_program(s);
        if (!c.exportable) return skip(kGvsSkipExport);
        std::memcpy(b.program, c.words, sizeof(uint32_t) * 4 * c.count);
        b.count = c.count;
        b.hash = c.hash;
        b.input_mask = c.input_mask;
    }
    // The first 60 accepted draws are verified, then one whenever the accepted count is a multiple
    // of 250.
    const bool verify = sw.verify && (st.ok <= 59 || st.ok % 250 == 0);
    if (verify) {
        b.verify = 1;
        b.verify_out = g_verify_out;
        // Must be zeroed for each verified draw: verify_draw takes 0 as a missing readback, and a
        // count left by an earlier draw would make it compare stale results.
        g_verify_count = 0;
        b.verify_count = &g_verify_count;
    }
    // The renderer is asked while data is still null. It can judge the program, hash and input
    // mask, and a refusal costs no vertex copying.
    if (!r->gpu_vertex_batch(b)) return skip(kGvsSkipProbe);
    if (!g_staging && !g_staging_failed) {
        g_staging.reset(new (std::nothrow) uint8_t[kGvsStagingBytes]);
        g_staging_failed = !g_staging;
    }
    if (!g_staging) return skip(kGvsSkipNoMem);
    uint8_t* data = g_staging.get();

    // At least three indices are present here, so both bounds get set. Each attribute is copied
    // for the whole span lo to hi, including vertices in between that no index names.
    uint32_t lo = 0xFFFFFFFFu, hi = 0;
    for (uint32_t k = 0; k < n; ++k) {
        lo = std::min(lo, s.index_list[k]);
        hi = std::max(hi, s.index_list[k]);
    }

    // Descriptors default to the immediate (0, 0, 0, 1).
    uint32_t desc[16][4];
    float imm[16][4];
    for (uint32_t a = 0; a < 16; ++a) {
        desc[a][0] = desc[a][1] = desc[a][2] = 0;
        desc[a][3] = 1;
        imm[a][0] = imm[a][1] = imm[a][2] = 0;
        imm[a][3] = 1;
    }
    Range ranges[16];
    int attr_range[16];
    uint32_t nranges = 0;
    for (uint32_t a = 0; a < 16; ++a) {
        attr_range[a] = -1;
        if (!(b.input_mask & (1u << a))) continue;
        const VertexArray& arr = s.arrays[a];
        if (arr.size == 0) {
            const Float4& v = s.immediate[a];
            imm[a][0] = v.x;
            imm[a][1] = v.y;
            imm[a][2] = v.z;
            imm[a][3] = v.w;
            continue;
        }
        const uint32_t ty = arr.type;
        // An array without a stride or with another type does not refuse the draw; the attribute
        // keeps the immediate default set above.
        if (!arr.stride || !(ty == 0 || ty == 1 || ty == 2 || ty == 4 || ty == 5 || ty == 6)) continue;
        // Computed in 64 bits so a large index cannot wrap. With offset 0x1000, stride 24, indices
        // 10 to 12 and three floats, the span is 0x10F0 to 0x112C: the last element adds its own
        // 12 bytes, not a stride.
        const uint64_t start = uint64_t{lo} * arr.stride + arr.offset;
        const uint64_t end = uint64_t{hi} * arr.stride + arr.offset + nv2a_attr_bytes(ty, arr.size);
        // Inline offsets count from the start of the gathered words, so 0 is valid there; in guest
        // memory an offset of 0 refuses the draw.
        if (s.inline_source) {
            if (end > 4ull * s.inline_word_count) return skip(kGvsSkipAttr);
        } else if (!arr.offset || !range_in_guest(start, end)) {
            return skip(kGvsSkipAttr);
        }
        attr_range[a] = static_cast<int>(nranges);
        ranges[nranges++] = {start, end, 0};
    }

    // Merge ranges less than 64 bytes apart, remembering where each attribute's range went.
    uint32_t order[16];
    for (uint32_t k = 0; k < nranges; ++k) order[k] = k;
    // The order list is sorted rather than the ranges, so the range numbers held in attr_range
    // stay valid.
    std::sort(order, order + nranges, [&](uint32_t x, uint32_t y) { return ranges[x].start < ranges[y].start; });
    Range merged[16];
    uint32_t merged_of[16];
    uint32_t nmerged = 0;
    for (uint32_t k = 0; k < nranges; ++k) {
        const Range& rg = ranges[order[k]];
        // Attributes interleaved in one vertex buffer overlap almost entirely, and merging copies
        // those bytes once. Spans 100 to 200 and 260 to 300 also join, into 100 to 300.
        if (nmerged && rg.start <= merged[nmerged - 1].end + 64) {
            merged[nmerged - 1].end = std::max(merged[nmerged - 1].end, rg.end);
        } else {
            merged[nmerged++] = rg;
        }
        merged_of[order[k]] = nmerged - 1;
    }
    uint64_t total = 0;
    for (uint32_t k = 0; k < nmerged; ++k) total += merged[k].end - merged[k].start;
    // Refuses draws whose few indices lie far apart and would drag in everything between them.
    // Three indices allow (3 + 2048) * 16 = 32816 bytes.
    if (total > (uint64_t{n} + 2048) * 16) return skip(kGvsSkipSparse);

    uint64_t pos = (kGvsIdx + 4ull * t + 15) & ~15ull;
    for (uint32_t k = 0; k < nmerged; ++k) {
        // Keeps the source's position within 16 bytes, so an element is aligned in the buffer as
        // it was at its source. With pos at 3600, a span starting at 0x1234 is placed at 3604.
        pos = ((pos + 15) & ~15ull) + (merged[k].start & 15);
        if (pos + (merged[k].end - merged[k].start) > kGvsStagingBytes) return skip(kGvsSkipBig);
        merged[k].placed = static_cast<uint32_t>(pos);
        pos += merged[k].end - merged[k].start;
    }
    const uint8_t* inline_bytes = reinterpret_cast<const uint8_t*>(s.inline_words);
    for (uint32_t k = 0; k < nmerged; ++k) {
        const size_t len = merged[k].end - merged[k].start;
        if (s.inline_source) {
            std::memcpy(data + merged[k].placed, inline_bytes + merged[k].start, len);
        } else {
            guest_read(static_cast<GuestVa>(merged[k].start), data + merged[k].placed, len);
        }
    }
    for (uint32_t a = 0; a < 16; ++a) {
        if (attr_range[a] < 0) continue;
        const Range& m = merged[merged_of[attr_range[a]]];
        const VertexArray& arr = s.arrays[a];
        // Where element 0 of the attribute would lie in the staging buffer (before the copied
        // bytes when the lowest index is not 0: the shader reads only the indices used).
        desc[a][0] = m.placed + static_cast<uint32_t>(arr.offset - m.start);
        desc[a][1] = arr.stride;
        desc[a][2] = std::min<uint32_t>(arr.size, 4) << 8 | arr.type;
        desc[a][3] = 0;
    }
    std::memcpy(data + kGvsAttr, desc, sizeof desc);
    std::memcpy(data + kGvsImm, imm, sizeof imm);
    if (ffp) {
        // Clears the constant block alone, up to kGvsAttr, because the descriptors and immediates
        // behind it are already written.
        std::memset(data, 0, kGvsAttr);
        if (g_hooks.ffp_constants) g_hooks.ffp_constants(data, diffuse_attr, texture_attr);
    } else {
        std::memcpy(data, s.constants, sizeof s.constants);
    }
    uint32_t* tri = reinterpret_cast<uint32_t*>(data + kGvsIdx);
    gvs_triangle_list(p, s.index_list, n, sw.strip_alt, tri);

    b.data = data;
    // Spans are placed in ascending order, so the last one ends the used part. When each attribute
    // is an immediate, the index list does.
    b.data_size = nmerged ? merged[nmerged - 1].placed + static_cast<uint32_t>(merged[nmerged - 1].end - merged[nmerged - 1].start)
                          : kGvsIdx + 4 * t;
    b.index_count = t;
    b.aa_x = s.aa_x;
    b.aa_y = s.aa_y;
    // 0 means no fog, so enabled fog with a mode of 0 is passed as 1.
    b.fog_mode = s.fog_enable ? (s.fog_mode ? s.fog_mode : 1) : 0;
    b.fog_param0 = s.fog_param0;
    b.fog_param1 = s.fog_param1;
    // The report's vertex-program counters, shared with the CPU path.
    RasterStats& draw_stats = raster_stats();
    // Counted here because no later step can hand the draw back to the CPU path, which uses the
    // same counters.
    draw_stats.program_draws++;
    draw_stats.program_vertices += n;
    g_hooks.submit(b, t);
    st.ok++;
    if (verify) verify_draw(b, tri, t);
    return 1;
}
