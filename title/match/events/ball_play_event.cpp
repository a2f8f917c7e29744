// Event 161: the frame at which a player plays the ball away with part p1 and action kind p2. The
// handler decides where the ball goes and who receives it, applies the ball action, releases the
// ball (phase 5, no owner, slot 6 the passer), marks the receiver in slot 3 and hands it control,
// gives it its wait and receiving move, starts the cues and marks an offside receiver when the
// option is on. In match situation 3 the player's second flag bits 1024, 128 and 2048 decide the
// kind (a contact within 20.0 is then needed). Kinds 3..18 choose a branch through the title's
// byte and label tables, every other kind takes the pass with interception planning:
//
//   A  to the marked receiver (slot 3, or slot 4 with bit 1024) at its receiving move's contact
//   B  the upfield kick to x = +-1410, received by the passer's team-mate nearest to that point
//   C  to the receiver (slot 3, or slot 4 with bit 128), then a fixed move, a delayed receive or a
//      turn toward the ball; without a receiver, the forward kick in phases 13 and 14
//   D  to the receiver's model part 0
//
// Every path past the situation-3 tests ends by clearing bits 128, 1024 and 2048; the handler
// returns 0. Each call pushes the handler's own entry as its return address.
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/case_labels.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/ball_action/ball_action_names.h"
#include "title/match/contacts/contacts_names.h"
#include "title/match/events/event_handler.h"
#include "title/match/events/events_names.h"
#include "title/match/events/strike_steps.h"
#include "title/match/logic/logic_names.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// Routines of families above this one: the offside option, the period's ends, the draw.
GUEST_EXTERN(GetFlowOptionB, 0x0E9D36)
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)
GUEST_EXTERN(RandomBelow, 0x0710C0)
// The match audio cues and the title camera's pending shot, beside the match code; the shot of
// the upfield kick.
GUEST_EXTERN(PlayStrikeSound, 0x13E7A8)
GUEST_EXTERN(CuePlayerActionC, 0x13C1D4)
GUEST_EXTERN(SetCameraShotDelay, 0x0A1DB6)
GUEST_EXTERN(SetPendingCameraShot, 0x0A1DC3)
GUEST_EXTERN(CameraShotWideTowardsGoal, 0x09F390)
// The math family's ground angle and scaled sum.
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)
GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)

using namespace player_record;
using guest::strike_steps::kMinusHalfPiBits;
using guest::strike_steps::kNoMarkBits;

namespace guest {
namespace {
// The branch of kinds 3..18: a byte per kind, each an index into four labels.
constexpr GuestVa kKindBytes = 0x08C9CA, kBranchLabels = 0x08C9BA;
constexpr uint32_t kFirstTabledKind = 3, kLastTableIndex = 15;
constexpr GuestVa kCaseMarked = 0x08C171, kCaseUpfield = 0x08C2EF, kCasePlanned = 0x08C3E6, kCasePartZero = 0x08C891;
constexpr GuestVa kBranchCases[] = {kCaseMarked, kCaseUpfield, kCasePlanned, kCasePartZero};

constexpr uint32_t kSituationOverride = 3, kBit128 = 128, kBit1024 = 1024, kBit2048 = 2048;
constexpr float kOverrideRadius = 20.0f;
constexpr uint32_t kKind1024 = 5, kKind128 = 4, kKind2048 = 3;
constexpr uint32_t kReleasePhase = 5, kOffsideOption = 1, kNoOffside = 0xFFFFFFFF;
constexpr uint32_t kWordMarked = 8, kWordUpfield = 5, kWordPlanned = 5, kWordKick = 5, kWordPartZero = 13;
constexpr uint32_t kCueSlot4 = 6, kCueMarked = 2, kCueUpfield = 5, kCuePlanned = 1, kCuePartZero = 3, kSound = 1;
constexpr uint32_t kUpfieldRight = 0x44B04000, kUpfieldLeft = 0xC4B04000;  // 1410.0, -1410.0
constexpr uint32_t kNoShotPhase = 8, kShotCountdown = 0;
constexpr uint32_t kKickPhaseA = 13, kKickPhaseB = 14, kKickKind = 17;
constexpr float kKickLength = 240.0f, kRange = 280.0f, kRadius = 10.0f;
constexpr uint32_t kDrawBound = 10, kFixedMoveFlag = 8, kNoPlanFlag = 1024, kTurnState = 168, kNoRun = 0xFFFFFFFF;
constexpr GuestVa kDrawBase = 0x231F74, kSpeedFactor = 0x231F80, kZero = 0x2311D8;

// The handler's working values: the event's words and the phases read at entry in C++, the
// points, the prediction and the draw in the frame.
struct BallPlay {
    Routine& rt;
    GuestVa self, player;
    uint32_t part, kind, phase, prev_phase;
    GuestVa receiver = 0;
    bool direct_turn = false;
    GuestVa point, difference, direction, prediction, draw;

