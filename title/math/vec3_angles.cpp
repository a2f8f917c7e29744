// The second half of the title's vector module: angles between vectors and in the coordinate
// planes, lengths, per-component tolerance comparisons, negating normalisation, orthogonal
// bases and triple products. Calling convention and frames as the first half.
#include <cstdint>

#include "host/core/translated.h"
#include "title/math/leaf_steps.h"
#include "title/math/sqrt_fast.h"
#include "title/math/x87_steps.h"

GUEST_EXTERN(ACosFast, 0x066F8C)
GUEST_EXTERN(IsNearOne, 0x068AEA)
GUEST_EXTERN(IsNearZero, 0x068B2F)
GUEST_EXTERN(NearlyEqual, 0x068A71)
GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3NegateNormalize, 0x06EF17)  // defined below

namespace guest {
namespace {
constexpr GuestVa kZero = 0x2311D8;  // sign tests, exact-mode selector, expected zero
constexpr GuestVa kOne = 0x2311C8;   // expected unit component of the exact axis tests
constexpr GuestVa kAngleLengthFloor = 0x2313A8;  // double: the length test of Vec3AngleBetween
constexpr uint32_t kXyz[3] = {0, 4, 8};

// push v twice / call Vec3Dot / add esp, 8
void dot_self(Routine& rt, GuestVa v, GuestVa return_va) {
    push32(v);
    push32(v);
    rt.call(gva::Vec3Dot, return_va);
    pop_args(8);
}

using mathsteps::call_st0;

// Vec3InvLength: root(v . v) with the dot stored as a single and pushed.
void root_of_self_dot(Routine& rt, GuestVa root, GuestVa dot_ret, GuestVa root_ret) {
    frame_enter(4);
    const GuestVa d = cpu.ebp - 4;
    dot_self(rt, arg32(0), dot_ret);
    rt.fstp_f32(d);
    push32(load32(d));
    rt.call(root, root_ret);
    pop_args(4);
    frame_leave();
    ret();
}

// Shared body of the plane angles: length over components l1, l2, cosine from p, sign from q.
void plane_angle(Routine& rt, uint32_t l1, uint32_t l2, uint32_t p, uint32_t q, GuestVa inv_ret, GuestVa acos_ret) {
    frame_enter(16);
    const GuestVa s = cpu.ebp - 4, r = cpu.ebp - 8, A = cpu.ebp - 12, result = cpu.ebp - 16;
    rt.fld_f32(arg32(0) + l1);
    rt.fmul(loadf32(arg32(0) + l1));
    rt.fld_f32(arg32(0) + l2);
    rt.fmul(loadf32(arg32(0) + l2));
    rt.faddp(1);
    rt.fstp_f32(s);
    push32(load32(s));
    rt.call(gva::InvSqrtFast, inv_ret);
    pop_args(4);
    rt.fstp_f32(r);
    rt.fld_f32(r);
    rt.fmul(loadf32(arg32(0) + p));
    call_st0(rt, gva::ACosFast, acos_ret);
    rt.fstp_f32(A);
    rt.fld_f32(arg32(0) + q);
    if (rt.fcomp(K(kZero)) & kBelow) {
        rt.fld_f32(A);
        rt.fchs();
        rt.fstp_f32(result);
    } else {
        store32(result, load32(A));
    }
    rt.fld_f32(result);
    frame_leave();
    ret();
}

// The common start of the tolerance comparisons: tol (in slot tol_slot) equal to the zero
// constant selects exact comparison.
bool exact_mode(Routine& rt, unsigned tol_slot) {
    rt.fld_f32(arg_addr(tol_slot));
    return rt.fcomp(K(kZero)) & kEqual;
}

// Calls the scalar test fn(value word, tol) and returns its eax.
uint32_t scalar_test(Routine& rt, GuestVa fn, uint32_t value_word, unsigned tol_slot, GuestVa return_va) {
    push32(arg32(tol_slot));
    push32(value_word);
    rt.call(fn, return_va);
    pop_args(8);
    return cpu.eax;
}

enum Expect : uint8_t { kExpZero, kExpOne };

// Vec3IsAxisX/Y/Z and Vec3IsZero: per component an exact compare with K(zero) or K(one), or
// IsNearZero / IsNearOne in tolerance mode; the first failure answers 0.
void axis_test(Routine& rt, const Expect (&expect)[3], const GuestVa (&return_vas)[3]) {
    frame_enter(4);
    const GuestVa result = cpu.ebp - 4;
    uint32_t answer = 1;
    if (exact_mode(rt, 1)) {
        for (unsigned c = 0; c < 3 && answer; ++c) {
            rt.fld_f32(arg32(0) + kXyz[c]);
            if (!(rt.fcomp(K(expect[c] == kExpOne ? kOne : kZero)) & kEqual)) answer = 0;
        }
    } else {
        for (unsigned c = 0; c < 3 && answer; ++c) {
            GuestVa fn = expect[c] == kExpOne ? gva::IsNearOne : gva::IsNearZero;
            if (scalar_test(rt, fn, load32(arg32(0) + kXyz[c]), 1, return_vas[c]) == 0) answer = 0;
        }
    }
    store32(result, answer);
    cpu.eax = load32(result);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(Vec3NegateNormalizeCopy, 0x06E5AA) {
    frame_enter();
    for (uint32_t i : kXyz) store32(arg32(0) + i, load32(arg32(1) + i));
    push32(arg32(0));
    call(gva::Vec3NegateNormalize, 0x06E5D8);
    pop_args(4);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3AngleBetween, 0x06E87C) {
    frame_enter(16);
    const GuestVa dab = cpu.ebp - 4, daa = cpu.ebp - 8, dbb = cpu.ebp - 12, len = cpu.ebp - 16;
    push32(arg32(1));
    push32(arg32(0));
    call(gva::Vec3Dot, 0x06E88F);
    pop_args(8);
    fstp_f32(dab);
    dot_self(*this, arg32(0), 0x06E8A2);
    fstp_f32(daa);
    dot_self(*this, arg32(1), 0x06E8B5);
    fstp_f32(dbb);
    fld_f32(daa);
    fmul(loadf32(dbb));
    call_st0(*this, gva::SqrtFast, 0x06E8CA);
    fst_f32(len);
    if (fcomp(KD(kAngleLengthFloor)) & kAbove) {
        fld_f32(dab);
        fdiv(loadf32(len));
        call_st0(*this, gva::ACosFast, 0x06E8EC);
    } else {
        fld_f32(kZero);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3AngleXY, 0x06E8FB) { plane_angle(*this, 0, 4, 0, 4, 0x06E925, 0x06E93C); }
GUEST_FUNCTION(Vec3AngleYZ, 0x06E96C) { plane_angle(*this, 4, 8, 4, 8, 0x06E998, 0x06E9B0); }
// Cosine from z, sign from x: the angle from +z towards +x.
GUEST_FUNCTION(Vec3AngleXZ, 0x06E9E0) { plane_angle(*this, 0, 8, 8, 0, 0x06EA0A, 0x06EA22); }

GUEST_FUNCTION(Vec3InvLength, 0x06EA51) { root_of_self_dot(*this, gva::InvSqrtFast, 0x06EA62, 0x06EA71); }

namespace guest {
namespace {
// (x x + y y) + z z of the three float arguments, left in st(0).
void sum_of_argument_squares(Routine& rt) {
    rt.fld_f32(arg_addr(0));
    rt.fmul(argf32(0));
    rt.fld_f32(arg_addr(1));
    rt.fmul(argf32(1));
    rt.faddp(1);
    rt.fld_f32(arg_addr(2));
    rt.fmul(argf32(2));
    rt.faddp(1);
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(Vec3InvLengthXYZ, 0x06EA78) {
    frame_enter();
    sum_of_argument_squares(*this);
    fstp_f32(arg_addr(0));  // straight into the argument slot
    push32(arg32(0));
    call(gva::InvSqrtFast, 0x06EA9A);
    pop_args(4);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3NearlyEqual, 0x06EA9F) {
    frame_enter(4);
    const GuestVa result = cpu.ebp - 4;
    static constexpr GuestVa kReturns[3] = {0x06EB16, 0x06EB34, 0x06EB52};
    uint32_t answer = 1;
    if (exact_mode(*this, 2)) {
        for (unsigned c = 0; c < 3 && answer; ++c) {
            fld_f32(arg32(0) + kXyz[c]);
            if (!(fcomp(loadf32(arg32(1) + kXyz[c])) & kEqual)) answer = 0;
        }
    } else {
        for (unsigned c = 0; c < 3 && answer; ++c) {
            push32(arg32(2));
            push32(load32(arg32(1) + kXyz[c]));
            push32(load32(arg32(0) + kXyz[c]));
            call(gva::NearlyEqual, kReturns[c]);
            pop_args(12);
            if (cpu.eax == 0) answer = 0;
        }
    }
    store32(result, answer);
    cpu.eax = load32(result);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3IsUnit, 0x06EB70) {
    frame_enter(4);
    const GuestVa d = cpu.ebp - 4;
    dot_self(*this, arg32(0), 0x06EB83);
    fstp_f32(d);
    if (exact_mode(*this, 1)) {
        cpu.eax = load32(d) == 0x3F800000u ? 1u : 0u;
    } else {
        scalar_test(*this, gva::IsNearOne, load32(d), 1, 0x06EBC4);  // its eax passes through
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3IsAxisX, 0x06EBCB) {
    axis_test(*this, {kExpOne, kExpZero, kExpZero}, {0x06EC3D, 0x06EC54, 0x06EC6B});
}
GUEST_FUNCTION(Vec3IsAxisY, 0x06EC89) {
    axis_test(*this, {kExpZero, kExpOne, kExpZero}, {0x06ECFB, 0x06ED12, 0x06ED29});
}
GUEST_FUNCTION(Vec3IsAxisZ, 0x06ED47) {
    axis_test(*this, {kExpZero, kExpZero, kExpOne}, {0x06EDB9, 0x06EDD0, 0x06EDE7});
}
GUEST_FUNCTION(Vec3IsZero, 0x06EE05) {
    axis_test(*this, {kExpZero, kExpZero, kExpZero}, {0x06EE77, 0x06EE8E, 0x06EEA5});
}

// Its steps run the dot product and the square root in place of their calls.
GUEST_FUNCTION(Vec3Length, 0x06EEC3) { vec3_length_steps(*this); }

GUEST_FUNCTION(Vec3LengthXYZ, 0x06EEEA) {
    frame_enter(4);
    const GuestVa d = cpu.ebp - 4;
    sum_of_argument_squares(*this);
    fstp_f32(d);
    push32(load32(d));
    call(gva::SqrtFast, 0x06EF10);
    pop_args(4);
    frame_leave();
    ret();
}

// v = -v InvSqrtFast(v . v), with no zero test.
GUEST_FUNCTION(Vec3NegateNormalize, 0x06EF17) {
    frame_enter(4);
    const GuestVa d = cpu.ebp - 4;
    dot_self(*this, arg32(0), 0x06EF28);
    fstp_f32(d);
    push32(load32(d));
    call(gva::InvSqrtFast, 0x06EF37);
    pop_args(4);
    fchs();
    fstp_f32(d);
    mathsteps::scale_by(*this, d, mathsteps::ArgRecord{0}, 3);
    frame_leave();
    ret();
}

namespace guest {
namespace {
void cross(Routine& rt, GuestVa out, GuestVa a, GuestVa b, GuestVa return_va) {
    push32(b);
    push32(a);
    push32(out);
    rt.call(gva::Vec3Cross, return_va);
    pop_args(12);
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(Vec3OrthoBasis, 0x06EF6E) {
    frame_enter();
    cross(*this, arg32(2), arg32(1), arg32(0), 0x06EF82);
    cross(*this, arg32(1), arg32(0), arg32(2), 0x06EF96);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3OrthoBasisNormalize, 0x06EF9B) {
    frame_enter();
    cross(*this, arg32(2), arg32(1), arg32(0), 0x06EFAF);
    cross(*this, arg32(1), arg32(0), arg32(2), 0x06EFC3);
    static constexpr GuestVa kReturns[3] = {0x06EFCF, 0x06EFDB, 0x06EFE7};
    for (unsigned n = 0; n < 3; ++n) {
        push32(arg32(n));
        call(gva::Vec3Normalize, kReturns[n]);
        pop_args(4);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3TripleCross, 0x06EFEC) {
    frame_enter(12);
    const GuestVa local = cpu.ebp - 12;
    cross(*this, local, arg32(2), arg32(3), 0x06F003);
    cross(*this, arg32(0), arg32(1), local, 0x06F017);
    frame_leave();
    ret();
}

// ((a.x (b.y c.z - b.z c.y)) - (a.y (b.x c.z - b.z c.x))) + (a.z (b.x c.y - b.y c.x))
GUEST_FUNCTION(Vec3TripleProduct, 0x06F01E) {
    frame_enter();
    auto a = [](uint32_t i) { return loadf32(arg32(0) + i); };
    auto b = [](uint32_t i) { return loadf32(arg32(1) + i); };
    auto c = [](uint32_t i) { return loadf32(arg32(2) + i); };
    auto minor = [&](uint32_t i, uint32_t j) {  // b.i c.j - b.j c.i
        fld(b(i));
        fmul(c(j));
        fld(b(j));
        fmul(c(i));
        fsubp(1);
    };
    minor(4, 8);
    fmul(a(0));
    minor(0, 8);
    fmul(a(4));
    fsubp(1);
    minor(0, 4);
    fmul(a(8));
    faddp(1);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3LerpIfApart, 0x06F082) {
    frame_enter();
    push32(arg32(4));
    push32(arg32(2));
    push32(arg32(1));
    call(gva::Vec3NearlyEqual, 0x06F096);
    pop_args(12);
    if (cpu.eax == 0) mathsteps::lerp3(*this);  // its own copy of Vec3Lerp's body, not a call
    frame_leave();
    ret();
}
