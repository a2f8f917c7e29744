// Surfaces: one subresource of a GPU texture, locked through a staging copy (or, for a level of
// a paletted texture, in the texture's CPU copy), and image surfaces.
#include <cstdio>
#include <new>

#include "host/movie/d3d8_device.h"
#include "host/movie/d3d8_formats.h"
#include "host/movie/d3d8_resources.h"
#include "host/platform/gfx_movie.h"
#include "host/platform/log.h"

namespace movie {
namespace {

// Gives callers lockable surfaces over one level and layer of a GPU texture. `surface_wrap` builds
// the object and its target view, and callers then reach lock, unlock and release through the
// surface table. A lock normally copies the rectangle into a staging texture, and the unlock
// copies it back unless the lock was read-only; paletted levels are edited in CPU memory and
// uploaded instead. The surface carries the lock's state between the two calls, so it allows one
// lock at a time. Image surfaces are the same objects over a texture made just for them.
constexpr uint32_t kLockReadOnly = 0x10;

HRESULT surface_desc(D3D8Surface* s, D3D8SurfaceDesc* out) {
    if (!out) return E_INVALIDARG;
    out->format = s->format;
    out->type = kTypeSurface;
    out->usage = s->kind;
    out->pool = s->pool;
    // Compressed sizes round up to whole 4x4 blocks: 10x6 with 8-byte blocks is 3 * 8 * 2 = 48
    // bytes. The product is formed in 64 bits and cut to 32 when stored.
    uint64_t size;
    if (format_is_compressed(s->format))
        size = uint64_t{(s->width + 3) / 4} * format_block_bytes(s->format) * ((s->height + 3) / 4);
    else
        size = uint64_t{s->width} * format_bits_per_pixel(s->format) / 8 * s->height;
    out->size = static_cast<uint32_t>(size);
    out->multisample_type = s->multisample_type;
    out->width = s->width;
    out->height = s->height;
    return S_OK;
}

HRESULT surface_lock(D3D8Surface* s, D3D8LockedRect* out, const D3D8Rect* rect, uint32_t flags) {
    if (!out) return E_INVALIDARG;
    // Tested before `read_only` is written, so a refused second lock cannot change how the first
    // one is unlocked.
    if (s->locked) return E_FAIL;
    s->read_only = flags & kLockReadOnly;
    const bool whole = !rect || (rect->left == 0 && rect->top == 0 && rect->right == static_cast<int64_t>(s->width) &&
                                 rect->bottom == static_cast<int64_t>(s->height));
    if (s->cpu_backed) {
        // Palette-index surfaces can be locked only as a whole; a null rectangle or one covering
        // the full surface will do.
        if (!whole) return E_NOTIMPL;
        s->locked = true;
        out->pitch = static_cast<int32_t>(s->cpu_pitch);
        out->bits = s->cpu;
        return S_OK;
    }
    if (!s->gpu) return E_FAIL;
    // Signed 64-bit values let negative edges and the unsigned dimensions be compared correctly.
    // Empty and reversed rectangles are refused as well.
    int64_t left = 0, top = 0, right = s->width, bottom = s->height;
    if (rect) left = rect->left, top = rect->top, right = rect->right, bottom = rect->bottom;
    if (left < 0 || top < 0 || right > s->width || bottom > s->height || right <= left || bottom <= top)
        return E_INVALIDARG;
    if (!d3d8_context()) return E_FAIL;
    gfx::TextureDesc d;
    // The staging texture covers just the rectangle: left 8, top 4, right 24, bottom 12 makes it
    // 16x8. The returned pointer therefore addresses the rectangle's corner, not the surface's.
    d.width = static_cast<uint32_t>(right - left);
    d.height = static_cast<uint32_t>(bottom - top);
    d.format = s->gpu->texture->desc.format;
    d.usage = gfx::USAGE_STAGING;
    gfx::Texture2D* staging = nullptr;
    if (const HRESULT hr = gfx::create_texture(d3d8_d3d11_device(), d, &staging); hr < 0) return hr;
    gfx::copy_to_staging(staging, s->gpu->texture, s->level, s->layer, static_cast<uint32_t>(left),
                         static_cast<uint32_t>(top));
    gfx::MappedSubresource m;
    if (const HRESULT hr = gfx::map_staging(staging, !s->read_only, &m); hr < 0) {
        gfx::release(staging);
        return hr;
    }
    // The lock is recorded only once mapping has worked, so the failures above leave the surface
    // unlocked. The stored corner tells `surface_unlock` where to copy the pixels back.
    s->staging = staging;
    s->mapped = static_cast<uint8_t*>(m.data);
    s->row_pitch = m.row_pitch;
    s->lock_x = static_cast<uint32_t>(left);
    s->lock_y = static_cast<uint32_t>(top);
    s->locked = true;
    out->pitch = static_cast<int32_t>(m.row_pitch);
    out->bits = m.data;
    return S_OK;
}

HRESULT surface_unlock(D3D8Surface* s) {
    if (!s->locked) return E_FAIL;
    if (s->cpu_backed) {
        // The upload takes a Direct3D 11 subresource index, level + layer * mip count: level 2 of
        // layer 1 with 5 mips is 7.
        if (!s->read_only)
            texture_upload_level(s->gpu ? s->gpu->texture : nullptr, s->format, s->width, s->height,
                                 s->level + s->layer * (s->gpu ? s->gpu->texture->desc.mip_levels : 1), s->cpu,
                                 s->cpu_pitch, s->palette_stage);
        s->locked = false;
        return S_OK;
    }
    s->locked = false;
    if (!d3d8_context()) return E_FAIL;
    // Direct3D 11 does not allow copying from a mapped resource, so unmapping must come before the
    // copy back.
    gfx::unmap_staging(s->staging);
    if (!s->read_only) gfx::copy_from_staging(s->gpu->texture, s->level, s->layer, s->lock_x, s->lock_y, s->staging);
    gfx::safe_release(s->staging);
    s->mapped = nullptr;
    return S_OK;
}

// Runs when the last reference goes. A surface freed while locked has its staging texture unmapped
// and released without copying the edits back. `cpu` is not freed, since the surface only borrows
// it.
void surface_free(D3D8Surface* s) {
    if (s->staging) gfx::unmap_staging(s->staging);
    gfx::release(s->staging);
    gfx::release(s->dsv);
    gfx::release(s->rtv);
    gpu_texture_release(s->gpu);
    delete s;
}

const D3D8SurfaceTable kSurfaceTable = {
    {resource_no_interface<D3D8Surface>, resource_add_ref<D3D8Surface>, resource_release<D3D8Surface, surface_free>, resource_get_device<D3D8Surface>},
    surface_desc, surface_lock, surface_unlock};

}  // namespace

// Returns a surface with one reference for the caller and takes its own reference on `texture`,
// leaving the caller's in place. `cpu` is stored as a pointer, so that memory must stay valid
// while the surface can be locked.
D3D8Surface* surface_wrap(GpuTexture* texture, uint32_t level, uint32_t layer, uint32_t width, uint32_t height,
                          uint32_t format, uint32_t pool, uint32_t kind, uint32_t multisample_type, uint8_t* cpu,
                          uint32_t palette_stage) {
    if (!texture) return nullptr;
    auto* s = new (std::nothrow) D3D8Surface{};
    if (!s) return nullptr;
    s->table = &kSurfaceTable;
    s->refs = 1;
    gpu_texture_ref(texture);
    s->gpu = texture;
    s->width = width;
    s->height = height;
    s->format = format;
    s->pool = pool;
    s->kind = kind;
    s->multisample_type = multisample_type;
    s->level = level;
    s->layer = layer;
    s->samples = texture->texture->desc.samples ? texture->texture->desc.samples : 1;
    gfx::Device* device = d3d8_d3d11_device();
    const uint32_t dxgi = texture->texture->desc.format;
    const int32_t slice = static_cast<int32_t>(layer);
    // A depth view needs both a depth format on the surface and a real depth format underneath:
    // DXGI 55 is 16-bit depth, 45 is 24-bit with stencil. If a view cannot be made the surface is
    // still returned, with that view null.
    if (device && format_is_depth(format) && (dxgi == 55 || dxgi == 45)) {
        if (gfx::create_target_view(texture->texture, gfx::BIND_DEPTH_STENCIL, level, slice, &s->dsv) < 0) s->dsv = nullptr;
    } else if (device && (kind & 1)) {
        if (gfx::create_target_view(texture->texture, gfx::BIND_RENDER_TARGET, level, slice, &s->rtv) < 0) s->rtv = nullptr;
    }
    if (format == 11 && cpu) {
        s->cpu_backed = true;
        s->cpu = cpu;
        // Format 11 stores one byte per pixel, so the row pitch in bytes equals the width.
        s->cpu_pitch = width;
        s->palette_stage = palette_stage;
    }
    return s;
}

HRESULT create_image_surface(uint32_t width, uint32_t height, uint32_t format, D3D8Surface** out) {
    if (!out || width == 0 || height == 0) return E_INVALIDARG;
    *out = nullptr;
    if (!d3d8_d3d11_device()) return E_FAIL;
    gfx::TextureDesc d;
    d.width = width;
    d.height = height;
    d.format = static_cast<gfx::Format>(format_to_dxgi(format));
    d.bind = gfx::BIND_RENDER_TARGET | gfx::BIND_SHADER_RESOURCE;
    gfx::Texture2D* texture = nullptr;
    if (const HRESULT hr = gfx::create_texture(d3d8_d3d11_device(), d, &texture); hr < 0) {
        LOG_ERROR(movie, "D3D8: CreateImageSurface failed: 0x%08lX (fmt=0x%X %ux%u)",
                     static_cast<unsigned long>(static_cast<uint32_t>(hr)), format, width, height);
        return hr;
    }
    GpuTexture* gpu = gpu_texture_adopt(texture);
    *out = surface_wrap(gpu, 0, 0, width, height, format, 0, 1, 17, nullptr, 0);
    // Adopting gave a count of 1 and wrapping raised it to 2; dropping this one leaves the surface
    // as sole owner. If wrapping failed, the same call frees the texture.
    gpu_texture_release(gpu);
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace movie
