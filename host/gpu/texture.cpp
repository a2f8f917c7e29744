// Texel fetch, texture formats and samplers of the software rasteriser.
#include "host/gpu/gpu_config.h"
#include "host/gpu/texture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "host/core/guest_memory.h"
#include "host/gpu/gpu_limits.h"
#include "host/gpu/pixel_types.h"
#include "host/gpu/raster_shading.h"
#include "host/gpu/nv2a_aperture.h"
#include "host/gpu/nv2a_formats.h"
#include "host/platform/log.h"

namespace {
// Control 0 bit 2 kills pixels whose texel has alpha 0; texture-program modes 6 and 7 offset a
// stage's coordinates by the texel of the stage before (the second also scales by luminance).
constexpr uint32_t kAlphaKillBit = 1u << 2;
constexpr uint32_t kBumpEnvMode = 6, kBumpEnvLuminanceMode = 7;
}  // namespace

namespace {
TextureSwitches g_switches;
DecidedPerGeneration g_switches_decided;  // asked for every texel

// The aniso setting passes through texture_aniso_level, so the samplers see only 0, 8 or 16,
// whatever text the configuration holds.
void load_switches() {
    g_switches.bilinear = gpu_config().tex_bilinear;
    g_switches.aniso = texture_aniso_level(gpu_config().tex_aniso.c_str());
}

// A texel (or palette entry) at va of `bytes` bytes; false, with one line per run, when it is
// not in guest memory.
bool texture_bytes_ok(uint64_t va, uint32_t bytes, const TextureStageState& t) {
    // The address arrives in 64 bits so that a sum running past 4 GiB fails the first test instead
    // of wrapping to a low address when it is narrowed. The range check therefore only sees values
    // that fit a GuestVa.
    if (va <= 0xFFFFFFFFu && gpu_guest_range_ok(static_cast<GuestVa>(va), bytes)) return true;
    if (gpu_notice_first(GpuNotice::kTexture)) {
        LOG_INFO(gpu, "texture at 0x%08X (%ux%u, format 0x%02X) reaches outside guest memory at 0x%08llX; those texels are not drawn (reported once)",
                     t.address, t.width, t.height, t.format, static_cast<unsigned long long>(va));
    }
    return false;
}

bool is_dxt(uint32_t f) { return f == 0x0C || f == 0x0E || f == 0x0F; }
// A 0x0C block is eight bytes of colour; the other two formats put eight bytes of alpha in front
// of the same colour layout.
uint32_t dxt_block_bytes(uint32_t f) { return f == 0x0C ? 8 : 16; }

// A swizzled format decodes like one of the linear formats.
uint32_t linear_format_of(uint32_t f) {
    // This maps only the layout of a texel. Where the texel lies still depends on the original
    // format, so texel_fetch_state tests for swizzling on t.format and not on the result.
    switch (f) {
    case 0x00: return 0x13;
    case 0x02: return 0x10;
    case 0x03: return 0x1C;
    case 0x04: return 0x1D;
    case 0x05: return 0x11;
    case 0x06: return 0x12;
    case 0x07: return 0x1E;
    case 0x19: return 0x1F;
    default: return f;
    }
}

// Bytes of one texel of a decodable (linear-equivalent) format; 0 for formats not decoded.
uint32_t texel_bytes(uint32_t lf) {
    switch (lf) {
    case 0x0B: case 0x13: case 0x1F: return 1;
    case 0x10: case 0x11: case 0x1C: case 0x1D: return 2;
    case 0x12: case 0x1E: case 0x3F: case 0x40: case 0x41: return 4;
    case 0x24: case 0x25: return 2;  // one 4-byte pair per two texels
    default: return 0;
    }
}

// Scales by the channel's maximum and rounds down: 31 gives 255, 16 gives 131.
uint32_t expand5(uint32_t c) { return c * 255 / 31; }
uint32_t expand6(uint32_t c) { return c * 255 / 63; }
uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
uint32_t clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<uint32_t>(v); }

uint32_t r5g6b5(uint32_t v) { return argb(0xFF, expand5((v >> 11) & 31), expand6((v >> 5) & 63), expand5(v & 31)); }

uint32_t yuv_to_argb(int y, int u, int v) {
    // Fixed-point video-range YUV with 8 fraction bits; each constant folds in the offsets of 16
    // and 128 and half a unit for rounding. With u = v = 128, y = 16 gives 128 >> 8 = 0 and y =
    // 235 gives 65390 >> 8 = 255 in all three channels. Values beyond the range come out negative
    // or above 255, hence clamp255.
    const int r = (298 * y + 409 * v - 56992) >> 8;
    const int g = (298 * y - 100 * u - 208 * v + 34784) >> 8;
    const int b = (298 * y + 516 * u - 70688) >> 8;
    return argb(0xFF, clamp255(r), clamp255(g), clamp255(b));
}

