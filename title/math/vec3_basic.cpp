// The first half of the title's vector module: set, copy, add, subtract, scale, negate,
// interpolate, dot and cross products and normalisation of Vec3 records (x, y, z at +0, +4,
// +8). Every routine is cdecl with a standard frame; pointers are re-read from the frame for
// every component and each component is stored before the next is loaded, so an output may be
// the same record as an input.
#include <cstdint>

#include "host/core/translated.h"
#include "title/math/math_names.h"
#include "title/math/sqrt_fast.h"
#include "title/math/x87_steps.h"

GUEST_EXTERN(Vec3Normalize, 0x06E5DD)  // defined below

namespace guest {
namespace {
constexpr GuestVa kNormalizeFloor = 0x2311D8;  // squared lengths not above it stay as they are
constexpr uint32_t kOneBits = 0x3F800000u;

// The component offsets in the order the guest handles them.
constexpr uint32_t kXyz[3] = {0, 4, 8};

// push v / call Vec3Normalize / add esp, 4
void call_normalize(GuestVa v, GuestVa return_va) {
    push32(v);
    call(gva::Vec3Normalize, return_va);
    pop_args(4);
}

using mathsteps::ArgRecord;

// The shared bodies of the (out, a, b) and (out, v, x, y, z) routines.
void add_body() { mathsteps::add_components(ArgRecord{0}, ArgRecord{1}, ArgRecord{2}, 3, false); }
void add_xyz_body() {
    for (unsigned c = 0; c < 3; ++c) {
        fld_f32(arg32(1) + kXyz[c]);
        fadd(argf32(2 + c));
        fstp_f32(arg32(0) + kXyz[c]);
    }
}
void sub_body() { mathsteps::add_components(ArgRecord{0}, ArgRecord{1}, ArgRecord{2}, 3, true); }
void sub_xyz_body() {
    for (unsigned c = 0; c < 3; ++c) {
        fld_f32(arg32(1) + kXyz[c]);
        fsub(argf32(2 + c));
        fstp_f32(arg32(0) + kXyz[c]);
    }
}

// The cross product of Vec3Cross and Vec3CrossNormalize: into a local when out is a or b
// (pointer equality only), then copied out through Vec3Copy.
void cross_body(GuestVa copy_return_va) {
    const GuestVa local = cpu.ebp - 12;
    const bool aliased = arg32(0) == arg32(1) || arg32(0) == arg32(2);
    auto dest = [&] { return aliased ? local : arg32(0); };
    // x = a.y b.z - a.z b.y
    fld_f32(arg32(1) + 4);
    fmul(loadf32(arg32(2) + 8));
    fld_f32(arg32(1) + 8);
    fmul(loadf32(arg32(2) + 4));
    fsubp(1);
    fstp_f32(dest() + 0);
    // y = a.z b.x - a.x b.z
    fld_f32(arg32(1) + 8);
    fmul(loadf32(arg32(2) + 0));
    fld_f32(arg32(1) + 0);
    fmul(loadf32(arg32(2) + 8));
    fsubp(1);
    fstp_f32(dest() + 4);
    // z = a.x b.y - a.y b.x
    fld_f32(arg32(1) + 0);
    fmul(loadf32(arg32(2) + 4));
    fld_f32(arg32(1) + 4);
    fmul(loadf32(arg32(2) + 0));
    fsubp(1);
    fstp_f32(dest() + 8);
    if (aliased) {
        push32(local);
        push32(arg32(0));
        call(gva::Vec3Copy, copy_return_va);
        pop_args(8);
    }
}

}  // namespace
}  // namespace guest

