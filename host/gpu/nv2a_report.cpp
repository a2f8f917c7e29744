// Executor report, traces and dumps.
#include "host/gpu/gpu_config.h"
#include "host/gpu/nv2a_report.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "host/core/guest_memory.h"
#include "host/gpu/bmp.h"
#include "host/gpu/gpu_env.h"
#include "host/gpu/nv2a_aperture.h"
#include "host/gpu/nv2a_surface.h"
#include "host/gpu/nv2a_formats.h"
#include "host/gpu/texture.h"
#include "host/gpu/flip_pacing.h"
#include "host/gpu/nv2a_render.h"
#include "host/platform/files.h"
#include "host/platform/log.h"

namespace {
struct ReportSwitches {
    std::string peek, chain, fb_dump, tex_dump, frame_trace, flip_dumps;
    bool find_nan = false, find_quad = false, tex_state = false, unhandled_all = false, trace_methods = false;
    uint32_t tex_dump_every = 0;
};

// One row per pair of address and format; width and height are those of the first use and not part
// of the key.
struct TextureUse {
    uint32_t address, format, width, height, batches;
};

struct ReportState {
    ReportSwitches sw;
    bool loaded = false;
    // Set once the 640/480 search has run, so that the scan of all RAM is not repeated with each
    // report.
    bool quad_searched = false;
    uint32_t reports = 0;
    uint32_t flips_at_last = 0;
    uint64_t ns_at_last = 0;
    int fb_dumps = 0;
    TextureUse uses[64];
    uint32_t use_rows = 0;
    uint32_t repeat_uses = 0, repeat_dumps = 0;
    // 0 waits for the trigger file, 2 means a frame is being traced, 3 means it is done and the
    // trigger file has yet to go away.
    int trace_state = 0;
    uint32_t verbose_method_calls[7] = {};
};
ReportState g_report;
// Values of the last triangle noted, which the draw trace prints as four for v0 and two each for
// v1 and v2.
float g_last_triangle[8];
// Taken by nv2a_report and nv2a_report_reset only. It is not recursive, so what the report calls,
// such as nv2a_dump_framebuffer, must not take it again.
std::mutex g_report_mutex;  // the report may be asked for while tests run draws

ReportState& report_state() {
    ReportState& r = g_report;
    // The configuration is copied on first use; later changes to it go unnoticed until
    // nv2a_report_reset clears the loaded flag.
    if (!r.loaded) {
        r.loaded = true;
        ReportSwitches& s = r.sw;
        const GpuConfig& c = gpu_config();
        s.peek = c.peek;
        s.chain = c.peek_chain.substr(0, 255);
        s.fb_dump = c.fb_dump;
        s.tex_dump = c.tex_dump;
        s.frame_trace = c.frame_trace;
        s.flip_dumps = c.fb_dump_flips;
        s.find_nan = c.find_nan;
        s.find_quad = c.find_quad;
        s.tex_state = c.tex_state;
        s.unhandled_all = c.unhandled_all;
        s.trace_methods = c.frame_trace_methods;
        s.tex_dump_every = c.tex_dump_every;
    }
    return r;
}

// Guest RAM words are read only where the window holds them.
bool ram_word_ok(uint32_t va) { return va >= 0x1000 && va <= kGuestRamSize - 4 && gpu_guest_range_ok(va, 4); }

// Comma-separated numbers in any C base; text that is not a number is skipped.
std::vector<uint64_t> number_list(const std::string& list) {
    std::vector<uint64_t> values;
    const char* p = list.c_str();
    while (*p) {
        char* end = nullptr;
        // Base 0 accepts decimal, hex and octal, so "16,0x10,010" gives 16, 16 and 8. When nothing
        // was parsed, end equals p and one character is skipped, which passes the commas and keeps
        // the loop moving.
        const unsigned long long v = std::strtoull(p, &end, 0);
        if (end == p) {
            ++p;
            continue;
        }
        values.push_back(v);
        p = end;
    }
    return values;
}

void peek() {
    for (const uint64_t a : number_list(report_state().sw.peek)) {
        // The bounds are tested on the 64-bit number before the cast; otherwise 0x100001000 would
        // be cut to 0x1000 and accepted.
        if (a < 0x1000 || a > kGuestRamSize - 4 || !ram_word_ok(static_cast<uint32_t>(a))) continue;
        const uint32_t w = load32(static_cast<uint32_t>(a));
        LOG_INFO(gpu, "[PEEK] 0x%08X = %08X  (%g)", static_cast<uint32_t>(a), w, f32_from_bits(w));
    }
}

// Follows a pointer path: the first number is the start address and each later one an offset.
// "0x1000,0x10,8" loads the word at 0x1010, adds 8 to that word and loads again from there.
void peek_chain() {
    std::vector<uint32_t> values;
    for (const uint64_t v : number_list(report_state().sw.chain)) values.push_back(static_cast<uint32_t>(v));
    if (values.empty()) return;
    uint32_t value = values[0];
    LOG_INFO(gpu, "[CHAIN] start 0x%08X", value);
    for (size_t k = 1; k < values.size(); ++k) {
        // The sum is made in 64 bits so that a large pointer plus an offset fails the range test
        // instead of wrapping round to a low address.
        const uint64_t at = uint64_t{value} + values[k];
        if (value < 0x1000 || at + 4 > kGuestRamSize || !gpu_guest_range_ok(static_cast<uint32_t>(at), 4)) {
            LOG_INFO(gpu, "[CHAIN] step %d: 0x%08X is not a guest pointer -- chain ends", int(k), value);
            return;
        }
        value = load32(static_cast<uint32_t>(at));
        LOG_INFO(gpu, "[CHAIN] step %d: deref +0x%X -> 0x%08X", int(k), values[k], value);
    }
    // The value at the end of the chain may be plain data, so it is followed once more only if it
    // is a readable RAM address.
    if (ram_word_ok(value)) LOG_INFO(gpu, "[CHAIN] final value at 0x%08X = 0x%08X", value, load32(value));
}

void print_words(uint32_t at, uint32_t count) {
    LogLine line;
    line.add("  0x%08X:", at);
    // The row is cut short at the end of guest RAM, so a hit near the top prints fewer words.
    for (uint32_t i = 0; i < count && at + 4 * i <= kGuestRamSize - 4; ++i) line.add(" %08X", load32(at + 4 * i));
    line.write(LogChannel::gpu, kLogInfo);
}

void find_nan() {
    // All of RAM has to be readable up front, because the scan below loads its words without
    // checking each one.
    if (!report_state().sw.find_nan || !gpu_guest_range_ok(0, kGuestRamSize)) return;
    LOG_INFO(gpu, "searching guest RAM for NaN matrices...");
    int hits = 0;
    for (uint32_t a = 0x1000; a + 12 <= kGuestRamSize && hits < 10;) {
        // 0xFFC00000 is a quiet NaN with the sign bit set. Three in a row are required, so that a
        // single stray word does not count.
        if (load32(a) == 0xFFC00000u && load32(a + 4) == 0xFFC00000u && load32(a + 8) == 0xFFC00000u) {
            print_words(a, 16);
            hits++;
            // Skips the 16 words just printed, so one matrix filled with NaNs counts as one hit of
            // the ten allowed.
            a += 64;
        } else {
            a += 4;
        }
    }
    if (!hits) LOG_INFO(gpu, "  none in RAM -- the NaNs are computed into registers, not stored");
}

void find_quad() {
    ReportState& r = report_state();
    if (!r.sw.find_quad || r.quad_searched || !gpu_guest_range_ok(0, kGuestRamSize)) return;
    // Marked only after the range test, so a report made while RAM is not readable leaves the
    // search for a later one.
    r.quad_searched = true;
    LOG_INFO(gpu, "searching guest RAM for 640.0f/480.0f pairs...");
    constexpr uint32_t k640 = 0x44200000u, k480 = 0x43F00000u;
    int hits = 0;
    for (uint32_t a = 0x1000; a + 32 <= kGuestRamSize && hits < 12; a += 4) {
        const uint32_t first = load32(a);
        // Only windows that begin with one of the two values are examined; otherwise a single pair
        // would also be reported from the words ahead of it.
        if (first != k640 && first != k480) continue;
        bool has640 = false, has480 = false;
        // The partner may stand anywhere in the 32 bytes from the first value, in either order, so
        // vertices with other fields in between still match.
        for (uint32_t i = 0; i < 8; ++i) {
            const uint32_t w = load32(a + 4 * i);
            has640 |= w == k640;
            has480 |= w == k480;
        }
        if (has640 && has480) {
            print_words(a, 8);
            hits++;
        }
    }
    if (!hits) LOG_INFO(gpu, "  none found -- the quad is not in RAM in that form");
}

void flip_lines() {
    ReportState& r = report_state();
    const Nv2aMethodState& s = nv2a_state();
    const uint64_t now = gpu_now_ns();
    // The first report has no earlier sample to measure from and prints no rate. Later, 120 flips
    // over 2000 ms print as 60.00 fps.
    if (r.reports > 0) {
        const double ms = static_cast<double>(now - r.ns_at_last) / 1e6;
        const double fps = ms > 0 ? (s.flip_count - r.flips_at_last) * 1000.0 / ms : 0.0;
        LOG_INFO(gpu, "%.2f fps (%u flips)", fps, s.flip_count);
    }
    r.reports++;
    r.flips_at_last = s.flip_count;
    r.ns_at_last = now;
    if (gpu_switches().flip_pacing) {
        FlipPacing& f = flip_pacing();
        LOG_INFO(gpu, "flip hold: holds %u held_ms %.1f hold_timeouts %u clock_stops %u iv0 %u iv1 %u iv2 %u iv3 %u "
                     "nonop %u counters_owned %u",
                     f.holds, static_cast<double>(f.held_ns) / 1e6, f.hold_timeouts, f.clock_stops, f.iv[0], f.iv[1],
                     f.iv[2], f.iv[3], f.flips_without_marker, static_cast<uint32_t>(frame_counter_self_moving()));
        // The counters start again so that each report covers the time since the one before. The
        // hold in progress and its target are left alone, because flip_hold_poll still needs them.
        f.holds = f.hold_timeouts = f.clock_stops = f.flips_without_marker = 0;
        f.held_ns = 0;
        for (uint32_t& v : f.iv) v = 0;
    }
}

const char* layout_tag(uint32_t format) {
    // The compressed formats are tested first: nv2a_format_is_swizzled returns 0 for them, and
    // they would be tagged as linear.
    if (format == 12 || format == 14 || format == 15) return " dxt";
    return nv2a_format_is_swizzled(format) ? " swz" : " lin";
}

void unhandled_lines(Nv2aMethodState& s) {
    const uint32_t rows = std::min<uint32_t>(s.unhandled_rows, 2048);
    // Most frequent first; the stable sort keeps rows with equal counts in their earlier order.
    std::stable_sort(s.unhandled, s.unhandled + rows,
                     [](const UnhandledMethod& a, const UnhandledMethod& b) { return a.count > b.count; });
    // Sorting moved the rows, so the lookup from method to row has to be rebuilt or later counts
    // would land in the wrong row. Slots hold row + 1, with 0 for no row: method 0x0208 in row 0
    // stores 1 in slot 0x82.
    std::memset(s.unhandled_index, 0, sizeof s.unhandled_index);
    for (uint32_t i = 0; i < rows; ++i) s.unhandled_index[(s.unhandled[i].method >> 2) & 0x7FF] = static_cast<uint16_t>(i + 1);
    const uint32_t shown = report_state().sw.unhandled_all ? rows : std::min<uint32_t>(rows, 10);
    for (uint32_t i = 0; i < shown; ++i) {
        const UnhandledMethod& u = s.unhandled[i];
        // The last parameter is printed both as hex and as a float, since the row does not record
        // which of the two the method takes.
        LOG_INFO(gpu, "  0x%04X x%-8u last=0x%08X (%.4f)", u.method, u.count, u.last,
                     f32_from_bits(u.last));
    }
}

// The surface a framebuffer dump shows.
PresentingSurface dump_surface() {
    const Nv2aMethodState& s = nv2a_state();
    // Until a presenting surface has been chosen its offset is 0, and the current colour surface
    // stands in.
    if (s.presenting.offset) return s.presenting;
    PresentingSurface p;
    p.offset = s.color_offset;
    p.pitch = s.color_pitch;
    p.clip_x = s.clip_x;
    p.clip_y = s.clip_y;
    p.width = s.clip_width;
    p.height = s.clip_height;
    p.bpp = surface_bytes_per_pixel();
    return p;
}

// Integer composite of a texel over mid-grey.
uint32_t over_grey(uint32_t argb) {
    const int a = static_cast<int>(argb >> 24);
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int c = static_cast<int>((argb >> shift) & 0xFF);
        // Equals 128 + (c - 128) * a / 255. The 32640 is 128 * 255, added before the division so
        // that the numerator never goes below 0 and the shift gets a value from 0 to 255. Alpha 0
        // gives 128, alpha 255 gives c, and c = 255 at alpha 128 gives 48896 / 255 = 191.
        out |= static_cast<uint32_t>(((c - 128) * a + 32640) / 255) << shift;
    }
    return out;
}