    BallPlay(Routine& r, GuestVa s, GuestVa ebp)
        : rt(r), self(s), player(0), part(0), kind(0), phase(0), prev_phase(0), point(ebp - 16),
          difference(ebp - 32), direction(ebp - 48), prediction(ebp - 52), draw(ebp - 56) {}
    static constexpr uint32_t kBytes = 56;

    uint32_t call_c(GuestVa target, std::initializer_list<uint32_t> args = {}) {
        return call_cdecl(rt, target, self, args);
    }
    bool is_player(GuestVa record) { return call_c(gva::IsPlayer, {record}) != 0; }
    bool flag2(uint32_t bit) { return call_c(gva::ObjTestFlags2, {player, bit}) != 0; }
    void apply(uint32_t action_kind) { call_c(gva::ApplyBallAction, {player, action_kind, part}); }
    void sound_then_cue(uint32_t cue) {
        call_c(gva::PlayStrikeSound, {kSound});
        call_c(gva::CuePlayerActionC, {cue});
    }

    // Phase 5, slot 6 the passer, nobody owns the ball.
    void release_ball() {
        call_c(gva::SetMatchPhase, {kReleasePhase});
        call_c(gva::SetMatchSlot6, {player});
        call_c(gva::SetBallOwner, {0});
    }
    // +712 = the ball's flight frames less the move's contact frames, truncated.
    void set_receiver_wait() {
        rt.call(gva::GetBallFC8, self);
        rt.fild32(receiver + kPlanFrames);
        rt.fsubp(1);
        rt.call(gva::CrtFloatToInt, self);
        store32(receiver + kPlanFrames, cpu.eax);
    }
    // The receiver's index in +0x130 and a state of 24..27 when it stands offside and the option
    // is on; else -1. The option is asked only for a receiver beyond the defence.
    void mark_offside_receiver() {
        if (call_c(gva::PlayerBeyondDefence, {receiver}) != 0 && call_c(gva::GetFlowOptionB) == kOffsideOption) {
            call_c(gva::SetBallWord130, {load32(receiver + kOwnIndex)});
            call_c(gva::PickState24to27, {receiver});
        } else {
            call_c(gva::SetBallWord130, {kNoOffside});
        }
    }
    void target_from(GuestVa from) { strike_steps::target_from(rt, from, self); }
    void target_at_constant_height() { strike_steps::target_at_constant_height(rt, self); }

