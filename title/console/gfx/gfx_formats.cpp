/*
 * Maps a format code to its memory layout, element size and render-target codes, and derives mip
 * level sizes from them. Callers look a format up once with format_info, then pass the result with
 * the base width and height to level_bytes or level_pitch, which shrink the size to the level
 * themselves. Nothing here keeps state.
 */
#include "title/console/gfx/gfx_state.h"

namespace guest::gfx {

// The values are layout, bytes per pixel (per 4 x 4 block when compressed), surface colour code
// and zeta code. A colour code of 0 makes colour_target_ok refuse the format as a render target.
FormatInfo format_info(uint32_t f) {
    switch (f) {
    // Swizzled colour formats, with the surface format each renders as.
    case 0x00: case 0x01: case 0x0B: case 0x19: return {Layout::Swizzled, 1, 0, 0};    // L8, AL8, P8, A8
    case 0x02: case 0x04: return {Layout::Swizzled, 2, 0, 0};                        // A1R5G5B5, A4R4G4B4
    case 0x03: return {Layout::Swizzled, 2, 2, 0};                                   // X1R5G5B5
    case 0x05: return {Layout::Swizzled, 2, 3, 0};                                   // R5G6B5
    case 0x06: return {Layout::Swizzled, 4, 8, 0};                                   // A8R8G8B8
    case 0x07: return {Layout::Swizzled, 4, 5, 0};                                   // X8R8G8B8
    case 0x1A: return {Layout::Swizzled, 2, 0, 0};                                   // A8L8
    // Compressed.
    case 0x0C: return {Layout::Blocks, 8, 0, 0};                                     // DXT1
    case 0x0E: case 0x0F: return {Layout::Blocks, 16, 0, 0};                         // DXT3, DXT5
    // Linear colour formats.
    case 0x10: case 0x1D: return {Layout::Linear, 2, 0, 0};                          // A1R5G5B5, A4R4G4B4
    case 0x11: return {Layout::Linear, 2, 3, 0};                                     // R5G6B5
    case 0x12: return {Layout::Linear, 4, 8, 0};                                     // A8R8G8B8
    case 0x13: case 0x1F: return {Layout::Linear, 1, 0, 0};                          // L8, A8
    case 0x1C: return {Layout::Linear, 2, 2, 0};                                     // X1R5G5B5
    case 0x1E: return {Layout::Linear, 4, 5, 0};                                     // X8R8G8B8
    // Depth: the library keeps every depth surface as rows, whatever the format's name says.
    case 0x2A: case 0x2B: case 0x2E: case 0x2F: return {Layout::Linear, 4, 0, 2};
    // GfxClear packs depth without stencil when the zeta code is 1.
    case 0x2C: case 0x2D: case 0x30: case 0x31: return {Layout::Linear, 2, 0, 1};
    default: return {};
    }
}

// push_viewport multiplies the viewport's 0 to 1 depth range by this.
float depth_format_max(uint32_t f) {
    switch (f) {
    case 0x2B: case 0x2F: return 1.0e30f;
    case 0x2C: case 0x30: return 65535.0f;
    case 0x2D: case 0x31: return 511.9375f;
    // Also covers 0x2A, the format assumed when no depth target is set.
    default: return 16777215.0f;
    }
}

namespace {
// Keeps a side from reaching zero: level 2 of 8 x 2 is 2 x 1.
uint32_t at_least_one(uint32_t v) { return v ? v : 1; }
}  // namespace

uint32_t level_bytes(const FormatInfo& fi, uint32_t w, uint32_t h, uint32_t level) {
    const uint32_t lw = at_least_one(w >> level), lh = at_least_one(h >> level);
    switch (fi.layout) {
    // Partial blocks count whole: 10 x 10 at 8 bytes takes 3 x 3 blocks, 72 bytes.
    case Layout::Blocks: return ((lw + 3) / 4) * ((lh + 3) / 4) * fi.bytes;
    case Layout::Linear: return linear_pitch(fi, lw) * lh;
    default: return lw * lh * fi.bytes;
    }
}

uint32_t level_pitch(const FormatInfo& fi, uint32_t w, uint32_t level) {
    const uint32_t lw = at_least_one(w >> level);
    switch (fi.layout) {
    // One row of blocks, so the pitch spans four pixel rows: width 10 at 8 bytes gives 24.
    case Layout::Blocks: return ((lw + 3) / 4) * fi.bytes;
    case Layout::Linear: return linear_pitch(fi, lw);
    default: return lw * fi.bytes;
    }
}

}  // namespace guest::gfx