// Decodes the texel at guest address va (already range-checked) of linear-equivalent format lf.
int decode_texel(const TextureStageState& t, uint32_t lf, GuestVa va, int x, uint32_t* out) {
    // x matters only to the two paired formats, where it tells the even texel from the odd one. On
    // a 0 return *out has not been written.
    switch (lf) {
    case 0x0B: {
        if (!t.palette) return 0;
        // The palette lies elsewhere in guest memory, so its entry needs a range check of its own.
        // Index 255 reads the four bytes at palette + 1020.
        const uint64_t entry = uint64_t{t.palette} + 4u * load8(va);
        if (!texture_bytes_ok(entry, 4, t)) return 0;
        *out = load32(static_cast<GuestVa>(entry));
        return 1;
    }
    case 0x10: {
        const uint32_t v = load16(va);
        *out = argb((v & 0x8000) ? 0xFF : 0, expand5((v >> 10) & 31), expand5((v >> 5) & 31), expand5(v & 31));
        return 1;
    }
    case 0x1C: {
        const uint32_t v = load16(va);
        *out = argb(0xFF, expand5((v >> 10) & 31), expand5((v >> 5) & 31), expand5(v & 31));
        return 1;
    }
    case 0x11: *out = r5g6b5(load16(va)); return 1;
    case 0x1D: {
        // Multiplying by 17 spreads four bits over the full byte: 15 becomes 255 and 8 becomes
        // 136.
        const uint32_t v = load16(va);
        *out = argb(((v >> 12) & 15) * 17, ((v >> 8) & 15) * 17, ((v >> 4) & 15) * 17, (v & 15) * 17);
        return 1;
    }
    case 0x12: *out = load32(va); return 1;
    case 0x1E: *out = load32(va) | 0xFF000000u; return 1;
    case 0x13: {
        const uint32_t y = load8(va);
        *out = argb(0xFF, y, y, y);
        return 1;
    }
    case 0x1F: *out = argb(load8(va), 0xFF, 0xFF, 0xFF); return 1;
    case 0x24: case 0x25: {
        uint8_t p[4];
        guest_read(va, p, 4);
        // Both texels of a pair share u and v and have their own y. Format 0x24 stores y0 u y1 v,
        // 0x25 stores u y0 v y1; va is the start of the pair for either texel.
        const bool yuyv = lf == 0x24;
        const int y = yuyv ? p[(x & 1) ? 2 : 0] : p[(x & 1) ? 3 : 1];
        const int u = yuyv ? p[1] : p[0];
        const int v = yuyv ? p[3] : p[2];
        *out = yuv_to_argb(y, u, v);
        return 1;
    }
    case 0x3F: {
        // Swaps the first and third bytes and keeps alpha and green: 0x11223344 becomes
        // 0x11443322.
        const uint32_t v = load32(va);
        *out = (v & 0xFF00FF00u) | ((v >> 16) & 0xFF) | ((v & 0xFF) << 16);
        return 1;
    }
    case 0x40: *out = __builtin_bswap32(load32(va)); return 1;
    case 0x41: {
        // Rotates right by one byte, which brings alpha from the bottom to the top: 0x11223344
        // becomes 0x44112233.
        const uint32_t v = load32(va);
        *out = (v >> 8) | (v << 24);
        return 1;
    }
    default: return 0;
    }
}

// Per-thread cache of decoded DXT blocks. A hit needs the same block address, format and raw
// bytes, so a block the guest rewrote is decoded again on its next fetch.
struct DxtCacheEntry {
    GuestVa address;
    uint32_t format;  // 0: empty
    uint8_t raw[16];
    uint32_t texels[16];
};
// Must stay a power of two: dxt_fetch masks with this value less one to pick an entry.
constexpr uint32_t kDxtCacheEntries = 4096;

// Returns null when the allocation failed; `tried` keeps a thread from asking again for each
// texel. The trailing () zeroes the entries, and since no DXT format is 0, a fresh entry cannot be
// taken for a hit.
DxtCacheEntry* dxt_cache() {
    thread_local std::unique_ptr<DxtCacheEntry[]> cache;
    thread_local bool tried = false;
    if (!cache && !tried) {
        tried = true;
        cache.reset(new (std::nothrow) DxtCacheEntry[kDxtCacheEntries]());
    }
    return cache.get();
}

void dxt_decode_block(const uint8_t raw[16], uint32_t format, uint32_t texels[16]) {
    // A width of 4 makes the block its own image, so dxt_decode_texel stays within raw. Texel e
    // sits in column e & 3 and row e >> 2, the same numbering dxt_fetch uses to read the result.
    for (int e = 0; e < 16; ++e) dxt_decode_texel(raw, format, e & 3, e >> 2, 4, &texels[e]);
}

int dxt_fetch(const TextureStageState& t, GuestVa base, uint32_t x, uint32_t y, uint32_t* out) {
    if (t.width == 0) return 0;
    const uint32_t bytes = dxt_block_bytes(t.format);
    // Blocks run row by row, with a partly used block at the end of a row counted whole. For width
    // 10 and texel (9, 5) a row has 3 blocks, so the block is 3 * 1 + 2 = 5, at byte 40 for format
    // 0x0C. The pitch plays no part.
    const uint64_t block = uint64_t{bytes} * (((t.width + 3) / 4) * uint64_t{y / 4} + x / 4);
    if (block > 0xFFFFFFFFu) return 0;
    if (!texture_bytes_ok(uint64_t{base} + block, bytes, t)) return 0;
    const GuestVa va = base + static_cast<uint32_t>(block);
    // Zeroed because an 8-byte block fills only half of it, while the cache compares and stores
    // all 16 bytes.
    uint8_t raw[16] = {};
    // The block is read from guest memory even when it is cached, since the comparison below is
    // what notices a rewrite. A hit saves the decoding, not the read.
    guest_read(va, raw, bytes);
    const uint32_t e = (y & 3) * 4 + (x & 3);
    DxtCacheEntry* cache = dxt_cache();
    if (!cache) return dxt_decode_texel(raw, t.format, x & 3, y & 3, 4, out);
    // Direct-mapped: a block has one possible slot, and another block that lands there replaces
    // it. Dividing by the block size drops address bits that are the same for neighbouring blocks.
    DxtCacheEntry& entry = cache[((va / bytes) ^ (va >> 16)) & (kDxtCacheEntries - 1)];
    if (entry.format != t.format || entry.address != va || std::memcmp(entry.raw, raw, 16) != 0) {
        entry.address = va;
        entry.format = t.format;
        std::memcpy(entry.raw, raw, 16);
        dxt_decode_block(raw, t.format, entry.texels);
    }
    *out = entry.texels[e];
    return 1;
}

// Morton indices of the texture sizes this thread samples, from tables (a few sizes at once:
// the combiner stages may alternate between textures pixel by pixel).
struct SwizzleTable {
    uint32_t width = 0, height = 0;
    uint32_t x[4096], y[4096];
};
constexpr int kSwizzleTables = 4;

