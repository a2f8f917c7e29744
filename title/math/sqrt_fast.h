#pragma once
// The title's square root and inverse square root, whose steps Vec3Length and Vec3Normalize
// run in place of their calls (call_inline) while no hook or fake sits at the address, and the
// floor test they share.
#include <cstdint>

#include "host/core/translated.h"
#include "title/math/frame_local.h"

GUEST_EXTERN(InvSqrtFast, 0x066F20)

namespace guest {
void InvSqrtFast();
void SqrtFast();

namespace sqrtsteps {
// Title constants (read from guest memory at every use).
inline constexpr GuestVa kFloor = 0x2311D8;       // arguments at or below it return it unchanged
inline constexpr GuestVa kRefineTerm = 0x231288;  // additive term of the refinement factor
inline constexpr GuestVa kInvScale = 0x231290;    // first multiplier of InvSqrtFast
inline constexpr GuestVa kInvTerm = 0x23128C;     // additive term of InvSqrtFast's second factor
inline constexpr GuestVa kSqrtScale = 0x23120C;   // final multiplier of SqrtFast
// 8,192 16-bit seed mantissas, indexed by bits 11-23 of the argument (title data).
inline constexpr GuestVa kSqrtSeedTable = 0x244E80;

// fld x / fcomp floor / fnstsw ax / test ah, 0x41: true when exactly one of C0 and C3 is set,
// that is x below or equal to the floor (ordered).
inline bool at_or_below_floor(Routine& rt) {
    rt.fld(rt.known_frame.argf32(0));
    X87Outcome o = rt.fcomp(K(kFloor));
    rt.fnstsw_ax();
    return o & (kBelow | kEqual);
}
}  // namespace sqrtsteps

// SqrtFast(x): the floor for x at or below it, else a seed mantissa from the table under x's
// halved exponent, refined once.
inline void sqrt_fast_steps(Routine& rt) {
    using namespace sqrtsteps;
    rt.known_frame.enter(4);
    rt.known_frame.keep_args();
    FrameLocal y0(cpu.ebp - 4);
    if (at_or_below_floor(rt)) {
        rt.fld_f32(kFloor);
        rt.known_frame.leave();
        ret();
        return;
    }
    cpu.eax = (rt.known_frame.arg32(0) >> 11) & 0x1FFF;
    cpu.ecx = static_cast<uint32_t>(load16(kSqrtSeedTable + 2 * cpu.eax)) << 8;
    y0.store32(rt, cpu.ecx);
    cpu.edx = rt.known_frame.arg32(0) & 0x7F800000u;
    cpu.edx += 0x3F800000u;
    cpu.edx = (cpu.edx >> 1) & 0x7F800000u;
    cpu.eax = y0.load32() | cpu.edx;
    y0.store32(rt, cpu.eax);
    y0.fld_f32(rt);
    rt.fmul(y0.loadf32());
    rt.fdiv(rt.known_frame.argf32(0));
    rt.fsubr(K(kRefineTerm));
    rt.fmul(y0.loadf32());
    rt.fmul(K(kSqrtScale));
    rt.known_frame.leave();
    ret();
}

// InvSqrtFast(x): the floor for x at or below it, else a seed from the float's bits refined
// once, with u and v stored as singles.
inline void inv_sqrt_fast_steps(Routine& rt) {
    using namespace sqrtsteps;
    rt.known_frame.enter(12);
    rt.known_frame.keep_args();
    FrameLocal v(cpu.ebp - 4), u(cpu.ebp - 8), y(cpu.ebp - 12);
    if (at_or_below_floor(rt)) {
        rt.fld_f32(kFloor);
        rt.known_frame.leave();
        ret();
        return;
    }
    cpu.eax = rt.known_frame.arg32(0);
    y.store32(rt, cpu.eax);
    cpu.ecx = y.load32() >> 1;
    cpu.edx = 0x5F375A00u - cpu.ecx;
    y.store32(rt, cpu.edx);
    rt.fld(rt.known_frame.argf32(0));
    rt.fmul(y.loadf32());
    rt.fmul(y.loadf32());
    u.fstp_f32(rt);
    rt.fld_f32(kRefineTerm);
    rt.fsub(u.loadf32());
    v.fstp_f32(rt);
    rt.fld_f32(kInvScale);
    rt.fmul(y.loadf32());
    rt.fmul(v.loadf32());
    u.fld_f32(rt);
    rt.fmul(v.loadf32());
    rt.fmul(v.loadf32());
    rt.fsubr(K(kInvTerm));
    rt.fmulp(1);
    rt.known_frame.leave();
    ret();
}
}  // namespace guest
