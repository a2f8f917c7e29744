// The title's square root and inverse square root: a seed from a table or from integer
// arithmetic on the float's bits, refined once on the x87 stack. Neither uses fsqrt.
#include <cstdint>

#include "host/core/translated.h"
#include "title/math/sqrt_fast.h"

namespace guest {
namespace {
using namespace sqrtsteps;
constexpr GuestVa kSqrtScale = 0x23120C;  // final multiplier of SqrtFast
// 8,192 16-bit seed mantissas, indexed by bits 11-23 of the argument (title data).
constexpr GuestVa kSqrtSeedTable = 0x244E80;
}  // namespace
}  // namespace guest

GUEST_FUNCTION(SqrtFast, 0x066EB0) {
    frame_enter(4);
    const GuestVa y0 = cpu.ebp - 4;
    if (at_or_below_floor(*this)) {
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

GUEST_FUNCTION(InvSqrtFast, 0x066F20) { inv_sqrt_fast_steps(*this); }
