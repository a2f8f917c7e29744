// Volume textures and their volumes (one level each): a CPU copy of every level, slices one
// after another, uploaded level by level at unlock.
#include <new>

#include "host/movie/d3d8_device.h"
#include "host/movie/d3d8_formats.h"
#include "host/movie/d3d8_resources.h"
#include "host/platform/gfx_movie.h"

namespace movie {

namespace {

// Callers create a texture through create_volume_texture, which attaches a function table, and
// then lock and unlock levels directly or through a D3D8Volume handed out by volume_level. Such a
// volume stores just its owner and level number, so its calls end in the same level functions as
// the texture's own. Lock exposes CPU memory, and unlock pushes that level to the GPU. The locked
// flag sits on the texture, so all its levels and volumes share it.
constexpr uint32_t kMaxVolumeEdge = 2048;

// Halves the size once per level but stops at 1, so a 64x16x4 texture is 8x2x1 at level 3.
uint32_t dim(uint32_t size, uint32_t level) { return size >> level ? size >> level : 1; }

HRESULT volume_level_desc(D3D8Texture* t, uint32_t level, D3D8VolumeDesc* out) {
    if (!out || level >= t->levels) return E_INVALIDARG;
    out->format = t->format;
    out->type = kTypeVolumeTexture;
    out->usage = t->usage;
    out->pool = 0;
    out->size = static_cast<uint32_t>(uint64_t{volume_level_pitch(t, level)} * volume_level_rows(t, level) *
                                      dim(t->depth, level));
    out->width = dim(t->width, level);
    out->height = dim(t->height, level);
    out->depth = dim(t->depth, level);
    return S_OK;
}

// The box and flags are ignored: the caller gets a pointer to the start of the whole level. While
// any level is locked, a lock on another level fails too.
HRESULT volume_lock(D3D8Texture* t, uint32_t level, D3D8LockedBox* out, const D3D8Box*, uint32_t) {
    if (!out || level >= t->levels) return E_INVALIDARG;
    if (t->locked) return E_FAIL;
    out->row_pitch = static_cast<int32_t>(volume_level_pitch(t, level));
    out->slice_pitch = static_cast<int32_t>(volume_level_pitch(t, level) * volume_level_rows(t, level));
    out->bits = t->cpu + volume_level_offset(t, level);
    t->locked = true;
    return S_OK;
}

HRESULT volume_unlock(D3D8Texture* t, uint32_t level) {
    if (level >= t->levels || !t->locked) return E_FAIL;
    // Cleared before the context check, so an unlock that cannot upload still leaves the texture
    // lockable.
    t->locked = false;
    if (!d3d8_context() || !t->gpu) return E_FAIL;
    upload_volume_level(t, level);
    return S_OK;
}

void volume_free(D3D8Volume* v) {
    // Gives back the reference volume_level took. It must come before the delete, since the owner
    // is read from the volume.
    texture_release(v->owner);
    delete v;
}

HRESULT volume_desc(D3D8Volume* v, D3D8VolumeDesc* out) {
    if (!v->owner) return E_INVALIDARG;
    return volume_level_desc(v->owner, v->level, out);
}
HRESULT volume_lock_box(D3D8Volume* v, D3D8LockedBox* out, const D3D8Box* box, uint32_t flags) {
    return volume_lock(v->owner, v->level, out, box, flags);
}
HRESULT volume_unlock_box(D3D8Volume* v) { return volume_unlock(v->owner, v->level); }
HRESULT volume_container(D3D8Volume*) { return E_NOINTERFACE; }

const D3D8VolumeTable kVolumeTable = {
    {resource_no_interface<D3D8Volume>, resource_add_ref<D3D8Volume>, resource_release<D3D8Volume, volume_free>, resource_get_device<D3D8Volume>},
    volume_container, volume_desc, volume_lock_box, volume_unlock_box};

HRESULT volume_level(D3D8Texture* t, uint32_t level, D3D8Volume** out) {
    if (!out || level >= t->levels) return E_INVALIDARG;
    auto* v = new (std::nothrow) D3D8Volume{};
    if (!v) return E_OUTOFMEMORY;
    v->table = &kVolumeTable;
    v->refs = 1;
    v->owner = t;
    v->level = level;
    // The volume holds its texture alive, even if the caller releases the texture first;
    // volume_free undoes this.
    t->refs.fetch_add(1);
    *out = v;
    return S_OK;
}

uint32_t volume_type(D3D8Texture*) { return kTypeVolumeTexture; }
uint32_t volume_level_count(D3D8Texture* t) { return t->levels; }

const D3D8VolumeTextureTable kVolumeTextureTable = {
    {resource_no_interface<D3D8Texture>, resource_add_ref<D3D8Texture>, texture_release, resource_get_device<D3D8Texture>},
    {resource_ok<D3D8Texture>, resource_ok<D3D8Texture>, resource_no_action<D3D8Texture>, volume_type},
    volume_level_count, volume_level_desc, volume_level, volume_lock, volume_unlock};

}  // namespace

void upload_volume_level(D3D8Texture* t, uint32_t level) {
    texture_upload_volume_level(t->gpu ? t->gpu->texture : nullptr, t->format, dim(t->width, level),
                                dim(t->height, level), dim(t->depth, level), level, t->cpu + volume_level_offset(t, level),
                                t->palette_stage);
}

HRESULT create_volume_texture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                              uint32_t format, D3D8Texture** out) {
    if (!out || width == 0 || height == 0 || depth == 0) return E_INVALIDARG;
    *out = nullptr;
    if (width > kMaxVolumeEdge || height > kMaxVolumeEdge || depth > kMaxVolumeEdge) return E_INVALIDARG;
    if (!d3d8_d3d11_device()) return E_FAIL;
    D3D8Texture* t = nullptr;
    // Since out was nulled above, a failure from here leaves the caller with a null pointer rather
    // than a stale one.
    if (const HRESULT hr = texture_make(gfx::DIM_3D, width, height, depth, levels, usage, format, &t); hr < 0) return hr;
    // The table makes this a volume texture to its callers, so it is set before the object is
    // handed out.
    t->table = &kVolumeTextureTable;
    *out = t;
    return S_OK;
}

}  // namespace movie
