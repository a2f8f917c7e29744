// Unswizzling and texel conversion of the console's texture levels, and their upload.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "host/movie/d3d8_device.h"
#include "host/movie/d3d8_formats.h"
#include "host/platform/gfx_movie.h"

namespace movie {
namespace {

// Index bits of each coordinate in the swizzled order: bits of x, y and z interleave from the
// lowest up, each dimension giving its next bit while its remaining size is above 1.
void swizzle_offsets(uint32_t width, uint32_t height, uint32_t depth, std::vector<uint32_t>* xs,
                     std::vector<uint32_t>* ys, std::vector<uint32_t>* zs) {
    // `bit_of[d][k]` is the place in the swizzled index where bit k of coordinate d lands. For
    // 8x2x1, x gets places 0, 2 and 3 and y gets place 1, so texel (5, 1) lies at 1 + 8 + 2 = 11.
    uint32_t bit_of[3][32] = {};
    uint32_t bits[3] = {}, size[3] = {width, height, depth};
    for (uint32_t out = 0; out < 32 && (size[0] > 1 || size[1] > 1 || size[2] > 1);) {
        for (int d = 0; d < 3 && out < 32; ++d) {
            // A used-up dimension drops out and the others take the following bits without a gap,
            // which is how non-square levels stay dense.
            if (size[d] <= 1) continue;
            bit_of[d][bits[d]++] = out++;
            // Halving down to 1 hands out log2 of a power-of-two size: 8 gives three bits.
            size[d] >>= 1;
        }
    }
    std::vector<uint32_t>* tables[3] = {xs, ys, zs};
    const uint32_t extent[3] = {width, height, depth};
    // One table per axis means the interleaving is worked out once per coordinate instead of once
    // per texel.
    for (int d = 0; d < 3; ++d) {
        tables[d]->assign(extent[d], 0);
        for (uint32_t v = 0; v < extent[d]; ++v) {
            uint32_t index = 0;
            for (uint32_t b = 0; b < bits[d]; ++b)
                if (v >> b & 1) index |= 1u << bit_of[d][b];
            (*tables[d])[v] = index;
        }
    }
}

template <typename T>
void unswizzle_units(T* dst, const T* src, uint64_t count, const std::vector<uint32_t>& xs,
                     const std::vector<uint32_t>& ys, const std::vector<uint32_t>& zs) {
    // Writes the destination in plain x, y, z order and fetches each texel from its swizzled
    // place, so source and destination must not overlap.
    for (uint32_t z = 0; z < zs.size(); ++z)
        for (uint32_t y = 0; y < ys.size(); ++y)
            for (uint32_t x = 0; x < xs.size(); ++x) {
                // The axes own separate bits, so OR joins the three parts without carries.
                const uint64_t i = uint64_t{xs[x]} | ys[y] | zs[z];
                T v{};
                // An index at or past `count` yields a zero texel instead of a read beyond the
                // source.
                if (i < count) std::memcpy(&v, src + i, sizeof v);
                *dst++ = v;
            }
}

// The colour formulas overshoot for extreme input: y = 255 with neutral u and v gives 278, which
// would wrap if cast to a byte directly.
int32_t clamp255(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// One texel of a packed 4:2:2 pair by the BT.601 studio-range formulas: bytes B, G, R, 255.
void yuv_texel(uint8_t* out, int32_t y, int32_t u, int32_t v) {
    // Coefficients are scaled by 256 and the added 128 rounds before the shift. With u = v = 128,
    // y = 16 gives 0 and y = 235 gives 65390 >> 8 = 255.
    const int32_t c = y - 16, d = u - 128, e = v - 128;
    out[0] = static_cast<uint8_t>(clamp255((298 * c + 516 * d + 128) >> 8));
    out[1] = static_cast<uint8_t>(clamp255((298 * c - 100 * d - 208 * e + 128) >> 8));
    out[2] = static_cast<uint8_t>(clamp255((298 * c + 409 * e + 128) >> 8));
    out[3] = 255;
}

void convert_yuv_row(bool yuy2, uint32_t width, const uint8_t* s, uint8_t* d) {
    // YUY2 (code 36): Y0 U Y1 V; UYVY (code 37): U Y0 V Y1.
    const int y0 = yuy2 ? 0 : 1, u = yuy2 ? 1 : 0, y1 = yuy2 ? 2 : 3, v = yuy2 ? 3 : 2;
    if (width == 1) {
        // A row of one texel holds no pair: its Y and U, with V taken as neutral.
        yuv_texel(d, s[y0], s[u], 128);
        return;
    }
    uint32_t x = 0;
    // Each four source bytes make two texels that share U and V but have their own Y.
    for (; x + 1 < width; x += 2, s += 4) {
        yuv_texel(d + x * 4, s[y0], s[u], s[v]);
        yuv_texel(d + x * 4 + 4, s[y1], s[u], s[v]);
    }
    // An odd width leaves one texel over, which repeats its left neighbour: at width 5, texel 4
    // copies texel 3. Width 1 returned earlier because it has no neighbour to copy.
    if (x < width) std::memcpy(d + x * 4, d + x * 4 - 4, 4);
}

// Reads through memcpy, so the row pointer need not be aligned for T.
template <typename T>
T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T>
void store(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Turns one linear row into its upload layout, chosen by format code. Source and destination must
// be separate buffers, since several cases widen the texels. `palette` is read for code 11 only.
void convert_row(uint32_t code, uint32_t width, const uint8_t* s, uint8_t* d, const uint32_t* palette) {
    switch (code) {
    case 1:
    case 27:
        for (uint32_t x = 0; x < width; ++x) {
            // Multiplying by 17 spreads 0..15 over exactly 0..255: 8 becomes 136 and 15 becomes
            // 255. The low nibble is written first.
            d[2 * x] = static_cast<uint8_t>((s[x] & 15) * 17);
            d[2 * x + 1] = static_cast<uint8_t>((s[x] >> 4) * 17);
        }
        return;
    case 9:
    case 24:
        for (uint32_t x = 0; x < width; ++x) {
            const uint16_t v = load<uint16_t>(s + 2 * x);
            // Both shifts sign-extend a five-bit field, the lowest and the highest of the word;
            // the six bits between them are dropped. 0xF81F gives -1 for both, stored as -8
            // (0xF8).
            const int32_t lo = static_cast<int32_t>(uint32_t{v} << 27) >> 27, hi = static_cast<int16_t>(v) >> 11;
            d[2 * x] = static_cast<uint8_t>(lo * 8);
            d[2 * x + 1] = static_cast<uint8_t>(hi * 8);
        }
        return;
    case 11:
        for (uint32_t x = 0; x < width; ++x) {
            // Each index byte becomes a four-byte texel. Entries are packed as 0xAARRGGBB and
            // written R, G, B, A: 0x80FF4020 becomes FF 40 20 80.
            const uint32_t e = palette[s[x]];
            d[4 * x] = static_cast<uint8_t>(e >> 16);
            d[4 * x + 1] = static_cast<uint8_t>(e >> 8);
            d[4 * x + 2] = static_cast<uint8_t>(e);
            d[4 * x + 3] = static_cast<uint8_t>(e >> 24);
        }
        return;
    case 36:
    case 37: convert_yuv_row(code == 36, width, s, d); return;
    case 52:
    case 68:
    case 95:
    case 99:
        // Reverses the order of the four 16-bit channels and leaves each channel's own bytes
        // alone.
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) std::memcpy(d + 8 * x + 2 * c, s + 8 * x + 2 * (3 - c), 2);
        return;
    case 56:
    case 61:
        for (uint32_t x = 0; x < width; ++x) {
            const uint16_t v = load<uint16_t>(s + 2 * x);
            // Rotates right by one, moving the lowest bit to the top: 0xF801 becomes 0xFC00.
            store<uint16_t>(d + 2 * x, static_cast<uint16_t>(v >> 1 | v << 15));
        }
        return;
    case 57:
    case 62:
        for (uint32_t x = 0; x < width; ++x) {
            const uint16_t v = load<uint16_t>(s + 2 * x);
            // Rotates right by four, moving the lowest nibble to the top: 0x1234 becomes 0x4123.
            store<uint16_t>(d + 2 * x, static_cast<uint16_t>(v >> 4 | v << 12));
        }
        return;
    case 69:
    case 75:
    case 96:
    case 121:
        // The same channel reversal as above, for 32-bit channels.
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) std::memcpy(d + 16 * x + 4 * c, s + 16 * x + 4 * (3 - c), 4);
        return;
    case 76:
    case 78:
    case 108:
    case 109:
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t v = load<uint32_t>(s + 4 * x);
            // Swaps the ten-bit fields at bits 0 and 20; the mask keeps the middle field and the
            // top two bits in place. 0x000003FF becomes 0x3FF00000.
            store<uint32_t>(d + 4 * x, (v & 0xC00FFC00u) | (v & 0x3FF) << 20 | (v >> 20 & 0x3FF));
        }
        return;
    // Copies as many bytes as the converted row holds, so a code that lands here needs a source
    // row at least that long.
    default: std::memcpy(d, s, size_t{width} * format_converted_bits(code) / 8); return;
    }
}

// A level's texels ready for upload: unswizzled and converted where the code asks for it,
// each step falling back to the texels as they lie when its buffer cannot be had.
struct PreparedLevel {
    // Points at the caller's texels, at `linear` or at `converted`, whichever step succeeded last.
    // It stays valid only while this record and the source both live.
    const uint8_t* data;
    uint32_t row_pitch;
    std::unique_ptr<uint8_t[]> linear, converted;
};

// Unswizzling comes first because convert_row expects texels in row order. Compressed codes skip
// both steps and keep the caller's pitch.
PreparedLevel prepare(uint32_t code, uint32_t width, uint32_t height, uint32_t depth, const uint8_t* src,
                      uint32_t src_pitch, uint32_t palette_stage) {
    PreparedLevel p{src, src_pitch, nullptr, nullptr};
    if (format_is_compressed(code)) return p;
    const uint32_t bits = format_bits_per_pixel(code);
    const uint64_t texels = uint64_t{width} * height * depth;
    if (format_unswizzles(code)) {
        p.linear.reset(new (std::nothrow) uint8_t[texels * bits / 8 + 1]);
        if (p.linear) {
            unswizzle_box(p.linear.get(), src, width, height, depth, bits / 8 ? bits / 8 : 1);
            p.data = p.linear.get();
            p.row_pitch = static_cast<uint32_t>(uint64_t{width} * bits / 8);
        }
    }
    if (format_needs_conversion(code)) {
        const uint32_t out_pitch = static_cast<uint32_t>(uint64_t{width} * format_converted_bits(code) / 8);
        p.converted.reset(new (std::nothrow) uint8_t[uint64_t{out_pitch} * height * depth + 1]);
        if (p.converted) {
            const uint32_t* palette = d3d8_palette(palette_stage);
            // Walks the slices as one run of height * depth rows, so they must follow each other
            // without gaps. `p.row_pitch` still describes the input here and is replaced only
            // after the loop.
            for (uint64_t row = 0; row < uint64_t{height} * depth; ++row)
                convert_row(code, width, p.data + row * p.row_pitch, p.converted.get() + row * out_pitch, palette);
            p.data = p.converted.get();
            p.row_pitch = out_pitch;
        }
    }
    return p;
}

}  // namespace

