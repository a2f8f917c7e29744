// Target points on the line from a position towards the goal point of a side: the point at a
// given distance along it, kept out of a fixed radius round the goal point, and the same point
// with its offset from the start turned sideways by a fixed angle. Lengths, quotients and signs
// pass from step to step as singles. Each call inside a routine pushes the routine's own entry as
// its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/motion/motion_fields.h"
#include "title/match/motion/motion_names.h"
#include "title/math/math_names.h"
#include "title/math/x87_steps.h"

GUEST_EXTERN(Vec3Add, 0x06E1C0)
GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)

using namespace motion_fields;

namespace guest {
namespace {
// The goal point's x is the side's direction times kGoalFactor over kGoalDivisor; kKeepOut is the
// radius round it that the point stays out of, kInsideStep the step of a start within it.
constexpr GuestVa kGoalFactor = 0x231F64, kGoalDivisor = 0x2311DC, kKeepOut = 0x2320D4, kInsideStep = 0x2322B0;
// The turning angle: kTurnFactor times kTurnSign, signed by the quadrant of the offset.
constexpr GuestVa kTurnSign = 0x231228, kTurnFactor = 0x232054;
constexpr uint32_t kOneBits = 0x3F800000, kMinusOneBits = 0xBF800000;

// out = a + b st(0) (Vec3AddScaled), the scale in st(0) stored into its argument slot.
void add_scaled_by_st0(Routine& rt, GuestVa out, GuestVa a, GuestVa b, GuestVa self) {
    mathsteps::push_st0(rt);
    push32(b);
    push32(a);
    push32(out);
    rt.call(gva::Vec3AddScaled, self);
    pop_args(16);
}
}  // namespace
}  // namespace guest

// (out, from, side, distance): out = the point `distance` from `from` towards the side's goal
// point G, pushed back onto the circle of the keep-out radius round G when it would fall inside
// it; a start already inside the circle steps the inside step towards G instead. A start exactly
// on G gives the start, and a first point exactly on G the circle point towards the start (the
// guest divides by the zero length there).
GUEST_FUNCTION(PointTowardSideGoal, 0x0B8D7D) {
    constexpr GuestVa self = gva::PointTowardSideGoal;
    frame_enter(56);
    const GuestVa goal = cpu.ebp - 16, offset = cpu.ebp - 32, back = cpu.ebp - 48, length = cpu.ebp - 52,
                  back_length = cpu.ebp - 56;
    push32(0);
    push32(0);
    fld_f32(arg32(2) + kSideDirection);
    fmul(K(kGoalFactor));
    fdiv(K(kGoalDivisor));
    mathsteps::push_st0(*this);
    push32(goal);
    call(gva::Vec4Set, self);
    pop_args(16);
    call_cdecl(*this, gva::Vec3Sub, self, {offset, goal, arg32(1)});
    call_cdecl(*this, gva::Vec3Length, self, {offset});
    fstp_f32(length);
    fld_f32(length);
    if (fcomp(K(kKeepOut)) & kAbove) {
        fld_f32(arg_addr(3));
        fdiv(loadf32(length));
        add_scaled_by_st0(*this, arg32(0), arg32(1), offset, self);
        call_cdecl(*this, gva::Vec3Sub, self, {back, arg32(0), goal});
        call_cdecl(*this, gva::Vec3Length, self, {back});
        fstp_f32(back_length);
        fld_f32(back_length);
        if (fcomp(K(kKeepOut)) & kBelow) {
            fld_f32(back_length);
            if (fcomp(K(kZero)) & (kBelow | kEqual)) {
                // On G itself: the circle point on the side of the start.
                fld(K(kKeepOut));
                fdiv(loadf32(length));
                fchs();
                add_scaled_by_st0(*this, arg32(0), goal, offset, self);
            } else {
                fld(K(kKeepOut));
                fdiv(loadf32(back_length));
                add_scaled_by_st0(*this, arg32(0), goal, back, self);
            }
        }
    } else {
        fld_f32(length);
        if (fcomp(K(kZero)) & (kBelow | kEqual)) {
            call_cdecl(*this, gva::Vec3Copy, self, {arg32(0), arg32(1)});
        } else {
            fld(K(kInsideStep));
            fdiv(loadf32(length));
            add_scaled_by_st0(*this, arg32(0), arg32(1), offset, self);
        }
    }
    frame_leave();
    ret();
}

// (out, from, side, distance): the point of PointTowardSideGoal with its offset from `from`
// turned about the vertical axis by the turn factor times the turn sign, the sign of the turn the
// product of the signs of the offset's x and z (a sign below zero, or unordered, is -1.0). The
// offset keeps its length.
GUEST_FUNCTION(PointTowardSideGoalTurned, 0x0B8E75) {
    constexpr GuestVa self = gva::PointTowardSideGoalTurned;
    frame_enter(92);
    const GuestVa offset = cpu.ebp - 16, turn = cpu.ebp - 80, sign_x = cpu.ebp - 84, sign_z = cpu.ebp - 88,
                  angle = cpu.ebp - 92;
    call_cdecl(*this, gva::PointTowardSideGoal, self, {arg32(0), arg32(1), arg32(2), arg32(3)});
    call_cdecl(*this, gva::Vec3Sub, self, {offset, arg32(0), arg32(1)});
    fld_f32(offset + 0);
    store32(sign_x, fcomp(K(kZero)) & (kBelow | kUnordered) ? kMinusOneBits : kOneBits);
    fld_f32(offset + 8);
    store32(sign_z, fcomp(K(kZero)) & (kBelow | kUnordered) ? kMinusOneBits : kOneBits);
    fld_f32(sign_x);
    fmul(K(kTurnSign));
    fmul(loadf32(sign_z));
    fmul(K(kTurnFactor));
    fstp_f32(angle);
    call_cdecl(*this, gva::Mat4RotationY, self, {turn, load32(angle)});
    call_cdecl(*this, gva::MatMulVec, self, {offset, turn, offset});
    call_cdecl(*this, gva::Vec3Add, self, {arg32(0), offset, arg32(1)});
    frame_leave();
    ret();
}
