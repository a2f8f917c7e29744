// The restart take mode handlers that take the restart towards a receiver: a pad-controlled player
// presses a button and becomes match slot 3, or at the timeout the nearest pad-controlled
// team-mate (else the nearest team-mate) is chosen; and the two in which the side's last player
// (player 10 or 21) takes it while the side's pads decide how: a pass to a chosen receiver, a
// kick aimed to one side with the second stick, or a kick drawn at random, the other side's
// players kept out of the area at the ball's end. Each handler is (player) and returns 0; each
// call pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/keeper/keeper_names.h"
#include "title/match/logic/logic_fields.h"
#include "title/match/logic/logic_names.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"
#include "title/text/match_helpers_names.h"

// Routines of families beside this one: the ball's x, the camera's pending shot and the shot
// handlers the takes schedule.
GUEST_EXTERN(GetBallX, 0x0A55F0)
GUEST_EXTERN(SetCameraShotDelay, 0x0A1DB6)
GUEST_EXTERN(SetPendingCameraShot, 0x0A1DC3)
GUEST_EXTERN(CameraShotViewWordBall, 0x09C026)
GUEST_EXTERN(CameraShotViewWordVec6, 0x09C1F7)
GUEST_EXTERN(CameraShotFreeKick, 0x09B9D4)

// Routines of families above this one.
GUEST_EXTERN(GetFlowMarker, 0x0E9E7D)
GUEST_EXTERN(SetFlowMarker, 0x0E9E9E)
GUEST_EXTERN(GetAttackingSide, 0x0EA168)
GUEST_EXTERN(SetMatchSituation, 0x0EA1A2)
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)
GUEST_EXTERN(RandomBelow, 0x0710C0)

// After the rows its steps call.
#include "title/match/logic/take_steps.h"

using namespace player_record;
using namespace logic_fields;
using namespace guest::take_steps;

namespace guest {
namespace {
constexpr uint32_t kReceiverStateA = 67, kReceiverStateB = 66;
constexpr uint32_t kPassShotFrames = 20, kKickShotFrames = 25, kTimeoutShotFrames = 2, kChipShotFrames = 65;
constexpr uint32_t kKickState = 518, kChipState = 519, kPassStateB = 521, kKickStateB = 522;
constexpr uint32_t kChipChance = 40, kDraws = 100;
// The end area: its half-width and the x of its front line.
constexpr GuestVa kAreaHalfWidth = 0x2323B4, kAreaFront = 0x2323B0;

// The slot-10 player's kick drawn at random: 519 with a long shot delay, else 518; unforced.
void random_take(Routine& rt, GuestVa s10, GuestVa self) {
    const bool chip = call_cdecl(rt, gva::RandomBelow, self, {kDraws}) < kChipChance;
    call_cdecl(rt, gva::SetPlayerState, self, {s10, chip ? kChipState : kKickState, 0, 0, 1});
    shot(rt, chip ? kChipShotFrames : kTimeoutShotFrames, gva::CameraShotFreeKick, self);
    call_cdecl(rt, gva::ObjSetFlags2, self, {s10, kDoneFlag2});
    set_marker(rt, kTaken, self);
}
// f32 steps of the end-area push: v - a or v + a rounded at the store.
void add_to(Routine& rt, GuestVa v, GuestVa a, bool subtract) {
    rt.fld_f32(v);
    if (subtract)
        rt.fsub(loadf32(a));
    else
        rt.fadd(loadf32(a));
    rt.fstp_f32(v);
}
bool below_zero(Routine& rt, GuestVa v) {
    rt.fld_f32(v);
    return rt.fcomp(K(kZero)) == kBelow;
}
bool above_zero(Routine& rt, GuestVa v) {
    rt.fld_f32(v);
    return rt.fcomp(K(kZero)) == kAbove;
}
// The ball's x against zero.
X87Outcome ball_x_outcome(Routine& rt, GuestVa self) {
    rt.call(gva::GetBallX, self);
    return rt.fcomp(K(kZero));
}
}  // namespace
}  // namespace guest