uint32_t swizzle_index(uint32_t width, uint32_t height, uint32_t x, uint32_t y) {
    thread_local std::unique_ptr<SwizzleTable[]> tables;
    thread_local int next = 0;
    thread_local bool tried = false;
    // Sizes too large for the arrays, and threads that could not allocate them, compute the index
    // bit by bit with the same result.
    if (width > 4096 || height > 4096) return morton_index(x, y, morton_masks(width, height));
    if (!tables && !tried) {
        tried = true;
        tables.reset(new (std::nothrow) SwizzleTable[kSwizzleTables]);
    }
    if (!tables) return morton_index(x, y, morton_masks(width, height));
    for (int i = 0; i < kSwizzleTables; ++i) {
        const SwizzleTable& t = tables[i];
        // The bits of x and of y occupy separate positions, so one lookup per axis and an OR give
        // the index. x and y must lie below the sizes; texture_address_reduce has seen to that for
        // texel_fetch_state.
        if (t.width == width && t.height == height) return t.x[x] | t.y[y];
    }
    // A size not found takes the slots in turn, so a fifth size overwrites the one filled first.
    // The tables belong to this thread alone, so no other reader can be using the slot.
    SwizzleTable& t = tables[next];
    next = (next + 1) % kSwizzleTables;
    const MortonMasks m = morton_masks(width, height);
    for (uint32_t i = 0; i < width; ++i) t.x[i] = morton_deposit(i, m.x);
    for (uint32_t i = 0; i < height; ++i) t.y[i] = morton_deposit(i, m.y);
    t.width = width;
    t.height = height;
    return t.x[x] | t.y[y];
}

// NaN fails the first comparison, which is written in the negative for that reason, and takes the
// low limit.
int floor_int(float v) {
    // Coordinates far outside any texture are clamped before conversion so the cast is defined.
    if (!(v > -1e9f)) return -1000000000;
    if (v > 1e9f) return 1000000000;
    return static_cast<int>(std::floor(v));
}

// The float samplers have no way to report a failed fetch, so a missing texel counts as opaque
// white.
void unpack_or_white(int ok, uint32_t texel, float out[4]) {
    if (ok) {
        argb_to_floats(texel, out);
    } else {
        out[0] = out[1] = out[2] = out[3] = 1.0f;
    }
}


}  // namespace

// ---------------------------------------------------------------------------------------
int texture_aniso_level(const char* value) {
    if (!value) return 0;
    // Rounds down to a supported level: "12" gives 8, "4" gives 0, and so does text that is not a
    // number.
    const int n = std::atoi(value);
    return n >= 16 ? 16 : n >= 8 ? 8 : 0;
}

const TextureSwitches& texture_switches() {
    decide_per_gpu_config(g_switches_decided, load_switches);
    return g_switches;
}

int texture_address_reduce(int c, uint32_t mode, uint32_t size) {
    // The result lies in 0 to size - 1 for any c, negative ones included; an empty axis gives 0.
    if (size == 0) return 0;
    // 64 bits leave room for 2 * n and for the additions that make a negative remainder positive.
    const int64_t n = size;
    // Swizzled and compressed textures have power-of-two sizes: a mask replaces the divisions.
    const bool pow2 = (size & (size - 1)) == 0 && size <= 0x40000000u;
    switch (mode) {
    // Masking the unsigned form of c also works for negatives: with size 8, -1 becomes 7, as the
    // division would give.
    case kTexWrap: return pow2 ? static_cast<int>(static_cast<uint32_t>(c) & (size - 1)) : static_cast<int>(((c % n) + n) % n);
    case kTexMirror: {
        // The pattern repeats every two sizes and its second half runs backwards. With size 8, c =
        // 8 gives r = 8 and then 16 - 8 - 1 = 7; c = -1 gives r = 15 and then 0, so edge texels
        // appear twice.
        int64_t r = pow2 ? static_cast<int64_t>(static_cast<uint32_t>(c) & (2 * size - 1)) : ((c % (2 * n)) + 2 * n) % (2 * n);
        if (r >= n) r = 2 * n - r - 1;
        return static_cast<int>(r);
    }
    // Border mode ends here too, when texel_fetch_state has not already answered with the border
    // colour.
    default: return c < 0 ? 0 : c >= n ? static_cast<int>(n - 1) : c;
    }
}

int texel_fetch_state(const TextureStageState& t, uint32_t offset, int x, int y, uint32_t* out) {
    // The samplers' texel reads come through here: border, address modes, layout, range check,
    // then decoding. A return of 0 means no texel, with *out left as it was.
    if (!t.valid) return 0;
    // A negative coordinate would look huge in the unsigned comparison, so the tests for x >= 0
    // and y >= 0 leave it to the reduction below, which clamps it to 0.
    if (t.border_source &&
        ((t.wrap_u == kTexBorder && x >= 0 && static_cast<uint32_t>(x) >= t.width) ||
         (t.wrap_v == kTexBorder && y >= 0 && static_cast<uint32_t>(y) >= t.height))) {
        *out = t.border_colour;
        return 1;
    }
    const uint32_t tx = static_cast<uint32_t>(texture_address_reduce(x, t.wrap_u, t.width));
    const uint32_t ty = static_cast<uint32_t>(texture_address_reduce(y, t.wrap_v, t.height));
    const GuestVa base = t.address + offset;
    if (is_dxt(t.format)) return dxt_fetch(t, base, tx, ty, out);

    const uint32_t lf = linear_format_of(t.format);
    const uint32_t bytes = texel_bytes(lf);
    if (!bytes) return 0;
    // Swizzled textures are indexed by Morton order and have no pitch; the others step by pitch
    // per row. For paired formats the offset is that of the pair: tx = 5, ty = 1 and pitch 64 give
    // 64 + 2 * 4 = 72, with all four bytes read and checked.
    uint64_t rel;
    uint32_t read = bytes;
    if (nv2a_format_is_swizzled(t.format)) {
        rel = uint64_t{swizzle_index(t.width, t.height, tx, ty)} * bytes;
    } else if (lf == 0x24 || lf == 0x25) {
        rel = uint64_t{ty} * t.pitch + uint64_t{tx / 2} * 4;
        read = 4;
    } else {
        rel = uint64_t{ty} * t.pitch + uint64_t{tx} * bytes;
    }
    const uint64_t va = uint64_t{base} + rel;
    if (!texture_bytes_ok(va, read, t)) return 0;
    // Passes the reduced tx, not x: a wrapped or clamped coordinate may differ in parity, and the
    // paired formats choose their y by it.
    return decode_texel(t, lf, static_cast<GuestVa>(va), static_cast<int>(tx), out);
}

int texel_fetch(int stage, uint32_t offset, int x, int y, uint32_t* out) {
    if (stage < 0 || stage > 3) return 0;
    return texel_fetch_state(nv2a_state().tex[stage], offset, x, y, out);
}

