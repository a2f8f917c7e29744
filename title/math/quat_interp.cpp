// Quaternion interpolation: the linear blend with the shorter-arc sign choice, the spherical
// blend, and a cubic spline segment evaluated by repeated linear blends.
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/x87_steps.h"

// Blends quaternions held as four floats, working on guest pointers from the argument slots and on
// floats in each function's own frame. QuatLerp and QuatSlerp negate the second input when the dot
// product is negative, since q and -q are the same rotation and the nearer one gives the shorter
// arc. QuatSplineEval is the top layer: it builds two inner control points with QuatDouble and
// QuatBisect, then makes six QuatLerp calls with a single parameter t.
GUEST_EXTERN(ACosFast, 0x066F8C)
GUEST_EXTERN(QuatConjugate, 0x06D763)
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(Vec4Add, 0x06CB90)
GUEST_EXTERN(Vec4Dot, 0x06CEEA)
GUEST_EXTERN(Vec4Scale, 0x06DA1F)
GUEST_EXTERN(Vec4Sub, 0x06E039)

namespace guest {
namespace {
constexpr GuestVa kZero = 0x2311D8;
constexpr GuestVa kOne = 0x2311C8;
constexpr GuestVa kSmall = 0x2311E4;
constexpr uint32_t kXyzw[4] = {0, 4, 8, 12};

using mathsteps::push_st0;

// ((a.x b.x + a.y b.y) + a.z b.z) + a.w b.w of the records in argument slots 1 and 2.
void dot_of_arguments(Routine& rt) { mathsteps::dot(rt, mathsteps::ArgRecord{1}, mathsteps::ArgRecord{2}, 4); }

// dst = -src, four components.
void negate_into(Routine& rt, GuestVa dst, GuestVa src) {
    for (uint32_t i : kXyzw) {
        rt.fld_f32(src + i);
        rt.fchs();
        rt.fstp_f32(dst + i);
    }
}

// out.i = s0 a.i + s1 n.i for x, y, z, w.
void blend(Routine& rt, GuestVa s0, GuestVa s1_va, GuestVa n) {
    for (uint32_t i : kXyzw) {
        rt.fld_f32(s0);
        rt.fmul(loadf32(arg32(1) + i));
        rt.fld_f32(s1_va);
        rt.fmul(loadf32(n + i));
        rt.faddp(1);
        rt.fstp_f32(arg32(0) + i);
    }
}

void sin_of_st0(Routine& rt, GuestVa return_va) { mathsteps::call_st0(rt, gva::SinFast, return_va); }
}  // namespace
}  // namespace guest