// The position here is also the index into verbose_method_calls, so the two arrays must keep the
// same length.
const uint32_t kVerboseMethods[7] = {0x0200, 0x0204, 0x0208, 0x020C, 0x0210, 0x1D90, 0x1D94};
}  // namespace

// ---------------------------------------------------------------------------------------
void nv2a_trace_note_triangle(const float values[8]) { std::memcpy(g_last_triangle, values, sizeof g_last_triangle); }

namespace {

// "lo..hi" of a range kept as a running minimum and maximum, which start inverted: before the
// first value arrives the range is empty and printed as "none", not as its start values.
std::string range_text(float lo, float hi, const char* format) {
    // Written as a negated test so that a NaN bound also prints "none"; lo > hi would let it
    // through.
    if (!(lo <= hi)) return "none";
    char text[96];
    std::snprintf(text, sizeof text, format, lo, hi);
    return text;
}

}  // namespace

void nv2a_report() {
    std::lock_guard<std::mutex> lock(g_report_mutex);
    ReportState& r = report_state();
    Nv2aMethodState& s = nv2a_state();
    const RasterStats& st = raster_stats();
    peek();
    peek_chain();
    find_nan();
    find_quad();
    flip_lines();
    LOG_INFO(gpu, "surface 0x%08X pitch %u clip %ux%u+%u+%u clears %u | %u unhandled methods (%d distinct)",
                 s.color_offset, s.color_pitch, s.clip_width, s.clip_height, s.clip_x, s.clip_y, s.clears,
                 s.unhandled_total, int(s.unhandled_rows));
    LOG_INFO(gpu, "draws %u (%u with coordinates), %u indices; x %s  y %s", s.draws,
                 s.draws_with_coords, static_cast<uint32_t>(s.indices),
                 s.draws_with_coords ? range_text(s.min_x, s.max_x, "%.1f..%.1f").c_str() : "none",
                 s.draws_with_coords ? range_text(s.min_y, s.max_y, "%.1f..%.1f").c_str() : "none");
    // Tried in each report until a dump has been written, since only a written file raises
    // fb_dumps.
    if (r.fb_dumps == 0) nv2a_dump_framebuffer();
    LOG_INFO(gpu, "brightest pixel written 0x%08X", st.brightest);
    LOG_INFO(gpu, "%llu pixels written; draw surface 0x%08X -> 0x%08X, clear surface 0x%08X -> 0x%08X",
                 static_cast<unsigned long long>(st.pixels_written), s.presenting.offset,
                 nv2a_translate_address(s.presenting.offset), s.color_offset, nv2a_translate_address(s.color_offset));
    LOG_INFO(gpu, "rasterised %u triangles; %u batches skipped as not screen-space, %u triangles fully off-surface",
                 st.triangles, st.skipped_not_screen, st.fully_off_surface);
    LOG_INFO(gpu, "vertex programs: %u batches, %u vertices; %u triangles dropped behind the eye",
                 st.program_draws, static_cast<uint32_t>(st.program_vertices), st.behind_eye);
    if (st.ffp_draws) LOG_INFO(gpu, "fixed-function transform: %u batches", st.ffp_draws);
    LOG_INFO(gpu, "  of the rest: %u degenerate/NaN, %u off-surface, %u drawn; pixels %llu written, %llu depth-failed; "
                 "x %s y %s z %s",
                 st.degenerate, st.off_surface, st.set_up, static_cast<unsigned long long>(st.pixels_written),
                 static_cast<unsigned long long>(st.pixels_depth_failed),
                 range_text(st.x_range[0], st.x_range[1], "%.0f..%.0f").c_str(),
                 range_text(st.y_range[0], st.y_range[1], "%.0f..%.0f").c_str(),
                 range_text(st.z_range[0], st.z_range[1], "%g..%g").c_str());
    LogLine pairs;
    pairs.add("  blend pairs (src/dst):");
    // A pair packs the source factor into the high 16 bits and the destination factor into the low
    // 16.
    for (uint32_t i = 0; i < st.blend_pair_count; ++i) pairs.add(" %X/%X", st.blend_pairs[i] >> 16, st.blend_pairs[i] & 0xFFFF);
    pairs.write(LogChannel::gpu, kLogInfo);
    LogLine formats;
    formats.add("  program attribute formats (slot:type/size):");
    // The slot sits above bit 7, the size in bits 4-7 and the type in bits 0-3: 0x342 prints as
    // v3:2/4.
    for (uint32_t i = 0; i < st.attr_format_count; ++i)
        formats.add(" v%u:%u/%u", st.attr_formats[i] >> 8, st.attr_formats[i] & 15, (st.attr_formats[i] >> 4) & 15);
    formats.write(LogChannel::gpu, kLogInfo);
    LOG_INFO(gpu, "batches: %u textured, %u with no texcoords, %u with texcoords but no usable stage",
                 st.textured_draws, st.draws_without_coords, st.draws_without_stage);
    for (uint32_t i = 0; i < r.use_rows; ++i) {
        const TextureUse& u = r.uses[i];
        LOG_INFO(gpu, "[TEXUSE] 0x%08X %ux%u fmt 0x%02X%s: %u batches", u.address, u.width, u.height, u.format,
                     layout_tag(u.format), u.batches);
    }
    if (r.sw.tex_state) {
        for (uint32_t i = 0; i < 64; ++i) {
            uint32_t v = 0;
            if (texture_shadow_word(i, &v)) LOG_INFO(gpu, "[TEX] 0x%04X = 0x%08X", 0x1B00 + 4 * i, v);
        }
    }
    // Comes with a side effect: it reorders the unhandled rows in the method state and rebuilds
    // their index.
    unhandled_lines(s);
}

