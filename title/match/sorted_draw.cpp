// Two services of the frame's render passes: whether a geometry draws as translucent (a material
// colour with alpha below 255, a texture whose raster format carries alpha, a vertex colour with
// alpha below 255), and the draw list of one pass sorted by squared distance from the camera,
// drawn from the farthest model to the nearest through each model's own render routine. The list
// has 50 entries below its head and count; a model offered when all are taken is drawn at once
// rather than written over the head. Each call inside a routine pushes the routine's own entry as
// its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/world/geometry_names.h"
#include "title/match/match_names.h"

namespace guest {
namespace {
// The graphics driver's offset of its raster extension, and the extension's switch and mode.
constexpr GuestVa kRasterExtOffset = 0x3F3048;
constexpr uint32_t kRasterFormat = 0x23, kExtSwitch = 0x11, kExtMode = 0x12;
// Geometry +8 flags (0x100: vertex colours), +20 vertex count, +48 colours; material +0 texture,
// +4 colour; model +72 its render routine.
constexpr uint32_t kGeometryFlags = 8, kVertexColours = 0x100, kVertexCount = 20, kColours = 48;
constexpr uint32_t kMaterialColour = 4, kModelRender = 72;
constexpr uint32_t kOpaque = 255;

// The list: 50 entries of (model, distance, next) from 0x33EB68, the head and the count after them.
constexpr GuestVa kEntries = 0x33EB68, kHead = 0x33EDC0, kCount = 0x33EDC4;
constexpr uint32_t kEntryBytes = 12, kEntryCount = 50, kDistance = 4, kNext = 8;

// The model's own render routine, with the model as its argument.
void render_model(Routine& rt, GuestVa model, GuestVa self) {
    push32(model);
    rt.call_indirect(load32(model + kModelRender), self);
    pop_args(4);
}
}  // namespace
}  // namespace guest

// (texture) -> eax: 1 when the raster's format (its byte +0x23 shifted by 8, bits 0xF00) is 0x500,
// 0x300 or 0x100, unless the driver's extension switch is set and its mode is not 1.
GUEST_FUNCTION(RasterHasAlphaFormat, 0x08B020) {
    using namespace guest;
    frame_enter();
    const GuestVa raster = load32(arg32(0));
    const uint32_t format = static_cast<uint32_t>(load8(raster + kRasterFormat)) << 8;
    const GuestVa ext = raster + load32(kRasterExtOffset);
    const uint32_t kind = format & 0xF00;
    if (kind != 0x500 && kind != 0x300 && kind != 0x100)
        cpu.eax = 0;
    else if (load8(ext + kExtSwitch) != 0)
        cpu.eax = load8(ext + kExtMode) == 1 ? 1 : 0;
    else
        cpu.eax = 1;
    frame_leave();
    ret();
}

// (material, flag) -> eax: the flag cleared, then set for a colour alpha below 255 or a texture of
// an alpha format; 0 (stop) when it is set, else the material.
GUEST_FUNCTION(MaterialTranslucencyCallback, 0x08B10F) {
    using namespace guest;
    frame_enter();
    store32(arg32(1), 0);
    if (load8(arg32(0) + kMaterialColour + 3) < kOpaque)
        store32(arg32(1), 1);
    else if (load32(arg32(0)) != 0 &&
             call_cdecl(*this, gva::RasterHasAlphaFormat, gva::MaterialTranslucencyCallback, {load32(arg32(0))}) != 0)
        store32(arg32(1), 1);
    cpu.eax = load32(arg32(1)) != 0 ? 0 : arg32(0);
    frame_leave();
    ret();
}

// (geometry) -> eax: 1 when some material is translucent.
GUEST_FUNCTION(GeometryHasTranslucentMaterial, 0x08B0E8) {
    frame_enter(4);
    const GuestVa flag = cpu.ebp - 4;
    store32(flag, 0);
    call_cdecl(*this, gva::EngGeometryForAllMaterials, gva::GeometryHasTranslucentMaterial,
               {arg32(0), gva::MaterialTranslucencyCallback, flag});
    cpu.eax = load32(flag);
    frame_leave();
    ret();
}

// (geometry) -> eax: 1 when the geometry has vertex colours and one of them, from the last,
// has alpha below 255.
GUEST_FUNCTION(GeometryHasTranslucentVertex, 0x08B181) {
    using namespace guest;
    frame_enter();
    cpu.eax = 0;
    if (load32(arg32(0) + kGeometryFlags) & kVertexColours) {
        for (int32_t i = static_cast<int32_t>(load32(arg32(0) + kVertexCount)) - 1; i >= 0; --i) {
            if (load8(load32(arg32(0) + kColours) + 4 * static_cast<uint32_t>(i) + 3) < kOpaque) {
                cpu.eax = 1;
                break;
            }
        }
    }
    frame_leave();
    ret();
}