// Weights the inputs by 1 - t and t and leaves the result unnormalised. For a = (0, 0, 0, 1), b =
// (0, 0, 0, -1) and t = 0.5 the dot product is -1, so b is flipped and the result is a instead of
// zero.
GUEST_FUNCTION(QuatLerp, 0x06D217) {
    frame_enter(28);
    const GuestVa n = cpu.ebp - 16, p = cpu.ebp - 20, s0 = cpu.ebp - 24, dot = cpu.ebp - 28;
    dot_of_arguments(*this);
    fst_f32(dot);
    if (fcomp(K(kZero)) & kBelow) {
        negate_into(*this, n, arg32(2));
        store32(p, n);
    } else {
        store32(p, arg32(2));
    }
    fld_f32(kOne);
    fsub(argf32(3));
    fstp_f32(s0);
    // A component is stored only after both inputs' values for it are read, so out may be a or b;
    // QuatSplineEval depends on this.
    for (uint32_t i : kXyzw) {
        fld_f32(s0);
        fmul(loadf32(arg32(1) + i));
        fld_f32(arg_addr(3));
        fmul(loadf32(load32(p) + i));
        faddp(1);
        fstp_f32(arg32(0) + i);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(QuatSlerp, 0x06DD2E) {
    frame_enter(36);
    const GuestVa c = cpu.ebp - 4, n = cpu.ebp - 20, s0 = cpu.ebp - 24, s1 = cpu.ebp - 28, om = cpu.ebp - 32,
                  r = cpu.ebp - 36;
    dot_of_arguments(*this);
    fst_f32(c);
    if (fcomp(K(kZero)) & kBelow) {
        fld_f32(c);
        fchs();
        fstp_f32(c);
        negate_into(*this, n, arg32(2));
    } else {
        for (uint32_t i : kXyzw) store32(n + i, load32(arg32(2) + i));
    }
    fld_f32(kOne);
    fsub(loadf32(c));
    // The spherical weights divide by sin(om), which tends to zero as c nears 1, so close inputs
    // take the linear weights instead. With c = 0 and t = 0.5, om is pi / 2 and both weights are
    // sin(pi / 4), about 0.7071.
    if (fcomp(K(kSmall)) & kAbove) {
        push32(load32(c));
        call(gva::ACosFast, 0x06DDEF);
        pop_args(4);
        fstp_f32(om);
        push32(load32(om));
        call(gva::SinFast, 0x06DDFE);
        pop_args(4);
        fdivr(K(kOne));
        fstp_f32(r);
        fld_f32(kOne);
        fsub(argf32(3));
        fmul(loadf32(om));
        sin_of_st0(*this, 0x06DE1F);
        fmul(loadf32(r));
        fstp_f32(s0);
        fld_f32(arg_addr(3));
        fmul(loadf32(om));
        sin_of_st0(*this, 0x06DE37);
        fmul(loadf32(r));
        fstp_f32(s1);
    } else {
        fld_f32(kOne);
        fsub(argf32(3));
        fstp_f32(s0);
        store32(s1, arg32(3));
    }
    blend(*this, s0, s1, n);
    frame_leave();
    ret();
}

// out = (2 (a . b)) b - a
GUEST_FUNCTION(QuatDouble, 0x06E176) {
    frame_enter(20);
    // For unit inputs this continues the arc from a through b by the same angle again: with a at 0
    // and b at 30 degrees on their common circle, 2 cos(30) b - a lies at 60 degrees.
    const GuestVa tmp = cpu.ebp - 16, e = cpu.ebp - 20;
    push32(arg32(2));
    push32(arg32(1));
    call(gva::Vec4Dot, 0x06E189);
    pop_args(8);
    fadd(st(0));
    fstp_f32(e);
    push32(load32(e));
    push32(arg32(2));
    push32(tmp);
    call(gva::Vec4Scale, 0x06E1A2);
    pop_args(12);
    push32(arg32(1));
    push32(tmp);
    push32(arg32(0));
    call(gva::Vec4Sub, 0x06E1B6);
    pop_args(12);
    frame_leave();
    ret();
}

GUEST_FUNCTION(QuatBisect, 0x06E0D9) {
    frame_enter(20);
    const GuestVa s = cpu.ebp - 16, d = cpu.ebp - 20;
    push32(arg32(2));
    push32(arg32(1));
    push32(s);
    call(gva::Vec4Add, 0x06E0F0);
    pop_args(12);
    mathsteps::dot(*this, mathsteps::AtRecord{s}, mathsteps::AtRecord{s}, 4);
    fst_f32(d);
    // Inputs that are nearly negatives of each other sum to almost nothing, which leaves no
    // direction between them to scale.
    if (fcomp(K(kSmall)) & kAbove) {
        fld_f32(kOne);
        fdiv(loadf32(d));
        push_st0(*this);
        push32(s);
        push32(arg32(0));
        call(gva::Vec4Scale, 0x06E13B);
        pop_args(12);
    } else {
        // A fixed perpendicular of b; b is re-read after every store, so out == b sees its
        // own writes.
        fld_f32(arg32(2) + 4);
        fchs();
        fstp_f32(arg32(0) + 0);
        store32(arg32(0) + 4, load32(arg32(2) + 0));
        fld_f32(arg32(2) + 12);
        fchs();
        fstp_f32(arg32(0) + 8);
        store32(arg32(0) + 12, load32(arg32(2) + 8));
    }
    frame_leave();
    ret();
}

// Evaluates the segment between q1 and q2, with q0 and q3 shaping its ends. out is written only by
// the last call, so it may be one of the inputs.
GUEST_FUNCTION(QuatSplineEval, 0x06CC30) {
    frame_enter(140);
    enum { kOut, kQ0, kQ1, kQ2, kQ3, kT };
    const GuestVa e0 = cpu.ebp - 16, e2 = cpu.ebp - 32, e3 = cpu.ebp - 48, c1 = cpu.ebp - 64, c2 = cpu.ebp - 80,
                  m01 = cpu.ebp - 96, m12 = cpu.ebp - 112, m23 = cpu.ebp - 128, p0 = cpu.ebp - 132,
                  p2 = cpu.ebp - 136, p3 = cpu.ebp - 140;
    // Replaces q by its conjugate in e when dot(a, q) is below zero; the pointer goes to p.
    auto pick = [this](GuestVa a, GuestVa q, GuestVa e, GuestVa p, GuestVa dot_ret, GuestVa conj_ret) {
        push32(q);
        push32(a);
        call(gva::Vec4Dot, dot_ret);
        pop_args(8);
        if (fcomp(K(kZero)) & kBelow) {
            push32(q);
            push32(e);
            call(gva::QuatConjugate, conj_ret);
            pop_args(8);
            store32(p, e);
        } else {
            store32(p, q);
        }
    };
    auto lerp = [this](GuestVa out, GuestVa a, GuestVa b, GuestVa return_va) {
        push32(arg32(kT));
        push32(b);
        push32(a);
        push32(out);
        call(gva::QuatLerp, return_va);
        pop_args(16);
    };
    // q2 is settled first because q3 is then compared with the chosen p2, not with q2 as passed.
    pick(arg32(kQ1), arg32(kQ2), e2, p2, 0x06CC46, 0x06CC63);
    pick(arg32(kQ1), arg32(kQ0), e0, p0, 0x06CC87, 0x06CCA4);
    pick(load32(p2), arg32(kQ3), e3, p3, 0x06CCC5, 0x06CCE2);
    call_cdecl(*this, gva::QuatDouble, 0x06CD04, {c1, load32(p0), arg32(kQ1)});
    call_cdecl(*this, gva::QuatBisect, 0x06CD18, {c1, c1, arg32(kQ2)});
    call_cdecl(*this, gva::QuatDouble, 0x06CD2F, {c2, load32(p3), load32(p2)});
    call_cdecl(*this, gva::QuatBisect, 0x06CD43, {c2, arg32(kQ1), c2});
    // De Casteljau's scheme on the control points q1, c1, c2 and p2. m01 has to be rewritten
    // before m12, because it needs the old m12. At t = 0 each blend returns its first input, so
    // the result is q1; at t = 1 it is p2, up to sign.
    lerp(m01, arg32(kQ1), c1, 0x06CD5E);
    lerp(m12, c1, c2, 0x06CD76);
    lerp(m23, c2, load32(p2), 0x06CD91);
    lerp(m01, m01, m12, 0x06CDAF);
    lerp(m12, m12, m23, 0x06CDC7);
    lerp(arg32(kOut), m01, m12, 0x06CDE2);
    frame_leave();
    ret();
}