GUEST_FUNCTION(Vec3Add, 0x06E1C0) {
    frame_enter();
    add_body();
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3AddXYZ, 0x06E1F8) {
    frame_enter();
    add_xyz_body();
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3AddNormalize, 0x06E228) {
    frame_enter();
    add_body();
    call_normalize(arg32(0), 0x06E267);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3AddXYZNormalize, 0x06E26C) {
    frame_enter();
    add_xyz_body();
    call_normalize(arg32(0), 0x06E2A3);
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

GUEST_FUNCTION(Vec3Cross, 0x06E2EE) {
    frame_enter(12);
    cross_body(0x06E364);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3CrossNormalize, 0x06E3C8) {
    frame_enter(12);
    cross_body(0x06E43E);
    call_normalize(arg32(0), 0x06E4A7);
    frame_leave();
    ret();
}

// (a.x b.x + a.y b.y) + a.z b.z, left in st(0) unstored.
// Vec3Dot's steps, for itself and for Vec3Normalize's call of it.
namespace guest {
namespace {
template <class X>
void vec3_dot_steps(X& x) {
    frame_enter();
    mathsteps::dot(x, ArgRecord{0}, ArgRecord{1}, 3);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(Vec3Dot, 0x06E4AE) {
    X87InRegisters x;
    vec3_dot_steps(x);
    x.sync();
}

GUEST_FUNCTION(Vec3Lerp, 0x06E4D9) {
    frame_enter();
    mathsteps::lerp3();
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

// The dot product and the inverse square root run in place of their calls while the table
// holds them, in the same stretch, so the values stay in host registers throughout.
namespace guest {
namespace {
struct Vec3NormalizeSteps : X87InRegisters {
    void run() {
        frame_enter(4);
        const GuestVa d = cpu.ebp - 4;
        push32(arg32(0));
        push32(arg32(0));
        call_inline_with<guest::Vec3Dot, 1, vec3_dot_steps<X87InRegisters>>(gva::Vec3Dot, 0x06E5EE);
        pop_args(8);
        fst_f32(d);
        // The unrounded dot product decides; equal, below and NaN leave v as it is.
        if (fcomp(K(kNormalizeFloor)) & kAbove) {
            push32(load32(d));
            call_inline_with<guest::InvSqrtFast, 1, inv_sqrt_fast_steps<X87InRegisters>>(gva::InvSqrtFast,
                                                                                        0x06E60A);
            pop_args(4);
            fstp_f32(d);
            mathsteps::scale_by(*this, d, ArgRecord{0}, 3);
        }
        frame_leave();
        ret();
    }
};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(Vec3Normalize, 0x06E5DD) { x87_in_registers<Vec3NormalizeSteps>(); }

GUEST_FUNCTION(Vec3NormalizeCopy, 0x06E63F) {
    frame_enter();
    for (uint32_t i : kXyz) store32(arg32(0) + i, load32(arg32(1) + i));
    call_normalize(arg32(0), 0x06E66D);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3Scale, 0x06E672) {
    frame_enter();
    for (uint32_t i : kXyz) {
        fld_f32(arg_addr(2));
        fmul(loadf32(arg32(1) + i));
        fstp_f32(arg32(0) + i);
    }
    frame_leave();
    ret();
}

// out.i = (s b.i) + a.i: the product first.
GUEST_FUNCTION(Vec3AddScaled, 0x06E6A2) {
    frame_enter();
    for (uint32_t i : kXyz) {
        fld_f32(arg_addr(3));
        fmul(loadf32(arg32(2) + i));
        fadd(loadf32(arg32(1) + i));
        fstp_f32(arg32(0) + i);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec4Set, 0x06E6E3) {
    frame_enter();
    for (unsigned c = 0; c < 3; ++c) store32(arg32(0) + kXyz[c], arg32(1 + c));
    store32(arg32(0) + 12, kOneBits);
    frame_leave();
    ret();
}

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

GUEST_FUNCTION(Vec3Sub, 0x06E794) {
    frame_enter();
    sub_body();
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3SubXYZ, 0x06E7CC) {
    frame_enter();
    sub_xyz_body();
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3SubNormalize, 0x06E7FC) {
    frame_enter();
    sub_body();
    call_normalize(arg32(0), 0x06E83B);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3SubXYZNormalize, 0x06E840) {
    frame_enter();
    sub_xyz_body();
    call_normalize(arg32(0), 0x06E877);
    frame_leave();
    ret();
}
