#pragma once
// The texture pack: replacement DDS files named by a 64-bit key computed from the decoded
// pixels of the title's texture, found once in the pack folders and loaded on demand.
#include <cstdint>

#include "host/gpu/raster.h"
#include "host/platform/gfx_device.h"

// A loaded replacement: its texture, view and pack key.
struct TexPackReplacement {
    gfx::Texture2D* tex;
    gfx::View* srv;
    uint64_t key;
};

// The texture cache's step for a texture it has just decoded (texels: width x height ARGB
// words): 1 with `out` filled when the pack holds a replacement for it whose category is on
// and that loads; counts misses per texture and pauses the look-ups of one that keeps missing.
int texpack_replacement_for(const TextureStageDesc& d, const uint32_t* texels, TexPackReplacement* out);
// Forgets the miss records (the cache is emptied).
void texpack_reset_misses();
