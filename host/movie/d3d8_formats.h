#pragma once
// The console's texture format codes (0-122) of the movie device: their DXGI formats, storage
// sizes and classes, and the unswizzling and texel conversion that turn a level stored in the
// console's layout into the layout of its DXGI format before upload.
#include <cstdint>

namespace gfx {
struct Texture2D;
}

namespace movie {

// The DXGI format of a code; an unknown code is logged and taken as R8G8B8A8 (28).
uint32_t format_to_dxgi(uint32_t code);
uint32_t format_bits_per_pixel(uint32_t code);
uint32_t format_converted_bits(uint32_t code);
// Bytes of a row of `width` texels as stored (block rows for the block-compressed codes).
uint32_t format_row_pitch(uint32_t code, uint32_t width);
// Bytes of one 4 x 4 block of a block-compressed code.
uint32_t format_block_bytes(uint32_t code);
bool format_is_compressed(uint32_t code);
bool format_is_depth(uint32_t code);
bool format_is_paletted(uint32_t code);
bool format_needs_conversion(uint32_t code);
// Stored swizzled and not block-compressed: unswizzled before upload.
bool format_unswizzles(uint32_t code);

// Linear copy of a swizzled box of texels. Source indices beyond the box's texel count (which a
// size that is not a power of two can form) read as zero.
void unswizzle_box(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height, uint32_t depth,
                   uint32_t bytes_per_texel);
// Converts `height` rows of `width` texels, stored size to converted size, rows tightly packed.
void format_convert_rows(uint32_t code, uint32_t width, uint32_t height, const uint8_t* src, uint8_t* dst,
                         uint32_t palette_stage);
// Uploads one 2D level or cube face (subresource = level + face x level count): unswizzled and
// converted on the way when the code asks for it.
void texture_upload_level(gfx::Texture2D* texture, uint32_t code, uint32_t width, uint32_t height,
                          uint32_t subresource, const uint8_t* src, uint32_t src_pitch, uint32_t palette_stage);
// Uploads one volume level of width x height x depth texels stored tightly at `src`.
void texture_upload_volume_level(gfx::Texture2D* texture, uint32_t code, uint32_t width, uint32_t height,
                                 uint32_t depth, uint32_t level, const uint8_t* src, uint32_t palette_stage);

}  // namespace movie
