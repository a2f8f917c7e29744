#pragma once
// The square roots' steps in place of a call from a caller whose frame words all sit at fixed
// distances from one base (a flat held form): the argument, the return address and the saved ebp
// pushed at their places, the locals stored there and read back from the registers that stored
// them. The caller has tested that its span does not wrap and that the table holds the routine.
#include <bit>
#include <cstdint>
#include <type_traits>

#include "host/core/translated.h"
#include "title/common/held_calls.h"
#include "title/math/geom_held_words.h"
#include "title/math/single_lane_steps.h"
#include "title/math/sqrt_fast.h"

namespace guest {
// SqrtFast(x)'s steps after the pushes of a call whose argument word is at Arg from the bottom,
// the return address below it and the saved ebp below that (SqrtFast's ebp), stored by the caller
// (in pairs with the words beside them, where it can): the seed local y0 below them, stored and
// read back from the register that stored it. P: what the caller knows of the precision control.
template <int32_t Arg, HeldPrecision P = HeldPrecision::kAny>
inline void sqrt_fast_flat_pushed(Routine& rt, GuestVa bottom, uint32_t x) {
    using namespace sqrtsteps;
    rt.fld(GuestF32(std::bit_cast<float>(x)));
    const X87Outcome o = rt.fcomp(K(kFloor));
    rt.fnstsw_ax();
    if (o & (kBelow | kEqual)) {
        rt.fld_f32(kFloor);
        return;
    }
    cpu.eax = (x >> 11) & 0x1FFF;
    cpu.ecx = static_cast<uint32_t>(load16(kSqrtSeedTable + 2 * cpu.eax)) << 8;
    store32_near<Arg - 12>(bottom, cpu.ecx);
    cpu.edx = x & 0x7F800000u;
    cpu.edx += 0x3F800000u;
    cpu.edx = (cpu.edx >> 1) & 0x7F800000u;
    cpu.eax = cpu.ecx | cpu.edx;
    store32_near<Arg - 12>(bottom, cpu.eax);
    const GuestF32 y0(std::bit_cast<float>(cpu.eax));
    if constexpr (P == HeldPrecision::kSingle) {
        // Under the single precision control, where each of the refinement's five results (the
        // seed's square, its ratio to x, the factor, the refined seed, the root) lies in the single
        // normal range, the x87 rounds each as the float operation does: the float operations in
        // the steps' order, one test of all five, and the file left as the steps leave it (the
        // root in st(0), nothing popped). Any other x runs the steps.
        const float y = y0.f, square = y * y, ratio = square / std::bit_cast<float>(x),
                    factor = x87_operand(K(kRefineTerm)) - ratio, refined = factor * y,
                    root = refined * x87_operand(K(kSqrtScale));
        if (row_lanes::all_single_normal(square, ratio, factor, refined, root)) [[likely]] {
            rt.fld(GuestF32(root));
            return;
        }
    }
    rt.fld(y0);
    rt.fmul(y0);
    rt.fdiv(GuestF32(std::bit_cast<float>(x)));
    rt.fsubr(K(kRefineTerm));
    rt.fmul(y0);
    rt.fmul(K(kSqrtScale));
}
// SqrtFast(x)'s steps in place of a call: x, the return address and the caller's ebp pushed at Arg
// and down from it, then the steps above.
template <int32_t Arg, HeldPrecision P = HeldPrecision::kAny>
inline void sqrt_fast_flat(Routine& rt, GuestVa bottom, uint32_t x, GuestVa return_va, uint32_t caller_ebp) {
    store_pushed_near<Arg>(bottom, x, return_va, caller_ebp);
    sqrt_fast_flat_pushed<Arg, P>(rt, bottom, x);
}
// InvSqrtFast(x)'s steps in place of a call whose argument word is pushed at Arg from the bottom,
// with the caller's ebp: its frame below the argument as SqrtFast's, with the locals v, u and y,
// each read back from the register that stored it.
template <int32_t Arg>
inline void inv_sqrt_fast_flat(Routine& rt, GuestVa bottom, uint32_t x, GuestVa return_va, uint32_t caller_ebp) {
    using namespace sqrtsteps;
    constexpr int32_t kV = Arg - 12, kU = Arg - 16, kY = Arg - 20;
    store_pushed_near<Arg>(bottom, x, return_va, caller_ebp);
    const GuestF32 xf(std::bit_cast<float>(x));
    rt.fld(xf);
    const X87Outcome o = rt.fcomp(K(kFloor));
    rt.fnstsw_ax();
    if (o & (kBelow | kEqual)) {
        rt.fld_f32(kFloor);
        return;
    }
    cpu.eax = x;
    store32_near<kY>(bottom, cpu.eax);
    cpu.ecx = cpu.eax >> 1;
    cpu.edx = 0x5F375A00u - cpu.ecx;
    store32_near<kY>(bottom, cpu.edx);
    const GuestF32 y(std::bit_cast<float>(cpu.edx));
    auto fstp_kept = [&]<int32_t Disp>(std::integral_constant<int32_t, Disp>) {
        const float f = static_cast<float>(rt.st(0));
        storef32_near<Disp>(bottom, f);
        rt.fpop();
        return GuestF32(f);
    };
    rt.fld(xf);
    rt.fmul(y);
    rt.fmul(y);
    const GuestF32 u = fstp_kept(std::integral_constant<int32_t, kU>{});
    rt.fld_f32(kRefineTerm);
    rt.fsub(u);
    const GuestF32 v = fstp_kept(std::integral_constant<int32_t, kV>{});
    rt.fld_f32(kInvScale);
    rt.fmul(y);
    rt.fmul(v);
    rt.fld(u);
    rt.fmul(v);
    rt.fmul(v);
    rt.fsubr(K(kInvTerm));
    rt.fmulp(1);
}
}  // namespace guest