// (player): any attacking player takes the restart for the owner with role 7 and becomes the
// receiver (slot 3); at the timeout the receiver is chosen. The owner takes state 67 with the ball
// on a crossing quadrant or a line, else 66. Attacking players but the owner decide; defenders
// decide and keep 300 from the ball while controlled or early in the wait. Without an owner every
// call hands the match back.
GUEST_FUNCTION(ReceiverTakeModeHandler, 0x0D1D90) {
    constexpr GuestVa self = gva::ReceiverTakeModeHandler;
    frame_enter(24);
    const GuestVa owner = cpu.ebp - 4, marker = cpu.ebp - 8, ball = cpu.ebp - 24;
    auto p = [&] { return arg32(0); };
    auto o = [&] { return load32(owner); };
    store32(owner, call_cdecl(*this, gva::GetBallOwnerPlayer, self));
    store32(marker, call_cdecl(*this, gva::GetFlowMarker, self));
    if (done(*this, p(), self)) {
        return return_zero();
    }
    if (call_cdecl(*this, gva::IsPlayer, self, {o()}) == 0) {
        open_play(*this, self);
        return return_zero();
    }
    call_cdecl(*this, gva::Vec3Copy, self, {ball, call_cdecl(*this, gva::GetBallState, self)});
    const int32_t m = marker_value(load32(marker));
    if (call_cdecl(*this, gva::GetAttackingSide, self) == load32(p() + kSide)) {
        if (p() != o()) call_cdecl(*this, gva::DecidePlayerState, self, {p()});
        if (m >= 0 && (pressed(*this, p(), 7, self) || m == 0)) {
            if (m != 0)
                call_cdecl(*this, gva::SetMatchSlot3, self, {p()});
            else
                choose_receiver(*this, o(), self);
            const bool crossing = cross_quadrant(*this, ball, ball + 8);
            call_cdecl(*this, gva::SetPlayerState, self,
                       {o(), crossing ? guest::kReceiverStateA : guest::kReceiverStateB, 1, 0, 1});
            call_cdecl(*this, gva::ObjSetFlags2, self, {o(), kDoneFlag2});
            call_cdecl(*this, gva::SetBallWord130, self, {kNoPad});
            set_marker(*this, kTaken, self);
            shot(*this, 0, gva::CameraShotViewWordBall, self);
        }
    } else {
        call_cdecl(*this, gva::DecideDefenderState, self, {p()});
        if (call_cdecl(*this, gva::PlayerIsControlled, self, {p()}) != 0 || early_in_wait(*this, m, self))
            call_cdecl(*this, gva::PushPlayerOutOfCircle, self, {p(), call_cdecl(*this, gva::GetBallState, self), kBallRadius});
    }
    if (taken(*this, self)) open_play(*this, self);
    return_zero();
}

// (player): the owner's team-mates decide, keep 150 from the owner and take the restart for it
// with role 4 or 7 (becoming the receiver), or at the timeout with the receiver chosen; the owner
// runs on in state 55 (unforced). The other side's players decide and may pass their pad. The
// owner's own call does nothing. With no owner every player counts as the other side's, and
// nothing is taken (the title would read the side word of no record).
GUEST_FUNCTION(CloseReceiverTakeModeHandler, 0x0D2119) {
    constexpr GuestVa self = gva::CloseReceiverTakeModeHandler;
    frame_enter(12);
    const GuestVa owner_index = cpu.ebp - 4, owner = cpu.ebp - 8, marker = cpu.ebp - 12;
    auto p = [&] { return arg32(0); };
    auto o = [&] { return load32(owner); };
    store32(owner_index, call_cdecl(*this, gva::GetBallOwner, self));
    store32(owner, call_cdecl(*this, gva::GetBallOwnerPlayer, self));
    store32(marker, call_cdecl(*this, gva::GetFlowMarker, self));
    if (done(*this, p(), self) || load32(p() + kOwnIndex) == load32(owner_index)) {
        return return_zero();
    }
    if (o() != 0 && load32(p() + kSide) == load32(o() + kSide)) {
        call_cdecl(*this, gva::DecidePlayerState, self, {p()});
        if (call_cdecl(*this, gva::IsPlayer, self, {o()}) != 0)
            call_cdecl(*this, gva::PushPlayerOutOfCircle, self, {p(), o() + kPosition, kTakerRadius});
        if (marker_value(load32(marker)) > 0) {
            if (pressed(*this, p(), 4, self) || pressed(*this, p(), 7, self)) {
                call_cdecl(*this, gva::SetMatchSlot3, self, {p()});
                call_cdecl(*this, gva::SetPlayerState55, self, {o()});
                call_cdecl(*this, gva::ObjSetFlags2, self, {o(), kDoneFlag2});
                set_marker(*this, kTaken, self);
            }
        } else if (load32(marker) == 0) {
            choose_receiver(*this, o(), self);
            call_cdecl(*this, gva::SetPlayerState55, self, {o()});
            call_cdecl(*this, gva::ObjSetFlags2, self, {o(), kDoneFlag2});
            set_marker(*this, kTaken, self);
        }
    } else {
        call_cdecl(*this, gva::DecideDefenderState, self, {p()});
        pad_switch(*this, p(), gva::NearestPlayerToFocus, self);
    }
    if (taken(*this, self)) {
        open_play(*this, self);
        shot(*this, 0, gva::CameraShotViewWordVec6, self);
    }
    return_zero();
}

