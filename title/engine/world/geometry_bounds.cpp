// Bounding spheres: a morph target's sphere from its positions, a model's local sphere from its
// geometry's targets (blended between two of them), and its world sphere through its node,
// recomputed only when the node moved or the model was flagged. Every intermediate value is
// stored as a 32-bit float before it is used further.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/world_steps.h"

using namespace eng_world;

namespace guest {
namespace {

void copy_sphere(GuestVa to, GuestVa from) {
    for (uint32_t c = 0; c < 16; c += 4) store32(to + c, load32(from + c));
}
// a + (b - a) x f into `out`, all three single floats.
void blend(Routine& rt, GuestVa out, GuestVa a, GuestVa b, GuestVa f) {
    rt.fld_f32(b);
    rt.fsub(loadf32(a));
    rt.fmul(loadf32(f));
    rt.fadd(loadf32(a));
    rt.fstp_f32(out);
}
// x x x + y x y + z x z of the three floats at `v`, stored at `out`.
void square_length(Routine& rt, GuestVa out, GuestVa v) {
    rt.fld_f32(v + 0);
    rt.fmul(loadf32(v + 0));
    rt.fld_f32(v + 4);
    rt.fmul(loadf32(v + 4));
    rt.faddp(1);
    rt.fld_f32(v + 8);
    rt.fmul(loadf32(v + 8));
    rt.faddp(1);
    rt.fstp_f32(out);
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(EngGeometryCalcBoundingSphere, 0x17EA45) {
    aligned_frame_enter(16);
    jump(gva::EngGeometryCalcBoundingSphereBody);
}

// (target, sphere out) -> target: the centre of the positions' box, the largest distance from
// it as radius (its square when the square is at or below the threshold), scaled by the title's
// factor. A target without positions gets {0, 0, 0, 0}: it has no box to start from.
GUEST_FUNCTION(EngGeometryCalcBoundingSphereBody, 0x17EA4F) {
    constexpr GuestVa self = gva::EngGeometryCalcBoundingSphereBody;
    frame_enter(64);
    const GuestVa box = cpu.ebp - 24, centre = cpu.ebp - 36, m = cpu.ebp - 40, q = cpu.ebp - 44, d = cpu.ebp - 56,
                  i = cpu.ebp - 60, r = cpu.ebp - 64;
    const GuestVa t = aligned_arg32(0), s = aligned_arg32(1);
    const uint32_t v = load32(load32(t + kMtOwner) + kGeoVertCount);
    if (load32(t + kMtPositions) == 0 || v == 0) {
        for (uint32_t c = 0; c < 16; c += 4) store32(s + c, 0);
        cpu.eax = t;
        return aligned_frame_leave();
    }
    call_cdecl(*this, gva::EngBBoxFromPoints, self, {box, load32(t + kMtPositions), v});
    for (uint32_t c = 0; c < 12; c += 4) {
        fld_f32(box + c);
        fadd(loadf32(box + 12 + c));
        fmul(K(kCentreFactor));
        fstp_f32(centre + c);
    }
    storef32(m, 0.0f);
    for (store32(i, 0); load32(i) < load32(load32(aligned_arg32(0) + kMtOwner) + kGeoVertCount);
         store32(i, load32(i) + 1)) {
        const GuestVa p = load32(aligned_arg32(0) + kMtPositions) + 12 * load32(i);
        for (uint32_t c = 0; c < 12; c += 4) {
            fld_f32(p + c);
            fsub(loadf32(centre + c));
            fstp_f32(d + c);
        }
        square_length(*this, q, d);
        fld_f32(q);
        if (fcomp(loadf32(m)) & kAbove) store32(m, load32(q));
    }
    fld_f32(m);
    if (fcomp(K(kSqrtThreshold)) & kAbove) {
        fld_f32(m);
        fsqrt();
        fstp_f32(r);
    } else {
        store32(r, load32(m));
    }
    const GuestVa out = aligned_arg32(1);
    for (uint32_t c = 0; c < 12; c += 4) store32(out + c, load32(centre + c));
    fld_f32(r);
    fmul(K(kRadiusFactor));
    fstp_f32(out + 12);
    cpu.eax = aligned_arg32(0);
    aligned_frame_leave();
}

// (model): the local sphere from the geometry's targets: blended between the two blend indexes
// when they differ, that target's when they are equal, target 0's when either lies outside the
// targets (negative ones too). The world sphere is flagged out of date.
GUEST_FUNCTION(EngModelUpdateLocalBoundingSphere, 0x1804F4) {
    frame_enter(4);
    const GuestVa f = cpu.ebp - 4;
    const GuestVa model = arg32(0), g = load32(model + kModelGeometry);
    if (g == 0) {
        frame_leave();
        return ret();
    }
    const int32_t count = load_s32(g + kGeoMorphCount);
    const int32_t a = load_s16(model + kModelBlendFrom), b = load_s16(model + kModelBlendTo);
    const bool in_range = a >= 0 && b >= 0 && a < count && b < count;
    const GuestVa block = load32(g + kGeoMorphBlock), local = model + kModelLocalSphere;
    if (in_range && a != b) {
        fld_f32(model + kModelBlendPos);
        fmul(loadf32(model + kModelBlendScale));
        fstp_f32(f);
        const GuestVa sa = block + kMtSize * static_cast<uint32_t>(a) + kMtSphere;
        const GuestVa sb = block + kMtSize * static_cast<uint32_t>(b) + kMtSphere;
        blend(*this, local + 12, sa + 12, sb + 12, f);
        for (uint32_t c = 0; c < 12; c += 4) blend(*this, local + c, sa + c, sb + c, f);
    } else if (in_range) {
        copy_sphere(local, block + kMtSize * static_cast<uint32_t>(a) + kMtSphere);
    } else {
        copy_sphere(local, block + kMtSphere);
    }
    store32(model + kModelMorphFlags, load32(model + kModelMorphFlags) & ~kModelLocalStale);
    store8(model + kModelFlags3, load8(model + kModelFlags3) | kModelWorldStale);
    frame_leave();
    ret();
}

GUEST_FUNCTION(EngModelGetWorldBoundingSphere, 0x1806DC) {
    aligned_frame_enter(16);
    jump(gva::EngModelGetWorldBoundingSphereBody);
}

// (model) -> model + 44, the world sphere recomputed when the local one is stale, the node's
// tree is queued dirty or the model was flagged: the centre through the node's world matrix,
// the radius as it is for an orthonormal matrix, else scaled by the longest axis row.
GUEST_FUNCTION(EngModelGetWorldBoundingSphereBody, 0x1806E6) {
    constexpr GuestVa self = gva::EngModelGetWorldBoundingSphereBody;
    frame_enter(12);
    const GuestVa longest = cpu.ebp - 4, length = cpu.ebp - 8, matrix = cpu.ebp - 12;
    if (load32(aligned_arg32(0) + kModelMorphFlags) & kModelLocalStale)
        call_cdecl(*this, gva::EngModelUpdateLocalBoundingSphere, self, {aligned_arg32(0)});
    if (call_cdecl(*this, gva::EngNodeIsDirty, self, {load32(aligned_arg32(0) + kModelNode)}) != 0 ||
        (load8(aligned_arg32(0) + kModelFlags3) & kModelWorldStale)) {
        const GuestVa model = aligned_arg32(0);
        store32(matrix, call_cdecl(*this, gva::EngNodeGetWorldMatrix, self, {load32(model + kModelNode)}));
        call_cdecl(*this, gva::EngTransformPoints, self, {aligned_arg32(0) + kModelWorldSphere, aligned_arg32(0) + kModelLocalSphere, 1, load32(matrix)});
        const GuestVa mx = load32(matrix), sphere = aligned_arg32(0);
        if ((load32(mx + kMatrixFlags) & kMatrixOrthonormal) == kMatrixOrthonormal) {
            store32(sphere + kModelWorldSphere + 12, load32(sphere + kModelLocalSphere + 12));
        } else {
            square_length(*this, longest, mx + 0);
            for (uint32_t row = 16; row < 48; row += 16) {
                square_length(*this, length, mx + row);
                fld_f32(length);
                if (fcomp(loadf32(longest)) & kAbove) store32(longest, load32(length));
            }
            fld_f32(longest);
            fsqrt();
            fmul(loadf32(sphere + kModelLocalSphere + 12));
            fstp_f32(sphere + kModelWorldSphere + 12);
        }
        store8(sphere + kModelFlags3, load8(sphere + kModelFlags3) & ~kModelWorldStale);
    }
    cpu.eax = aligned_arg32(0) + kModelWorldSphere;
    aligned_frame_leave();
}