// `dst` must hold width * height * depth texels and receives them tightly packed, with no row
// padding.
void unswizzle_box(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height, uint32_t depth,
                   uint32_t bytes_per_texel) {
    std::vector<uint32_t> xs, ys, zs;
    swizzle_offsets(width, height, depth, &xs, &ys, &zs);
    const uint64_t count = uint64_t{width} * height * depth;
    // Sizes 1, 2 and 4 move as whole integers; other sizes, such as 8 or 16 bytes, take the
    // per-texel copy below.
    switch (bytes_per_texel) {
    case 1: unswizzle_units(dst, src, count, xs, ys, zs); return;
    case 2: unswizzle_units(reinterpret_cast<uint16_t*>(dst), reinterpret_cast<const uint16_t*>(src), count, xs, ys, zs); return;
    case 4: unswizzle_units(reinterpret_cast<uint32_t*>(dst), reinterpret_cast<const uint32_t*>(src), count, xs, ys, zs); return;
    default:
        for (uint32_t z = 0; z < depth; ++z)
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width; ++x, dst += bytes_per_texel) {
                    const uint64_t i = uint64_t{xs[x]} | ys[y] | zs[z];
                    if (i < count) std::memcpy(dst, src + i * bytes_per_texel, bytes_per_texel);
                    else std::memset(dst, 0, bytes_per_texel);
                }
    }
}

