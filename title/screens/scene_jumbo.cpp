// The big screens of the match scene: materials whose texture is named JUMBO1 to JUMBO4 are
// recorded while the scene's models are scanned, and the screen mesh's texture coordinates are
// rewritten to show a window of the auxiliary surface with the mesh's own proportions, in texels
// of that surface. The fit has six more entries inside its two first loops, which resume it on
// the frame its prologue built (read through the second copy of ebp) and end as it ends.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/screens/scene_names.h"
#include "title/screens/scene_records.h"

// Routines of the flow beside this family.
GUEST_EXTERN(GetAuxSurface, 0x07144F)

using namespace scene;

namespace guest {
namespace {
constexpr GuestVa kOne = 0x2311C8, kZero = 0x2311D8, kHalves = 0x2311DC, kMiddle = 0x23120C, kWindowLowV = 0x23EE2C,
                  kWindowHighV = 0x231FC0;
constexpr float kClampLowV = 0.15f, kClampHighV = 0.75f;  // 0x3E19999A, 0x3F400000
constexpr float kTexCoordStart = 1000.0f, kPositionStart = 100000.0f;
// The engine string table's length slot.
constexpr GuestVa kStringLengthSlot = 0x3F323C;
constexpr uint32_t kTextureName = 16, kTextureAddressU = 88, kTextureAddressV = 92, kAddressMode = 3;
constexpr uint32_t kGeometryTriangleCount = 16, kGeometryVertexCount = 20, kGeometryMaterials = 32,
                   kGeometryMaterialCount = 36, kGeometryTriangles = 44, kGeometryColours = 48, kGeometryTexCoords = 52,
                   kGeometryMorphTargets = 104, kMorphPositions = 20;
constexpr uint32_t kLockFlags = 24, kListMax = 32;
constexpr uint32_t kSurfaceWidth = 12, kSurfaceHeight = 16;
// The return addresses of the calls after the remap loop.
constexpr GuestVa kAfterAuxWidth = 0x150422, kAfterAuxHeight = 0x150430, kAfterSqrt = 0x1506E2,
                  kAfterZoomWidth = 0x1508C3, kAfterZoomHeight = 0x1508D1, kAfterUnlock = 0x150A63;

// The fit's frame, from its frame pointer.
namespace slot {
constexpr int32_t kTexture = -4, kColours = -8, kMinV = -12, kExtentU = -16, kCount = -20, kI = -24, kMaxU = -28,
                  kScreen = -32, kTriangleCount = -36, kExtentV = -40, kList = -104, kNewVertex = -108,
                  kZoomMarginU = -112, kNameIndex = -116, kTriangles = -120, kSearch = -128, kMaterial = -132,
                  kTexCoords = -136, kMaterialCount = -140, kVertexCount = -144, kName = -148, kVertex = -152,
                  kZoomMarginV = -156, kMaxV = -160, kMinU = -164, kCorner = -168, kNormOffsetV = -172,
                  kInRange = -176, kNormScaleU = -180, kNormOffsetU = -184, kNormScaleV = -188, kV0 = -192,
                  kOffsetU = -196, kScaleV = -200, kScaleU = -204, kV1 = -208, kU0 = -212, kOffsetV = -216,
                  kU1 = -220, kAuxWidth = -224, kMinZ = -228, kMinY = -232, kMinX = -236, kProportion = -240,
                  kExtentZ = -244, kCropMargin = -248, kPositions = -252, kCropFactor = -256, kExtentXY = -260,
                  kAuxHeight = -264, kWindowProportion = -268, kRatio = -272, kMaxZ = -276, kMaxY = -280,
                  kMaxX = -284, kZoomWidth = -288, kZoomHeight = -292;
// The staging slots of the selections, in the routine's order.
constexpr int32_t kStageMinU = -296, kStageMaxU = -300, kStageMinV = -304, kStageMaxV = -308, kStageU0 = -312,
                  kStageU1 = -316, kStageV0 = -320, kStageV1 = -324, kStageMinX = -328, kStageMaxX = -332,
                  kStageMinY = -336, kStageMaxY = -340, kStageMinZ = -344, kStageMaxZ = -348, kCropShiftU = -352,
                  kCropShiftV = -356, kZoomShiftU = -360, kZoomShiftV = -364;
constexpr uint32_t kLocals = 364;
}  // namespace slot

GuestVa at(GuestVa bp, int32_t offset) { return bp + static_cast<uint32_t>(offset); }
uint32_t word(GuestVa bp, int32_t offset) { return load32(at(bp, offset)); }
int32_t count(GuestVa bp) { return load_s32(at(bp, slot::kCount)); }
int32_t index(GuestVa bp) { return load_s32(at(bp, slot::kI)); }
void next(GuestVa bp) { store32(at(bp, slot::kI), word(bp, slot::kI) + 1); }

// The listed vertex of slot i: its index copied to the frame and read back from there.
uint32_t listed_vertex(GuestVa bp) {
    store16(at(bp, slot::kVertex), load16(at(bp, slot::kList) + 2 * word(bp, slot::kI)));
    return load16(at(bp, slot::kVertex));
}
GuestVa pair_of(GuestVa bp) { return word(bp, slot::kTexCoords) + 8 * listed_vertex(bp); }
GuestVa pair_again(GuestVa bp) { return word(bp, slot::kTexCoords) + 8 * load16(at(bp, slot::kVertex)); }

// bound = value when it lies below (ordered); through the staging slot.
template <class X>
void select_min(X& x, GuestVa value, GuestVa bound, GuestVa stage) {
    x.fld_f32(value);
    store32(stage, x.fcomp(loadf32(bound)) == kBelow ? load32(value) : load32(bound));
    store32(bound, load32(stage));
}
// bound = value when it lies above (ordered).
template <class X>
void select_max(X& x, GuestVa value, GuestVa bound, GuestVa stage) {
    x.fld_f32(value);
    store32(stage, x.fcomp(loadf32(bound)) == kAbove ? load32(value) : load32(bound));
    store32(bound, load32(stage));
}

// The bounding-box loop's body from the join of the minimum-v selection: the new minimum, then
// the maximum v of the vertex in the frame.
template <class X>
void bounds_from_min_v_join(X& x, GuestVa bp) {
    store32(at(bp, slot::kMinV), word(bp, slot::kStageMinV));
    select_max(x, pair_again(bp) + 4, at(bp, slot::kMaxV), at(bp, slot::kStageMaxV));
}
template <class X>
void bounds_body(X& x, GuestVa bp) {
    const GuestVa p = pair_of(bp);
    select_min(x, p, at(bp, slot::kMinU), at(bp, slot::kStageMinU));
    select_max(x, pair_again(bp), at(bp, slot::kMaxU), at(bp, slot::kStageMaxU));
    x.fld_f32(pair_again(bp) + 4);
    if (x.fcomp(loadf32(at(bp, slot::kMinV))) == kBelow)
        store32(at(bp, slot::kStageMinV), load32(pair_again(bp) + 4));  // the edx road
    else
        store32(at(bp, slot::kStageMinV), word(bp, slot::kMinV));  // the eax road
    bounds_from_min_v_join(x, bp);
}
template <class X>
void bounds_loop(X& x, GuestVa bp) {
    while (index(bp) < count(bp)) {
        bounds_body(x, bp);
        next(bp);
    }
}

// The listed vertex of slot i: c = scale x c + offset, u then v.
template <class X>
void scale_pair(X& x, GuestVa bp, int32_t scale_u, int32_t offset_u, int32_t scale_v, int32_t offset_v) {
    const GuestVa p = pair_of(bp);
    x.fld_f32(at(bp, scale_u));
    x.fmul(loadf32(p));
    x.fadd(loadf32(at(bp, offset_u)));
    x.fstp_f32(pair_again(bp));
    x.fld_f32(at(bp, scale_v));
    x.fmul(loadf32(pair_again(bp) + 4));
    x.fadd(loadf32(at(bp, offset_v)));
    x.fstp_f32(pair_again(bp) + 4);
}

// (hi - lo) into a slot.
template <class X>
void difference(X& x, GuestVa bp, int32_t hi, int32_t lo, int32_t out) {
    x.fld_f32(at(bp, hi));
    x.fsub(loadf32(at(bp, lo)));
    x.fstp_f32(at(bp, out));
}

// Steps 5 to 7 up to the remap loop: the normalisation where a bound lies outside 0..C, the
// window clamped, the remapping's scales and offsets.
template <class X>
void normalise_and_window(X& x, GuestVa bp) {
    x.fld(K(kOne));
    x.fld_f32(at(bp, slot::kMaxU));
    x.fsub(loadf32(at(bp, slot::kMinU)));
    x.fdivp(1);
    x.fstp_f32(at(bp, slot::kNormScaleU));
    x.fld(K(kOne));
    x.fld_f32(at(bp, slot::kMaxV));
    x.fsub(loadf32(at(bp, slot::kMinV)));
    x.fdivp(1);
    x.fstp_f32(at(bp, slot::kNormScaleV));
    x.fld_f32(at(bp, slot::kMinU));
    x.fchs();
    x.fmul(loadf32(at(bp, slot::kNormScaleU)));
    x.fstp_f32(at(bp, slot::kNormOffsetU));
    x.fld_f32(at(bp, slot::kMinV));
    x.fchs();
    x.fmul(loadf32(at(bp, slot::kNormScaleV)));
    x.fstp_f32(at(bp, slot::kNormOffsetV));
    for (const int32_t bound : {slot::kMinU, slot::kMaxU, slot::kMinV, slot::kMaxV}) {
        x.fld_f32(at(bp, bound));
        if (x.fcomp(K(kZero)) == kBelow) store32(at(bp, slot::kInRange), 0);
        x.fld_f32(at(bp, bound));
        if (x.fcomp(K(kOne)) == kAbove) store32(at(bp, slot::kInRange), 0);
    }
    if (word(bp, slot::kInRange) == 0) {
        for (store32(at(bp, slot::kI), 0); index(bp) < count(bp); next(bp))
            scale_pair(x, bp, slot::kNormScaleU, slot::kNormOffsetU, slot::kNormScaleV, slot::kNormOffsetV);
        storef32(at(bp, slot::kMinU), 0.0f);
        storef32(at(bp, slot::kMaxU), 1.0f);
        storef32(at(bp, slot::kMinV), 0.0f);
        storef32(at(bp, slot::kMaxV), 1.0f);
    }

    difference(x, bp, slot::kMaxU, slot::kMinU, slot::kExtentU);
    difference(x, bp, slot::kMaxV, slot::kMinV, slot::kExtentV);
    const struct {
        int32_t bound, stage, window;
        GuestVa limit;
        bool below;
        float clamp;
    } windows[] = {{slot::kMinU, slot::kStageU0, slot::kU0, kZero, true, 0.0f},
                   {slot::kMaxU, slot::kStageU1, slot::kU1, kOne, false, 1.0f},
                   {slot::kMinV, slot::kStageV0, slot::kV0, kWindowLowV, true, kClampLowV},
                   {slot::kMaxV, slot::kStageV1, slot::kV1, kWindowHighV, false, kClampHighV}};
    for (const auto& w : windows) {
        x.fld_f32(at(bp, w.bound));
        if (x.fcomp(K(w.limit)) == (w.below ? kBelow : kAbove))
            storef32(at(bp, w.stage), w.clamp);
        else
            store32(at(bp, w.stage), word(bp, w.bound));
        store32(at(bp, w.window), word(bp, w.stage));
    }

    x.fld_f32(at(bp, slot::kU1));
    x.fsub(loadf32(at(bp, slot::kU0)));
    x.fdiv(loadf32(at(bp, slot::kExtentU)));
    x.fstp_f32(at(bp, slot::kScaleU));
    x.fld_f32(at(bp, slot::kV1));
    x.fsub(loadf32(at(bp, slot::kV0)));
    x.fdiv(loadf32(at(bp, slot::kExtentV)));
    x.fstp_f32(at(bp, slot::kScaleV));
    x.fld_f32(at(bp, slot::kMinU));
    x.fmul(loadf32(at(bp, slot::kScaleU)));
    x.fsubr(loadf32(at(bp, slot::kU0)));
    x.fstp_f32(at(bp, slot::kOffsetU));
    x.fld_f32(at(bp, slot::kMinV));
    x.fmul(loadf32(at(bp, slot::kScaleV)));
    x.fsubr(loadf32(at(bp, slot::kV0)));
    x.fstp_f32(at(bp, slot::kOffsetV));
}

template <class X>
void remap_body(X& x, GuestVa bp) {
    scale_pair(x, bp, slot::kScaleU, slot::kOffsetU, slot::kScaleV, slot::kOffsetV);
}
template <class X>
void remap_loop(X& x, GuestVa bp) {
    while (index(bp) < count(bp)) {
        remap_body(x, bp);
        next(bp);
    }
}

// The auxiliary surface's width or height as a float into a slot.
template <class X>
void aux_dimension(X& x, GuestVa bp, GuestVa return_va, uint32_t field, int32_t out) {
    x.call(gva::GetAuxSurface, return_va);
    x.fild32(cpu.eax + field);
    x.fstp_f32(at(bp, out));
}

// c moves towards the middle by the margin: shift = +margin below M, else -margin.
template <class X>
void shift_towards_middle(X& x, GuestVa c, GuestVa margin, GuestVa shift) {
    x.fld_f32(c);
    if (x.fcomp(K(kMiddle)) == kBelow) {
        store32(shift, load32(margin));
    } else {
        x.fld_f32(margin);
        x.fchs();
        x.fstp_f32(shift);
    }
    x.fld_f32(c);
    x.fadd(loadf32(shift));
    x.fstp_f32(c);
}

// (C - f) / D x extent into a slot.
template <class X>
void margin(X& x, GuestVa bp, double f, int32_t extent, int32_t out) {
    x.fld(K(kOne));
    x.fsub(f);
    x.fdiv(K(kHalves));
    x.fmul(loadf32(at(bp, extent)));
    x.fstp_f32(at(bp, out));
}

// Steps 8 to 13: the mesh's proportion, the crop to it, the zoom margins, the texels and the
// colours; the unlock and the routine's epilogue.
template <class X>
void crop_zoom_and_leave(X& x, GuestVa bp) {
    difference(x, bp, slot::kU1, slot::kU0, slot::kExtentU);
    difference(x, bp, slot::kV1, slot::kV0, slot::kExtentV);
    store32(at(bp, slot::kPositions), load32(load32(frame_arg32(0) + kGeometryMorphTargets) + kMorphPositions));
    aux_dimension(x, bp, kAfterAuxWidth, kSurfaceWidth, slot::kAuxWidth);
    aux_dimension(x, bp, kAfterAuxHeight, kSurfaceHeight, slot::kAuxHeight);

    for (const int32_t s : {slot::kMinX, slot::kMinY, slot::kMinZ}) storef32(at(bp, s), kPositionStart);
    for (const int32_t s : {slot::kMaxX, slot::kMaxY, slot::kMaxZ}) storef32(at(bp, s), -kPositionStart);
    for (store32(at(bp, slot::kI), 0); index(bp) < count(bp); next(bp)) {
        const GuestVa p = word(bp, slot::kPositions) + 12 * listed_vertex(bp);
        select_min(x, p + 0, at(bp, slot::kMinX), at(bp, slot::kStageMinX));
        select_max(x, p + 0, at(bp, slot::kMaxX), at(bp, slot::kStageMaxX));
        select_min(x, p + 4, at(bp, slot::kMinY), at(bp, slot::kStageMinY));
        select_max(x, p + 4, at(bp, slot::kMaxY), at(bp, slot::kStageMaxY));
        select_min(x, p + 8, at(bp, slot::kMinZ), at(bp, slot::kStageMinZ));
        select_max(x, p + 8, at(bp, slot::kMaxZ), at(bp, slot::kStageMaxZ));
    }
    x.fld_f32(at(bp, slot::kMaxX));
    x.fsub(loadf32(at(bp, slot::kMinX)));
    x.fld_f32(at(bp, slot::kMaxX));
    x.fsub(loadf32(at(bp, slot::kMinX)));
    x.fmulp(1);
    x.fld_f32(at(bp, slot::kMaxY));
    x.fsub(loadf32(at(bp, slot::kMinY)));
    x.fld_f32(at(bp, slot::kMaxY));
    x.fsub(loadf32(at(bp, slot::kMinY)));
    x.fmulp(1);
    x.faddp(1);
    cpu.esp -= 8;
    x.fstp_f64(cpu.esp);
    x.call(gva::CrtSqrt, kAfterSqrt);
    pop_args(8);
    x.fstp_f32(at(bp, slot::kExtentXY));
    difference(x, bp, slot::kMaxZ, slot::kMinZ, slot::kExtentZ);
    x.fld_f32(at(bp, slot::kExtentXY));
    x.fdiv(loadf32(at(bp, slot::kExtentZ)));
    x.fstp_f32(at(bp, slot::kProportion));
    x.fld_f32(at(bp, slot::kExtentU));
    x.fdiv(loadf32(at(bp, slot::kExtentV)));
    x.fld_f32(at(bp, slot::kAuxWidth));
    x.fdiv(loadf32(at(bp, slot::kAuxHeight)));
    x.fmulp(1);
    x.fstp_f32(at(bp, slot::kWindowProportion));
    x.fld_f32(at(bp, slot::kProportion));
    x.fdiv(loadf32(at(bp, slot::kWindowProportion)));
    x.fstp_f32(at(bp, slot::kRatio));

    x.fld_f32(at(bp, slot::kRatio));
    const bool crop_u = x.fcomp(K(kOne)) == kBelow;
    if (crop_u) {
        store32(at(bp, slot::kCropFactor), word(bp, slot::kRatio));
    } else {
        x.fld(K(kOne));
        x.fdiv(loadf32(at(bp, slot::kRatio)));
        x.fstp_f32(at(bp, slot::kCropFactor));
    }
    const int32_t extent = crop_u ? slot::kExtentU : slot::kExtentV;
    margin(x, bp, loadf32(at(bp, slot::kCropFactor)), extent, slot::kCropMargin);
    store32(at(bp, extent), word(bp, slot::kCropFactor));
    for (store32(at(bp, slot::kI), 0); index(bp) < count(bp); next(bp)) {
        const GuestVa p = pair_of(bp);
        shift_towards_middle(x, crop_u ? p : p + 4, at(bp, slot::kCropMargin),
                             at(bp, crop_u ? slot::kCropShiftU : slot::kCropShiftV));
    }

    aux_dimension(x, bp, kAfterZoomWidth, kSurfaceWidth, slot::kZoomWidth);
    aux_dimension(x, bp, kAfterZoomHeight, kSurfaceHeight, slot::kZoomHeight);
    margin(x, bp, frame_argf32(1), slot::kExtentU, slot::kZoomMarginU);
    margin(x, bp, frame_argf32(2), slot::kExtentV, slot::kZoomMarginV);
    for (store32(at(bp, slot::kI), 0); index(bp) < count(bp); next(bp)) {
        const GuestVa p = pair_of(bp);
        shift_towards_middle(x, p, at(bp, slot::kZoomMarginU), at(bp, slot::kZoomShiftU));
        shift_towards_middle(x, pair_again(bp) + 4, at(bp, slot::kZoomMarginV), at(bp, slot::kZoomShiftV));
        x.fld_f32(pair_again(bp));
        x.fmul(loadf32(at(bp, slot::kZoomWidth)));
        x.fstp_f32(pair_again(bp));
        x.fld_f32(pair_again(bp) + 4);
        x.fmul(loadf32(at(bp, slot::kZoomHeight)));
        x.fstp_f32(pair_again(bp) + 4);
        if (word(bp, slot::kColours) != 0)
            store32(word(bp, slot::kColours) + 4 * load16(at(bp, slot::kVertex)), load32(frame_arg32(3)));
    }

    push32(frame_arg32(0));
    x.call(gva::EngGeometryUnlock, kAfterUnlock);
    pop_args(4);
    cpu.esp = bp;
    set_ebp(pop32());
    ret();
}

// From the bounding-box loop's end (step 5) to the routine's end.
template <class X>
void fit_from_bounds(X& x, GuestVa bp) {
    normalise_and_window(x, bp);
    store32(at(bp, slot::kI), 0);
    remap_loop(x, bp);
    crop_zoom_and_leave(x, bp);
}
}  // namespace
}  // namespace guest

