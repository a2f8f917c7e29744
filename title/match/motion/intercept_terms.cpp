// Three terms a marker's options are weighed by: the frames in which a pursuer running at a given
// speed meets a target that keeps its velocity (with the meeting point), a penalty for a point
// near a touchline headed towards it, and a term from the game flow's option word for a point
// near a goal. Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/motion/motion_fields.h"
#include "title/match/motion/motion_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"
#include "title/math/x87_steps.h"

GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)
GUEST_EXTERN(Vec3AngleBetween, 0x06E87C)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3SubNormalize, 0x06E7FC)

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(GetFlowOptionA, 0x0E9F3F)

using namespace motion_fields;

namespace guest {
namespace {
// kMinusOne turns b into -b and is the answer for no meeting; the root divides by kTwo a; the
// discriminant takes kFour a c, and kind 28 adds it to the time.
constexpr GuestVa kTwo = 0x2311DC, kMinusOne = 0x231228, kFour = 0x231280;
// The largest angle between the pursuer's direction and its path to the meeting point.
constexpr GuestVa kAngleLimit = 0x231F88;
constexpr uint32_t kLookAheadKind = 28;
// The time range of the touchline penalty (as the ramp's), the heading test of its direction.
constexpr GuestVa kTimeEnd = 0x23122C, kHeadingLimit = 0x2322D4;
// The goal point's distance along x, the goal zone's radius and the option word's factors.
constexpr GuestVa kGoalDistance = 0x231FFC, kGoalZone = 0x2322DC, kOptionDivisor = 0x23122C,
                  kOptionFactor0 = 0x2322D8, kOptionFactor1 = 0x231228, kOptionFactor2 = 0x23135C;
constexpr uint32_t kMinusOneBits = 0xBF800000, kOneBits = 0x3F800000;

// st(0) = a.c - b.c for a component c.
void difference(Routine& rt, GuestVa a, GuestVa b, uint32_t c) {
    rt.fld_f32(a + c);
    rt.fsub(loadf32(b + c));
}

// root = (kMinusOne b +- SqrtFast(disc)) / (kTwo a), stored as a single.
void store_root(Routine& rt, GuestVa root, GuestVa a, GuestVa b, GuestVa disc, bool minus, GuestVa self) {
    rt.fld(K(kMinusOne));
    rt.fmul(loadf32(b));
    call_cdecl(rt, gva::SqrtFast, self, {load32(disc)});
    if (minus)
        rt.fsubp(1);
    else
        rt.faddp(1);
    rt.fld(K(kTwo));
    rt.fmul(loadf32(a));
    rt.fdivp(1);
    rt.fstp_f32(root);
}

// out.c = pos.c + vel.c t.
void advance(Routine& rt, GuestVa out, GuestVa pos, GuestVa vel, GuestVa t, uint32_t c) {
    rt.fld_f32(vel + c);
    rt.fmul(loadf32(t));
    rt.fadd(loadf32(pos + c));
    rt.fstp_f32(out + c);
}
}  // namespace
}  // namespace guest

