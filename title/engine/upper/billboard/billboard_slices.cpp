// The billboard field's textures and materials: every source texture cut into sliceCount bands
// of rows (each band a texture of its own with all mip levels), and the 64 materials whose
// textures the field switches between the bands.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/upper/billboard/billboard_names.h"
#include "title/engine/upper/billboard/billboard_steps.h"
#include "title/engine/world/world_steps.h"

using namespace eng_billboard;

namespace guest {
namespace {
using eng_steps::mem_alloc;
using eng_steps::mem_free;
using eng_billboard_steps::GuestLocals;

// The count is in 32-bit words, not bytes. Fresh arrays are zeroed because the release paths take
// a zero entry to mean nothing was created there.
void clear_words(GuestVa at, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) store32(at + 4 * i, 0);
}

// Slices (textures) and the surfaces not yet in a texture given back, both arrays freed.
void release_partial(Routine& rt, GuestVa slices, GuestVa surfaces, uint32_t n, GuestVa self) {
    // Once slot k has a texture, its surface goes with that texture, so only the texture is
    // destroyed; a bare surface is destroyed by itself. If slots 0 and 1 of 4 are textures when
    // slot 2 fails, two textures and two surfaces are given back.
    for (uint32_t k = 0; k < n; ++k) {
        if (slices != 0 && load32(slices + 4 * k) != 0)
            call_cdecl(rt, gva::EngTextureDestroy, self, {load32(slices + 4 * k)});
        else if (surfaces != 0 && load32(surfaces + 4 * k) != 0)
            call_cdecl(rt, gva::EngSurfaceDestroy, self, {load32(surfaces + 4 * k)});
    }
    mem_free(rt, surfaces, self);
    mem_free(rt, slices, self);
}

// Level `level` of the source surface cut into the band surfaces; false when an image cannot
// be had (nothing is left locked or allocated).
bool cut_level(Routine& rt, GuestVa source, GuestVa surfaces, uint32_t n, uint32_t level, GuestVa self) {
    // The lock comes before the size reads below, so the band height is worked out anew for each
    // level from what the surface record holds then.
    call_cdecl(rt, gva::EngSurfaceLock, self, {source, level, 2});
    const uint32_t w = load32(source + kSurfWidth), h = load32(source + kSurfHeight), d = load32(source + kSurfDepth);
    // With h = 256 and n = 4, step and bh are both 64. With h = 2 and n = 4, step is 0 and bh is
    // 1, so all four bands take row 0. Create refuses a slice count of 0, which keeps this
    // division defined.
    const uint32_t step = h / n, bh = step != 0 ? step : 1;
    // 16 and 24 bit surfaces go through 32 bit images; full and band share one depth.
    const uint32_t depth = d == 16 || d == 24 ? 32 : d;
    GuestVa full = call_cdecl(rt, gva::EngImageCreate, self, {w, h, depth});
    GuestVa band = call_cdecl(rt, gva::EngImageCreate, self, {w, bh, depth});
    // The tests short-circuit, so pixels are requested only for images that exist.
    bool ok = full != 0 && band != 0 && call_cdecl(rt, gva::EngImageAllocatePixels, self, {full}) != 0 &&
              call_cdecl(rt, gva::EngImageAllocatePixels, self, {band}) != 0;
    if (ok) {
        call_cdecl(rt, gva::EngImageFromSurface, self, {full, source});
        const uint32_t p0 = load32(full + kImagePixels), height = load32(full + kImageHeight);
        // The full image is turned into a window of bh rows, so that EngImageCopy sees a source of
        // the same size as band.
        store32(full + kImageHeight, bh);
        for (uint32_t k = 0; k < n; ++k) {
            const GuestVa s = load32(surfaces + 4 * k);
            call_cdecl(rt, gva::EngSurfaceLock, self, {s, level, 1});
            // Moves the window to the first row of band k: with step 64, band 2 starts 128 strides
            // after p0.
            store32(full + kImagePixels, p0 + load32(full + kImageStride) * step * k);
            call_cdecl(rt, gva::EngImageCopy, self, {band, full});
            call_cdecl(rt, gva::EngSurfaceFromImage, self, {s, band});
            call_cdecl(rt, gva::EngSurfaceUnlock, self, {s});
        }
        // The image gets its own pixel pointer and height back before EngImageDestroy receives it.
        store32(full + kImagePixels, p0);
        store32(full + kImageHeight, height);
    }
    if (full != 0) call_cdecl(rt, gva::EngImageDestroy, self, {full});
    if (band != 0) call_cdecl(rt, gva::EngImageDestroy, self, {band});
    // Reached on failure too, so the source lock taken at the top is always paired.
    call_cdecl(rt, gva::EngSurfaceUnlock, self, {source});
    return ok;
}

// The n band textures of a source texture, named "<prefix><k>" by the title's format from the
// first 25 characters of its name; 0 with nothing left when any piece cannot be had.
GuestVa slice_rows(Routine& rt, GuestVa texture, uint32_t n, GuestVa self) {
    const GuestVa slices = mem_alloc(rt, 4 * n, self), surfaces = mem_alloc(rt, 4 * n, self);
    if (slices == 0 || surfaces == 0) {
        mem_free(rt, surfaces, self);
        mem_free(rt, slices, self);
        return 0;
    }
    clear_words(slices, n);
    clear_words(surfaces, n);
    const GuestVa source = load32(texture + kTexSurface);
    const uint32_t w = load32(source + kSurfWidth), h = load32(source + kSurfHeight), d = load32(source + kSurfDepth);
    // Must stay the same rule as in cut_level, since the surfaces made here receive the bands cut
    // there.
    const uint32_t bh = h / n != 0 ? h / n : 1;
    const uint32_t format = load8(source + kSurfFormatB) | load8(source + kSurfFormatA);
    for (uint32_t k = 0; k < n; ++k) {
        store32(surfaces + 4 * k, call_cdecl(rt, gva::EngSurfaceCreate, self, {w, bh, d, format}));
        if (load32(surfaces + 4 * k) == 0) return release_partial(rt, slices, surfaces, n, self), 0;
    }
    // The level count is taken from the first band, not the source: a band is shorter and may have
    // fewer levels. Reading slot 0 relies on n being at least 1.
    const int32_t levels = static_cast<int32_t>(call_cdecl(rt, gva::EngSurfaceGetMipLevelCount, self, {load32(surfaces)}));
    for (int32_t level = 0; level < levels; ++level)
        if (!cut_level(rt, source, surfaces, n, static_cast<uint32_t>(level), self))
            return release_partial(rt, slices, surfaces, n, self), 0;
    // One block holds both strings: 32 bytes for the prefix, which needs at most 25 characters and
    // a terminator, then 64 for the finished name.
    GuestLocals locals(kNameBuffer + 32);
    const GuestVa prefix = locals.at(0), name = locals.at(32);
    for (uint32_t k = 0; k < n; ++k) {
        const GuestVa t = call_cdecl(rt, gva::EngTextureCreate, self, {load32(surfaces + 4 * k)});
        if (t == 0) return release_partial(rt, slices, surfaces, n, self), 0;
        // Stored at once, so that a failure at a later k releases this texture instead of its
        // surface.
        store32(slices + 4 * k, t);
        uint32_t c = 0;
        for (; c < kNamePrefix && load8(texture + kTexName + c) != 0; ++c) store8(prefix + c, load8(texture + kTexName + c));
        store8(prefix + c, 0);
        call_cdecl_indirect(rt, load32(eng::kStringFuncs), self, {name, kSliceNameFormat, prefix, k});
        call_cdecl(rt, gva::EngTextureSetName, self, {t, name});
        store32(t + kTexFilter, load32(texture + kTexFilter));
        store32(t + kTexAddressU, 1);
        store32(t + kTexAddressV, 1);
    }
    // Only the pointer array goes; the surfaces now belong to the textures.
    mem_free(rt, surfaces, self);
    return slices;
}

// For complete sets only, where each surface already belongs to a texture and no surface array
// remains.
void slice_release(Routine& rt, GuestVa slices, uint32_t n, GuestVa self) {
    for (uint32_t k = 0; k < n; ++k)
        if (load32(slices + 4 * k) != 0) call_cdecl(rt, gva::EngTextureDestroy, self, {load32(slices + 4 * k)});
    mem_free(rt, slices, self);
}
}  // namespace

