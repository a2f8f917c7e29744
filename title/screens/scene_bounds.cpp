// The scene bounds, the unit mapping into them and the big screens. One model of the scene,
// known by its texture's name, is measured into an axis-aligned box in world space and its
// texture's surface goes to the render set-up; a world point maps into that box as two
// coordinates clamped to 0..1. Up to four textures of the scene can show another surface in
// place of their own and get their own back.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/match/logic/logic_names.h"
#include "title/screens/scene_names.h"
#include "title/screens/scene_records.h"

// Routines of the flow beside this family.
GUEST_EXTERN(SetGameFlags, 0x0E9FB0)
GUEST_EXTERN(SetOverlaySurface, 0x071F3C)
GUEST_EXTERN(ClearOverlaySurface, 0x071F9E)

using namespace scene;

namespace guest {
namespace {
constexpr GuestVa kUnitLow = 0x2311D8, kUnitHigh = 0x2311C8;
constexpr GuestVa kBoundsTextureName = 0x2BC44C;
constexpr uint32_t kFlagBoundsMeasured = 0x8000;
// EngGeometry fields and the morph target's vertex array.
constexpr uint32_t kGeometryVertexCount = 20, kGeometryMorphCount = 24, kGeometryFirstMaterial = 32,
                   kGeometryMorphTargets = 104, kMorphVertices = 20;
constexpr uint32_t kTextureName = 16;

// A coordinate of the mapping clamped to the math core's zero and one; a NaN stays.
template <class X>
void clamp_unit(X& x, GuestVa v) {
    x.fld_f32(v);
    if (x.fcomp(K(kUnitLow)) == kBelow) storef32(v, 0.0f);
    x.fld_f32(v);
    if (x.fcomp(K(kUnitHigh)) == kAbove) storef32(v, 1.0f);
}

// (a - lo) / (hi - lo) into out.
template <class X>
void unit(X& x, GuestVa a, GuestVa hi, GuestVa lo, GuestVa out) {
    x.fld_f32(a);
    x.fsub(loadf32(lo));
    x.fld_f32(hi);
    x.fsub(loadf32(lo));
    x.fdivp(1);
    x.fstp_f32(out);
}

// The box's corners from the first point; each further point lowers a minimum or raises a
// maximum where it lies beyond (strict compares).
void box_start(GuestVa p) {
    for (uint32_t c = 0; c < 12; c += 4) store32(kBoundsBox + kBoxMin + c, load32(p + c));
    for (uint32_t c = 0; c < 12; c += 4) store32(kBoundsBox + kBoxMax + c, load32(p + c));
}
template <class X>
void box_grow(X& x, GuestVa p) {
    for (uint32_t c = 0; c < 12; c += 4) {
        x.fld_f32(p + c);
        if (x.fcomp(loadf32(kBoundsBox + kBoxMin + c)) == kBelow) store32(kBoundsBox + kBoxMin + c, load32(p + c));
    }
    for (uint32_t c = 0; c < 12; c += 4) {
        x.fld_f32(p + c);
        if (x.fcomp(loadf32(kBoundsBox + kBoxMax + c)) == kAbove) store32(kBoundsBox + kBoxMax + c, load32(p + c));
    }
}

// The entry of a big screen.
GuestVa jumbo_entry(uint32_t index) { return kJumboEntries + kJumboEntryBytes * index; }
bool jumbo_index_valid(int32_t index) { return index >= 0 && index < load_s32(kJumboCount); }
}  // namespace
}  // namespace guest

// () -> the scene's bounding box.
GUEST_FUNCTION(GetSceneBounds, 0x14F6B0) {
    cpu.eax = kBoundsBox;
    ret();
}

// (point, out): the point's x and z as shares of the box's x and z extents (the y extent where
// the box is flat in z), each clamped to 0..1.
GUEST_FUNCTION(WorldToBoundsUnit, 0x14F6BA) {
    frame_enter();
    const GuestVa p = arg32(0), out = arg32(1), b = kBoundsBox;
    guest::unit(*this, p + 0, b + kBoxMax + 0, b + kBoxMin + 0, out + 0);
    fld_f32(b + kBoxMax + 8);
    if (fcomp(loadf32(b + kBoxMin + 8)) == kEqual)
        guest::unit(*this, p + 8, b + kBoxMax + 4, b + kBoxMin + 4, out + 4);
    else
        guest::unit(*this, p + 8, b + kBoxMax + 8, b + kBoxMin + 8, out + 4);
    guest::clamp_unit(*this, out + 0);
    guest::clamp_unit(*this, out + 4);
    frame_leave();
    ret();
}