bool nv2a_flip_dumps_active() {
    const std::string& mode = report_state().sw.flip_dumps;
    if (mode.empty()) return false;
    // The file is looked for on each call, so creating or deleting it turns the dumps on or off
    // while the title runs.
    return mode == "1" || access(mode.c_str(), F_OK) == 0;  // any other value names a trigger file
}

int nv2a_dump_framebuffer() {
    ReportState& r = report_state();
    if (r.sw.fb_dump.empty()) return 0;
    const PresentingSurface p = dump_surface();
    // Only the two pixel sizes decoded below are accepted, and the 4096 limits bound the size of
    // the pixel buffer. A zero height must stop here, because height - 1 below would wrap.
    if ((p.bpp != 2 && p.bpp != 4) || !p.width || !p.height || !p.offset || p.width > 4096 || p.height > 4096) return 0;
    const uint32_t base = nv2a_translate_address(p.offset);
    const uint64_t first = uint64_t{base} + uint64_t{p.pitch} * p.clip_y + uint64_t{p.clip_x} * p.bpp;
    // The last row counts only its visible width, not the full pitch, so a surface that ends right
    // at the end of memory is still accepted. At 640x480, 4 bytes per pixel and pitch 2560, this
    // is 2560 * 479 + 2560 = 1228800.
    const uint64_t bytes = uint64_t{p.pitch} * (p.height - 1) + uint64_t{p.width} * p.bpp;
    // The range covers every row, so the loads in the loop need no check of their own and the
    // 32-bit row address cannot wrap.
    if (first > 0xFFFFFFFFu || !gpu_guest_range_ok(static_cast<uint32_t>(first), bytes)) return 0;
    std::vector<uint32_t> pixels(size_t{p.width} * p.height);
    for (uint32_t y = 0; y < p.height; ++y) {
        const uint32_t row = static_cast<uint32_t>(first + uint64_t{p.pitch} * y);
        for (uint32_t x = 0; x < p.width; ++x) {
            uint32_t v;
            if (p.bpp == 4) {
                // Drops the top byte, so alpha does not reach the image.
                v = load32(row + 4 * x) & 0xFFFFFF;
            } else {
                const uint32_t c = load16(row + 2 * x);
                // Expands 5-6-5 by shifting, with the low bits left 0, so white 0xFFFF becomes
                // 0xF8FCF8. The masks drop the bits of the neighbouring fields that the shifts
                // leave above each byte.
                v = ((c >> 11) << 3 & 0xFF) << 16 | (((c >> 5) << 2) & 0xFF) << 8 | ((c << 3) & 0xFF);
            }
            pixels[size_t{y} * p.width + x] = v;
        }
    }
    char path[1024];
    std::snprintf(path, sizeof path, "%s%05d.bmp", r.sw.fb_dump.c_str(), r.fb_dumps);
    if (!bmp_write_file(path, bmp_encode_24(p.width, p.height, pixels.data()))) return 0;
    // The number rises only after a file was written, so a failed write does not use one up. Only
    // the first dump is logged.
    if (r.fb_dumps++ == 0)
        LOG_INFO(gpu, "framebuffer dump: %s (%ux%u from 0x%08X %ubpp)", path, p.width, p.height,
                     p.offset, p.bpp);
    return 1;
}