int dxt_decode_texel(const uint8_t* base, uint32_t format, int x, int y, uint32_t width, uint32_t* out) {
    // Reads straight from base with no range check, so the caller must supply the whole block that
    // holds (x, y). Here the callers pass a single block with width 4.
    if (!is_dxt(format) || width == 0 || x < 0 || y < 0) return 0;
    const uint32_t bytes = dxt_block_bytes(format);
    const uint8_t* b = base + size_t{bytes} * (((width + 3) / 4) * size_t(y / 4) + size_t(x / 4));
    const uint32_t e = (y & 3) * 4 + (x & 3);

    uint32_t alpha = 255;
    if (format == 0x0E) {
        // Four bits of alpha per texel, low half first: texel 5 is the high half of byte 2.
        const uint8_t byte = b[e / 2];
        alpha = ((x & 1) ? byte >> 4 : byte & 15) * 17;
    } else if (format == 0x0F) {
        const uint32_t a0 = b[0], a1 = b[1];
        uint32_t pal[8] = {a0, a1};
        // The order of the two end values selects the palette. With a0 = 70 and a1 = 0 the six
        // steps between are 60, 50, 40, 30, 20, 10; with a0 = 0 and a1 = 50 there are four, 10 to
        // 40, and the last two entries are the fixed 0 and 255.
        if (a1 < a0) {
            for (uint32_t i = 1; i <= 6; ++i) pal[i + 1] = ((7 - i) * a0 + i * a1) / 7;
        } else {
            for (uint32_t i = 1; i <= 4; ++i) pal[i + 1] = ((5 - i) * a0 + i * a1) / 5;
            pal[6] = 0;
            pal[7] = 255;
        }
        // The 3-bit indices cross byte boundaries (texel 5 uses bits 15 to 17), so the six bytes
        // are joined into one 48-bit number first.
        uint64_t bits = 0;
        for (int i = 0; i < 6; ++i) bits |= uint64_t{b[2 + i]} << (8 * i);
        alpha = pal[(bits >> (3 * e)) & 7];
    }
    const uint8_t* c = format == 0x0C ? b : b + 8;
    const uint32_t w0 = c[0] | c[1] << 8, w1 = c[2] | c[3] << 8;
    const uint32_t c0 = r5g6b5(w0), c1 = r5g6b5(w1);
    auto ch = [](uint32_t col, int shift) { return (col >> shift) & 0xFF; };
    // Compares the raw 16-bit words, as the block's order of end colours is itself the mode flag.
    // Only 0x0C can have the three-colour form; the formats with their own alpha always blend
    // four.
    const bool four = w0 > w1 || format != 0x0C;
    uint32_t col[4] = {c0, c1, 0, 0};
    // Works on blue, green and red in turn and leaves alpha out. From 255 and 0 the four-colour
    // form makes 170 and 85, the other form 127 and 0.
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t a = ch(c0, shift), bb = ch(c1, shift);
        const uint32_t v2 = four ? (2 * a + bb) / 3 : (a + bb) / 2;
        const uint32_t v3 = four ? (a + 2 * bb) / 3 : 0;
        col[2] |= v2 << shift;
        col[3] |= v3 << shift;
    }
    // Two bits per texel, starting at the low end of c[4]. The cast keeps a top byte of 128 or
    // more from shifting into the sign of an int.
    const uint32_t indices = c[4] | c[5] << 8 | c[6] << 16 | static_cast<uint32_t>(c[7]) << 24;
    const uint32_t idx = (indices >> (2 * e)) & 3;
    // In the three-colour form index 3 is the transparent black texel.
    if (format == 0x0C && !four && idx == 3) alpha = 0;
    *out = (col[idx] & 0xFFFFFF) | alpha << 24;
    return 1;
}

int texel_bilinear_u8(float s, float t, uint32_t acc[4]) { return texel_bilinear_u8(nv2a_state().tex[0], s, t, acc); }

int texel_bilinear_u8(const TextureStageState& ts, float s, float t, uint32_t acc[4]) {
    // Texel centres lie at half coordinates. s = 10.75 gives sp = 10.25, so x0 = 10 and fx = 64:
    // three quarters of texel 10 and one quarter of texel 11.
    const float sp = s - 0.5f, tp = t - 0.5f;
    if (!std::isfinite(sp) || !std::isfinite(tp)) return 0;  // no texel to weight
    const int x0 = floor_int(sp), y0 = floor_int(tp);
    int fx = static_cast<int>((sp - std::floor(sp)) * 256), fy = static_cast<int>((tp - std::floor(tp)) * 256);
    // For a tiny negative sp the subtraction rounds to exactly 1.0 and would give 256; the limit
    // keeps the fraction within 8 bits.
    if (fx > 255) fx = 255;
    if (fy > 255) fy = 255;
    uint32_t c[4];
    // One missing texel fails the whole sample before acc is touched, unlike the float version,
    // which blends in white.
    if (!texel_fetch_state(ts, 0, x0, y0, &c[0]) || !texel_fetch_state(ts, 0, x0 + 1, y0, &c[1]) ||
        !texel_fetch_state(ts, 0, x0, y0 + 1, &c[2]) || !texel_fetch_state(ts, 0, x0 + 1, y0 + 1, &c[3]))
        return 0;
    const uint32_t w[4] = {static_cast<uint32_t>((256 - fx) * (256 - fy)), static_cast<uint32_t>(fx * (256 - fy)),
                           static_cast<uint32_t>((256 - fx) * fy), static_cast<uint32_t>(fx * fy)};
    // Adds to acc, which the caller must have zeroed, so several samples can share it. The four
    // weights sum to 65536, and byte 0 is blue, byte 3 alpha. Sixteen samples of 255 reach
    // 267386880, well inside 32 bits.
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b) acc[b] += w[i] * ((c[i] >> (8 * b)) & 0xFF);
    return 1;
}

void texel_bilinear_f32(int stage, uint32_t offset, float s, float t, float out[4]) {
    static const TextureStageState kInvalid{};
    texel_bilinear_f32(stage >= 0 && stage < 4 ? nv2a_state().tex[stage] : kInvalid, offset, s, t, out);
}