// (player): the attacking side's pads decide how its last player (s10) takes the restart: role 7
// passes to a receiver (slot 3) with a pass state by distance, a stick push marks the side of the
// aim and kicks at random, role 3 kicks at random; at the timeout s10 kicks (518). All states are
// unforced. Attacking players decide and may hand their pad to the uncontrolled player nearest the
// focus; defenders decide and may pass theirs. The end sets the side modes, not the situation.
GUEST_FUNCTION(Slot10TakeModeHandlerA, 0x0D2336) {
    constexpr GuestVa self = gva::Slot10TakeModeHandlerA;
    frame_enter(16);
    const GuestVa marker = cpu.ebp - 4, s10 = cpu.ebp - 8, t = cpu.ebp - 12, angle = cpu.ebp - 16;
    auto p = [&] { return arg32(0); };
    store32(marker, call_cdecl(*this, gva::GetFlowMarker, self));
    store32(s10, call_cdecl(*this, gva::GetSideLastPlayer, self, {p()}));
    if (call_cdecl(*this, gva::GetAttackingSide, self) == load32(p() + kSide)) {
        call_cdecl(*this, gva::DecidePlayerState, self, {p()});
        if (marker_value(load32(marker)) > 0) {
            pad_switch(*this, p(), gva::NearestUncontrolledToFocus, self);
            if (call_cdecl(*this, gva::ObjTestFlags2, self, {load32(s10), kDoneFlag2}) == 0) {
                if (pressed(*this, p(), 7, self)) {
                    shot(*this, guest::kPassShotFrames, gva::CameraShotViewWordBall, self);
                    // A presser done with the restart hands its pad to the nearest free player of
                    // the side, who becomes the receiver.
                    if (done(*this, p(), self)) {
                        store32(t, call_cdecl(*this, gva::NearestFreePlayerToBall, self, {load32(load32(s10) + kSide)}));
                        if (call_cdecl(*this, gva::IsPlayer, self, {load32(t)}) != 0) {
                            call_cdecl(*this, gva::TransferPlayerControl, self, {load32(t), p(), kNoPad});
                            call_cdecl(*this, gva::SetMatchSlot3, self, {load32(t)});
                        }
                    } else {
                        call_cdecl(*this, gva::SetMatchSlot3, self, {p()});
                    }
                    // With slot 3 still empty s10 kicks as at the timeout: the title would choose
                    // a pass state towards no player.
                    const GuestVa receiver = call_cdecl(*this, gva::GetMatchSlot3Player, self);
                    if (receiver != 0)
                        call_cdecl(*this, gva::PickNearOrRandomState, self, {load32(s10), receiver});
                    else
                        call_cdecl(*this, gva::SetPlayerState, self, {load32(s10), guest::kKickState, 0, 0, 1});
                    call_cdecl(*this, gva::ObjSetFlags2, self, {load32(s10), kDoneFlag2});
                    set_marker(*this, kTaken, self);
                } else if (stick_push(*this, p(), self)) {
                    aim_side_flag(*this, p(), angle, self);
                    guest::random_take(*this, load32(s10), self);
                } else if (pressed(*this, p(), 3, self)) {
                    guest::random_take(*this, load32(s10), self);
                }
            }
        } else if (load32(marker) == 0) {
            call_cdecl(*this, gva::SetPlayerState, self, {load32(s10), guest::kKickState, 0, 0, 1});
            call_cdecl(*this, gva::ObjSetFlags2, self, {load32(s10), kDoneFlag2});
            set_marker(*this, kTaken, self);
            shot(*this, guest::kTimeoutShotFrames, gva::CameraShotFreeKick, self);
        }
    } else {
        call_cdecl(*this, gva::DecideDefenderState, self, {p()});
        pad_switch(*this, p(), gva::NearestPlayerToFocus, self);
    }
    if (taken(*this, self)) side_modes(*this, self);
    return_zero();
}