    // False when the handler returns at once, the flags kept.
    bool situation_override();
    void marked_receiver();
    void upfield_kick();
    void planned_pass();
    void part_zero_pass();
    void forward_kick();
    void delayed_receive();
    void turn_and_receive();
};

bool BallPlay::situation_override() {
    if (flag2(kBit1024) || flag2(kBit128) || flag2(kBit2048)) {
        if (call_c(gva::PlayerBallContact, {player, part, float_arg(kOverrideRadius)}) == 0) return false;
    }
    if (flag2(kBit1024)) {
        kind = kKind1024;
    } else if (flag2(kBit128)) {
        kind = kKind128;
    } else if (flag2(kBit2048)) {
        receiver = call_c(gva::GetMatchSlot4Player);
        if (!is_player(receiver)) return false;
        call_c(gva::SetMatchSlot3, {receiver});
        if (call_c(gva::PlayerF520Equals, {receiver, kNoMarkBits}) != 0 || call_c(gva::PlayerMovingForward, {receiver}) == 0 ||
            call_c(gva::MeetPointOutOfBounds, {player, receiver}) != 0) {
            call_c(gva::GoalwardDirection, {receiver, direction});
            rt.fstp_f32(receiver + kMoveHeading);
            call_c(gva::DecidePlayerState, {receiver});
        }
        call_c(gva::HandOverControl, {player, receiver, 1});
        kind = kKind2048;
    }
    return true;
}

// Branch A: the receiver's move planned toward the passer sets the target and the wait.
void BallPlay::marked_receiver() {
    receiver = call_c(gva::GetMatchSlot3Player);
    if (flag2(kBit1024)) {
        receiver = call_c(gva::GetMatchSlot4Player);
        call_c(gva::CuePlayerActionC, {kCueSlot4});
    }
    if (!is_player(receiver)) return;
    call_c(gva::SetMatchSlot3, {receiver});
    call_c(gva::Vec4Set, {receiver + kStep, 0, 0, 0});
    store32(receiver + kMoveHeading, kNoMarkBits);
    store32(receiver + kMarkB, kNoMarkBits);
    store32(receiver + kHeading, load32(receiver + kAltHeading));
    call_c(gva::SetUpAnimatedActionTowardB, {player, receiver, point});
    target_from(point);
    apply(kind);
    set_receiver_wait();
    call_c(gva::HandOverControl, {player, receiver, 1});
    sound_then_cue(kCueMarked);
    release_ball();
    call_c(gva::SetBallWord128, {kWordMarked});
    mark_offside_receiver();
}

// Branch B: toward the end the passer's side attacks; no wait, no marks, no offside test.
void BallPlay::upfield_kick() {
    const uint32_t s = call_c(gva::PeriodSwapsEnds) == 0 ? 1 : 0;
    const uint32_t x = load32(player + kSide) == s ? kUpfieldLeft : kUpfieldRight;
    push32(0);
    rt.call(gva::GetMatchConstF, self);
    anim_event::push_st0(rt);
    push32(x);
    push32(call_c(gva::GetBallVec6));
    rt.call(gva::Vec4Set, self);
    pop_args(16);
    receiver = call_c(gva::NearestSidePlayerToBallVec6, {player});
    if (is_player(receiver)) {
        call_c(gva::SetMatchSlot3, {receiver});
        call_c(gva::HandOverControl, {player, receiver, 1});
    }
    release_ball();
    apply(kind);
    call_c(gva::SetBallWord128, {kWordUpfield});
    sound_then_cue(kCueUpfield);
    if (call_c(gva::GetPrevMatchPhase) != kNoShotPhase) {
        call_c(gva::SetCameraShotDelay, {kShotCountdown});
        call_c(gva::SetPendingCameraShot, {gva::CameraShotWideTowardsGoal});
    }
}

// Branch D: the target is the receiver's part 0 at the constant height; +712 keeps what it held.
void BallPlay::part_zero_pass() {
    receiver = call_c(gva::GetMatchSlot3Player);
    if (!is_player(receiver)) return;
    call_c(gva::GetModelPartPos, {receiver, 0, call_c(gva::GetBallVec6)});
    target_at_constant_height();
    release_ball();
    apply(kind);
    set_receiver_wait();
    sound_then_cue(kCuePartZero);
    call_c(gva::SetBallWord128, {kWordPartZero});
    mark_offside_receiver();
}

// Without a receiver: kind 17 to 240 along the passer's direction H.
void BallPlay::forward_kick() {
    const GuestVa h = call_c(gva::PlayerVec348Addr, {player});
    const GuestVa from = call_c(gva::PlayerPositionAddr, {player});
    call_c(gva::Vec3AddScaled, {call_c(gva::GetBallVec6), from, h, float_arg(kKickLength)});
    target_at_constant_height();
    apply(kKickKind);
    release_ball();
    call_c(gva::SetBallWord128, {kWordKick});
}

// The receiver waits the prediction less its move's contact frames, facing from the reception
// point toward the predicted point, and takes control; the ball keeps its first flight.
void BallPlay::delayed_receive() {
    rt.fld_f32(prediction);
    rt.fild32(receiver + kPlanFrames);
    rt.fsubp(1);
    rt.call(gva::CrtFloatToInt, self);
    store32(receiver + kPlanFrames, cpu.eax);
    call_c(gva::Vec3Sub, {difference, receiver + kTarget, point});
    call_c(gva::Vec3AngleXZ, {difference});
    rt.fstp_f32(receiver + kMoveHeading);
    call_c(gva::Vec4Set, {receiver + kVecF, kMinusHalfPiBits, load32(receiver + kMoveHeading), 0});
    call_c(gva::HandOverControl, {player, receiver, 1});
    store32(receiver + kWord584, kNoRun);
}

// The receiver faces the ball in state 168, its move drawn by the passer's sector sets the target
// and the wait, and the ball is played a second time.
void BallPlay::turn_and_receive() {
    const GuestVa from = receiver + kPosition;
    call_c(gva::Vec3Sub, {difference, call_c(gva::GetBallState), from});
    call_c(gva::Vec3AngleXZ, {difference});
    anim_event::push_st0(rt);
    push32(receiver);
    rt.call(gva::SetPlayerHeading, self);
    pop_args(8);
    call_c(gva::SetPlayerState, {receiver, kTurnState, 0, 0, 1});
    call_c(gva::SetUpAnimatedActionToward, {player, receiver, point, 0});
    target_from(point);
    target_at_constant_height();
    apply(kind);
    set_receiver_wait();
}

// Branch C.
void BallPlay::planned_pass() {
    if (!is_player(player)) return;
    if (flag2(kBit128)) {
        receiver = call_c(gva::GetMatchSlot4Player);
        call_c(gva::CuePlayerActionC, {kCueSlot4});
    } else {
        receiver = call_c(gva::GetMatchSlot3Player);
    }
    if (!is_player(receiver)) {
        if (prev_phase == kKickPhaseA || phase == kKickPhaseA || phase == kKickPhaseB) forward_kick();
        return;
    }
    call_c(gva::SetMatchSlot3, {receiver});
    target_from(call_c(gva::PlayerPositionAddr, {receiver}));
    target_at_constant_height();
    call_c(gva::SetPlayerF520, {receiver, kNoMarkBits});
    call_c(gva::SetPlayerF524, {receiver, kNoMarkBits});
    call_c(gva::Vec4Set, {call_c(gva::PlayerVec284Addr, {receiver}), 0, 0, 0});
    release_ball();
    call_c(gva::SetBallWord128, {kWordPlanned});
    apply(kind);
    sound_then_cue(kCuePlanned);
    if (call_c(gva::ObjTestFlags, {player, kFixedMoveFlag}) != 0) {
        call_c(gva::SetUpAnimatedActionToward, {player, receiver, point, 1});
        target_from(point);
        target_at_constant_height();
        apply(kind);
        set_receiver_wait();
        return;
    }
    // prediction = PredictBallInterception(receiver, +516 K, 280.0, 10.0, +268, +464, draw + K').
    store32(draw, call_c(gva::RandomBelow, {kDrawBound}));
    rt.fild32(draw);
    rt.fadd(K(kDrawBase));
    anim_event::push_st0(rt);
    push32(receiver + kTime464);
    push32(receiver + kTarget);
    push32(float_arg(kRadius));
    push32(float_arg(kRange));
    rt.fld_f32(receiver + kSpeed);
    rt.fmul(K(kSpeedFactor));
    anim_event::push_st0(rt);
    push32(receiver);
    rt.call(gva::PredictBallInterception, self);
    pop_args(28);
    rt.fstp_f32(prediction);
    call_c(gva::RoundToInt, {load32(receiver + kTime464)});
    rt.fstp_f32(receiver + kTime464);
    rt.fld_f32(receiver + kTime464);
    if (rt.fcomp(K(kZero)) == kAbove && call_c(gva::ObjTestFlags, {receiver, kNoPlanFlag}) == 0) {
        call_c(gva::SetUpAnimatedAction, {player, receiver, point});
        rt.fild32(receiver + kPlanFrames);
        rt.fadd(loadf32(receiver + kTime464));
        if (rt.fcomp(loadf32(prediction)) == kBelow) delayed_receive();
        else direct_turn = true;
    } else {
        direct_turn = true;
    }
    if (direct_turn) turn_and_receive();
    mark_offside_receiver();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(OnAnimEvent161, 0x08BF7C) {
    using guest::BallPlay;
    frame_enter(BallPlay::kBytes);
    BallPlay b(*this, gva::OnAnimEvent161, cpu.ebp);
    b.player = guest::anim_event::owner(*this, b.self);
    b.part = guest::anim_event::param(1);
    b.phase = b.call_c(gva::GetMatchPhase);
    b.prev_phase = b.call_c(gva::GetPrevMatchPhase);
    b.kind = guest::anim_event::param(2);
    b.call_c(gva::SetPlayerField696, {b.player, 0});
    if (b.call_c(gva::GetMatchSituation) == guest::kSituationOverride && !b.situation_override()) {
        return guest::anim_event::leave_zero();
    }
    const uint32_t k = b.kind - guest::kFirstTabledKind;
    const GuestVa label = k > guest::kLastTableIndex ? guest::kCasePlanned
                                                     : jump_table_entry(guest::kBranchLabels, load8(guest::kKindBytes + k));
    switch (guest::case_index(label, guest::kBranchCases)) {
        case 0: b.marked_receiver(); break;
        case 1: b.upfield_kick(); break;
        case 2: b.planned_pass(); break;
        case 3: b.part_zero_pass(); break;
        default:
            frame_leave();
            return jump_indirect(label);
    }
    b.call_c(gva::ObjClearFlags2, {b.player, guest::kBit128});
    b.call_c(gva::ObjClearFlags2, {b.player, guest::kBit1024});
    b.call_c(gva::ObjClearFlags2, {b.player, guest::kBit2048});
    guest::anim_event::leave_zero();
}
