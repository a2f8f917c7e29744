// Quaternions from and to an axis with an angle, and rotating a quaternion about an axis with a
// combine mode (the animation code turns every spun object with it).
#include <cstdint>
#include <utility>

#include "host/core/translated.h"
#include "title/common/guest_inline_calls.h"
#include "title/console/crt/crt_math_steps.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/upper/quat/quat_consts.h"
#include "title/math/x87_steps.h"

GUEST_EXTERN(EngQuatToAxisAngleBody, 0x17AABF)

namespace guest {
namespace {
using namespace engquat;
using mathsteps::AtRecord;

// out.i += scalar.w vector.i for the three components, in order.
void add_scaled(Routine& rt, GuestVa out, GuestVa scalar, GuestVa vector) {
#pragma GCC unroll 4
    for (uint32_t i = 0; i < 12; i += 4) {
        rt.fld_f32(scalar + 12);
        rt.fmul(loadf32(vector + i));
        rt.fadd(loadf32(out + i));
        rt.fstp_f32(out + i);
    }
}

// out = a (x) b, the Hamilton product of the 16-byte records at a and b, in four passes: the
// scalar part, the cross product, then a.w b and b.w a added to it.
void hamilton(Routine& rt, GuestVa out, GuestVa a, GuestVa b) {
    rt.fld_f32(a + 12);
    rt.fmul(loadf32(b + 12));
    mathsteps::dot(rt, AtRecord{a}, AtRecord{b}, 3);
    rt.fsubp(1);
    rt.fstp_f32(out + 12);
    cross_terms(rt, out, a, b);
    add_scaled(rt, out, a, b);
    add_scaled(rt, out, b, a);
}

void copy_quat(GuestVa to, GuestVa from) {
    for (uint32_t i = 0; i < 16; i += 4) store32(to + i, load32(from + i));
}
}  // namespace
}  // namespace guest

// (out, axis, angle) -> out: (axis sin h, cos h) for the half angle h = KtoHalf angle.
GUEST_FUNCTION(EngQuatFromAxisAngle, 0x17AA31) {
    frame_enter(8);
    const GuestVa h = cpu.ebp - 4, sn = cpu.ebp - 8;
    fld(argf32(2));
    fmul(K(guest::engquat::kToHalf));
    fst_f32(h);
    // The sine takes h as computed, the cosine the stored float.
    guest::engquat::push_st0_double(*this);
    call_inline<guest::CrtSin, 1, guest::crt_sin_steps>(gva::CrtSin, 0x17AA31);
    pop_args(8);
    fstp_f32(sn);
    fld_f32(h);
    guest::engquat::push_st0_double(*this);
    call_inline<guest::CrtCos, 1, guest::crt_cos_steps>(gva::CrtCos, 0x17AA31);
    pop_args(8);
    fstp_f32(arg32(0) + 12);
    push32(arg32(1));
    push32(arg32(0));
    call(gva::EngVec3Normalize, 0x17AA31);
    pop_args(8);
    fpop();  // the axis length
    guest::mathsteps::scale_by(*this, sn, guest::mathsteps::ArgRecord{0}, 3);
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (q, axis, angle, combineMode) -> q, or 0 with an error recorded (q untouched). Mode 0
// replaces q, mode 1 appends the new rotation (q (x) r), mode 2 prepends it (r (x) q).
GUEST_FUNCTION(EngQuatRotate, 0x17A743) {
    frame_enter(0x28);
    const GuestVa copy = cpu.ebp - 0x10, r = cpu.ebp - 0x20, record = cpu.ebp - 0x28;
    if (arg32(0) == 0 || arg32(1) == 0) {
        guest::eng_steps::report_error(*this, record, guest::engquat::kErrorClass, eng::kErrBadParameter, 0, 0,
                                       0x17A743);
        cpu.eax = 0;
    } else if (const uint32_t mode = arg32(3); mode == 0) {
        guest::call_cdecl_inline<guest::EngQuatFromAxisAngle>(*this, gva::EngQuatFromAxisAngle, 0x17A743,
                                                              {arg32(0), arg32(1), arg32(2)});
    } else if (mode == 1 || mode == 2) {
        guest::copy_quat(copy, arg32(0));
        guest::call_cdecl_inline<guest::EngQuatFromAxisAngle>(*this, gva::EngQuatFromAxisAngle, 0x17A743,
                                                              {r, arg32(1), arg32(2)});
        if (mode == 1)
            guest::hamilton(*this, arg32(0), copy, r);
        else
            guest::hamilton(*this, arg32(0), r, copy);
        cpu.eax = arg32(0);
    } else {
        guest::eng_steps::report_error(*this, record, guest::engquat::kErrorClass, 0x80000003u, 1,
                                       guest::engquat::kModeErrorText, 0x17A743);
        cpu.eax = 0;
    }
    frame_leave();
    ret();
}

// (q, axisOut, angleOut) -> q, or 0 with an error recorded (nothing written).
GUEST_FUNCTION(EngQuatToAxisAngle, 0x17AAB5) {
    aligned_frame_enter();
    jump(gva::EngQuatToAxisAngleBody);
}
GUEST_FUNCTION(EngQuatToAxisAngleBody, 0x17AABF) {
    using namespace guest::engquat;
    frame_enter(0x20);
    const GuestVa len = cpu.ebp - 4, inv = cpu.ebp - 8, h = cpu.ebp - 12, n = cpu.ebp - 16,
                  radicand = cpu.ebp - 20, record = cpu.ebp - 0x20;
    if (aligned_arg32(0) == 0 || aligned_arg32(1) == 0 || aligned_arg32(2) == 0) {
        guest::eng_steps::report_error(*this, record, kErrorClass, eng::kErrBadParameter, 0, 0, 0x17AAB5);
        cpu.eax = 0;
        aligned_frame_leave();
        return;
    }
    const GuestVa q = aligned_arg32(0);
    guest::mathsteps::dot(*this, guest::mathsteps::AtRecord{q}, guest::mathsteps::AtRecord{q}, 3);
    fstp_f32(radicand);
    storef32(len, sqrt_single(radicand));
    fld_f32(len);
    if (fcomp(K(kZero)) & (kBelow | kEqual | kUnordered)) {
        storef32(inv, 0.0f);
    } else {
        fld(K(kUnit));
        fdiv(loadf32(len));
        fstp_f32(inv);
    }
    cpu.esp -= 16;
    fld_f32(aligned_arg32(0) + 12);
    fstp_f64(cpu.esp + 8);  // x
    fld_f32(len);
    fstp_f64(cpu.esp);  // y
    call(gva::CrtAtan2, 0x17AAB5);
    pop_args(16);
    fst_f32(h);
    GuestVa factor = inv;
    // The reflection test reads the arc tangent as returned, before its rounding to single.
    const bool reflect = fcomp(K(kLimit)) == kAbove;
    if (reflect) {
        fld_f32(inv);
        fchs();
        fstp_f32(n);
        factor = n;
    }
    for (uint32_t i = 0; i < 12; i += 4) {
        fld_f32(aligned_arg32(0) + i);
        fmul(loadf32(factor));
        fstp_f32(aligned_arg32(1) + i);
    }
    if (reflect) {
        fld(K(kReflect));
        fsub(loadf32(h));
    } else {
        fld_f32(h);
    }
    fmul(K(kFromHalf));
    fstp_f32(aligned_arg32(2));
    cpu.eax = aligned_arg32(0);
    aligned_frame_leave();
}