// (geometry or 0) -> eax: 0 for none; the materials first, the vertex colours only after them.
GUEST_FUNCTION(GeometryIsTranslucent, 0x08B1DA) {
    constexpr GuestVa self = gva::GeometryIsTranslucent;
    frame_enter();
    if (arg32(0) == 0)
        cpu.eax = 0;
    else if (call_cdecl(*this, gva::GeometryHasTranslucentMaterial, self, {arg32(0)}) != 0)
        cpu.eax = 1;
    else
        cpu.eax = call_cdecl(*this, gva::GeometryHasTranslucentVertex, self, {arg32(0)}) != 0 ? 1 : 0;
    frame_leave();
    ret();
}

// (): the list emptied.
GUEST_FUNCTION(ClearSortedDrawList, 0x08B222) {
    frame_enter();
    store32(guest::kCount, 0);
    store32(guest::kHead, 0);
    frame_leave();
    ret();
}

// (model) -> st(0): the squared distance of the centre of its world bounding sphere from the
// current view's node.
GUEST_FUNCTION(ModelCameraDistanceSq, 0x08B288) {
    constexpr GuestVa self = gva::ModelCameraDistanceSq;
    frame_enter(12);
    const GuestVa d = cpu.ebp - 12;
    const GuestVa c = call_cdecl(*this, gva::EngModelGetWorldBoundingSphere, self, {arg32(0)});
    const GuestVa m = call_cdecl(*this, gva::EngNodeGetWorldMatrix, self, {load32(load32(eng::kCurrentView) + 4)});
    for (uint32_t i = 0; i < 12; i += 4) {
        fld_f32(c + i);
        fsub(loadf32(m + 48 + i));
        fstp_f32(d + i);
    }
    for (uint32_t i = 0; i < 12; i += 4) {
        fld_f32(d + i);
        fmul(loadf32(d + i));
        if (i != 0) faddp(1);
    }
    frame_leave();
    ret();
}

// (entry): linked in by its distance, the list running from the largest to the smallest; an
// entry equal to one in the list goes before it.
GUEST_FUNCTION(InsertSortedDrawEntry, 0x08B309) {
    using namespace guest;
    frame_enter();
    const GuestVa entry = arg32(0);
    const auto below = [&](GuestVa other) {
        fld_f32(entry + kDistance);
        return (fcomp(loadf32(other + kDistance)) & kBelow) != 0;
    };
    if (load32(kHead) == 0) {
        store32(kHead, entry);
        store32(entry + kNext, 0);
    } else if (!below(load32(kHead))) {
        store32(entry + kNext, load32(kHead));
        store32(kHead, entry);
    } else {
        for (GuestVa cur = load32(kHead);; cur = load32(cur + kNext)) {
            const GuestVa next = load32(cur + kNext);
            if (next == 0) {
                store32(cur + kNext, entry);
                store32(entry + kNext, 0);
                break;
            }
            if (below(cur) && !below(next)) {
                store32(entry + kNext, next);
                store32(cur + kNext, entry);
                break;
            }
        }
    }
    frame_leave();
    ret();
}

// (model): the next entry takes the model and its distance and is linked in; with all 50 taken
// the model is drawn at once, unsorted.
GUEST_FUNCTION(AddToSortedDrawList, 0x08B23B) {
    using namespace guest;
    constexpr GuestVa self = gva::AddToSortedDrawList;
    frame_enter();
    const uint32_t count = load32(kCount);
    if (count >= kEntryCount) {
        render_model(*this, arg32(0), self);
    } else {
        const GuestVa entry = kEntries + kEntryBytes * count;
        store32(kCount, count + 1);
        store32(entry, arg32(0));
        call_cdecl(*this, gva::ModelCameraDistanceSq, self, {arg32(0)});
        fstp_f32(entry + kDistance);
        call_cdecl(*this, gva::InsertSortedDrawEntry, self, {entry});
    }
    frame_leave();
    ret();
}

// (): each model from the head on drawn through its own render routine; a routine word that is no
// code is reported by the call resolution and the walk goes on.
GUEST_FUNCTION(DrawSortedDrawList, 0x08B3D6) {
    frame_enter();
    for (GuestVa e = load32(guest::kHead); e != 0; e = load32(e + guest::kNext))
        guest::render_model(*this, load32(e), gva::DrawSortedDrawList);
    frame_leave();
    ret();
}