// (name) -> 0..8 for a name J U M B O and a digit 1..9 (letters in either case), else -1.
GUEST_FUNCTION(JumboNameIndex, 0x150A6A) {
    frame_enter(4);
    const GuestVa name = cpu.ebp - 4;
    store32(name, arg32(0));
    if (call_cdecl_indirect(*this, load32(guest::kStringLengthSlot), gva::JumboNameIndex, {load32(name)}) == 6) {
        static constexpr char kLetters[] = "JUMBO";
        bool match = true;
        for (uint32_t c = 0; c < 5 && match; ++c) {
            const uint8_t ch = load8(load32(name) + c);
            match = ch == static_cast<uint8_t>(kLetters[c]) || ch == static_cast<uint8_t>(kLetters[c] + ('a' - 'A'));
        }
        const int8_t digit = static_cast<int8_t>(load8(load32(name) + 5));
        cpu.eax = match && digit >= '1' && digit <= '9' ? static_cast<uint32_t>(digit - '1') : 0xFFFFFFFF;
    } else {
        cpu.eax = 0xFFFFFFFF;
    }
    frame_leave();
    ret();
}

// (model, data) -> model: every material of its geometry offered to RegisterJumboMaterial.
GUEST_FUNCTION(ScanModelForJumbo, 0x150F7C) {
    frame_enter();
    if (load32(arg32(0) + kModelGeometry) != 0)
        call_cdecl(*this, gva::EngGeometryForAllMaterials, gva::ScanModelForJumbo,
                   {load32(arg32(0) + kModelGeometry), gva::RegisterJumboMaterial, arg32(0)});
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (material, model) -> material: a big screen 1 to 4 recorded once, its texture clamped and the
// model's geometry fitted (again) with zoom 1 and white.
GUEST_FUNCTION(RegisterJumboMaterial, 0x150FAB) {
    constexpr GuestVa self = gva::RegisterJumboMaterial;
    frame_enter(12);
    const GuestVa colour = cpu.ebp - 4, screen = cpu.ebp - 8, texture = cpu.ebp - 12;
    store32(colour, 0xFFFFFFFF);
    if (arg32(0) != 0 && load32(arg32(0)) != 0) {
        store32(texture, load32(arg32(0)));
        store32(screen, call_cdecl(*this, gva::JumboNameIndex, self, {load32(texture) + guest::kTextureName}));
        if (load_s32(screen) >= 0 && load_s32(screen) <= 3) {
            const GuestVa e = kJumboEntries + kJumboEntryBytes * load32(screen);
            if (load32(e + kJumboMaterial) == 0) {
                store32(e + kJumboMaterial, arg32(0));
                store32(e + kJumboTexture, load32(texture));
                store32(kJumboCount, load32(kJumboCount) + 1);
            }
            store32(load32(texture) + guest::kTextureAddressU, guest::kAddressMode);
            store32(load32(texture) + guest::kTextureAddressV, guest::kAddressMode);
            call_cdecl(*this, gva::FitJumboTexCoords, self,
                       {load32(arg32(1) + kModelGeometry), 0x3F800000, 0x3F800000, colour});
        }
    }
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (geometry, zoom u, zoom v, colour): the vertices of the geometry's first big-screen material
// (at most 32) show a window of the auxiliary surface cropped to the mesh's proportion, in
// texels of that surface, and take the colour. Nothing is done while there is no auxiliary
// surface: its size is read through it.
GUEST_FUNCTION(FitJumboTexCoords, 0x14FD21) {
    namespace slot = guest::slot;
    constexpr GuestVa self = gva::FitJumboTexCoords;
    frame_enter(slot::kLocals);
    const GuestVa bp = cpu.ebp;
    const auto at = [bp](int32_t offset) { return guest::at(bp, offset); };
    const auto word = [bp](int32_t offset) { return guest::word(bp, offset); };
    if (call_cdecl(*this, gva::GetAuxSurface, self) == 0) {
        frame_leave();
        return ret();
    }
    const GuestVa g = arg32(0);
    store32(at(slot::kTriangleCount), load32(g + guest::kGeometryTriangleCount));
    store32(at(slot::kVertexCount), load32(g + guest::kGeometryVertexCount));
    store32(at(slot::kMaterialCount), load32(g + guest::kGeometryMaterialCount));
    store32(at(slot::kTexCoords), load32(g + guest::kGeometryTexCoords));
    store32(at(slot::kTriangles), load32(g + guest::kGeometryTriangles));
    store32(at(slot::kColours), load32(g + guest::kGeometryColours));
    store32(at(slot::kScreen), 0xFFFFFFFF);
    call_cdecl(*this, gva::EngGeometryLock, self, {arg32(0), guest::kLockFlags});

    for (store32(at(slot::kI), 0); guest::index(bp) < load_s32(at(slot::kMaterialCount)); guest::next(bp)) {
        store32(at(slot::kMaterial), load32(load32(arg32(0) + guest::kGeometryMaterials) + 4 * word(slot::kI)));
        store32(at(slot::kTexture), load32(word(slot::kMaterial)));
        if (word(slot::kTexture) == 0) continue;
        store32(at(slot::kName), word(slot::kTexture) + guest::kTextureName);
        store32(at(slot::kNameIndex), call_cdecl(*this, gva::JumboNameIndex, self, {word(slot::kName)}));
        if (load_s32(at(slot::kNameIndex)) >= 0) {
            store32(at(slot::kScreen), word(slot::kI));
            break;
        }
    }
    if (load_s32(at(slot::kScreen)) == -1) {
        frame_leave();
        return ret();
    }

    store32(at(slot::kCount), 0);
    for (store32(at(slot::kI), 0); guest::index(bp) < load_s32(at(slot::kTriangleCount)); guest::next(bp)) {
        const GuestVa t = word(slot::kTriangles) + 8 * word(slot::kI);
        if (load_s16(t + 6) != load_s32(at(slot::kScreen))) continue;
        for (store32(at(slot::kCorner), 0); load_s32(at(slot::kCorner)) < 3;
             store32(at(slot::kCorner), word(slot::kCorner) + 1)) {
            store16(at(slot::kVertex), load16(t + 2 * word(slot::kCorner)));
            store32(at(slot::kNewVertex), 1);
            for (store32(at(slot::kSearch), 0); load_s32(at(slot::kSearch)) < guest::count(bp);
                 store32(at(slot::kSearch), word(slot::kSearch) + 1))
                if (load16(at(slot::kList) + 2 * word(slot::kSearch)) == load16(at(slot::kVertex)))
                    store32(at(slot::kNewVertex), 0);
            if (word(slot::kNewVertex) != 0 && guest::count(bp) < static_cast<int32_t>(guest::kListMax)) {
                store16(at(slot::kList) + 2 * word(slot::kCount), load16(at(slot::kVertex)));
                store32(at(slot::kCount), word(slot::kCount) + 1);
            }
        }
    }
    if (guest::count(bp) == 0) {
        frame_leave();
        return ret();
    }

    store32(at(slot::kInRange), 1);
    storef32(at(slot::kMinU), guest::kTexCoordStart);
    storef32(at(slot::kMinV), guest::kTexCoordStart);
    storef32(at(slot::kMaxU), -guest::kTexCoordStart);
    storef32(at(slot::kMaxV), -guest::kTexCoordStart);
    store32(at(slot::kI), 0);
    guest::bounds_loop(*this, bp);
    guest::fit_from_bounds(*this, bp);
}

// The bounding-box loop's step: the next vertex, or on to the normalisation.
GUEST_FUNCTION(FitJumboBoundsStep, 0x14FF26) {
    const GuestVa bp = cpu.ebp_frame;
    guest::next(bp);
    guest::bounds_loop(*this, bp);
    guest::fit_from_bounds(*this, bp);
}

// The minimum-v selection's stores and join: the current vertex finished, then the step.
GUEST_FUNCTION(FitJumboMinVFromEdx, 0x150007) {
    const GuestVa bp = cpu.ebp_frame;
    store32(guest::at(bp, guest::slot::kStageMinV), cpu.edx);
    guest::bounds_from_min_v_join(*this, bp);
    cpu.ebp_frame = bp;
    jump(gva::FitJumboBoundsStep);
}

GUEST_FUNCTION(FitJumboMinVJoin, 0x15000D) {
    const GuestVa bp = cpu.ebp_frame;
    guest::bounds_from_min_v_join(*this, bp);
    cpu.ebp_frame = bp;
    jump(gva::FitJumboBoundsStep);
}

GUEST_FUNCTION(FitJumboMinVFromEax, 0x150012) {
    const GuestVa bp = cpu.ebp_frame;
    store32(guest::at(bp, guest::slot::kStageMinV), cpu.eax);
    guest::bounds_from_min_v_join(*this, bp);
    cpu.ebp_frame = bp;
    jump(gva::FitJumboBoundsStep);
}

// The remap loop's step: the next vertex, or on to the crop.
GUEST_FUNCTION(FitJumboRemapStep, 0x150374) {
    const GuestVa bp = cpu.ebp_frame;
    guest::next(bp);
    guest::remap_loop(*this, bp);
    guest::crop_zoom_and_leave(*this, bp);
}

// The remap loop's body for the vertex of slot i, then the step.
GUEST_FUNCTION(FitJumboRemapBody, 0x150385) {
    const GuestVa bp = cpu.ebp_frame;
    guest::remap_body(*this, bp);
    cpu.ebp_frame = bp;
    jump(gva::FitJumboRemapStep);
}