namespace eng_billboard_steps {
void report_no_memory(Routine& rt, uint32_t bytes, GuestVa self) {
    GuestLocals locals(8);
    eng_steps::report_error(rt, locals.at(0), kModuleId, eng::kErrOutOfMemory, 1, bytes, self);
}

bool slice_textures(Routine& rt, GuestVa field, GuestVa self) {
    const uint32_t count = load32(field + kTextureCount), n = load32(field + kSliceCount);
    const GuestVa sets = mem_alloc(rt, 4 * count, self);
    if (sets == 0) {
        report_no_memory(rt, 4 * count, self);
        return false;
    }
    clear_words(sets, count);
    // The zeroed array is put in the field before it is filled, so release_slices can undo a
    // partial build. Entry i leads to the n bands of texture i, which Render picks by texture set
    // and then by slice index.
    store32(field + kSliceSets, sets);
    for (uint32_t i = 0; i < count; ++i) {
        store32(sets + 4 * i, slice_rows(rt, load32(load32(field + kTextures) + 4 * i), n, self));
        if (load32(sets + 4 * i) == 0) {
            release_slices(rt, field, self);
            return false;
        }
    }
    return true;
}

// Relies on the texture and slice counts in the field being those used at build time. Clearing the
// pointer at the end makes a repeated call return at once.
void release_slices(Routine& rt, GuestVa field, GuestVa self) {
    const GuestVa sets = load32(field + kSliceSets);
    if (sets == 0) return;
    for (uint32_t i = 0; i < load32(field + kTextureCount); ++i) {
        if (load32(sets + 4 * i) != 0) slice_release(rt, load32(sets + 4 * i), load32(field + kSliceCount), self);
        store32(sets + 4 * i, 0);
    }
    mem_free(rt, sets, self);
    store32(field + kSliceSets, 0);
}

bool create_materials(Routine& rt, GuestVa field, GuestVa self) {
    const GuestVa materials = mem_alloc(rt, 4 * kMaterialCount, self);
    if (materials == 0) {
        report_no_memory(rt, 4 * kMaterialCount, self);
        return false;
    }
    clear_words(materials, kMaterialCount);
    // Published before the loop so that destroy_materials can find the materials made so far.
    // Render addresses them as 4 * group + slot, so group 3, slot 2 is entry 14.
    store32(field + kMaterials, materials);
    for (uint32_t i = 0; i < kMaterialCount; ++i) {
        store32(materials + 4 * i, call_cdecl(rt, gva::EngMaterialCreate, self, {}));
        if (load32(materials + 4 * i) == 0) {
            destroy_materials(rt, field, self);
            return false;
        }
    }
    return true;
}

void destroy_materials(Routine& rt, GuestVa field, GuestVa self) {
    const GuestVa materials = load32(field + kMaterials);
    if (materials == 0) return;
    // Zero entries are skipped, which lets create_materials call this halfway through its loop.
    for (uint32_t i = 0; i < kMaterialCount; ++i)
        if (load32(materials + 4 * i) != 0) call_cdecl(rt, gva::EngMaterialDestroy, self, {load32(materials + 4 * i)});
    mem_free(rt, materials, self);
    store32(field + kMaterials, 0);
}
}  // namespace eng_billboard_steps
}  // namespace guest