// (pursuer, target, max distance, speed factor, kind, out): the frames until the pursuer, at the
// speed factor times its speed, meets the target running on at its velocity, on the ground plane
// (kind 28 from the positions 4 frames ahead, and the time plus four); the meeting point (height
// 0) is written to out. Of two roots of opposite signs the larger, else the smaller when it is
// positive, else the other. No real root answers -1.0 with out untouched; a meeting point beyond
// the angle limit of the pursuer's direction or beyond the max distance answers -1.0 too.
GUEST_FUNCTION(InterceptTime, 0x0B9FA9) {
    constexpr GuestVa self = gva::InterceptTime;
    frame_enter(128);
    const GuestVa target_pos = cpu.ebp - 16, target_vel = cpu.ebp - 32, pursuer_pos = cpu.ebp - 48,
                  meeting = cpu.ebp - 64, path = cpu.ebp - 80, speed = cpu.ebp - 84, a = cpu.ebp - 88,
                  b = cpu.ebp - 92, c = cpu.ebp - 96, disc = cpu.ebp - 100, t1 = cpu.ebp - 104, t2 = cpu.ebp - 108,
                  time = cpu.ebp - 112, distance = cpu.ebp - 116, angle = cpu.ebp - 120, target = cpu.ebp - 124,
                  pursuer = cpu.ebp - 128;
    using namespace player_record;
    store32(target, call_cdecl(*this, gva::GetPlayer, self, {arg32(1)}));
    call_cdecl(*this, gva::Vec3Copy, self, {target_pos, load32(target) + kPosition});
    call_cdecl(*this, gva::Vec3Copy, self, {target_vel, load32(target) + kStep});
    store32(pursuer, call_cdecl(*this, gva::GetPlayer, self, {arg32(0)}));
    call_cdecl(*this, gva::Vec3Copy, self, {pursuer_pos, load32(pursuer) + kPosition});
    fld_f32(arg_addr(3));
    fmul(loadf32(load32(pursuer) + kSpeed));
    fstp_f32(speed);
    if (arg32(4) == kLookAheadKind) {
        call_cdecl(*this, gva::Vec3AddScaled, self,
                   {pursuer_pos, pursuer_pos, load32(pursuer) + kStep, float_arg(4.0f)});
        call_cdecl(*this, gva::Vec3AddScaled, self, {target_pos, target_pos, target_vel, float_arg(4.0f)});
    }
    // a = vx vx + vz vz - speed speed
    fld_f32(target_vel + 0);
    fmul(loadf32(target_vel + 0));
    fld_f32(target_vel + 8);
    fmul(loadf32(target_vel + 8));
    faddp(1);
    fld_f32(speed);
    fmul(loadf32(speed));
    fsubp(1);
    fstp_f32(a);
    // b = (dx vx + dz vz) doubled
    difference(*this, target_pos, pursuer_pos, 0);
    fmul(loadf32(target_vel + 0));
    difference(*this, target_pos, pursuer_pos, 8);
    fmul(loadf32(target_vel + 8));
    faddp(1);
    fadd(st(0));
    fstp_f32(b);
    // c = dx dx + dz dz, each difference formed twice
    difference(*this, target_pos, pursuer_pos, 0);
    difference(*this, target_pos, pursuer_pos, 0);
    fmulp(1);
    difference(*this, target_pos, pursuer_pos, 8);
    difference(*this, target_pos, pursuer_pos, 8);
    fmulp(1);
    faddp(1);
    fstp_f32(c);
    // disc = b b - (four a) c
    fld_f32(b);
    fmul(loadf32(b));
    fld(K(kFour));
    fmul(loadf32(a));
    fmul(loadf32(c));
    fsubp(1);
    fstp_f32(disc);
    fld_f32(disc);
    if (fcomp(K(kZero)) & kBelow) {
        fld(K(kMinusOne));
        frame_leave();
        return ret();
    }
    store_root(*this, t1, a, b, disc, false, self);
    store_root(*this, t2, a, b, disc, true, self);
    fld_f32(t1);
    fmul(loadf32(t2));
    if (fcomp(K(kZero)) & (kBelow | kEqual | kUnordered)) {
        fld_f32(t1);
        store32(time, fcomp(loadf32(t2)) & (kBelow | kEqual | kUnordered) ? load32(t2) : load32(t1));
    } else {
        fld_f32(t1);
        if (fcomp(loadf32(t2)) & kBelow) {
            fld_f32(t1);
            store32(time, fcomp(K(kZero)) & kAbove ? load32(t1) : load32(t2));
        } else {
            fld_f32(t2);
            store32(time, fcomp(K(kZero)) & kAbove ? load32(t2) : load32(t1));
        }
    }
    advance(*this, meeting, target_pos, target_vel, time, 0);
    store32(meeting + 4, 0);
    advance(*this, meeting, target_pos, target_vel, time, 8);
    call_cdecl(*this, gva::Vec3Copy, self, {arg32(5), meeting});
    call_cdecl(*this, gva::Vec3Sub, self, {path, meeting, pursuer_pos});
    call_cdecl(*this, gva::Vec3Length, self, {path});
    fstp_f32(distance);
    const GuestVa again = call_cdecl(*this, gva::GetPlayer, self, {arg32(0)});
    const GuestVa direction = call_cdecl(*this, gva::PlayerVec348Addr, self, {again});
    call_cdecl(*this, gva::Vec3AngleBetween, self, {direction, path});
    fstp_f32(angle);
    fld_f32(angle);
    const bool beyond_angle = fcomp(K(kAngleLimit)) & kAbove;
    if (!beyond_angle) {
        fld_f32(distance);
        if (!(fcomp(loadf32(arg_addr(2))) & kAbove)) {
            fld_f32(time);
            if (arg32(4) == kLookAheadKind) fadd(K(kFour));
            frame_leave();
            return ret();
        }
    }
    fld(K(kMinusOne));
    frame_leave();
    ret();
}

