// The member test: the member's bounding sphere and the shadow discs its lights cast on the
// ground plane, each against the current view, with what the shadow passes need recorded in
// the member.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/upper/group/group_view_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/math/x87_steps.h"

// Decides whether a group member can matter to the current view, through its own bounding sphere
// or through the shadows its lights throw on a ground plane. The sphere is built in world space
// first, because the view test and every shadow projection start from it. Each light then projects
// the sphere to a disc on the plane, and a disc not rejected by the view's planes is recorded in
// the member. Working values live in the guest frame, and helper results come back in eax or on
// the x87 stack.
GUEST_EXTERN(EngMatrixOrthoNormalize, 0x1A45A2)
GUEST_EXTERN(EngVec3Length, 0x1AFF4C)

using namespace eng_group_view;

namespace guest {
namespace {
// st(0) = ((a.x b.x + a.y b.y) + a.z b.z)
inline void dot(Routine& rt, GuestVa a, GuestVa b) {
    mathsteps::dot(rt, mathsteps::AtRecord{a}, mathsteps::AtRecord{b}, 3);
}
inline void copy_vector(GuestVa dst, GuestVa src) {
    for (uint32_t c = 0; c < 12; c += 4) store32(dst + c, load32(src + c));
}
}  // namespace

// Returns the own code plus the number of recorded shadows. The level and fade updates treat any
// nonzero result as a pass, so a member with own code 0 and two shadows in view returns 2 and is
// still processed.
uint32_t eng_group_view_steps::test_member(Routine& rt, GuestVa member, GuestVa caller) {
    frame_enter(0x140);
    const GuestVa ortho = cpu.ebp - 0x40, inverse = cpu.ebp - 0x80, sphere = cpu.ebp - 0x90;
    const GuestVa local_normal = cpu.ebp - 0x9C, local_point = cpu.ebp - 0xA8, d = cpu.ebp - 0xB4,
                  v1 = cpu.ebp - 0xC0, v2 = cpu.ebp - 0xCC, e = cpu.ebp - 0xD8, q = cpu.ebp - 0xE4;
    const GuestVa s = cpu.ebp - 0xE8, sx = cpu.ebp - 0xEC, sy = cpu.ebp - 0xF0, sz = cpu.ebp - 0xF4,
                  t = cpu.ebp - 0xF8, r2 = cpu.ebp - 0xFC, ud = cpu.ebp - 0x100, dd = cpu.ebp - 0x104,
                  result_slot = cpu.ebp - 0x108, k_slot = cpu.ebp - 0x10C, j_slot = cpu.ebp - 0x110,
                  world_slot = cpu.ebp - 0x114;

    const GuestVa set = load32(load32(member + kGroup) + kShadowSet);
    store32(member + kSetCopy, set);
    const GuestVa view = load32(eng::kCurrentView);
    store32(world_slot, call_cdecl(rt, gva::EngNodeGetWorldMatrix, caller, {load32(member + kNode)}));
    // The sphere goes through the orthonormalized matrix, so the node's scale affects neither its
    // centre nor its radius.
    call_cdecl(rt, gva::EngMatrixOrthoNormalize, caller, {ortho, load32(world_slot)});
    store32(sphere + 12, load32(member + kRadius));
    call_cdecl(rt, gva::EngTransformPoints, caller, {sphere, member + kCentre, 1, ortho});
    const uint32_t res = call_cdecl(rt, gva::EngGroupTestSphere, caller, {view, sphere});
    store32(member + kOwnCode, load32(kOwnCodes + 4 * res));

    // Without a shadow set no shadow is recorded and the ground fields keep their values.
    if (set == 0) {
        // Clearing both keeps an earlier call's shadows from remaining on the member.
        store32(member + kShadowMask, 0);
        store32(member + kShadowCount, 0);
        cpu.eax = load32(member + kOwnCode);
        frame_leave();
        return cpu.eax;
    }

    const GuestVa ground = call_cdecl(rt, gva::EngNodeGetWorldMatrix, caller, {load32(set + kSetGround)});
    const GuestVa up = ground + kRowUp, point = ground + kRowPos;
    call_cdecl(rt, gva::EngMatrixInvert, caller, {inverse, load32(world_slot)});
    call_cdecl(rt, gva::EngTransformVectors, caller, {local_normal, up, 1, inverse});
    // The inverse carries the node's inverse scale, so the transformed normal needs its unit
    // length restored.
    call_cdecl(rt, gva::EngVec3Normalize, caller, {local_normal, local_normal});
    rt.fpop();  // the length
    call_cdecl(rt, gva::EngTransformPoints, caller, {local_point, point, 1, inverse});

    store32(member + kShadowMask, 0);
    // k counts recorded shadows while j walks the lights, so entries stay packed: if light 0 is
    // rejected and light 1 passes, light 1 fills entry 0.
    store32(k_slot, 0);
    // The member has four entry slots: no more lights than that are looked at.
    const uint32_t lights = load32(set + kSetLightCount) < kMaxShadows ? load32(set + kSetLightCount) : kMaxShadows;
    for (store32(j_slot, 0); load32(j_slot) < lights; store32(j_slot, load32(j_slot) + 1)) {
        const uint32_t j = load32(j_slot);
        const GuestVa light = call_cdecl(rt, gva::EngNodeGetWorldMatrix, caller, {load32(set + kSetLights + 4 * j)});
        for (uint32_t c = 0; c < 12; c += 4) {
            rt.fld_f32(sphere + c);
            rt.fsub(loadf32(light + kRowPos + c));
            rt.fstp_f32(d + c);
        }
        // ud is the sphere centre's height relative to the light along up, negative when the light
        // is higher.
        dot(rt, up, d);
        rt.fstp_f32(ud);
        rt.fld(K(kOne));
        rt.fdiv(loadf32(ud));
        rt.fstp_f32(s);
        const GuestVa w = load32(world_slot);
        call_cdecl(rt, gva::EngVec3Length, caller, {w + 0});
        rt.fstp_f32(sx);
        call_cdecl(rt, gva::EngVec3Length, caller, {w + 16});
        rt.fstp_f32(sy);
        call_cdecl(rt, gva::EngVec3Length, caller, {w + 32});
        rt.fstp_f32(sz);
        const GuestVa scales[3] = {sx, sy, sz};
        // V2 is D divided by ud, so moving by V2 changes the height by exactly 1. V1 also
        // multiplies in the world row lengths, to offset the inverse's scaling: with a uniform
        // scale of 2, the doubling here cancels the halving there.
        for (uint32_t c = 0; c < 3; ++c) {
            rt.fld_f32(s);
            rt.fmul(loadf32(scales[c]));
            rt.fmul(loadf32(d + 4 * c));
            rt.fstp_f32(v1 + 4 * c);
            rt.fld_f32(s);
            rt.fmul(loadf32(d + 4 * c));
            rt.fstp_f32(v2 + 4 * c);
        }
        call_cdecl(rt, gva::EngTransformVectors, caller, {e, v1, 1, inverse});
        // t = (P - C) . up; Q = C + t V2
        rt.fld_f32(point + 0);
        rt.fsub(loadf32(sphere + 0));
        rt.fmul(loadf32(up + 0));
        rt.fld_f32(point + 4);
        rt.fsub(loadf32(sphere + 4));
        rt.fmul(loadf32(up + 4));
        rt.faddp(1);
        rt.fld_f32(point + 8);
        rt.fsub(loadf32(sphere + 8));
        rt.fmul(loadf32(up + 8));
        rt.faddp(1);
        rt.fstp_f32(t);
        // Q is where the line from the light through the centre meets the ground. With up (0,1,0),
        // ground height 0, light (0,10,0) and centre (4,2,0), D is (4,-8,0), V2 is (-0.5,1,0), t
        // is -2 and Q is (5,0,0).
        for (uint32_t c = 0; c < 12; c += 4) {
            rt.fld_f32(t);
            rt.fmul(loadf32(v2 + c));
            rt.fadd(loadf32(sphere + c));
            rt.fstp_f32(q + c);
        }
        // R2 = ((D . D) (r r)) / ((up . D) (up . D))
        dot(rt, d, d);
        rt.fstp_f32(dd);
        rt.fld_f32(dd);
        rt.fld_f32(sphere + 12);
        rt.fmul(loadf32(sphere + 12));
        rt.fmulp(1);
        rt.fld_f32(ud);
        rt.fmul(loadf32(ud));
        rt.fdivp(1);
        rt.fstp_f32(r2);

        store32(result_slot, 2);
        for (uint32_t i = 0; i < 6; ++i) {
            const GuestVa plane = view + kViewPlanes + kPlaneSize * i;
            dot(rt, plane, q);
            rt.fsub(loadf32(plane + kPlaneDistance));  // st(0) = d
            // e2 = (1 - (n . up)^2) R2 is the squared reach of the disc along the plane's normal:
            // 0 for a plane parallel to the ground, the full R2 for one perpendicular to it.
            dot(rt, plane, up);
            rt.fmul(rt.st(0));
            rt.fld(K(kOne));
            rt.fsubrp(1);
            rt.fmul(loadf32(r2));  // st(0) = e2, st(1) = d
            rt.fld_st(1);
            rt.fmul(rt.st(0));                                  // d d
            const bool crosses = rt.fcomp(rt.st(1)) == kBelow;  // d d < e2
            rt.fpop();
            if (crosses) {
                rt.fpop();
                // Crossing is not final, since a later plane may still have the whole disc
                // outside.
                store32(result_slot, 1);
                continue;
            }
            // Positive distances lie outside, and this compare also pops d, leaving the x87 stack
            // balanced for the next plane.
            const bool outside = rt.fcomp(K(kZero)) == kAbove;
            if (outside) {
                store32(result_slot, 0);
                break;
            }
        }
        if (load32(result_slot) != 0) {
            const uint32_t k = load32(k_slot);
            copy_vector(member + kProjections + 12 * k, e);
            copy_vector(member + kDirections + 12 * k, v2);
            // Read by light index but stored by entry index, so the word stays with its own
            // projection and direction.
            store32(member + kLightWords + 4 * k, load32(set + kSetLightWords + 4 * j));
            store32(member + kShadowMask,
                    load32(member + kShadowMask) + (load32(kShadowCodes + 4 * load32(result_slot)) << k));
            store32(k_slot, k + 1);
        }
    }
    store32(member + kShadowCount, load32(k_slot));
    copy_vector(member + kLocalNormal, local_normal);
    copy_vector(member + kLocalPoint, local_point);
    copy_vector(member + kWorldNormal, up);
    copy_vector(member + kWorldPoint, point);
    cpu.eax = load32(k_slot) + load32(member + kOwnCode);
    frame_leave();
    return cpu.eax;
}
}  // namespace guest