// Converts rows already in linear order and packed tightly on both sides. It does no unswizzling,
// so a swizzled level must pass through unswizzle_box first.
void format_convert_rows(uint32_t code, uint32_t width, uint32_t height, const uint8_t* src, uint8_t* dst,
                         uint32_t palette_stage) {
    const uint32_t* palette = d3d8_palette(palette_stage);
    const uint64_t in = uint64_t{width} * format_bits_per_pixel(code) / 8;
    const uint64_t out = uint64_t{width} * format_converted_bits(code) / 8;
    for (uint32_t y = 0; y < height; ++y) convert_row(code, width, src + y * in, dst + y * out, palette);
}

void texture_upload_level(gfx::Texture2D* texture, uint32_t code, uint32_t width, uint32_t height,
                          uint32_t subresource, const uint8_t* src, uint32_t src_pitch, uint32_t palette_stage) {
    if (!texture || !d3d8_context() || !src) return;
    // Zero levels count as one, which also keeps the division below valid.
    const uint32_t levels = texture->desc.mip_levels ? texture->desc.mip_levels : 1;
    PreparedLevel p = prepare(code, width, height, 1, src, src_pitch, palette_stage);
    // Compressed data is stored in rows of blocks four texels high, so a height of 10 makes 3
    // rows.
    const uint32_t rows = format_is_compressed(code) ? (height + 3) / 4 : height;
    // The subresource number is level + face * levels: with 4 levels, number 9 is level 1 of face
    // 2. `p` must live through this call because it owns the buffers.
    gfx::update_texture(texture, subresource % levels, subresource / levels, p.data, p.row_pitch, p.row_pitch * rows);
}

void texture_upload_volume_level(gfx::Texture2D* texture, uint32_t code, uint32_t width, uint32_t height,
                                 uint32_t depth, uint32_t level, const uint8_t* src, uint32_t palette_stage) {
    if (!texture || !d3d8_context() || !src) return;
    PreparedLevel p = prepare(code, width, height, depth, src, format_row_pitch(code, width), palette_stage);
    const uint32_t rows = format_is_compressed(code) ? (height + 3) / 4 : height;
    // All slices go up in one call, with the last argument as the byte step from one slice to the
    // next.
    gfx::update_texture(texture, level, 0, p.data, p.row_pitch, p.row_pitch * rows);
}

}  // namespace movie