int nv2a_dump_texture(uint32_t index) {
    ReportState& r = report_state();
    if (r.sw.tex_dump.empty()) return 0;
    const TextureStageState& t = nv2a_state().tex[0];
    // Keeps an unset or absurd size from an empty image or a huge allocation.
    if (t.width < 1 || t.width > 4096 || t.height < 1 || t.height > 4096) return 0;
    std::vector<uint32_t> pixels(size_t{t.width} * t.height);
    for (uint32_t y = 0; y < t.height; ++y)
        for (uint32_t x = 0; x < t.width; ++x) {
            uint32_t texel = 0;
            // A texel that cannot be fetched counts as transparent black, which over_grey turns
            // into 0x808080.
            if (!texel_fetch(0, 0, static_cast<int>(x), static_cast<int>(y), &texel)) texel = 0;
            pixels[size_t{y} * t.width + x] = over_grey(texel);
        }
    char path[1024];
    std::snprintf(path, sizeof path, "%s%02u_%08X_fmt%02X.bmp", r.sw.tex_dump.c_str(), index, t.address, t.format);
    if (!bmp_write_file(path, bmp_encode_24(t.width, t.height, pixels.data()))) return 0;
    LOG_INFO(gpu, "[TEXDUMP] %s (%ux%u fmt 0x%02X)", path, t.width, t.height, t.format);
    return 1;
}

