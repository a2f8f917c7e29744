// The title's square root and inverse square root: a seed from a table or from integer
// arithmetic on the float's bits, refined once on the x87 stack. Neither uses fsqrt.
#include <cstdint>

#include "host/core/translated.h"

namespace guest {
namespace {
// Title constants (read from guest memory at every use).
constexpr GuestVa kFloor = 0x2311D8;       // arguments at or below it return it unchanged
constexpr GuestVa kRefineTerm = 0x231288;  // additive term of the refinement factor
constexpr GuestVa kSqrtScale = 0x23120C;   // final multiplier of SqrtFast
constexpr GuestVa kInvScale = 0x231290;    // first multiplier of InvSqrtFast
constexpr GuestVa kInvTerm = 0x23128C;     // additive term of InvSqrtFast's second factor
// 8,192 16-bit seed mantissas, indexed by bits 11-23 of the argument (title data).
constexpr GuestVa kSqrtSeedTable = 0x244E80;

// fld x / fcomp floor / fnstsw ax / test ah, 0x41: true when exactly one of C0 and C3 is set,
// that is x below or equal to the floor (ordered).
bool at_or_below_floor() {
    fld_f32(arg_addr(0));
    X87Outcome o = fcomp(K(kFloor));
    fnstsw_ax();
    return o & (kBelow | kEqual);
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(SqrtFast, 0x066EB0) {
    frame_enter(4);
    const GuestVa y0 = cpu.ebp - 4;
    if (at_or_below_floor()) {
        fld_f32(kFloor);
        frame_leave();
        ret();
        return;
    }
    cpu.eax = (arg32(0) >> 11) & 0x1FFF;
    cpu.ecx = static_cast<uint32_t>(load16(kSqrtSeedTable + 2 * cpu.eax)) << 8;
    store32(y0, cpu.ecx);
    cpu.edx = arg32(0) & 0x7F800000u;
    cpu.edx += 0x3F800000u;
    cpu.edx = (cpu.edx >> 1) & 0x7F800000u;
    cpu.eax = load32(y0) | cpu.edx;
    store32(y0, cpu.eax);
    fld_f32(y0);
    fmul(loadf32(y0));
    fdiv(argf32(0));
    fsubr(K(kRefineTerm));
    fmul(loadf32(y0));
    fmul(K(kSqrtScale));
    frame_leave();
    ret();
}

GUEST_FUNCTION(InvSqrtFast, 0x066F20) {
    frame_enter(12);
    const GuestVa v = cpu.ebp - 4, u = cpu.ebp - 8, y = cpu.ebp - 12;
    if (at_or_below_floor()) {
        fld_f32(kFloor);
        frame_leave();
        ret();
        return;
    }
    cpu.eax = arg32(0);
    store32(y, cpu.eax);
    cpu.ecx = load32(y) >> 1;
    cpu.edx = 0x5F375A00u - cpu.ecx;
    store32(y, cpu.edx);
    fld_f32(arg_addr(0));
    fmul(loadf32(y));
    fmul(loadf32(y));
    fstp_f32(u);
    fld_f32(kRefineTerm);
    fsub(loadf32(u));
    fstp_f32(v);
    fld_f32(kInvScale);
    fmul(loadf32(y));
    fmul(loadf32(v));
    fld_f32(u);
    fmul(loadf32(v));
    fmul(loadf32(v));
    fsubr(K(kInvTerm));
    fmulp(1);
    frame_leave();
    ret();
}
