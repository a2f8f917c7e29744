#pragma once
// The movie device's resource objects: vertex and index buffers, 2D, cube and volume textures,
// volumes and surfaces. Buffers and textures keep a CPU copy of their whole contents in the
// console's layout; locks hand out pointers into it and unlocks upload it. Surfaces over
// GPU-only textures are read and written through a staging copy made at lock time.
#include <atomic>
#include <cstdint>

#include "host/movie/d3d8_types.h"
#include "host/platform/gfx_device.h"
#include "host/platform/gfx_movie.h"

namespace movie {

// A GPU texture shared by its texture object and the surfaces made over it.
struct GpuTexture {
    gfx::Texture2D* texture;
    std::atomic<uint32_t> refs;
};
GpuTexture* gpu_texture_adopt(gfx::Texture2D* texture);  // count 1; null for null
void gpu_texture_ref(GpuTexture* t);
void gpu_texture_release(GpuTexture* t);

struct D3D8Buffer {
    const D3D8BufferTable* table;
    std::atomic<uint32_t> refs;
    gfx::Buffer* buffer;
    uint32_t size;
    uint32_t format;  // the vertex format (vertex buffer) or 101 / 102 (index buffer)
    uint32_t usage;
    uint8_t* cpu;
    bool locked;
    bool index;
};

struct D3D8Texture {
    const void* table;  // D3D8TextureTable, D3D8CubeTextureTable or D3D8VolumeTextureTable by `type`
    std::atomic<uint32_t> refs;
    GpuTexture* gpu;
    gfx::View* srv;
    uint32_t width, height;  // a cube: both the edge length
    uint32_t levels;
    uint32_t depth;  // 1 unless a volume
    uint32_t format, dxgi, usage;
    uint8_t* cpu;
    bool locked;
    uint32_t palette_stage;
    uint32_t type;  // kTypeTexture, kTypeCubeTexture or kTypeVolumeTexture
};

struct D3D8Volume {
    const D3D8VolumeTable* table;
    std::atomic<uint32_t> refs;
    D3D8Texture* owner;
    uint32_t level;
};

struct D3D8Surface {
    const D3D8SurfaceTable* table;
    std::atomic<uint32_t> refs;
    GpuTexture* gpu;
    gfx::View* rtv;
    gfx::View* dsv;
    uint32_t width, height, format, pool, kind;  // kind: 1 render target, 2 depth stencil
    uint32_t level, layer;
    uint32_t multisample_type, samples;
    gfx::Texture2D* staging;
    uint8_t* mapped;
    uint32_t row_pitch, lock_x, lock_y;
    bool locked, read_only;
    bool cpu_backed;  // a level of a paletted texture, locked in its CPU copy
    uint8_t* cpu;
    uint32_t cpu_pitch, palette_stage;
};

inline const D3D8TextureTable* texture_table(const D3D8Texture* t) {
    return static_cast<const D3D8TextureTable*>(t->table);
}
inline const D3D8CubeTextureTable* cube_table(const D3D8Texture* t) {
    return static_cast<const D3D8CubeTextureTable*>(t->table);
}
inline const D3D8VolumeTextureTable* volume_table(const D3D8Texture* t) {
    return static_cast<const D3D8VolumeTextureTable*>(t->table);
}

// The largest edge of a texture the device makes.
constexpr uint32_t kTextureMaxEdge = 16384;

HRESULT create_vertex_buffer(uint32_t length, uint32_t usage, uint32_t fvf, D3D8Buffer** out);
HRESULT create_index_buffer(uint32_t length, uint32_t usage, uint32_t format, D3D8Buffer** out);
HRESULT create_texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                       D3D8Texture** out);
HRESULT create_cube_texture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, D3D8Texture** out);
HRESULT create_volume_texture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                              uint32_t format, D3D8Texture** out);
HRESULT create_image_surface(uint32_t width, uint32_t height, uint32_t format, D3D8Surface** out);
// Null when out of memory or without a texture.
D3D8Surface* surface_wrap(GpuTexture* texture, uint32_t level, uint32_t layer, uint32_t width, uint32_t height,
                          uint32_t format, uint32_t pool, uint32_t kind, uint32_t multisample_type, uint8_t* cpu,
                          uint32_t palette_stage);

gfx::View* texture_srv_of(const D3D8Texture* t);
uint32_t texture_format_of(const D3D8Texture* t);  // 0 for none
void texture_set_palette_stage(D3D8Texture* t, uint32_t stage);
void texture_refresh_palette(D3D8Texture* t);

// The CPU copy's layout: a chain of levels (a 2D texture, or one cube face).
uint64_t level_offset(const D3D8Texture* t, uint32_t level);
uint32_t level_pitch(const D3D8Texture* t, uint32_t level);
uint64_t volume_level_offset(const D3D8Texture* t, uint32_t level);
uint32_t volume_level_pitch(const D3D8Texture* t, uint32_t level);
uint32_t volume_level_rows(const D3D8Texture* t, uint32_t level);
// The level count when 0 is asked for: the full chain of the largest dimension, at most 12.
uint32_t full_level_count(uint32_t largest);

// Shared by the texture kinds: the record, CPU copy, GPU texture and view of a texture whose
// arguments were checked; its final release; a volume level's upload.
HRESULT texture_make(gfx::Dimension dimension, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                     uint32_t usage, uint32_t format, D3D8Texture** made);
void texture_free(D3D8Texture* t);
inline uint32_t texture_release(D3D8Texture* t);
void upload_volume_level(D3D8Texture* t, uint32_t level);

// Shared slots of every resource table.
D3D8Device* resource_device();  // the live device, no reference taken
template <typename T>
HRESULT resource_no_interface(T*, const void*, void**) {
    return E_NOINTERFACE;
}
template <typename T>
uint32_t resource_add_ref(T* o) {
    return o->refs.fetch_add(1) + 1;
}
template <typename T>
HRESULT resource_get_device(T*, D3D8Device** out) {
    if (out) *out = resource_device();
    return S_OK;
}
// Release: the count down by one, the object freed by `Free` at zero.
template <typename T, void (*Free)(T*)>
uint32_t resource_release(T* o) {
    const uint32_t n = o->refs.fetch_sub(1) - 1;
    if (n == 0) Free(o);
    return n;
}
template <typename T>
HRESULT resource_ok(T*) {
    return S_OK;
}
template <typename T>
void resource_no_action(T*) {}
template <typename T>
HRESULT resource_not_implemented(T*) {
    return E_NOTIMPL;
}

inline uint32_t texture_release(D3D8Texture* t) { return resource_release<D3D8Texture, texture_free>(t); }

}  // namespace movie