void nv2a_note_texture_use() {
    ReportState& r = report_state();
    const TextureStageState& t = nv2a_state().tex[0];
    if (!t.valid) return;
    for (uint32_t i = 0; i < r.use_rows; ++i) {
        TextureUse& u = r.uses[i];
        if (u.address != t.address || u.format != t.format) continue;
        u.batches++;
        // The repeat counter is shared by all rows, not kept per texture. With tex_dump_every at
        // 100, the 100th, 200th and later hundredth repeats each dump the texture in use at that
        // moment, up to 40 dumps.
        if (r.sw.tex_dump_every && ++r.repeat_uses % r.sw.tex_dump_every == 0 && r.repeat_dumps < 40)
            nv2a_dump_texture(1000 + r.repeat_dumps++);
        return;
    }
    // Once the table is full, new pairs are neither counted nor dumped, while the rows already
    // there keep counting.
    if (r.use_rows >= 64) return;
    r.uses[r.use_rows] = {t.address, t.format, t.width, t.height, 1};
    // The row number doubles as the dump's file number; the row is taken even when no file is
    // written.
    nv2a_dump_texture(r.use_rows++);
}

// Needs no loaded switches: the state leaves 0 only in nv2a_frame_trace_flip, which loads them.
int nv2a_frame_trace_state() { return g_report.trace_state; }

