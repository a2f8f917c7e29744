#pragma once
// The texture cache: guest textures decoded to 32-bit BGRA once, uploaded, and decoded again
// only when the bytes behind them change; render targets sampled as textures copied on the GPU.
#include <cstdint>

#include "host/gpu/raster.h"
#include "host/platform/gfx_device.h"

struct TextureCacheEntry {
    TextureStageDesc desc;
    uint64_t hash;              // of the decoded texels (formats without a source size); 0 after a target copy
    uint8_t* snapshot;          // the guest bytes it was made from (formats with a source size)
    uint64_t snapshot_bytes;
    uint8_t palette[1024];      // the palette's bytes when the description has one
    gfx::Texture2D* tex;
    gfx::View* srv;
    bool has_mips;
    bool replacement;           // loaded from the texture pack
};
constexpr uint32_t kTextureCacheEntries = 256;

// The entry for a stage description (its view is bound by the caller), or null when the
// texture cannot be used: its stage stays unbound.
TextureCacheEntry* tex_lookup(const TextureStageDesc& d);

// The anisotropy the samplers use: the settings' override when set, else ZUZAZE_D3D11_ANISO.
int tex_anisotropy();

// Bytes of guest memory a texture covers, or -1 for formats whose size is not known here
// (their change is noticed by a hash of the decoded texels instead).
int64_t tex_source_size(const TextureStageDesc& d);

// Releases every entry (turning replacements on or off), and forgets all state (tests).
void tex_cache_release_all();
void tex_cache_reset();

// What tests look at.
struct TexCacheProbe {
    uint32_t uploads;      // level-0 uploads and textures created with data
    uint32_t decodes;      // decodes into the decode buffer
    uint32_t gpu_copies;   // render targets served by a GPU copy
    uint32_t rotation;     // the next entry a new description takes
};
TexCacheProbe tex_cache_probe();
TextureCacheEntry* tex_cache_entry(uint32_t i);
