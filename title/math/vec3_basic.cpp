// The first half of the title's vector module: set, copy, add, subtract, scale, negate,
// interpolate, dot and cross products and normalisation of Vec3 records (x, y, z at +0, +4,
// +8). Every routine is cdecl with a standard frame; pointers are re-read from the frame for
// every component and each component is stored before the next is loaded, so an output may be
// the same record as an input.
#include <cstdint>

#include "host/core/translated.h"
#include "title/math/cross_steps.h"
#include "title/common/held_calls.h"
#include "title/math/leaf_steps.h"
#include "title/math/math_names.h"
#include "title/math/sqrt_fast.h"
#include "title/math/vector_steps.h"
#include "title/math/x87_steps.h"

GUEST_EXTERN(Vec3Normalize, 0x06E5DD)  // defined below

namespace guest {
namespace {
constexpr uint32_t kOneBits = 0x3F800000u;

// The component offsets in the order the guest handles them.
constexpr uint32_t kXyz[3] = {0, 4, 8};

// push v / call Vec3Normalize / add esp, 4
void call_normalize(Routine& rt, GuestVa v, GuestVa return_va) {
    push32(v);
    rt.call(gva::Vec3Normalize, return_va);
    pop_args(4);
}

using mathsteps::ArgRecord;

// The dot product and the inverse square root, which Vec3Normalize runs in place.
constexpr HeldCallee kNormalizeCallees[] = {{guest::Vec3Dot, leafsteps::kVec3Dot},
                                            {guest::InvSqrtFast, gva::InvSqrtFast}};

// The shared bodies of the (out, a, b) and (out, v, x, y, z) routines.
void add_body(Routine& rt) { mathsteps::add_components(rt, ArgRecord{0}, ArgRecord{1}, ArgRecord{2}, 3, false); }
void add_xyz_body(Routine& rt) {
    for (unsigned c = 0; c < 3; ++c) {
        rt.fld_f32(arg32(1) + kXyz[c]);
        rt.fadd(argf32(2 + c));
        rt.fstp_f32(arg32(0) + kXyz[c]);
    }
}
void sub_xyz_body(Routine& rt) {
    for (unsigned c = 0; c < 3; ++c) {
        rt.fld_f32(arg32(1) + kXyz[c]);
        rt.fsub(argf32(2 + c));
        rt.fstp_f32(arg32(0) + kXyz[c]);
    }
}

}  // namespace
}  // namespace guest

GUEST_FUNCTION(Vec3Add, 0x06E1C0) { vec3_add_steps(*this); }

GUEST_FUNCTION(Vec3AddXYZ, 0x06E1F8) {
    frame_enter();
    add_xyz_body(*this);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3AddNormalize, 0x06E228) {
    frame_enter();
    add_body(*this);
    call_normalize(*this, arg32(0), 0x06E267);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3AddXYZNormalize, 0x06E26C) {
    frame_enter();
    add_xyz_body(*this);
    call_normalize(*this, arg32(0), 0x06E2A3);
    frame_leave();
    ret();
}

// Copies the three argument words (bit for bit, no x87 load).
GUEST_FUNCTION(Vec3Set, 0x06E2CF, 0x16110D) {
    frame_enter();
    for (unsigned c = 0; c < 3; ++c) store32(arg32(0) + kXyz[c], arg32(1 + c));
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3Cross, 0x06E2EE) { vec3_cross_steps(*this); }

GUEST_FUNCTION(Vec3CrossNormalize, 0x06E3C8) { vec3_cross_normalize_steps(*this); }

// (a.x b.x + a.y b.y) + a.z b.z, left in st(0) unstored.
GUEST_FUNCTION(Vec3Dot, 0x06E4AE) { vec3_dot_steps(*this); }

GUEST_FUNCTION(Vec3Lerp, 0x06E4D9) {
    frame_enter();
    mathsteps::lerp3(*this);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3Negate, 0x06E52B) {
    frame_enter();
    for (uint32_t i : kXyz) {
        fld_f32(arg32(0) + i);
        fchs();
        fstp_f32(arg32(0) + i);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3NegateCopy, 0x06E558) {
    frame_enter();
    for (uint32_t i : kXyz) {
        fld_f32(arg32(1) + i);
        fchs();
        fstp_f32(arg32(0) + i);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3SetNegated, 0x06E585) {
    frame_enter();
    for (unsigned c = 0; c < 3; ++c) {
        fld_f32(arg_addr(1 + c));
        fchs();
        fstp_f32(arg32(0) + kXyz[c]);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3Normalize, 0x06E5DD) {
    run_held_steps(all_held_or_intact(kNormalizeCallees), kNormalizeCallees,
                   [&](auto held) { vec3_normalize_steps_held<decltype(held)::value>(*this); });
}

GUEST_FUNCTION(Vec3NormalizeCopy, 0x06E63F) {
    frame_enter();
    for (uint32_t i : kXyz) store32(arg32(0) + i, load32(arg32(1) + i));
    call_normalize(*this, arg32(0), 0x06E66D);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3Scale, 0x06E672) { vec3_scale_steps(*this); }

GUEST_FUNCTION(Vec3AddScaled, 0x06E6A2) { vec3_add_scaled_steps(*this); }

GUEST_FUNCTION(Vec4Set, 0x06E6E3) { vec4_set_steps(*this); }

namespace guest {
namespace {
void set_axis(unsigned axis) {
    frame_enter();
    for (unsigned c = 0; c < 3; ++c) store32(arg32(0) + kXyz[c], c == axis ? kOneBits : 0u);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(Vec3SetAxisX, 0x06E70C) { set_axis(0); }
GUEST_FUNCTION(Vec3SetAxisY, 0x06E72E) { set_axis(1); }
GUEST_FUNCTION(Vec3SetAxisZ, 0x06E750) { set_axis(2); }

// Its three steps under one test of the precision control (held_calls.h).
GUEST_FUNCTION(Vec3Sub, 0x06E794) { with_precision_known([&] { vec3_sub_steps(*this); }); }

GUEST_FUNCTION(Vec3SubXYZ, 0x06E7CC) {
    frame_enter();
    sub_xyz_body(*this);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3SubNormalize, 0x06E7FC) { vec3_sub_normalize_steps(*this); }

GUEST_FUNCTION(Vec3SubXYZNormalize, 0x06E840) {
    frame_enter();
    sub_xyz_body(*this);
    call_normalize(*this, arg32(0), 0x06E877);
    frame_leave();
    ret();
}