void nv2a_frame_trace_flip() {
    ReportState& r = report_state();
    if (r.sw.frame_trace.empty()) return;
    // A pipe is no trigger: opening it would hold the flip until a writer came.
    auto trigger_present = [&] { return platform::file_readable_regular(r.sw.frame_trace); };
    switch (r.trace_state) {
    case 0:
        if (trigger_present()) {
            // Tracing runs from this call to the next, which makes one whole frame between two
            // flips.
            r.trace_state = 2;
            LOG_DEBUG(gpu, "[FTRACE] frame begins (flip %u)", nv2a_state().flip_count);
        }
        break;
    case 2:
        LOG_DEBUG(gpu, "[FTRACE] end of frame");
        r.trace_state = 3;
        break;
    default:
        // The file must disappear before the state returns to 0, so one that stays in place gives
        // a single traced frame instead of an endless trace.
        if (!trigger_present()) r.trace_state = 0;
        break;
    }
}

void nv2a_trace_method(uint32_t sub, uint32_t method, uint32_t param) {
    ReportState& r = report_state();
    // Two ranges are left out because their bulk data would flood the trace: index and inline
    // vertex data, and transform program and constant uploads.
    if (r.trace_state == 2 && r.sw.trace_methods && !(method >= 0x1800 && method <= 0x19FC) &&
        !(method >= 0x0B00 && method <= 0x0BFC))
        LOG_DEBUG(gpu, "[FTRACE]   m %u:%04X = %08X", sub, method, param);
    if (!gpu_switches().exec_verbose) return;
    for (int i = 0; i < 7; ++i) {
        if (kVerboseMethods[i] != method) continue;
        // Each listed method logs its first four calls only; the count goes on rising after that.
        if (r.verbose_method_calls[i]++ < 4)
            LOG_DEBUG(gpu, "subch %u method 0x%04X param 0x%08X", sub, method, param);
    }
}

