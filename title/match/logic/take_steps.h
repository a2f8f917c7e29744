#pragma once
// Steps the restart take mode handlers share. While a restart waits, the flow marker counts the
// waiting time down: above 0 the pads may take it, 0 takes it without a direction, -1 marks it
// taken (the end step hands the match back to open play), below -1 nothing runs. A take gives the
// taker its state, the done bit 0x8 of the second flag word and the marker -1; its camera shot is
// a delay and a shot handler. Inline, so each handler keeps its values in registers around them.
//
// The flow's and the camera's routines these steps call belong to families this one names with
// rows of its own: a file that includes this header declares GetFlowMarker, SetFlowMarker,
// GetAttackingSide, SetMatchSituation, GetRefreshRate, PeriodSwapsEnds, SetCameraShotDelay and
// SetPendingCameraShot ahead of it.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/logic/logic_fields.h"
#include "title/match/logic/logic_steps.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

namespace guest::take_steps {
inline constexpr uint32_t kNoDirection = player_record::kNoAngleBits;  // -999.0
inline constexpr uint32_t kDoneFlag2 = 0x8, kStickFlag2 = 0x2000, kAimLow = 0x8000, kAimHigh = 0x10000;
inline constexpr uint32_t kTaken = 0xFFFFFFFF, kNoPad = 0xFFFFFFFF;
inline constexpr uint32_t kOpenPlay = 3, kAttackMode = 4, kDefendMode = 5;
// The keep-away radii (f32 bits): from the ball, from the taker.
inline constexpr uint32_t kBallRadius = 0x43960000 /* 300.0 */, kTakerRadius = 0x43160000 /* 150.0 */;

// A handler's return: eax 0, its frame left.
inline void return_zero() {
    cpu.eax = 0;
    frame_leave();
    ret();
}
inline int32_t marker_value(uint32_t marker) { return static_cast<int32_t>(marker); }
// The button code of role n, read at every test.
inline uint32_t role(uint32_t n) { return load32(logic_fields::kButtonRoles + 4 * n); }
// Role n newly pressed (A) or held (B) on the player's pad; neither while +728 is above 0.
inline bool pressed(Routine& rt, GuestVa q, uint32_t n, GuestVa self) {
    return call_cdecl(rt, gva::PlayerButtonTestA, self, {q, role(n)}) != 0;
}
inline bool held(Routine& rt, GuestVa q, uint32_t n, GuestVa self) {
    return call_cdecl(rt, gva::PlayerButtonTestB, self, {q, role(n)}) != 0;
}
// The player's part in the restart is over.
inline bool done(Routine& rt, GuestVa q, GuestVa self) {
    return call_cdecl(rt, gva::ObjTestFlags2, self, {q, kDoneFlag2}) != 0;
}
// The second stick at rest at the frame's start and pushed now: a held stick counts once.
inline bool stick_push(Routine& rt, GuestVa q, GuestVa self) {
    return call_cdecl(rt, gva::PlayerF536Equals, self, {q, kNoDirection}) != 0 &&
           call_cdecl(rt, gva::PlayerF532Equals, self, {q, kNoDirection}) == 0;
}
inline void set_marker(Routine& rt, uint32_t value, GuestVa self) {
    call_cdecl(rt, gva::SetFlowMarker, self, {value});
}
// The end step's test: the restart was taken.
inline bool taken(Routine& rt, GuestVa self) { return call_cdecl(rt, gva::GetFlowMarker, self) == kTaken; }
// The taker in its state (forced), its part done, the restart taken.
inline void take(Routine& rt, GuestVa q, uint32_t state, GuestVa self) {
    call_cdecl(rt, gva::SetPlayerState, self, {q, state, 1, 0, 1});
    call_cdecl(rt, gva::ObjSetFlags2, self, {q, kDoneFlag2});
    set_marker(rt, kTaken, self);
}
// The camera shot handler run after the delay.
inline void shot(Routine& rt, uint32_t frames, GuestVa handler, GuestVa self) {
    call_cdecl(rt, gva::SetCameraShotDelay, self, {frames});
    call_cdecl(rt, gva::SetPendingCameraShot, self, {handler});
}
inline uint32_t not_side(uint32_t side) { return side == 0 ? 1 : 0; }
// The attacking side's players to mode 4, the others to 5 (the side asked each time).
inline void side_modes(Routine& rt, GuestVa self) {
    call_cdecl(rt, gva::SetSideModes, self, {kAttackMode, call_cdecl(rt, gva::GetAttackingSide, self)});
    call_cdecl(rt, gva::SetSideModes, self, {kDefendMode, not_side(call_cdecl(rt, gva::GetAttackingSide, self))});
}
// The match handed back: side modes and the open-play situation.
inline void open_play(Routine& rt, GuestVa self) {
    side_modes(rt, self);
    call_cdecl(rt, gva::SetMatchSituation, self, {kOpenPlay});
}
// Role 4 on a pad-controlled player hands its pad to the player `nearest` finds for it.
inline void pad_switch(Routine& rt, GuestVa p, GuestVa nearest, GuestVa self) {
    if (!pressed(rt, p, 4, self) || call_cdecl(rt, gva::PlayerIsControlled, self, {p}) == 0) return;
    call_cdecl(rt, gva::TransferPlayerControl, self, {call_cdecl(rt, nearest, self, {p}), p, kNoPad});
}
// x and z on the same side of zero, strictly; CrossQuadrant: on opposite sides or on a line.
// Neither holds for a value that is no number.
inline bool same_quadrant(Routine& rt, GuestVa x, GuestVa z) {
    rt.fld_f32(x);
    const X87Outcome ox = rt.fcomp(K(logic_fields::kZero));
    rt.fld_f32(z);
    const X87Outcome oz = rt.fcomp(K(logic_fields::kZero));
    return (ox == kAbove && oz == kAbove) || (ox == kBelow && oz == kBelow);
}
inline bool cross_quadrant(Routine& rt, GuestVa x, GuestVa z) {
    rt.fld_f32(z);
    const X87Outcome oz = rt.fcomp(K(logic_fields::kZero));
    rt.fld_f32(x);
    const X87Outcome ox = rt.fcomp(K(logic_fields::kZero));
    const bool z_low = oz == kBelow || oz == kEqual, z_high = oz == kAbove || oz == kEqual;
    const bool x_low = ox == kBelow || ox == kEqual, x_high = ox == kAbove || ox == kEqual;
    return (z_low && x_high) || (z_high && x_low);
}
// The early part of the wait in which an uncontrolled defender is still pushed out: the marker at
// least 6 x the refresh rate - 4.
inline bool early_in_wait(Routine& rt, int32_t marker, GuestVa self) {
    return marker >= static_cast<int32_t>(6 * call_cdecl(rt, gva::GetRefreshRate, self) - 4);
}
// The timeout's receiver: the nearest pad-controlled team-mate, else the nearest team-mate, in
// match slot 3 (emptied when there is none).
inline void choose_receiver(Routine& rt, GuestVa owner, GuestVa self) {
    const uint32_t pad = call_cdecl(rt, gva::NearestControlledMatePad, self, {owner});
    const GuestVa t = pad == kNoPad ? call_cdecl(rt, gva::NearestTeamMate, self, {owner})
                                    : call_cdecl(rt, gva::FindPlayerByPad, self, {pad});
    call_cdecl(rt, gva::SetMatchSlot3, self, {t});
}
// The side of the second stick's aim marked on the side's slot-10 player: 0x10000 when the
// player's side equals f, else 0x8000, with f from the aim's sign and the ends the sides attack.
// `angle` is a float local of the caller.
inline void aim_side_flag(Routine& rt, GuestVa p, GuestVa angle, GuestVa self) {
    call_cdecl(rt, gva::GetPlayerF532, self, {p});
    logic_steps::call_on_st0(rt, gva::WrapAngle, self);
    rt.fstp_f32(angle);
    if (load32(angle) == kNoDirection) return;
    const uint32_t swapped = call_cdecl(rt, gva::PeriodSwapsEnds, self);
    rt.fld_f32(angle);
    const uint32_t f = rt.fcomp(K(logic_fields::kZero)) == kBelow ? (swapped != 0 ? 1 : 0) : (swapped == 0 ? 1 : 0);
    call_cdecl(rt, gva::ObjSetFlags2, self,
               {call_cdecl(rt, gva::GetSideLastPlayer, self, {p}), load32(p + player_record::kSide) == f ? kAimHigh : kAimLow});
}
}  // namespace guest::take_steps