// The bounds model's box in world space (a single morph target only), then its surface to the
// render set-up and the set-up's tuning.
GUEST_FUNCTION(UpdateSceneBounds, 0x14F7A3) {
    constexpr GuestVa self = gva::UpdateSceneBounds;
    frame_enter(24);
    const GuestVa w = cpu.ebp - 12, matrix = cpu.ebp - 16, i = cpu.ebp - 20, pts = cpu.ebp - 24;
    if (load32(kBoundsModel) == 0 || load32(kBoundsTexture) == 0) {
        frame_leave();
        return ret();
    }
    const GuestVa g = load32(load32(kBoundsModel) + kModelGeometry);
    const uint32_t n = load32(g + guest::kGeometryVertexCount);
    if (load32(g + guest::kGeometryMorphCount) == 1) {
        store32(pts, load32(load32(g + guest::kGeometryMorphTargets) + guest::kMorphVertices));
        call_cdecl(*this, gva::EngBBoxFromPoints, self, {kBoundsBox, load32(pts), n});
        if (load32(kSceneRoot) != 0) {
            store32(matrix, call_cdecl(*this, gva::EngNodeGetWorldMatrix, self, {load32(kSceneRoot)}));
            for (store32(i, 0); load_s32(i) < static_cast<int32_t>(n); store32(i, load32(i) + 1)) {
                call_cdecl(*this, gva::EngTransformPoints, self, {w, load32(pts) + 12 * load32(i), 1, load32(matrix)});
                if (load32(i) == 0)
                    guest::box_start(w);
                else
                    guest::box_grow(*this, w);
            }
        }
    }
    call_cdecl(*this, gva::SetOverlaySurface, self, {load32(kBoundsTexture)});
    call_cdecl(*this, gva::SetGameFlags, self, {guest::kFlagBoundsMeasured});
    call(gva::SetMarkColoursForSetup, self);
    frame_leave();
    ret();
}

GUEST_FUNCTION(ClearSceneBounds, 0x14F988) {
    store32(kBoundsModel, 0);
    store32(kBoundsTexture, 0);
    call(gva::ClearOverlaySurface, gva::ClearSceneBounds);
    ret();
}

// (model): the model becomes the bounds model when its first material's texture has the bounds
// texture's name (any case); a later match replaces an earlier one.
GUEST_FUNCTION(FindSceneBoundsModel, 0x14F9A6) {
    constexpr GuestVa self = gva::FindSceneBoundsModel;
    frame_enter(4);
    const GuestVa t = cpu.ebp - 4;
    if (arg32(0) != 0) {
        const GuestVa g = load32(arg32(0) + kModelGeometry);
        store32(t, load32(load32(load32(g + guest::kGeometryFirstMaterial))));
        if (load32(t) != 0 &&
            call_cdecl(*this, gva::CrtStricmp, self, {load32(t) + guest::kTextureName, guest::kBoundsTextureName}) == 0) {
            store32(kBoundsTexture, load32(load32(t)));
            store32(kBoundsModel, arg32(0));
        }
    }
    frame_leave();
    ret();
}

// () -> the number of big screens.
GUEST_FUNCTION(ScreenTextureCount, 0x14FBE3) {
    cpu.eax = load32(kJumboCount);
    ret();
}

// (surface, index) -> 1 when the big screen now shows the surface. The texture's own surface is
// kept once, so a second attach does not lose it.
GUEST_FUNCTION(ScreenTextureSetSurface, 0x14FBF4) {
    frame_enter(12);
    const GuestVa result = cpu.ebp - 4, t = cpu.ebp - 8, own = cpu.ebp - 12;
    store32(result, 0);
    const int32_t index = static_cast<int32_t>(arg32(1));
    if (guest::jumbo_index_valid(index) && load32(guest::jumbo_entry(index) + kJumboMaterial) != 0) {
        const GuestVa e = guest::jumbo_entry(index);
        store32(t, load32(load32(e + kJumboMaterial)));
        if (load32(t) != 0) {
            store32(own, load32(e + kJumboOwnSurface) != 0 ? load32(e + kJumboOwnSurface) : load32(load32(t)));
            if (load32(own) != 0 && load32(own) != arg32(0) &&
                call_cdecl(*this, gva::EngTextureSetSurface, gva::ScreenTextureSetSurface, {load32(t), arg32(0)}) != 0) {
                store32(e + kJumboOwnSurface, load32(own));
                store32(result, 1);
            }
        }
    }
    cpu.eax = load32(result);
    frame_leave();
    ret();
}

// (index) -> 1 when the big screen's own surface was put back.
GUEST_FUNCTION(JumboScreenDetach, 0x14FCA1) {
    frame_enter(4);
    const GuestVa result = cpu.ebp - 4;
    store32(result, 0);
    const int32_t index = static_cast<int32_t>(arg32(0));
    if (guest::jumbo_index_valid(index)) {
        const GuestVa e = guest::jumbo_entry(index);
        if (load32(e + kJumboMaterial) != 0 && load32(e + kJumboOwnSurface) != 0 &&
            call_cdecl(*this, gva::EngTextureSetSurface, gva::JumboScreenDetach,
                       {load32(e + kJumboTexture), load32(e + kJumboOwnSurface)}) != 0) {
            store32(e + kJumboOwnSurface, 0);
            store32(result, 1);
        }
    }
    cpu.eax = load32(result);
    frame_leave();
    ret();
}