// (entry, point, x): -6.0 when x lies strictly inside the ramp's time range, the point lies beyond
// 972 across the pitch (as the match core tests it for the side's direction) and the direction from
// the entry's player to the point heads towards that touchline beyond the heading limit; else 0.0.
GUEST_FUNCTION(TouchlinePenalty, 0x0BB042) {
    constexpr GuestVa self = gva::TouchlinePenalty;
    frame_enter(40);
    const GuestVa result = cpu.ebp - 4, sign = cpu.ebp - 8, axis = cpu.ebp - 24, heading = cpu.ebp - 40;
    store32(result, 0);
    fld_f32(arg_addr(2));
    const bool after_start = fcomp(K(kZero)) & kAbove;
    bool in_range = false;
    if (after_start) {
        fld_f32(arg_addr(2));
        in_range = fcomp(K(kTimeEnd)) & kBelow;
    }
    if (in_range) {
        const uint32_t direction = load32(load32(arg32(0) + kEntrySide) + kSideDirection);
        if (call_cdecl(*this, gva::IsZOutside, self,
                       {arg32(1), float_arg(972.0f), float_arg(972.0f), direction}) != 0) {
            fld_f32(arg32(1) + 8);
            store32(sign, fcomp(K(kZero)) & (kBelow | kUnordered) ? kMinusOneBits : kOneBits);
            call_cdecl(*this, gva::Vec4Set, self, {axis, 0, 0, load32(sign)});
            const GuestVa player = call_cdecl(*this, gva::GetPlayer, self, {load32(arg32(0) + kEntryPlayer)});
            const GuestVa position = call_cdecl(*this, gva::PlayerPositionAddr, self, {player});
            call_cdecl(*this, gva::Vec3SubNormalize, self, {heading, arg32(1), position});
            call_cdecl(*this, gva::Vec3Dot, self, {heading, axis});
            if (fcomp(K(kHeadingLimit)) & kAbove) store32(result, float_arg(-6.0f));
        }
    }
    fld_f32(result);
    frame_leave();
    ret();
}

// (point, side): for a positive option word A and a point strictly within the goal zone's radius
// of the goal point (kMinusOne d times the goal distance along x), the option word over the
// divisor times the side mode's factor (modes 0, 1 and 2), else 0.0.
GUEST_FUNCTION(GoalZoneOptionScore, 0x0BB137) {
    constexpr GuestVa self = gva::GoalZoneOptionScore;
    frame_enter(40);
    const GuestVa result = cpu.ebp - 4, option = cpu.ebp - 8, goal = cpu.ebp - 24, offset = cpu.ebp - 40;
    store32(result, 0);
    store32(option, call_cdecl(*this, gva::GetFlowOptionA, self));
    if (static_cast<int32_t>(load32(option)) > 0) {
        push32(0);
        push32(0);
        fld(K(kMinusOne));
        fmul(loadf32(arg32(1) + kSideDirection));
        fmul(K(kGoalDistance));
        mathsteps::push_st0(*this);
        push32(goal);
        call(gva::Vec4Set, self);
        pop_args(16);
        call_cdecl(*this, gva::Vec3Sub, self, {offset, goal, arg32(0)});
        call_cdecl(*this, gva::Vec3Length, self, {offset});
        if (fcomp(K(kGoalZone)) & kBelow) {
            const uint32_t mode = load32(arg32(1) + kSideMode);
            const GuestVa factor = mode == 0 ? kOptionFactor0 : mode == 1 ? kOptionFactor1 : kOptionFactor2;
            if (mode <= 2) {
                fild32(option);
                fdiv(K(kOptionDivisor));
                fmul(K(factor));
                fstp_f32(result);
            }
        }
    }
    fld_f32(result);
    frame_leave();
    ret();
}
