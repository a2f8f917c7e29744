// The movement-vector events: an animation sets the player's movement for the coming frames, his
// vector slot D (+284). The script gives a speed per unit of time, which the handler multiplies
// by the frame step taken at the event and points along the heading, the player's unit vector H,
// a partner's vector H or the ball's direction of travel; one event stops the player, one sets
// the vertical component alone. Each returns 0.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/events/event_handler.h"
#include "title/match/events/events_names.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(Vec3Scale, 0x06E672)
GUEST_EXTERN(Vec3SubNormalize, 0x06E7FC)

// Routines of families above this one.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)

using namespace player_record;
using guest::anim_event::leave_zero;
using guest::anim_event::param_va;

namespace guest {
namespace {
// The sign bound of event 166 and the factor of the player's speed on its heading branch.
constexpr GuestVa kZero = 0x2311D8, kSpeedFactor = 0x231F84;

// st(0) = parameter word 0 (a speed) times the frame step.
void speed_times_step(Routine& rt, GuestVa self) {
    rt.call(gva::GetFrameStep, self);
    rt.fmul(loadf32(param_va(0)));
}

// The record's heading direction (SinFast(h), 0, CosFast(h)) for h = +320, into a local vector.
void heading_direction(Routine& rt, GuestVa record, GuestVa out, GuestVa self) {
    push32(load32(record + kHeading));
    rt.call(gva::SinFast, self);
    pop_args(4);
    rt.fstp_f32(out);
    store32(out + 4, 0);
    push32(load32(record + kHeading));
    rt.call(gva::CosFast, self);
    pop_args(4);
    rt.fstp_f32(out + 8);
}

// Vec3Scale(out, v, s) with s the f32 at s_va.
void scale_into(Routine& rt, GuestVa out, GuestVa v, GuestVa s_va, GuestVa self) {
    call_cdecl(rt, gva::Vec3Scale, self, {out, v, load32(s_va)});
}
}  // namespace
}  // namespace guest

// The partner's (+576) vector H times the speed, only when the record and the partner are both
// players (a partner index of -1 or out of range finds no record).
GUEST_FUNCTION(OnAnimEvent162, 0x08BBC6) {
    constexpr GuestVa self = gva::OnAnimEvent162;
    frame_enter(4);
    const GuestVa s = cpu.ebp - 4;
    const GuestVa p = guest::anim_event::owner(*this, self);
    const GuestVa q = call_cdecl(*this, gva::GetPlayer, self, {load32(p + kPartner)});
    if (call_cdecl(*this, gva::IsPlayer, self, {p}) == 0 || call_cdecl(*this, gva::IsPlayer, self, {q}) == 0)
        return leave_zero();
    guest::speed_times_step(*this, self);
    fstp_f32(s);
    guest::scale_into(*this, p + kStep, q + kDirH, s, self);
    leave_zero();
}

// The speed times the step, when below the zero constant, only chooses the heading at the
// player's own speed (+516 times a title factor); otherwise vector H times it.
GUEST_FUNCTION(OnAnimEvent166, 0x08CA28) {
    constexpr GuestVa self = gva::OnAnimEvent166;
    frame_enter(20);
    const GuestVa s = cpu.ebp - 4, dir = cpu.ebp - 20;
    const GuestVa p = guest::anim_event::owner(*this, self);
    guest::speed_times_step(*this, self);
    fstp_f32(s);
    fld_f32(s);
    if (fcomp(K(guest::kZero)) == kBelow) {
        guest::heading_direction(*this, p, dir, self);
        fld_f32(p + kSpeed);
        fmul(K(guest::kSpeedFactor));
        guest::anim_event::push_st0(*this);
        push32(dir);
        push32(p + kStep);
        call(gva::Vec3Scale, self);
        pop_args(12);
    } else {
        guest::scale_into(*this, p + kStep, p + kDirH, s, self);
    }
    leave_zero();
}

// Only the vertical movement: +288 = the speed times the step, copied into +476.
GUEST_FUNCTION(OnAnimEvent170, 0x08CF53) {
    constexpr GuestVa self = gva::OnAnimEvent170;
    frame_enter();
    const GuestVa p = guest::anim_event::owner(*this, self);
    store32(p + kStepY, load32(param_va(0)));
    call(gva::GetFrameStep, self);
    fmul(loadf32(p + kStepY));
    fstp_f32(p + kStepY);
    store32(p + kCleared468 + 8, load32(p + kStepY));
    leave_zero();
}

// The player stands: slot D = (0, 0, 0, 1.0).
GUEST_FUNCTION(OnAnimEvent174, 0x08D068) {
    constexpr GuestVa self = gva::OnAnimEvent174;
    frame_enter();
    const GuestVa p = guest::anim_event::owner(*this, self);
    call_cdecl(*this, gva::Vec4Set, self, {p + kStep, 0, 0, 0});
    leave_zero();
}

// Along the ball's direction of travel: the unit vector from the ball's vector 5 to its position,
// both copied first, times the speed.
GUEST_FUNCTION(OnAnimEvent176, 0x08D251) {
    constexpr GuestVa self = gva::OnAnimEvent176;
    frame_enter(52);
    const GuestVa s = cpu.ebp - 4, a = cpu.ebp - 20, b = cpu.ebp - 36, u = cpu.ebp - 52;
    const GuestVa p = guest::anim_event::owner(*this, self);
    guest::speed_times_step(*this, self);
    fstp_f32(s);
    call_cdecl(*this, gva::Vec3Copy, self, {a, call_cdecl(*this, gva::GetBallState, self)});
    call_cdecl(*this, gva::Vec3Copy, self, {b, call_cdecl(*this, gva::GetBallVec5, self)});
    call_cdecl(*this, gva::Vec3SubNormalize, self, {u, a, b});
    guest::scale_into(*this, p + kStep, u, s, self);
    leave_zero();
}

// Along the heading: the heading direction times the speed.
GUEST_FUNCTION(OnAnimEvent207, 0x08CAE0) {
    constexpr GuestVa self = gva::OnAnimEvent207;
    frame_enter(20);
    const GuestVa s = cpu.ebp - 4, dir = cpu.ebp - 20;
    const GuestVa p = guest::anim_event::owner(*this, self);
    guest::speed_times_step(*this, self);
    fstp_f32(s);
    guest::heading_direction(*this, p, dir, self);
    guest::scale_into(*this, p + kStep, dir, s, self);
    leave_zero();
}
