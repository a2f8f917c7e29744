// The period predicates the pitch-side code asks, and the two side meters, kept between 0 and
// 100.0 and moved only while play or a restart that may spend them is in progress.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/flow/flow_block.h"
#include "title/flow/flow_names.h"

namespace guest {
namespace {
using flow_block::kMatchPeriod, flow_block::kSideMeter;

GuestVa meter(uint32_t side) { return kSideMeter + 4 * side; }
}  // namespace
}  // namespace guest

// (): 1 in the two halves of normal time.
GUEST_FUNCTION(IsRegularPeriod, 0x0EA434) {
    const int32_t period = static_cast<int32_t>(load32(kMatchPeriod));
    cpu.eax = (period == 0 || period == 1) ? 1 : 0;
    ret();
}

// (period): 1 for the two halves of extra time.
GUEST_FUNCTION(IsExtraTimePeriod, 0x0EA461) {
    const int32_t period = static_cast<int32_t>(stack_arg32(0));
    cpu.eax = (period == 2 || period == 3) ? 1 : 0;
    ret();
}

// (): 1 when the sides attack the other goals: second halves and the shoot-out.
GUEST_FUNCTION(PeriodSwapsEnds, 0x0EA488) {
    const uint32_t period = load32(kMatchPeriod);
    cpu.eax = (period == 4 || period == 1 || period == 3) ? 1 : 0;
    ret();
}

// (side, amount): only in kick-off, play, a free kick and the period end; the sum is rounded
// at its store and then clamped to the two constants' range.
GUEST_FUNCTION(AddSideMeter, 0x0E9D64) {
    call(gva::GetMatchSituation, gva::AddSideMeter);
    const uint32_t situation = cpu.eax;
    if (situation == 3 || situation == 1 || situation == 14 || situation == 20) {
        fld_f32(meter(stack_arg32(0)));
        fadd(loadf32(cpu.esp + 8));
        fstp_f32(meter(stack_arg32(0)));
        fld_f32(meter(stack_arg32(0)));
        if (fcomp(K(0x23122C)) == kAbove) {
            storef32(meter(stack_arg32(0)), 100.0f);
        } else {
            fld_f32(meter(stack_arg32(0)));
            if (fcomp(K(0x2311D8)) == kBelow) storef32(meter(stack_arg32(0)), 0.0f);
        }
    }
    ret();
}

// (side, threshold): 1 when the meter is at least the threshold; 0 below it or unordered.
GUEST_FUNCTION(SideMeterAtLeast, 0x0E9DEF) {
    fld_f32(meter(stack_arg32(0)));
    const X87Outcome outcome = fcomp(loadf32(cpu.esp + 8));
    cpu.eax = (outcome == kAbove || outcome == kEqual) ? 1 : 0;
    ret();
}

// (side): the meter, on the x87 stack.
GUEST_FUNCTION(GetSideMeter, 0x0E9E1C) {
    fld_f32(meter(stack_arg32(0)));
    ret();
}