// (player): the owner's side's pads decide how its last player (s10) takes the restart: role 3
// kicks (522), role 4 passes to the presser as receiver (521), a stick push with no input lock
// marks the side of the aim and kicks forced; at the timeout the owner kicks (522). Defenders
// decide, leave the end area and may pass their pad. With no owner every player counts as the
// other side's (the title would read the side of no record).
GUEST_FUNCTION(Slot10TakeModeHandlerB, 0x0D27AC) {
    constexpr GuestVa self = gva::Slot10TakeModeHandlerB;
    frame_enter(16);
    const GuestVa owner_index = cpu.ebp - 4, marker = cpu.ebp - 8, owner_side = cpu.ebp - 12, angle = cpu.ebp - 16;
    auto p = [&] { return arg32(0); };
    auto s10 = [&] { return call_cdecl(*this, gva::GetSideLastPlayer, self, {p()}); };
    store32(owner_index, call_cdecl(*this, gva::GetBallOwner, self));
    store32(marker, call_cdecl(*this, gva::GetFlowMarker, self));
    const bool has_owner = load32(owner_index) < kPlayerCount;
    if (has_owner)
        store32(owner_side, call_cdecl(*this, gva::GetPlayerSide, self,
                                       {call_cdecl(*this, gva::GetPlayer, self, {load32(owner_index)})}));
    if (has_owner && load32(p() + kSide) == load32(owner_side)) {
        call_cdecl(*this, gva::DecidePlayerState, self, {p()});
        if (marker_value(load32(marker)) > 0) {
            if (pressed(*this, p(), 3, self)) {
                call_cdecl(*this, gva::SetPlayerState, self, {s10(), guest::kKickStateB, 0, 0, 1});
                call_cdecl(*this, gva::ObjSetFlags2, self, {s10(), kDoneFlag2});
                set_marker(*this, kTaken, self);
                shot(*this, guest::kKickShotFrames, gva::CameraShotFreeKick, self);
            } else if (!stick_push(*this, p(), self)) {
                if (pressed(*this, p(), 4, self)) {
                    call_cdecl(*this, gva::SetMatchSlot3, self, {p()});
                    call_cdecl(*this, gva::SetPlayerState, self, {s10(), guest::kPassStateB, 0, 0, 1});
                    call_cdecl(*this, gva::ObjSetFlags2, self, {s10(), kDoneFlag2});
                    set_marker(*this, kTaken, self);
                    shot(*this, guest::kKickShotFrames, gva::CameraShotViewWordBall, self);
                }
            } else if (static_cast<int32_t>(load32(p() + kInputLock)) <= 0) {
                aim_side_flag(*this, p(), angle, self);
                call_cdecl(*this, gva::SetPlayerState, self, {s10(), guest::kKickStateB, 1, 0, 1});
                call_cdecl(*this, gva::ObjSetFlags2, self, {s10(), kDoneFlag2});
                set_marker(*this, kTaken, self);
                shot(*this, guest::kKickShotFrames, gva::CameraShotFreeKick, self);
            }
        } else if (load32(marker) == 0) {
            call_cdecl(*this, gva::SetPlayerState, self,
                       {call_cdecl(*this, gva::GetBallOwnerPlayer, self), guest::kKickStateB, 0, 0, 1});
            set_marker(*this, kTaken, self);
            call_cdecl(*this, gva::ObjSetFlags2, self, {s10(), kDoneFlag2});
            shot(*this, guest::kKickShotFrames, gva::CameraShotFreeKick, self);
        }
    } else {
        call_cdecl(*this, gva::DecideDefenderState, self, {p()});
        call_cdecl(*this, gva::PushPlayerOutOfEndArea, self, {p()});
        pad_switch(*this, p(), gva::NearestPlayerToFocus, self);
    }
    if (taken(*this, self)) open_play(*this, self);
    return_zero();
}

// (player): a player strictly in the ball's half and inside the end area there (within the
// half-width of the centre line, beyond the front line) leaves it through the nearer of the side
// line and the front line (sideways when both are as near), then its node and model follow. A
// player or a ball on x = 0 is never moved.
GUEST_FUNCTION(PushPlayerOutOfEndArea, 0x0D2B65) {
    constexpr GuestVa self = gva::PushPlayerOutOfEndArea;
    frame_enter(8);
    const GuestVa a = cpu.ebp - 4, b = cpu.ebp - 8;
    auto p = [&] { return arg32(0); };
    call_cdecl(*this, gva::AbsF, self, {load32(p() + kPosZ)});
    fsubr(K(guest::kAreaHalfWidth));
    fstp_f32(a);
    call_cdecl(*this, gva::AbsF, self, {load32(p() + kPosX)});
    fsub(K(guest::kAreaFront));
    fstp_f32(b);
    const bool same_half =
        (guest::below_zero(*this, p() + kPosX) && guest::ball_x_outcome(*this, self) == kBelow) ||
        (guest::above_zero(*this, p() + kPosX) && guest::ball_x_outcome(*this, self) == kAbove);
    if (!same_half || !guest::above_zero(*this, a) || !guest::above_zero(*this, b)) {
        frame_leave();
        return ret();
    }
    fld_f32(a);
    const X87Outcome ab = fcomp(loadf32(b));
    if (ab == kBelow || ab == kEqual) {
        guest::add_to(*this, p() + kPosZ, a, guest::below_zero(*this, p() + kPosZ));
    } else {
        const bool low = guest::below_zero(*this, p() + kPosX) && guest::ball_x_outcome(*this, self) == kBelow;
        guest::add_to(*this, p() + kPosX, b, !low);
    }
    call_cdecl(*this, gva::PlaceObjectNode, self, {p()});
    call_cdecl(*this, gva::RunObjectModel, self, {load32(p() + kModel)});
    frame_leave();
    ret();
}
