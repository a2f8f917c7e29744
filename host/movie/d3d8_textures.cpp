// 2D and cube textures: a CPU copy of every level in the console's layout, uploaded level by
// level at unlock; the layout helpers shared with volume textures.
#include <cstdio>
#include <new>

#include "host/movie/d3d8_device.h"
#include "host/movie/d3d8_formats.h"
#include "host/movie/d3d8_resources.h"
#include "host/platform/gfx_movie.h"
#include "host/platform/log.h"

namespace movie {
namespace {

// The largest CPU copy a texture keeps; larger ones are refused as out of memory.
constexpr uint64_t kMaxCpuBytes = 1ull << 30;

// Halves per level and stops at 1: an edge of 20 is 2 at level 3 and 1 at level 5. `level` must
// stay below 32 for the shift to be defined.
uint32_t dim(uint32_t size, uint32_t level) { return size >> level ? size >> level : 1; }
// Counts rows as stored, so a compressed level counts rows of blocks. Heights of 1 to 4 all give
// one row.
uint32_t level_rows(const D3D8Texture* t, uint32_t level) {
    const uint32_t h = dim(t->height, level);
    return format_is_compressed(t->format) ? (h + 3) / 4 : h;
}

uint32_t texture_type(D3D8Texture* t) { return t->type; }
uint32_t texture_level_count(D3D8Texture* t) { return t->levels; }

// Fills four fields and leaves the others as the caller had them.
HRESULT texture_level_desc(D3D8Texture* t, uint32_t level, D3D8SurfaceDesc* out) {
    if (!out || level >= t->levels) return E_INVALIDARG;
    out->format = t->format;
    out->pool = 0;
    out->width = dim(t->width, level);
    out->height = dim(t->height, level);
    return S_OK;
}

// Callers have already checked face and level. `level_offset(t, t->levels)` is the size of one
// face's whole chain, so multiplying it by the face number finds that face's first byte.
HRESULT surface_of_level(D3D8Texture* t, uint32_t face, uint32_t level, D3D8Surface** out) {
    uint8_t* cpu = nullptr;
    // Only palette-indexed textures pass on their CPU texels. The pointer leads into `t->cpu`
    // itself; no copy is made.
    if (t->format == 11) cpu = t->cpu + face * level_offset(t, t->levels) + level_offset(t, level);
    *out = surface_wrap(t->gpu, level, face, dim(t->width, level), dim(t->height, level), t->format, 0, t->usage, 17,
                        cpu, t->palette_stage);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT texture_surface_level(D3D8Texture* t, uint32_t level, D3D8Surface** out) {
    if (!out || level >= t->levels) return E_INVALIDARG;
    return surface_of_level(t, 0, level, out);
}

HRESULT lock_level(D3D8Texture* t, uint32_t face, uint32_t level, D3D8LockedRect* out) {
    // One flag covers the whole record, so a lock on any face or level blocks all the others until
    // the unlock.
    if (t->locked) return E_FAIL;
    out->pitch = static_cast<int32_t>(level_pitch(t, level));
    // Hands out the kept copy directly, so the caller sees what earlier locks wrote, and zeros
    // before the first write.
    out->bits = t->cpu + face * level_offset(t, t->levels) + level_offset(t, level);
    t->locked = true;
    return S_OK;
}

void upload_level(D3D8Texture* t, uint32_t face, uint32_t level) {
    // Numbers the subresource as level + face * levels, the order texture_upload_level takes apart
    // again. The source offset follows the same order: whole faces one after another.
    texture_upload_level(t->gpu->texture, t->format, dim(t->width, level), dim(t->height, level),
                         level + face * t->levels, t->cpu + face * level_offset(t, t->levels) + level_offset(t, level),
                         level_pitch(t, level), t->palette_stage);
}

// The rectangle and flags are ignored: the caller always gets the start of the whole level.
HRESULT texture_lock(D3D8Texture* t, uint32_t level, D3D8LockedRect* out, const D3D8Rect*, uint32_t) {
    if (!out || level >= t->levels) return E_INVALIDARG;
    return lock_level(t, 0, level, out);
}

HRESULT texture_unlock(D3D8Texture* t, uint32_t level) {
    // The flag does not record which level was locked, so the caller must name the same level
    // again for its writes to reach the GPU.
    if (level >= t->levels || !t->locked) return E_FAIL;
    t->locked = false;
    upload_level(t, 0, level);
    return S_OK;
}

HRESULT cube_level_desc(D3D8Texture* t, uint32_t level, D3D8SurfaceDesc* out) {
    if (!out || level >= t->levels) return E_INVALIDARG;
    *out = {};
    out->format = t->format;
    out->type = kTypeCubeTexture;
    out->usage = t->usage;
    // The size of one face at this level, not of all six.
    out->size = level_rows(t, level) * level_pitch(t, level);
    out->multisample_type = 17;
    out->width = out->height = dim(t->width, level);
    return S_OK;
}

HRESULT cube_surface(D3D8Texture* t, uint32_t face, uint32_t level, D3D8Surface** out) {
    if (!out || face >= 6 || level >= t->levels) return E_INVALIDARG;
    return surface_of_level(t, face, level, out);
}

HRESULT cube_lock(D3D8Texture* t, uint32_t face, uint32_t level, D3D8LockedRect* out, const D3D8Rect*, uint32_t) {
    if (!out || face > 5 || level >= t->levels) return E_INVALIDARG;
    return lock_level(t, face, level, out);
}

// Uploads the whole level of the named face, so face and level must match those given to
// cube_lock.
HRESULT cube_unlock(D3D8Texture* t, uint32_t face, uint32_t level) {
    if (face >= 6 || level >= t->levels || !t->locked) return E_FAIL;
    upload_level(t, face, level);
    t->locked = false;
    return S_OK;
}

// Entries are matched to slots by position and must follow the order declared in D3D8TextureTable.
const D3D8TextureTable kTextureTable = {
    {resource_no_interface<D3D8Texture>, resource_add_ref<D3D8Texture>, texture_release, resource_get_device<D3D8Texture>},
    {resource_ok<D3D8Texture>, resource_ok<D3D8Texture>, resource_no_action<D3D8Texture>, texture_type},
    texture_level_count, texture_level_desc, texture_surface_level, texture_lock, texture_unlock};
// Shares the base and info entries with the 2D table; of the rest, only the level count is common,
// since the other calls take a face or fill more of the description.
const D3D8CubeTextureTable kCubeTable = {
    {resource_no_interface<D3D8Texture>, resource_add_ref<D3D8Texture>, texture_release, resource_get_device<D3D8Texture>},
    {resource_ok<D3D8Texture>, resource_ok<D3D8Texture>, resource_no_action<D3D8Texture>, texture_type},
    texture_level_count, cube_level_desc, cube_surface, cube_lock, cube_unlock};

}  // namespace

// texture_make also calls this on half-built records, where the GPU texture and view are still
// null. The GPU texture is counted separately and outlives the record while another holder has a
// reference.
void texture_free(D3D8Texture* t) {
    gfx::release(t->srv);
    gpu_texture_release(t->gpu);
    delete[] t->cpu;
    delete t;
}

// Counts halvings down to 1, capped at 12: 256 gives 9 levels, 2048 gives 12 and 4096 also stops
// at 12.
uint32_t full_level_count(uint32_t largest) {
    uint32_t levels = 1;
    while (largest > 1 && levels < 12) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

// Sums the levels before `level`. Passing `t->levels` is valid and gives the size of the full
// chain, which the allocation and the face offsets rely on.
uint64_t level_offset(const D3D8Texture* t, uint32_t level) {
    uint64_t at = 0;
    for (uint32_t n = 0; n < level; ++n) at += uint64_t{level_rows(t, n)} * level_pitch(t, n);
    return at;
}
uint32_t level_pitch(const D3D8Texture* t, uint32_t level) { return format_row_pitch(t->format, dim(t->width, level)); }

// Differs from level_offset in that each level holds several slices and their number halves too: a
// depth of 4 goes 4, 2, 1.
uint64_t volume_level_offset(const D3D8Texture* t, uint32_t level) {
    uint64_t at = 0;
    for (uint32_t n = 0; n < level; ++n)
        at += uint64_t{volume_level_pitch(t, n)} * volume_level_rows(t, n) * dim(t->depth, n);
    return at;
}
uint32_t volume_level_pitch(const D3D8Texture* t, uint32_t level) { return level_pitch(t, level); }
uint32_t volume_level_rows(const D3D8Texture* t, uint32_t level) { return level_rows(t, level); }

// Takes over the caller's reference to the texture instead of adding one, so the caller must not
// release it as well. Null passes through as null.
GpuTexture* gpu_texture_adopt(gfx::Texture2D* texture) {
    if (!texture) return nullptr;
    auto* g = new GpuTexture;
    g->texture = texture;
    g->refs = 1;
    return g;
}
void gpu_texture_ref(GpuTexture* t) {
    if (t) t->refs.fetch_add(1);
}
void gpu_texture_release(GpuTexture* t) {
    // fetch_sub returns the value before the subtraction, so 1 marks the last reference and
    // exactly one caller does the freeing.
    if (t && t->refs.fetch_sub(1) == 1) {
        gfx::release(t->texture);
        delete t;
    }
}

D3D8Device* resource_device() { return d3d8_current_device(); }

// The record of a texture of any kind, its CPU copy and its GPU texture and view; the caller
// has checked the arguments.
HRESULT texture_make(gfx::Dimension dimension, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                     uint32_t usage, uint32_t format, D3D8Texture** made) {
    // Value-initialised so that pointers not yet set are null, which the failure paths through
    // texture_free depend on.
    auto* t = new (std::nothrow) D3D8Texture{};
    if (!t) return E_OUTOFMEMORY;
    t->type = dimension == gfx::DIM_CUBE ? kTypeCubeTexture : dimension == gfx::DIM_3D ? kTypeVolumeTexture : kTypeTexture;
    t->format = format;
    t->dxgi = format_to_dxgi(format);
    t->width = width;
    t->height = height;
    t->depth = depth;
    t->usage = usage;
    uint32_t largest = width > height ? width : height;
    // Depth counts towards the chain length only for volumes; the other kinds pass a depth of 1.
    if (dimension == gfx::DIM_3D && depth > largest) largest = depth;
    t->levels = levels ? levels : full_level_count(largest);
    // The offset functions read format, size and depth from the record, so those must be set
    // before this point. A cube needs six full chains.
    const uint64_t bytes = dimension == gfx::DIM_3D   ? volume_level_offset(t, t->levels)
                           : dimension == gfx::DIM_CUBE ? 6 * level_offset(t, t->levels)
                                                        : level_offset(t, t->levels);
    // Tested before allocating, so an oversized request never reaches `new`.
    if (bytes > kMaxCpuBytes) {
        delete t;
        return E_OUTOFMEMORY;
    }
    // Zero-filled, so a first lock shows no stale memory, and at least one byte long.
    t->cpu = new (std::nothrow) uint8_t[bytes ? bytes : 1]();
    if (!t->cpu) {
        delete t;
        return E_OUTOFMEMORY;
    }
    gfx::TextureDesc d;
    d.dimension = dimension;
    d.width = width;
    d.height = height;
    d.depth = depth;
    d.mip_levels = t->levels;
    d.format = static_cast<gfx::Format>(t->dxgi);
    d.bind = gfx::BIND_SHADER_RESOURCE;
    // Usage bit 1 asks for a render target, which volumes do not get; bit 2 asks for a depth
    // target, which only 2D textures get.
    if (usage & 1 && dimension != gfx::DIM_3D) d.bind |= gfx::BIND_RENDER_TARGET;
    if (usage & 2 && dimension == gfx::DIM_2D) d.bind |= gfx::BIND_DEPTH_STENCIL;
    gfx::Texture2D* texture = nullptr;
    if (const HRESULT hr = gfx::create_texture(d3d8_d3d11_device(), d, &texture); hr < 0) {
        if (dimension == gfx::DIM_3D)
            LOG_ERROR(movie, "D3D8: CreateVolumeTexture3D failed: 0x%08lX (fmt=%d %ux%ux%u)",
                         static_cast<unsigned long>(static_cast<uint32_t>(hr)), static_cast<int>(format), width, height,
                         depth);
        else if (dimension == gfx::DIM_CUBE)
            LOG_ERROR(movie, "D3D8: CreateCubeTexture2D failed: 0x%08lX (fmt=%d edge=%u)",
                         static_cast<unsigned long>(static_cast<uint32_t>(hr)), static_cast<int>(format), width);
        else
            LOG_ERROR(movie, "D3D8: CreateTexture2D failed: 0x%08lX (fmt=%d %ux%u)",
                         static_cast<unsigned long>(static_cast<uint32_t>(hr)), static_cast<int>(format), width, height);
        texture_free(t);
        return hr;
    }
    // From here the record owns the texture, and texture_free releases it on a later failure.
    t->gpu = gpu_texture_adopt(texture);
    // Depth formats get no shader view, so texture_srv_of returns null for them.
    if (!format_is_depth(format)) {
        if (const HRESULT hr = d3d8_d3d11_device()->CreateShaderResourceView(texture, &t->srv); hr < 0) {
            texture_free(t);
            return hr;
        }
    }
    // The table is still unset on return; the creating function must fill it in before handing the
    // texture out.
    t->refs = 1;
    *made = t;
    return S_OK;
}

// Once the first check has passed, `*out` is null on each failure. A level count of 0 asks for the
// full chain.
HRESULT create_texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                       D3D8Texture** out) {
    if (!out || width == 0 || height == 0) return E_INVALIDARG;
    *out = nullptr;
    if (width > kTextureMaxEdge || height > kTextureMaxEdge) return E_INVALIDARG;
    if (!d3d8_d3d11_device()) return E_FAIL;
    D3D8Texture* t = nullptr;
    if (const HRESULT hr = texture_make(gfx::DIM_2D, width, height, 1, levels, usage, format, &t); hr < 0) return hr;
    t->table = &kTextureTable;
    *out = t;
    return S_OK;
}

HRESULT create_cube_texture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, D3D8Texture** out) {
    if (!out || edge == 0) return E_INVALIDARG;
    *out = nullptr;
    if (edge > kTextureMaxEdge) return E_INVALIDARG;
    if (!d3d8_d3d11_device()) return E_FAIL;
    D3D8Texture* t = nullptr;
    if (const HRESULT hr = texture_make(gfx::DIM_CUBE, edge, edge, 1, levels, usage, format, &t); hr < 0) return hr;
    t->table = &kCubeTable;
    *out = t;
    return S_OK;
}

gfx::View* texture_srv_of(const D3D8Texture* t) { return t ? t->srv : nullptr; }
uint32_t texture_format_of(const D3D8Texture* t) { return t ? t->format : 0; }

// A stage of 4 or more is ignored. Setting the stage uploads nothing; texture_refresh_palette has
// to run for the new palette to show.
void texture_set_palette_stage(D3D8Texture* t, uint32_t stage) {
    if (t && stage < 4) t->palette_stage = stage;
}

// The GPU copy holds colours already looked up, so a palette change means converting again from
// the indices kept in `cpu`. Other formats do not depend on the palette and return at once.
void texture_refresh_palette(D3D8Texture* t) {
    if (!t || t->format != 11) return;
    const uint32_t faces = t->type == kTypeCubeTexture ? 6 : 1;
    for (uint32_t level = 0; level < t->levels; ++level) {
        // Volume levels use their own offsets and upload all slices together, so they bypass the
        // face loop.
        if (t->type == kTypeVolumeTexture) {
            upload_volume_level(t, level);
            continue;
        }
        for (uint32_t face = 0; face < faces; ++face) upload_level(t, face, level);
    }
}

}  // namespace movie
