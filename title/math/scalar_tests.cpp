// Small scalar routines of the math core: tolerance tests answering 0 or 1 in eax, the float
// absolute value, two constant scalings, two helpers on two-float vectors and the real roots
// of a quadratic.
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/math/leaf_steps.h"
#include "title/math/scalar_steps.h"

GUEST_EXTERN(SqrtFast, 0x066EB0)

namespace guest {
namespace {
constexpr GuestVa kOne = 0x2311C8;          // reference value of IsNearOne
constexpr GuestVa kScaleA = 0x231390;
constexpr GuestVa kScaleB = 0x231394;
constexpr GuestVa kDiscriminantFactor = 0x231280;  // factor of a c in the discriminant
constexpr GuestVa kDiscriminantBound = 0x231270;
constexpr GuestVa kRootNumerator = 0x23120C;       // numerator of the root scale
constexpr uint32_t kNearZeroTolerance = 0x3727C5AC;  // the single nearest to 1.0e-5

using scalarsteps::finish_test;
using scalarsteps::within;
}  // namespace
}  // namespace guest

GUEST_FUNCTION(Vec2Add, 0x068A20) {
    frame_enter();
    for (uint32_t k : {0u, 4u}) {
        cpu.eax = arg32(1);
        cpu.ecx = arg32(2);
        fld_f32(cpu.eax + k);
        fadd(loadf32(cpu.ecx + k));
        cpu.edx = arg32(0);
        fstp_f32(cpu.edx + k);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(ScaleByConstA, 0x068A46) {
    frame_enter();
    fld_f32(arg_addr(0));
    fmul(K(kScaleA));
    set_ebp(pop32());
    ret();
}

GUEST_FUNCTION(AbsF, 0x068A54) { abs_f_steps(*this); }

GUEST_FUNCTION(NearlyEqual, 0x068A71) {
    frame_enter(8);
    const GuestVa d = cpu.ebp - 4;
    fld_f32(arg_addr(0));
    fsub(argf32(1));
    fstp_f32(d);
    finish_test(*this, cpu.ebp - 8, within(*this, d, 2));
}

// 1 when -tol is above x or x is above tol, both ordered; any NaN gives 0.
GUEST_FUNCTION(IsNotNearZero, 0x068AB3) {
    frame_enter(4);
    fld_f32(arg_addr(1));
    fchs();
    X87Outcome o = fcomp(argf32(0));
    fnstsw_ax();
    bool result = false;
    if (o & kAbove) {
        result = true;
    } else if (!(o & kUnordered)) {
        fld_f32(arg_addr(0));
        o = fcomp(argf32(1));
        fnstsw_ax();
        result = o & kAbove;
    }
    finish_test(*this, cpu.ebp - 4, result);
}

GUEST_FUNCTION(IsNearOne, 0x068AEA) {
    frame_enter(8);
    const GuestVa d = cpu.ebp - 4;
    fld_f32(arg_addr(0));
    fsub(K(kOne));
    fstp_f32(d);
    finish_test(*this, cpu.ebp - 8, within(*this, d, 1));
}

GUEST_FUNCTION(IsNearZero, 0x068B2F) { is_near_zero_steps(*this); }

GUEST_FUNCTION(ScaleByConstB, 0x068B66) {
    frame_enter();
    fld_f32(arg_addr(0));
    fmul(K(kScaleB));
    set_ebp(pop32());
    ret();
}

GUEST_FUNCTION(Vec2Scale, 0x068B74) {
    frame_enter();
    cpu.eax = arg32(1);
    fld_f32(arg_addr(2));
    fmul(loadf32(cpu.eax));
    cpu.ecx = arg32(0);
    fstp_f32(cpu.ecx);
    cpu.edx = arg32(1);
    fld_f32(arg_addr(2));
    fmul(loadf32(cpu.edx + 4));
    cpu.eax = arg32(0);
    fstp_f32(cpu.eax + 4);
    set_ebp(pop32());
    ret();
}

// (out1, out2, a, b, c): the real roots of a x^2 + b x + c, or the linear root when a is
// within 1.0e-5 of zero; eax = 0 when the discriminant lies below the bound.
GUEST_FUNCTION(SolveQuadratic, 0x068B95) {
    frame_enter(12);
    const GuestVa q = cpu.ebp - 4, disc = cpu.ebp - 8, root = cpu.ebp - 12;
    enum { kOut1, kOut2, kA, kB, kC };
    fld_f32(arg_addr(kB));
    fmul(argf32(kB));
    fld_f32(kDiscriminantFactor);
    fmul(argf32(kA));
    fmul(argf32(kC));
    fsubp(1);
    fst_f32(disc);
    X87Outcome o = fcomp(K(kDiscriminantBound));
    fnstsw_ax();
    if (o & kBelow) {  // test ah, 0x05: exactly one of C0 and C2, below and ordered
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    push32(kNearZeroTolerance);
    cpu.eax = arg32(kA);
    push32(cpu.eax);
    call(gva::IsNearZero, 0x068BD1);
    pop_args(8);
    if (cpu.eax != 0) {
        fld_f32(arg_addr(kC));
        fchs();
        fdiv(argf32(kB));
        cpu.ecx = arg32(kOut1);
        fstp_f32(cpu.ecx);
        cpu.eax = 1;
        frame_leave();
        ret();
        return;
    }
    fld_f32(kRootNumerator);
    fdiv(argf32(kA));
    fstp_f32(q);
    fld_f32(arg_addr(kB));
    fchs();
    fstp_f32(arg_addr(kB));  // from here the caller's b slot holds -b
    cpu.edx = load32(disc);
    push32(cpu.edx);
    call(gva::SqrtFast, 0x068C09);
    pop_args(4);
    fstp_f32(root);
    fld_f32(arg_addr(kB));
    fadd(loadf32(root));
    fmul(loadf32(q));
    cpu.eax = arg32(kOut1);
    fstp_f32(cpu.eax);
    fld_f32(arg_addr(kB));
    fsub(loadf32(root));
    fmul(loadf32(q));
    cpu.ecx = arg32(kOut2);
    fstp_f32(cpu.ecx);
    cpu.eax = 1;
    frame_leave();
    ret();
}
