#pragma once
// Small format helpers shared by the executor, the rasteriser, texture sampling and the
// back end.
#include <cstdint>

// 1 for NV2A colour formats stored swizzled (Morton order); 0 for the compressed formats
// 12, 14, 15 and every linear format.
int nv2a_format_is_swizzled(uint32_t format);

// 1 when a texture format takes coordinates in 0..1 (swizzled or compressed), 0 for linear
// formats, which take texel coordinates.
int texture_coords_normalised(uint32_t format);

// Morton order: the x and y masks of a swizzled surface of width w and height h (powers of
// two), built from the lowest bit upwards, x taking the lower bit of each pair while both
// dimensions still have bits.
struct MortonMasks {
    uint32_t x = 0, y = 0;
};
MortonMasks morton_masks(uint32_t width, uint32_t height);

// Spreads the low bits of v over the set bits of mask (lowest first).
inline uint32_t morton_deposit(uint32_t v, uint32_t mask) {
    uint32_t out = 0;
    while (mask && v) {
        const uint32_t lowest = mask & (0u - mask);
        if (v & 1) out |= lowest;
        v >>= 1;
        mask &= mask - 1;
    }
    return out;
}

// Index of texel (x, y) in a swizzled surface with the given masks.
inline uint32_t morton_index(uint32_t x, uint32_t y, MortonMasks m) {
    return morton_deposit(x, m.x) | morton_deposit(y, m.y);
}

// Bytes per pixel of a colour surface format: 1, 2, 3 and 10 give 2; 4 to 8 give 4; 9 gives
// 1; any other format pitch / width (0 when the width is 0).
uint32_t surface_bytes_per_pixel_of(uint32_t color_format, uint32_t pitch, uint32_t clip_width);

// FNV-1a over 32-bit words (program and state hashes).
uint32_t gvs_fnv1a(const uint32_t* words, uint32_t count);

// The empty routine, for callers that need a routine doing nothing.
void no_op();