void texel_bilinear_f32(const TextureStageState& ts, uint32_t offset, float s, float t, float out[4]) {
    const float sp = s - 0.5f, tp = t - 0.5f;
    const int x0 = floor_int(sp), y0 = floor_int(tp);
    const float fx = sp - std::floor(sp), fy = tp - std::floor(tp);
    float c[4][4];
    // The order is upper left, upper right, lower left, lower right; the blend at the end relies
    // on it.
    const int dx[4] = {0, 1, 0, 1}, dy[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        uint32_t texel = 0;
        const int ok = texel_fetch_state(ts, offset, x0 + dx[i], y0 + dy[i], &texel);
        unpack_or_white(ok, texel, c[i]);
    }
    for (int k = 0; k < 4; ++k)
        out[k] = ((1 - fx) * c[0][k] + fx * c[1][k]) * (1 - fy) + ((1 - fx) * c[2][k] + fx * c[3][k]) * fy;
}

AnisoSamples texture_aniso_footprint(const TexFootprint& fp, int level) {
    AnisoSamples a;
    // The lengths, in texels, of one pixel step in x and in y. The longer one gives the direction
    // in which the samples are spread, the ratio of the two gives their number.
    const float lx = std::sqrt(fp.dsdx * fp.dsdx + fp.dtdx * fp.dtdx);
    const float ly = std::sqrt(fp.dsdy * fp.dsdy + fp.dtdy * fp.dtdy);
    const bool x_axis = lx >= ly;
    const float as = x_axis ? fp.dsdx : fp.dsdy, at = x_axis ? fp.dtdx : fp.dtdy;
    const float major = x_axis ? lx : ly, minor = x_axis ? ly : lx;
    if (!(major > 1e-6f) || level < 1) return a;  // one sample at the centre (NaN too)
    // A step with no width would divide by zero, so it takes the full level.
    const float ratio = minor <= 1e-6f ? static_cast<float>(level) : major / minor;
    // Compared before it is rounded up, so a huge ratio is not converted to int.
    int n = ratio < static_cast<float>(level) ? static_cast<int>(std::ceil(ratio)) : level;
    if (n < 1) n = 1;
    a.count = n;
    a.step_s = as / n;
    a.step_t = at / n;
    // Places the samples evenly about the centre. A step of (6, 0) against (0, 2) at level 8 has
    // ratio 3, so count = 3, step_s = 2 and first_s = 1 - 3 = -2: samples at -2, 0 and +2.
    a.first_s = a.step_s * 0.5f - as * 0.5f;
    a.first_t = a.step_t * 0.5f - at * 0.5f;
    return a;
}

int texel_filtered_u8(float s, float t, const TexFootprint* fp, uint32_t* out) {
    return texel_filtered_u8(nv2a_state().tex[0], s, t, fp, out);
}

int texel_filtered_u8(const TextureStageState& ts, float s, float t, const TexFootprint* fp, uint32_t* out) {
    const int level = texture_switches().aniso;
    AnisoSamples a;
    // Without a footprint or with the switch off, `a` keeps its defaults and the loop takes one
    // bilinear sample at the centre.
    if (fp && level) a = texture_aniso_footprint(*fp, level);
    uint32_t acc[4] = {};
    for (int k = 0; k < a.count; ++k) {
        if (!texel_bilinear_u8(ts, s + a.first_s + a.step_s * k, t + a.first_t + a.step_t * k, acc)) return 0;
    }
    const uint32_t n = static_cast<uint32_t>(a.count);
    uint32_t v = 0;
    // Each of the n samples carries a weight of 65536; adding half the divisor rounds to nearest.
    for (int b = 0; b < 4; ++b) v |= ((acc[b] + n * 32768u) / (n * 65536u)) << (8 * b);
    *out = v;
    return 1;
}

int texture_stage0_texel(float s, float t, const TexFootprint* fp, bool clamp_zero, uint32_t* argb) {
    return texture_stage0_texel(nv2a_state().tex[0], s, t, fp, clamp_zero, argb);
}

int texture_stage0_texel(const TextureStageState& ts, float s, float t, const TexFootprint* fp, bool clamp_zero,
                         uint32_t* argb) {
    const TextureSwitches& sw = texture_switches();
    // s and t are already in texels here, unlike in texture_sample. The filtered path ignores
    // clamp_zero and needs the negative part of a coordinate for its weights.
    if (sw.bilinear || sw.aniso) return texel_filtered_u8(ts, s, t, fp, argb);
    if (clamp_zero) {
        // Written so that NaN also becomes 0.
        s = s > 0.0f ? s : 0.0f;
        t = t > 0.0f ? t : 0.0f;
    }
    return texel_fetch_state(ts, 0, floor_int(s), floor_int(t), argb);
}

