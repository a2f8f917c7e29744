/*
 * Stateless helpers that classify texture and surface formats, build Morton masks and hash word
 * arrays; each result depends on the arguments alone.
 */
#include "host/gpu/nv2a_formats.h"

int nv2a_format_is_swizzled(uint32_t f) {
    if (f <= 11 || f == 13 || f == 25 || f == 26) return 1;
    if ((f >= 33 && f <= 35) || (f >= 38 && f <= 41) || (f >= 50 && f <= 52)) return 1;
    if ((f >= 56 && f <= 60) || (f >= 66 && f <= 83) || f == 100 || f > 122) return 1;
    return 0;
}

int texture_coords_normalised(uint32_t f) {
    return nv2a_format_is_swizzled(f) || f == 0x0C || f == 0x0E || f == 0x0F;
}

MortonMasks morton_masks(uint32_t width, uint32_t height) {
    MortonMasks m;
    uint32_t bit = 1;
    // For an 8x2 surface, level 0 gives x bit 0 and y bit 1, and levels 1 and 2 give x bits 2 and
    // 3, so x is 0xD and y is 0x2.
    for (uint32_t level = 0; level < 32 && bit; ++level) {
        const uint64_t size = uint64_t{1} << level;
        const bool x_more = size < width, y_more = size < height;
        if (!x_more && !y_more) break;
        if (x_more) {
            m.x |= bit;
            bit <<= 1;
        }
        if (y_more && bit) {
            m.y |= bit;
            bit <<= 1;
        }
    }
    return m;
}

uint32_t surface_bytes_per_pixel_of(uint32_t color_format, uint32_t pitch, uint32_t clip_width) {
    switch (color_format) {
    case 1: case 2: case 3: case 10: return 2;
    case 4: case 5: case 6: case 7: case 8: return 4;
    case 9: return 1;
    default: return clip_width ? pitch / clip_width : 0;
    }
}

void no_op() {}

uint32_t gvs_fnv1a(const uint32_t* words, uint32_t count) {
    uint32_t h = 0x811C9DC5u;
    for (uint32_t i = 0; i < count; ++i) {
        // Each step mixes in a whole 32-bit word, so the result differs from a byte-wise FNV-1a
        // over the same memory.
        h ^= words[i];
        h *= 16777619u;
    }
    return h;
}
