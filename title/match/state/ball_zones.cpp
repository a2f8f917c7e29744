// Where the ball lies against the ends of the pitch as one side sees them: in the half the side
// attacks, in a band of x, in a wing or one of two boxes in front of the goal the side defends,
// and (for no side) outside the middle band. Each copies the ball position (the target point for
// the last box test) into a local vector and compares its x and z with bounds mirrored by the
// side and by PeriodSwapsEnds: the side whose word equals PeriodSwapsEnds() attacks x = +1800.
// The first comparison of a pair is made first and the second only when it holds; a NaN fails
// every comparison. Each call inside a routine pushes the routine's own entry as its return
// address.
#include <bit>
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// Routines of families above this one.
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)

namespace guest {
namespace {
// The halfway line (the math core's zero), the bounds of the side band, the middle band's
// half-width (a double).
constexpr GuestVa kLine = 0x2311D8, kBandA = 0x2320E0, kBandB = 0x231FD8, kMidBand = 0x2320D8;
// The outer box's z bound, 734.4 as the title stores it.
constexpr float kOuterBoxZ = std::bit_cast<float>(0x4437999Au);

// Frame: the result, the vector copy and the two bounds.
struct ZoneFrame {
    GuestVa result, x, z, x_bound, z_bound;
};
ZoneFrame zone_frame() {
    const GuestVa v = cpu.ebp - 20;
    return {cpu.ebp - 4, v, v + 8, cpu.ebp - 24, cpu.ebp - 28};
}

// result := 0 and the vector copied from the address the getter answers (GetBallState or
// GetBallVec6).
void copy_ball(Routine& rt, const ZoneFrame& fr, GuestVa getter, GuestVa self) {
    store32(fr.result, 0);
    call_cdecl(rt, gva::Vec3Copy, self, {fr.x, call_cdecl(rt, getter, self)});
}

// f from PeriodSwapsEnds: its answer made 0 or 1, or (`inverted`) 1 when it answered 0. Answers
// whether the side argument equals f.
bool side_equals_f(Routine& rt, bool inverted, GuestVa self) {
    const uint32_t swaps = call_cdecl(rt, gva::PeriodSwapsEnds, self);
    const uint32_t f = inverted ? (swaps == 0 ? 1 : 0) : (swaps != 0 ? 1 : 0);
    return arg32(0) == f;
}

// The box and wing tests: x beyond the stored bound X toward the end (x > X, or x < -X with -X
// the stored bound negated), then AbsF(z) against Z; `inclusive` makes both compares take
// equality too, `z_outside` asks for |z| beyond Z rather than within it.
void end_test(Routine& rt, float x_bound, float z_bound, bool inclusive, bool z_outside, GuestVa getter,
              GuestVa self) {
    frame_enter(28);
    const ZoneFrame fr = zone_frame();
    copy_ball(rt, fr, getter, self);
    storef32(fr.x_bound, x_bound);
    storef32(fr.z_bound, z_bound);
    const unsigned beyond = kAbove | (inclusive ? unsigned{kEqual} : 0u);
    bool in_x;
    if (side_equals_f(rt, true, self)) {
        rt.fld_f32(fr.x);
        in_x = (rt.fcomp(loadf32(fr.x_bound)) & beyond) != 0;
    } else {
        rt.fld_f32(fr.x_bound);
        rt.fchs();
        in_x = (rt.fcomp(loadf32(fr.x)) & beyond) != 0;
    }
    if (in_x) {
        push32(load32(fr.z));
        rt.call(gva::AbsF, self);
        pop_args(4);
        const unsigned wanted = unsigned{z_outside ? kAbove : kBelow} | (inclusive ? unsigned{kEqual} : 0u);
        if (rt.fcomp(loadf32(fr.z_bound)) & wanted) store32(fr.result, 1);
    }
    cpu.eax = load32(fr.result);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (side): 1 when the ball lies on the line x = C or beyond it toward the goal the side attacks
// (so on the line for both sides).
GUEST_FUNCTION(IsBallInAttackedHalf, 0x09775E) {
    constexpr GuestVa self = gva::IsBallInAttackedHalf;
    frame_enter(28);
    const guest::ZoneFrame fr = guest::zone_frame();
    guest::copy_ball(*this, fr, gva::GetBallState, self);
    if (guest::side_equals_f(*this, false, self)) {
        fld_f32(fr.x);
        if (fcomp(K(guest::kLine)) & (kAbove | kEqual)) store32(fr.result, 1);
    } else {
        fld_f32(fr.x);
        if (fcomp(K(guest::kLine)) & (kBelow | kEqual)) store32(fr.result, 1);
    }
    cpu.eax = load32(fr.result);
    frame_leave();
    ret();
}

// (): 1 when |x| of the ball is above the middle band's half-width, compared as a double.
GUEST_FUNCTION(IsBallOutsideMidBand, 0x0977C4) {
    constexpr GuestVa self = gva::IsBallOutsideMidBand;
    frame_enter(28);
    const guest::ZoneFrame fr = guest::zone_frame();
    guest::copy_ball(*this, fr, gva::GetBallState, self);
    push32(load32(fr.x));
    call(gva::AbsF, self);
    pop_args(4);
    if (fcomp(KD(guest::kMidBand)) & kAbove) store32(fr.result, 1);
    cpu.eax = load32(fr.result);
    frame_leave();
    ret();
}

// (side): 1 when the ball's x lies in [A, C] for the side that attacks x = +1800, else in [C, B];
// the outer bound is compared first.
GUEST_FUNCTION(IsBallInSideBand, 0x09780A) {
    constexpr GuestVa self = gva::IsBallInSideBand;
    frame_enter(28);
    const guest::ZoneFrame fr = guest::zone_frame();
    guest::copy_ball(*this, fr, gva::GetBallState, self);
    if (guest::side_equals_f(*this, false, self)) {
        fld_f32(fr.x);
        if (fcomp(K(guest::kBandA)) & (kAbove | kEqual)) {
            fld_f32(fr.x);
            if (fcomp(K(guest::kLine)) & (kBelow | kEqual)) store32(fr.result, 1);
        }
    } else {
        fld_f32(fr.x);
        if (fcomp(K(guest::kBandB)) & (kBelow | kEqual)) {
            fld_f32(fr.x);
            if (fcomp(K(guest::kLine)) & (kAbove | kEqual)) store32(fr.result, 1);
        }
    }
    cpu.eax = load32(fr.result);
    frame_leave();
    ret();
}

// (side): the wing near the end the side defends: |x| >= 1170 toward it and |z| >= 750.
GUEST_FUNCTION(IsBallInEndWing, 0x097890) {
    guest::end_test(*this, 1170.0f, 750.0f, true, true, gva::GetBallState, gva::IsBallInEndWing);
}

// (side): the box in front of the goal the side defends: |x| > 1260 toward it and |z| < 648.
GUEST_FUNCTION(IsBallInEndBox, 0x097929) {
    guest::end_test(*this, 1260.0f, 648.0f, false, false, gva::GetBallState, gva::IsBallInEndBox);
}

// (side): the larger box: |x| > 1044 toward the end and |z| < 734.4 (the single 0x4437999A).
GUEST_FUNCTION(IsBallInOuterEndBox, 0x0979C4) {
    guest::end_test(*this, 1044.0f, guest::kOuterBoxZ, false, false, gva::GetBallState, gva::IsBallInOuterEndBox);
}

// (side): the box test of IsBallInEndBox on the ball's target point rather than its position.
GUEST_FUNCTION(IsBallTargetInEndBox, 0x097A5F) {
    guest::end_test(*this, 1260.0f, 648.0f, false, false, gva::GetBallVec6, gva::IsBallTargetInEndBox);
}