namespace {
// Morton bits of every x and y of a swizzled size handed to the vectorised spans. The tables of
// a size are made once and never rewritten: draws still being shaded under an earlier texture
// read theirs while later draws bind textures of other sizes.
struct MortonTables {
    uint32_t width = 0, height = 0;
    int32_t interleaved = -1;  // Stage0Direct::interleaved of these tables
    std::unique_ptr<uint32_t[]> x, y;
};
// Sizes beyond these many leave their stage to the texel fetch, which gives the same texels.
constexpr size_t kMortonSizes = 32;
// Shared by all threads without a lock, so only one thread at a time may call morton_tables. Slots
// fill from the front and are not released once made.
MortonTables g_morton[kMortonSizes];

// Bit b of v at bit 2b (v below 2^16).
uint32_t spread_bits(uint32_t v) {
    // Each step halves the groups of bits and moves them apart: 0b1011 ends as 0b1000101.
    v = (v | v << 8) & 0x00FF00FFu;
    v = (v | v << 4) & 0x0F0F0F0Fu;
    v = (v | v << 2) & 0x33333333u;
    return (v | v << 1) & 0x55555555u;
}

// The tables' Stage0Direct::interleaved: the pattern is checked entry by entry.
int32_t interleaved_pattern(const MortonTables& m) {
    // The lower bits of both axes alternate up to the shorter side; the longer side's remaining
    // bits follow as one run. For 8 x 4, bits = 2: x = 5 gives 1 | 1 << 4 = 17, y = 3 gives 10, so
    // that texel has index 27. Both sizes must be above zero, as __builtin_ctz is undefined for 0.
    const int32_t bits = __builtin_ctz(std::min(m.width, m.height));
    const uint32_t low = (1u << bits) - 1;
    for (uint32_t x = 0; x < m.width; ++x)
        if (m.x[x] != (spread_bits(x & low) | (x >> bits) << (2 * bits))) return -1;
    for (uint32_t y = 0; y < m.height; ++y)
        if (m.y[y] != (spread_bits(y & low) << 1 | (y >> bits) << (2 * bits))) return -1;
    return bits;
}

// The tables of a width x height swizzled texture, made on first use; null when every slot
// holds another size or there is no memory for them.
const MortonTables* morton_tables(uint32_t width, uint32_t height) {
    for (MortonTables& m : g_morton) {
        // A null x marks a free slot, and with slots filled in order the first free one means the
        // size is not further on.
        if (m.x) {
            if (m.width == width && m.height == height) return &m;
            continue;
        }
        m.x.reset(new (std::nothrow) uint32_t[width]);
        m.y.reset(new (std::nothrow) uint32_t[height]);
        if (!m.x || !m.y) {
            // Both arrays are dropped so that the slot still counts as free and a later call can
            // try again.
            m.x.reset();
            m.y.reset();
            return nullptr;
        }
        const MortonMasks masks = morton_masks(width, height);
        for (uint32_t x = 0; x < width; ++x) m.x[x] = morton_deposit(x, masks.x);
        for (uint32_t y = 0; y < height; ++y) m.y[y] = morton_deposit(y, masks.y);
        m.width = width;
        m.height = height;
        m.interleaved = interleaved_pattern(m);
        return &m;
    }
    return nullptr;
}

// Address mode of one axis for the direct path: wrap (power-of-two size) or clamp to the edge;
// false for mirror and for a border that answers the border colour.
bool direct_axis(uint32_t mode, uint32_t size, bool border_source, bool* wrap) {
    if (mode == kTexWrap) {
        *wrap = true;
        return (size & (size - 1)) == 0;
    }
    *wrap = false;
    // Border without a border source clamps, just as texture_address_reduce does, so it can take
    // the direct path.
    return mode != kTexMirror && !(mode == kTexBorder && border_source);
}

// A point-sampled stage as a Stage0Direct, when its texture allows it.
int stage_direct(int stage, Stage0Direct* out) {
    const TextureStageState& t = nv2a_state().tex[stage];
    if (!t.valid || t.width > 4096 || t.height > 4096) return 0;
    const uint32_t lf = linear_format_of(t.format);
    // Only 32-bit texels in ARGB order qualify, with alpha (0x12) or without (0x1E), along with
    // their swizzled forms.
    if (lf != 0x12 && lf != 0x1E) return 0;
    Stage0Direct d;
    if (!direct_axis(t.wrap_u, t.width, t.border_source, &d.wrap_u) ||
        !direct_axis(t.wrap_v, t.height, t.border_source, &d.wrap_v))
        return 0;
    d.swizzled = nv2a_format_is_swizzled(t.format) != 0;
    d.pitch = t.pitch;
    // The last row counts only its texels, since its padding may lie beyond valid memory: 100 x 10
    // with pitch 512 needs 9 * 512 + 400 = 5008 bytes.
    const uint64_t extent = d.swizzled ? uint64_t{t.width} * t.height * 4
                                       : uint64_t{t.height - 1} * t.pitch + uint64_t{t.width} * 4;
    if (!d.swizzled && uint64_t{t.width} * 4 > t.pitch) return 0;  // rows overlap: leave it to the fetch
    // Checks the whole texture once, because d.base below is a plain host pointer that carries no
    // range check.
    if (!gpu_guest_range_ok(t.address, extent)) return 0;
    if (d.swizzled) {
        const MortonTables* m = morton_tables(t.width, t.height);
        if (!m) return 0;
        // These point into g_morton, whose tables stay in place, so the copy in *out may outlive
        // this binding.
        d.morton_x = m->x.get();
        d.morton_y = m->y.get();
        d.interleaved = m->interleaved;
    }
    d.base = guest_memory_base + t.address;
    d.width = static_cast<int32_t>(t.width);
    d.height = static_cast<int32_t>(t.height);
    d.alpha_or = lf == 0x1E ? 0xFF000000u : 0;
    if (texture_coords_normalised(t.format)) {
        d.scale_s = static_cast<float>(t.width);
        d.scale_t = static_cast<float>(t.height);
    }
    // Must come last, as it chooses from the fields filled in above.
    d.fetch = stage0_fetch_kind(d);
    *out = d;
    return 1;
}
}  // namespace

int texture_stage0_direct(Stage0Direct* out) {
    const TextureSwitches& sw = texture_switches();
    // The direct path takes single texels, so either filter switch rules it out.
    if (sw.bilinear || sw.aniso) return 0;
    return stage_direct(0, out);
}

bool texture_stage_plain(int stage) {
    const TextureStageState& t = nv2a_state().tex[stage & 3];
    // True when texel_finish would do nothing: no channel marked signed and no alpha kill.
    return !(t.filter >> 28) && !(t.control0 & kAlphaKillBit);
}

int texture_combiner_stage_direct(int stage, Stage0Direct* out) {
    const TextureSwitches& sw = texture_switches();
    if (stage < 0 || stage > 3 || sw.bilinear || sw.aniso || !texture_stage_plain(stage)) return 0;
    const uint32_t filter = nv2a_state().tex[stage].filter;
    const uint32_t min_filter = (filter >> 16) & 0xFF, mag_filter = (filter >> 24) & 0xF;
    // The same filter test as in texture_sample; the two must agree, or a stage would change its
    // look with the path taken.
    if (mag_filter == 2 || min_filter == 2 || min_filter == 4 || min_filter == 6) return 0;  // bilinear
    return stage_direct(stage, out);
}

void texture_sample(int stage, uint32_t offset, float s, float t, const TexFootprint* fp, float out[4]) {
    if (stage < 0 || stage > 3) {
        out[0] = out[1] = out[2] = out[3] = 1.0f;
        return;
    }
    texture_sample(nv2a_state().tex[stage], offset, s, t, fp, out);
}