void nv2a_trace_draw(uint32_t triangles, uint64_t pixels) {
    if (g_report.trace_state != 2) return;
    const Nv2aMethodState& s = nv2a_state();
    const TextureStageState& t = s.tex[0];
    // The low two bits select the transform: 2 is a vertex program, and anything else is traced as
    // fixed function.
    const bool program = (s.transform_mode & 3) == 2;
    LOG_DEBUG(gpu, "[FTRACE] %s prim %u n %u surf %08X %ux%u+%u+%u pitch %u | tex %s %08X %ux%u fmt %02X | blend %u %X/%X eq %X"
                 " | z test %u func %X mask %u | tris %u px %llu",
                 program ? "PRG" : "FIX", s.primitive, s.index_count, s.color_offset, s.clip_width, s.clip_height, s.clip_x,
                 s.clip_y, s.color_pitch, t.valid ? "on" : "off", t.address, t.width, t.height, t.format, s.blend_enable,
                 s.blend_src, s.blend_dst, s.blend_equation, s.depth_test_enable, s.depth_func, s.depth_write_enable,
                 triangles, static_cast<unsigned long long>(pixels));
    if (program) {
        const float* v = g_last_triangle;
        LOG_DEBUG(gpu, "[FTRACE]     v0 %g %g %g %g  v1 %g %g  v2 %g %g", v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                     v[7]);
    }
    if (s.combiners_configured) {
        const CombinerState& c = s.combiner;
        // The count is clamped to 8 because the stage words lie in groups of eight: stage i reads
        // words i, 8 + i, 16 + i and so on, and a larger i would run into the next group.
        const uint32_t stages = std::min<uint32_t>(c.w[52] & 0xFF, 8);
        LogLine line;
        line.add("[FTRACE]     rc stages %u ctl %08X prog %05X fin %08X %08X", c.w[52] & 0xFF, c.w[52], c.w[53], c.w[48],
                 c.w[49]);
        for (int i = 0; i < 4; ++i) {
            // Each texture stage has a 5-bit mode in this word, and a stage with mode 0 is left
            // out. 0x21 means mode 1 for both stage 0 and stage 1.
            if (!((c.w[53] >> (5 * i)) & 31)) continue;
            const TextureStageState& ts = s.tex[i];
            line.add(" | t%d %08X %ux%u fmt %02X%s", i, ts.address, ts.width, ts.height, ts.format,
                     ts.valid ? "" : " (invalid)");
        }
        line.write(LogChannel::gpu, kLogDebug);
        for (uint32_t i = 0; i < stages; ++i)
            LOG_DEBUG(gpu, "[FTRACE]       s%d icw %08X %08X ocw %08X %08X c %08X %08X", int(i), c.w[i], c.w[8 + i],
                         c.w[16 + i], c.w[24 + i], c.w[32 + i], c.w[40 + i]);
    }
    if (program) {
        for (uint32_t k = 112; k <= 115; ++k)
            LOG_DEBUG(gpu, "[FTRACE]     c[%u] %g %g %g %g", k, f32_from_bits(s.constants[k][0]),
                         f32_from_bits(s.constants[k][1]), f32_from_bits(s.constants[k][2]), f32_from_bits(s.constants[k][3]));
    }
}

void nv2a_report_reset() {
    std::lock_guard<std::mutex> lock(g_report_mutex);
    // Destroys the state and builds a new one in the same place, which frees the old strings and
    // clears the loaded flag, so the next use reads the configuration again. The mutex lives
    // outside the state and can therefore be held meanwhile.
    g_report.~ReportState();
    new (&g_report) ReportState();
    std::memset(g_last_triangle, 0, sizeof g_last_triangle);
}
