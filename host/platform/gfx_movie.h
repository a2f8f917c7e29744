#pragma once
// What the movie device needs of the graphics layer beyond the renderer's textures: every
// DXGI format of its texture table (with swizzles where OpenGL lacks the channel order), cube
// and volume textures, level uploads of any format, staging textures of any format that are
// read and written back (multisampled sources included), and buffer uploads.
#include <cstdint>

#include "host/platform/gfx_device.h"

namespace gfx {

enum Dimension : uint32_t { DIM_2D = 0, DIM_CUBE = 1, DIM_3D = 2 };

struct TextureDesc {
    Dimension dimension = DIM_2D;
    uint32_t width = 0, height = 0, depth = 1;
    uint32_t mip_levels = 1;
    Format format = FORMAT_UNKNOWN;  // any DXGI number that `format_supported` accepts
    uint32_t samples = 1;            // 2D only
    Usage usage = USAGE_DEFAULT;     // USAGE_STAGING: a CPU copy of one level (2D, single-sampled)
    uint32_t bind = 0;
};

// True when the layer can create textures of this DXGI format.
bool format_supported(uint32_t dxgi);
// Bytes of one texel, or of one 4 x 4 block for the block-compressed formats.
uint32_t format_unit_bytes(uint32_t dxgi);
bool format_block_compressed(uint32_t dxgi);
// Bytes of a tightly packed row of `width` texels (of ceil(width / 4) blocks).
uint32_t format_pitch(uint32_t dxgi, uint32_t width);

// Quality levels of `samples` for `dxgi` in a 2D texture: 1 when supported (always for one
// sample), else 0; E_INVALIDARG for a format the layer lacks.
HRESULT multisample_levels(uint32_t dxgi, uint32_t samples, uint32_t* levels);

// Creates a 2D, cube or volume texture, or a staging texture. Sizes beyond the layer's limits
// are refused with E_INVALIDARG.
HRESULT create_texture(Device* device, const TextureDesc& d, Texture2D** out);
// Layers of a texture: six for a cube, else one; depth of a volume texture, else one.
uint32_t texture_layers(const Texture2D* t);
uint32_t texture_depth(const Texture2D* t);

// A render-target (BIND_RENDER_TARGET) or depth-stencil (BIND_DEPTH_STENCIL) view of one level
// and, for a cube, one face (`layer`; -1 takes every layer).
HRESULT create_target_view(Texture2D* t, uint32_t bind, uint32_t level, int32_t layer, View** out);

// Replaces one level of one layer (a cube face, or every slice of a volume level) with rows
// `row_pitch` bytes apart (rows of blocks for block-compressed formats) and, for volumes,
// slices `slice_pitch` bytes apart.
void update_texture(Texture2D* t, uint32_t level, uint32_t layer, const void* data, uint32_t row_pitch,
                    uint32_t slice_pitch);

// Copies the area of `staging`'s size at (x, y) of a subresource into the staging texture;
// a multisampled source is resolved first.
void copy_to_staging(Texture2D* staging, Texture2D* src, uint32_t level, uint32_t layer, uint32_t x, uint32_t y);
// Writes the staging texture back at (x, y); a multisampled destination gets the texels in
// every sample.
void copy_from_staging(Texture2D* dst, uint32_t level, uint32_t layer, uint32_t x, uint32_t y, Texture2D* staging);
// Maps a staging texture for reading (and writing when `write`); rows are tightly packed.
HRESULT map_staging(Texture2D* staging, bool write, MappedSubresource* out);
void unmap_staging(Texture2D* staging);

// Replaces the first `bytes` of a buffer.
void update_buffer(Buffer* b, const void* data, uint32_t bytes);

// Reads level 0 of a 2D colour texture as 32-bit 0xAARRGGBB words, row 0 first, into `out`
// (width x height words).
void read_texture_bgra(Texture2D* t, uint32_t* out);

}  // namespace gfx