void texture_sample(const TextureStageState& ts, uint32_t offset, float s, float t, const TexFootprint* fp,
                    float out[4]) {
    TexFootprint scaled;
    // A copy, because the footprint must be scaled to texels along with the coordinates and fp
    // belongs to the caller.
    if (fp) scaled = *fp;
    if (texture_coords_normalised(ts.format)) {
        const float w = static_cast<float>(ts.width), h = static_cast<float>(ts.height);
        s *= w;
        t *= h;
        scaled.dsdx *= w;
        scaled.dsdy *= w;
        scaled.dtdx *= h;
        scaled.dtdy *= h;
    }
    const TextureSwitches& sw = texture_switches();
    if (sw.aniso && fp) {
        const AnisoSamples a = texture_aniso_footprint(scaled, sw.aniso);
        float sum[4] = {};
        for (int k = 0; k < a.count; ++k) {
            float c[4];
            texel_bilinear_f32(ts, offset, s + a.first_s + a.step_s * k, t + a.first_t + a.step_t * k, c);
            for (int i = 0; i < 4; ++i) sum[i] += c[i];
        }
        for (int i = 0; i < 4; ++i) out[i] = sum[i] / static_cast<float>(a.count);
        return;
    }
    const uint32_t min_filter = (ts.filter >> 16) & 0xFF, mag_filter = (ts.filter >> 24) & 0xF;
    if (sw.bilinear || sw.aniso || mag_filter == 2 || min_filter == 2 || min_filter == 4 || min_filter == 6) {
        texel_bilinear_f32(ts, offset, s, t, out);
        return;
    }
    uint32_t texel = 0;
    const int ok = texel_fetch_state(ts, offset, floor_int(s), floor_int(t), &texel);
    unpack_or_white(ok, texel, out);
}

