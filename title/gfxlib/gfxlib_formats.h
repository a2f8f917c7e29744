#pragma once
// The library's resource formats. The library numbers its formats as the GPU numbers its texture
// formats (the format byte of the texture-stage format word): 0x12 is the linear A8R8G8B8 the
// GPU samples as format 0x12. What differs is only what the library can make of each: the
// size of a texel, whether its levels are stored swizzled (Morton order) or in 4 x 4 blocks,
// which surface format the GPU renders it as, and the depth formats, which are never sampled.
#include <cstdint>

namespace guest::gfxlib {

enum class Layout : uint8_t {
    None,      // not a format the library serves
    Swizzled,  // power-of-two sizes, texels in Morton order, mip levels packed one after another
    Linear,    // rows of `pitch` bytes, one level
    Blocks,    // 4 x 4 texel blocks of 8 or 16 bytes (DXT1, DXT3, DXT5), swizzled sizes
};

struct FormatInfo {
    Layout layout = Layout::None;
    uint8_t bytes = 0;          // bytes per texel; per block for Blocks
    uint8_t surface_color = 0;  // the GPU's surface colour format when it can be rendered to, else 0
    uint8_t zeta = 0;           // the GPU's zeta format (1 16-bit, 2 24-bit with stencil) of depth formats
};

// What the library serves of format `f`; layout None for anything else.
FormatInfo format_info(uint32_t f);

// Depth formats: 0x2A D24S8, 0x2B F24S8, 0x2C D16, 0x2D F16 and their linear forms 0x2E-0x31.
inline bool is_depth_format(uint32_t f) { return f >= 0x2A && f <= 0x31; }

// The largest depth value of a depth format, as the title's own tables give it: 24-bit formats
// count to 16777215, 16-bit to 65535, the float formats to 1e30 and 511.9375.
float depth_format_max(uint32_t f);

// Size in bytes of level `level` of a w x h image (sizes never drop below one texel or block).
uint32_t level_bytes(const FormatInfo& fi, uint32_t w, uint32_t h, uint32_t level);
// Bytes from one row to the next in level `level`: texels of a row for swizzled formats, a row of
// blocks for block formats.
uint32_t level_pitch(const FormatInfo& fi, uint32_t w, uint32_t level);
// The pitch of a linear image w texels wide: whole 64-byte units, as the GPU's surfaces need.
inline uint32_t linear_pitch(const FormatInfo& fi, uint32_t w) { return (w * fi.bytes + 63) & ~63u; }

inline uint32_t log2_of(uint32_t v) { return 31u - static_cast<uint32_t>(__builtin_clz(v | 1)); }
inline bool power_of_two(uint32_t v) { return v && !(v & (v - 1)); }

}  // namespace guest::gfxlib