uint32_t texture_cube_face_bytes(const TextureStageState& t) {
    uint64_t size = 0;
    if (!nv2a_format_is_swizzled(t.format) && !is_dxt(t.format)) {
        // Linear textures count one level of full rows; the others add up their whole mip chain.
        size = uint64_t{t.height} * t.pitch;
    } else {
        const uint32_t levels = t.mip_levels ? t.mip_levels : 1;
        uint32_t tb = 4;
        switch (t.format) {
        case 0x00: case 0x01: case 0x0B: case 0x13: case 0x19: case 0x1F: tb = 1; break;
        case 0x02: case 0x03: case 0x04: case 0x05: case 0x10: case 0x11: case 0x1C: case 0x1D: tb = 2; break;
        default: break;
        }
        // The limit of 32 keeps the shifts defined however large mip_levels is. A side that has
        // shrunk to nothing still counts as one texel or block.
        for (uint32_t i = 0; i < levels && i < 32; ++i) {
            const uint64_t w = t.width >> i, h = t.height >> i;
            if (is_dxt(t.format)) {
                const uint64_t bw = (w + 3) / 4, bh = (h + 3) / 4;
                size += (bw ? bw : 1) * (bh ? bh : 1) * dxt_block_bytes(t.format);
            } else {
                size += (w ? w : 1) * (h ? h : 1) * tb;
            }
        }
    }
    // Faces start on 128-byte boundaries. An 8 x 8 texture of format 0x0C with 4 levels takes 32 +
    // 8 + 8 + 8 = 56 bytes, so a face is 128.
    size = (size + 127) & ~uint64_t{127};
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

namespace {
void cube_sample(const TextureStageState& ts, const float c[4], float out[4]) {
    const float s = c[0], t = c[1], r = c[2];
    const float as = std::fabs(s), at = std::fabs(t), ar = std::fabs(r);
    int face;
    float sc, tc, ma;
    // The largest component picks the face, and ties go to s, then t. (2, 1, 0) takes face 0 with
    // sc = 0, tc = -1 and ma = 2, which lands at (0.5, 0.25).
    if (as >= at && as >= ar) {
        face = s > 0 ? 0 : 1;
        sc = s > 0 ? -r : r;
        tc = -t;
        ma = as;
    } else if (at >= ar) {
        face = t > 0 ? 2 : 3;
        sc = s;
        tc = t > 0 ? r : -r;
        ma = at;
    } else {
        face = r > 0 ? 4 : 5;
        sc = r > 0 ? s : -s;
        tc = -t;
        ma = ar;
    }
    // Only the zero vector gets here with 0; it then samples the middle of face 1.
    if (ma == 0.0f) ma = 1.0f;
    const uint64_t offset = uint64_t{texture_cube_face_bytes(ts)} * face;
    texture_sample(ts, offset > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(offset), (sc / ma + 1) / 2,
                   (tc / ma + 1) / 2, nullptr, out);
}

float q_or_one(float q) { return q == 0.0f ? 1.0f : q; }

// A channel marked signed: its byte as two's complement, over 127 (-128 reads as -1).
float signed_channel(float v) {
    // Recovers the byte by rounding: 127 reads as 1, 255 as -1/127.
    const int b = static_cast<int>(clamp01(v) * 255.0f + 0.5f);
    const float x = static_cast<float>(b >= 128 ? b - 256 : b) / 127.0f;
    return x < -1.0f ? -1.0f : x;
}

// Signed channels (filter bits 28-31: alpha, red, green, blue) and alpha kill (control 0
// bit 2) on a fetched texel; 0 when the texel kills the pixel.
int texel_finish(const TextureStageState& t, float out[4]) {
    if (const uint32_t sign = t.filter >> 28) {
        if (sign & 1) out[3] = signed_channel(out[3]);
        if (sign & 2) out[0] = signed_channel(out[0]);
        if (sign & 4) out[1] = signed_channel(out[1]);
        if (sign & 8) out[2] = signed_channel(out[2]);
    }
    // Alpha must be exactly 0 to kill, so a filtered alpha just above it keeps the pixel.
    return !((t.control0 & kAlphaKillBit) && out[3] == 0.0f);
}
}  // namespace

void texture_stages_capture(TextureStagesState* out) {
    // Copies the registers a stage fetch needs, so that shading can go on from the copy while the
    // live state changes. Each stage has six bump values 64 bytes apart from the next stage's:
    // four for the matrix, then luminance scale and offset.
    const Nv2aMethodState& s = nv2a_state();
    for (int k = 0; k < 4; ++k) {
        out->tex[k] = s.tex[k];
        for (int i = 0; i < 6; ++i) out->bump[k][i] = f32_from_bits(nv2a_shadow(0x1B28 + 64 * k + 4 * i));
    }
    out->program = s.combiner.w[53];
    out->clip_mode = s.shader_clip_mode;
}

int rc_stage_fetch(int k, const float c[4], const float* right, const float* down, float out[4], const float* previous) {
    TextureStagesState s;
    texture_stages_capture(&s);
    return rc_stage_fetch(s, k, c, right, down, out, previous);
}

int rc_stage_fetch(const TextureStagesState& s, int k, const float c[4], const float* right, const float* down,
                   float out[4], const float* previous) {
    // Five bits per stage, so stage 2 uses bits 10 to 14. A stage number out of range acts as mode
    // 0.
    uint32_t mode = k >= 0 && k < 4 ? (s.program >> (5 * k)) & 31 : 0;
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    // A bump stage with no texel before it has no offset to apply and samples as an ordinary
    // texture.
    if ((mode == kBumpEnvMode || mode == kBumpEnvLuminanceMode) && (!previous || k == 0)) mode = 1;
    switch (mode) {
    case 0: out[3] = 1.0f; return 1;
    case kBumpEnvMode: case kBumpEnvLuminanceMode: {
        // The stage before holds (du, dv) in red and green: the coordinates move by the
        // stage's bump matrix (m00, m01, m11, m10) in normalised units.
        const TextureStageState& t = s.tex[k];
        const float* bump = s.bump[k];
        const float du = previous[0], dv = previous[1];
        float ds = bump[0] * du + bump[3] * dv, dt = bump[1] * du + bump[2] * dv;
        // Formats not addressed in 0 to 1 count in texels, so the offset is brought to the same
        // unit.
        if (!texture_coords_normalised(t.format)) {
            ds *= static_cast<float>(t.width);
            dt *= static_cast<float>(t.height);
        }
        const float q = q_or_one(c[3]);
        texture_sample(t, 0, c[0] / q + ds, c[1] / q + dt, nullptr, out);
        // The kill decision is taken before luminance, which scales the colour only and leaves
        // alpha alone.
        const int kept = texel_finish(t, out);
        if (mode == kBumpEnvLuminanceMode) {
            // Luminance from the bump map's third channel, scaled and offset.
            const float l = clamp01(previous[2] * bump[4] + bump[5]);
            for (int i = 0; i < 3; ++i) out[i] *= l;
        }
        return kept;
    }
    case 1: case 2: {
        const float q = q_or_one(c[3]);
        const float ss = c[0] / q, tt = c[1] / q;
        if (right && down) {
            TexFootprint fp;
            const float qr = q_or_one(right[3]), qd = q_or_one(down[3]);
            // The footprint is the change in the projected coordinates: each neighbour is divided
            // by its own q before the subtraction.
            fp.dsdx = right[0] / qr - ss;
            fp.dtdx = right[1] / qr - tt;
            fp.dsdy = down[0] / qd - ss;
            fp.dtdy = down[1] / qd - tt;
            texture_sample(s.tex[k], 0, ss, tt, &fp, out);
        } else {
            texture_sample(s.tex[k], 0, ss, tt, nullptr, out);
        }
        return texel_finish(s.tex[k], out);
    }
    case 3:
        if (s.tex[k].cube_map) {
            cube_sample(s.tex[k], c, out);
        } else {
            texture_sample(s.tex[k], 0, c[0], c[1], nullptr, out);
        }
        return texel_finish(s.tex[k], out);
    case 4:
        for (int i = 0; i < 4; ++i) out[i] = clamp01(c[i]);
        return 1;
    case 5:
        for (int j = 0; j < 4; ++j) {
            // Each stage has four bits, one per coordinate: stage 1, third coordinate is bit 6. A
            // set bit drops the pixel when the coordinate is zero or more, a clear one when it is
            // negative; kept pixels get a zero colour.
            const bool bit = (s.clip_mode >> (4 * k + j)) & 1;
            if (bit ? c[j] >= 0.0f : c[j] < 0.0f) return 0;
        }
        return 1;
    default: return 1;
    }
}

void texcoord_at_neighbour(const float inv_w[3], const float cow[48], const float g[6], int stage,
                           const float weights[3], int dir, float out[4]) {
    const int d = dir ? 1 : 0;
    float w[3];
    // g holds a pair per vertex, and dir picks which of the two steps moves the weights to the
    // neighbouring pixel.
    for (int i = 0; i < 3; ++i) w[i] = weights[i] + g[2 * i + d];
    // Coordinates are not linear on screen, but their values over w and 1/w are, so both are
    // interpolated and then divided.
    float iw = w[0] * inv_w[0] + w[1] * inv_w[1] + w[2] * inv_w[2];
    if (iw == 0.0f) iw = 1.0f;
    // Each vertex has 16 floats in cow, four per stage: component 1 of stage 2 at the second
    // vertex is 16 + 8 + 1 = 25.
    const int base = (stage & 3) * 4;
    for (int c = 0; c < 4; ++c)
        out[c] = (w[0] * cow[base + c] + w[1] * cow[16 + base + c] + w[2] * cow[32 + base + c]) / iw;
}

int nv2a_decode_texture_rgba(const uint32_t desc[10], uint32_t* out) {
    TextureStageState t;
    t.address = desc[0];
    t.width = desc[1];
    t.height = desc[2];
    t.pitch = desc[3];
    t.format = desc[4];
    t.palette = desc[9];
    // The loop stays inside the texture, where each address mode returns the coordinate unchanged.
    t.wrap_u = t.wrap_v = 3;
    t.mip_levels = 1;
    t.valid = 1;
    if (t.width == 0 || t.height == 0 || t.width > 4096 || t.height > 4096) return 0;
    // Writes width * height words row by row, so out must have room for them. A failed fetch stops
    // at once and leaves the texels before it in place.
    for (uint32_t y = 0; y < t.height; ++y)
        for (uint32_t x = 0; x < t.width; ++x)
            if (!texel_fetch_state(t, 0, static_cast<int>(x), static_cast<int>(y), out++)) return 0;
    return 1;
}
