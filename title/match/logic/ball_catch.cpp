// The mode handler of a player who can take the ball into possession on contact. Each frame: the
// defending movement decision and the pad's switch of players; two early contacts (a flagged
// player's touch, the first phase-6 touch); the pad's actions (a timed special move and three
// more, each stronger for a share of the side meter); without one, a timed interception planned
// for the side's player nearest to the ball's target point on button role 3, and the clock of a
// running plan; then the catch in phases 2 and 3, the hold in phase 5 and the late phase-6 touch.
// The match phase and the ball mode are read once at entry and every step tests those copies
// (the end of a plan alone reads the phase again). Each call pushes the handler's own entry as
// its return address; the handler returns 0.
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/case_labels.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/ball_action/ball_action_names.h"
#include "title/match/contacts/contacts_names.h"
#include "title/match/keeper/keeper_names.h"
#include "title/match/logic/logic_fields.h"
#include "title/match/logic/logic_names.h"
#include "title/match/logic/logic_steps.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"
#include "title/text/match_helpers_names.h"

// Routines of families above this one: the side meters, team ids, frame step and rate scale, the
// side counter of holds and the draw.
GUEST_EXTERN(SideMeterAtLeast, 0x0E9DEF)
GUEST_EXTERN(AddSideMeter, 0x0E9D64)
GUEST_EXTERN(GetSideTeamId, 0x0EA565)
GUEST_EXTERN(GetFrameStep, 0x0E9C77)
GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)
GUEST_EXTERN(IncFlowSideCount4, 0x0EA894)
GUEST_EXTERN(RandomBelow, 0x0710C0)
// The team records' rating factor, the possession cues and the title camera's pending shot,
// beside the match code; the shot of a ball taken.
GUEST_EXTERN(TeamStatFactor1, 0x15B1D5)
GUEST_EXTERN(PlayPossessionChangeCues, 0x13AC9A)
GUEST_EXTERN(PlayPossessionCues, 0x13B4B6)
GUEST_EXTERN(SetCameraShotDelay, 0x0A1DB6)
GUEST_EXTERN(SetPendingCameraShot, 0x0A1DC3)
GUEST_EXTERN(CameraShotViewWordBall, 0x09C026)
// The math family's ground angle.
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

using namespace player_record;

namespace guest {
namespace {
constexpr uint32_t kSituationQuiet = 26, kPlanPhase = 5;
constexpr uint32_t kRoleTap = 0, kRoleStrong = 1, kRolePlan = 3, kRoleSwitch = 4, kRoleFive = 5, kRoleSix = 6,
                   kRoleSeven = 7;
constexpr uint32_t kTimedFlag = logic_fields::kTimedFlag, kNoSpecialFlag = 0x80000000;
constexpr uint32_t kFlaggedContact = 0x02000000, kEarlyContact = 0x20000000;
constexpr uint32_t kSpecialState = 31, kSpecialMoveMode = 8, kSpecialFrames = 62;
constexpr float kSpecialCost = 50.0f, kSixCost = 50.0f, kFiveSevenCost = 30.0f, kClearRadius = 120.0f;
constexpr GuestVa kBallNear = 0x2313D0;
constexpr uint32_t kTakePhase = 2, kNoPart = 0xFFFFFFFF, kFlaggedKind = 9, kDeflectKind = 12, kQuietKind = 16;
constexpr uint32_t kTooFastState = 269, kTakeLock = 8, kNoOwner = 0xFFFFFFFF;
constexpr float kTouchRadius = 20.0f, kCatchRadius = 25.0f, kHoldBase = 24.0f, kRadiusSpan = 3.0f;
constexpr uint32_t kPart0 = 0, kPart19 = 19;
constexpr GuestVa kFastFactor = 0x23128C, kCatchSlowFactor = 0x23236C, kHoldSlowFactor = 0x232398,
                  kHeightLimit = 0x231AD4, kLiftFactor = 0x2313D8;
// The interception plan: the prediction's factors and limits, the roll and the four bodies of the
// side setting's threshold, through the jump table at 0x0D01B0.
constexpr GuestVa kPlanSpeedFactor = 0x2322B8, kPlanRateFactor = 0x23128C, kPlanLeast = 0x2311D8,
                  kPlanLeastHeight = 0x2322BC;
constexpr float kPlanRange = 250.0f, kPlanRadius = 100.0f, kRollSpan = 5.0f;
constexpr uint32_t kRollBound = 100, kLastSetting = 3, kRollShortening = 6, kNoRun = 0xFFFFFFFF;
constexpr GuestVa kSettingBodies = 0x0D01B0;
struct RollBody {
    GuestVa label;
    GuestVa bonus;  // 0: none
    float base;
};
constexpr RollBody kRollBodies[4] = {
    {0x0CFC0C, 0, 50.0f}, {0x0CFC55, 0x231210, 60.0f}, {0x0CFCB6, 0x231AD4, 70.0f}, {0x0CFD14, 0x23207C, 80.0f}};

// The handler's working values: the record, its index, the phase and mode read at entry; the
// difference vector, the speed, the prediction and the roll in the frame.
struct BallCatch {
    Routine& rt;
    GuestVa self, p;
    uint32_t idx = 0, phase = 0, mode = 0;
    GuestVa d, speed, t, roll, r;

    BallCatch(Routine& routine, GuestVa s, GuestVa record, GuestVa ebp)
        : rt(routine), self(s), p(record), d(ebp - 16), speed(ebp - 20), t(ebp - 24), roll(ebp - 28), r(ebp - 32) {}
    static constexpr uint32_t kBytes = 32;

    uint32_t call_c(GuestVa target, std::initializer_list<uint32_t> args = {}) {
        return call_cdecl(rt, target, self, args);
    }
    uint32_t side() const { return load32(p + kSide); }
    static uint32_t role(uint32_t n) { return load32(logic_fields::kButtonRoles + 4 * n); }
    bool pressed(uint32_t n) { return call_c(gva::PlayerButtonTestA, {p, role(n)}) != 0; }
    bool held(uint32_t n) { return call_c(gva::PlayerButtonTestB, {p, role(n)}) != 0; }
    bool flags(uint32_t mask) { return call_c(gva::ObjTestFlags, {p, mask}) != 0; }
    bool planning() { return call_c(gva::IsPlayerField696Set, {p}) != 0; }
    bool meter(float amount) { return call_c(gva::SideMeterAtLeast, {side(), float_arg(amount)}) != 0; }
    void spend(float amount) { call_c(gva::AddSideMeter, {side(), float_arg(-amount)}); }
    bool mode_is(std::initializer_list<uint32_t> modes) const {
        for (uint32_t m : modes)
            if (mode == m) return true;
        return false;
    }
    // st(0) = TeamStatFactor1(the team of the side, base, span).
    void team_factor(uint32_t of_side, float base, float span) {
        call_c(gva::TeamStatFactor1, {call_c(gva::GetSideTeamId, {of_side}), float_arg(base), float_arg(span)});
    }
    // PlayerBallContact(P, part, st(0)), the radius popped.
    bool contact_within_st0(uint32_t part) {
        const uint32_t radius = logic_steps::st0_word(rt);
        return call_c(gva::PlayerBallContact, {p, part, radius}) != 0;
    }
    bool contact(uint32_t part, float radius) {
        return call_c(gva::PlayerBallContact, {p, part, float_arg(radius)}) != 0;
    }
    void play(uint32_t kind) {
        call_c(gva::SetMatchPhase, {kTakePhase});
        call_c(gva::ApplyBallAction, {p, kind, kNoPart});
    }
    // The ball's speed v (kept as a float) above `factor` x the frame step, and not above `slow`
    // x the frame step; a NaN is never above.
    void ball_speed() {
        call_c(gva::Vec3Length, {call_c(gva::GetBallVec9)});
        rt.fstp_f32(speed);
    }
    bool speed_above(GuestVa factor) {
        rt.call(gva::GetFrameStep, self);
        rt.fmul(K(factor));
        return rt.fcomp(loadf32(speed)) == kBelow;
    }
    bool ball_high() {
        rt.call(gva::GetBallY, self);
        return rt.fcomp(K(kHeightLimit)) == kAbove;
    }

    void flagged_contact();
    void phase6_touch();
    bool pad_action();
    void special_move();
    void role_action(uint32_t n);
    bool plan_interception();
    void plan_clock();
    void take_velocity();
    void take_on_catch();
    void take_on_hold();
    void deflect() {
        play(kDeflectKind);
        call_c(gva::ReleaseSlot3And4Players);
    }
    void catch_hold_or_touch();
};

void BallCatch::flagged_contact() {
    if (phase == 4 || phase == 3 || phase == 14 || mode == 9 || mode == 14 || !flags(kFlaggedContact)) return;
    team_factor(side(), kCatchRadius, kRadiusSpan);
    if (contact_within_st0(kPart0)) {
        play(kFlaggedKind);
        call_c(gva::ReleaseSlot3And4Players);
    }
}

void BallCatch::phase6_touch() {
    call_c(gva::ReleaseSlot3And4Players);
    if (mode != kQuietKind) {
        call_c(gva::ResetOpposingLastPlayerMove);
        play(kDeflectKind);
    }
    call_c(gva::PickMoveTowardBallVec5, {p});
}

void BallCatch::special_move() {
    store32(p + logic_fields::kTapCount, 0);
    store32(p + logic_fields::kTapFrames, 0);
    if (!meter(kSpecialCost)) return;
    spend(kSpecialCost);
    call_c(gva::SetPlayerState, {p, kSpecialState, 0, 0, 1});
    push32(load32(p + kAltHeading));
    rt.call(gva::WrapAngle, self);
    pop_args(4);
    const uint32_t heading = logic_steps::st0_word(rt);
    call_c(gva::SetPlayerHeading, {p, heading});
    store32(p + kSteerMode, kSpecialMoveMode);
    store32(p + logic_fields::kTimedCount, kSpecialFrames);
    call_c(gva::ObjSetFlags, {p, kTimedFlag});
}

// Roles 6, 5 and 7: the stronger form when role 1 is held and the meter has the cost, else the
// plain one; the heading then takes the body angle. Role 6 in phase 2 close to a ball with no
// opponent around it picks no state.
void BallCatch::role_action(uint32_t n) {
    bool pick = true;
    if (n == kRoleSix) {
        call_c(gva::Vec3Sub, {d, call_c(gva::GetBallState), p + kPosition});
        if (phase == 2) {
            call_c(gva::Vec3Length, {d});
            if (rt.fcomp(K(kBallNear)) == kBelow &&
                call_c(gva::CountOpponentsWithin, {p, call_c(gva::GetBallState), float_arg(kClearRadius)}) == 0)
                pick = false;
        }
    }
    if (pick) {
        const float cost = n == kRoleSix ? kSixCost : kFiveSevenCost;
        const GuestVa strong = n == kRoleSix ? gva::PickState233to235 : n == kRoleFive ? gva::SetPlayerState242 : gva::PickState238to241;
        const GuestVa plain = n == kRoleSix ? gva::PickState236or237 : n == kRoleFive ? gva::PickState243or244 : gva::PickState230to232;
        if (held(kRoleStrong) && meter(cost)) {
            spend(cost);
            call_c(strong, {p});
        } else {
            call_c(plain, {p});
        }
    }
    store32(p + kHeading, load32(p + kAltHeading));
}

// The first pad action that applies; false when none does.
bool BallCatch::pad_action() {
    if ((load_s32(p + logic_fields::kTapCount) > 1 && load_s32(p + kInputLock) <= 0) ||
        (held(kRoleStrong) && pressed(kRoleTap) && !flags(kNoSpecialFlag))) {
        special_move();
        return true;
    }
    for (const uint32_t n : {kRoleSix, kRoleFive, kRoleSeven}) {
        if (pressed(n)) {
            role_action(n);
            return true;
        }
    }
    return false;
}

// The timed interception of the side's player q nearest to vector 6 (P itself possibly). False
// when the side setting's table sends the handler elsewhere (an address none of the bodies has).
bool BallCatch::plan_interception() {
    const GuestVa q = call_c(gva::NearestSidePlayerToBallVec6, {p});
    if (call_c(gva::IsPlayer, {q}) == 0) return true;
    // t = PredictBallInterception(q, K2 +516, 250.0, 100.0, +268, +464, K3 rate scale).
    rt.call(gva::GetFrameRateScale, self);
    rt.fmul(K(kPlanRateFactor));
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    push32(q + kTime464);
    push32(q + kTarget);
    push32(float_arg(kPlanRadius));
    push32(float_arg(kPlanRange));
    rt.fld_f32(kPlanSpeedFactor);
    rt.fmul(loadf32(q + kSpeed));
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    push32(q);
    rt.call(gva::PredictBallInterception, self);
    pop_args(28);
    rt.fstp_f32(t);
    rt.fld_f32(t);
    if (rt.fcomp(K(kPlanLeast)) & (kBelow | kUnordered)) return true;
    rt.fld_f32(q + kTarget + 4);
    if (!(rt.fcomp(K(kPlanLeastHeight)) & kAbove)) return true;
    call_c(gva::SetPlayerField696, {q, 1});
    call_c(gva::Vec3Sub, {d, q + kTarget, q + kPosition});
    call_c(gva::Vec3AngleXZ, {d});
    rt.fstp_f32(q + kMoveHeading);
    logic_steps::orient(rt, q, load32(q + kMoveHeading), self);
    call_c(gva::PlanSectorMove, {q});
    store32(q + kWord584, kNoRun);
    rt.fld_f32(t);
    rt.call(gva::CrtFloatToInt, self);
    store32(q + kPlanFrames, cpu.eax - load32(q + kPlanFrames));
    store32(roll, call_c(gva::RandomBelow, {kRollBound}));
    rt.fild32(roll);
    rt.fstp_f32(r);
    const uint32_t s = call_c(gva::GetMatchSideWord20, {load32(q + kSide)});
    if (s > kLastSetting) return true;
    const GuestVa label = jump_table_entry(kSettingBodies, s);
    int body = -1;
    for (int i = 0; i < 4; ++i)
        if (kRollBodies[i].label == label) body = i;
    if (body < 0) {
        frame_leave();
        rt.jump_indirect(label);
        return false;
    }
    const RollBody& b = kRollBodies[body];
    if (b.bonus != 0 && (mode == 14 || mode == 8)) {
        rt.fld_f32(b.bonus);
        rt.fadd(loadf32(r));
        rt.fstp_f32(r);
    }
    call_c(gva::TeamStatFactor1, {call_c(gva::GetSideTeamId, {load32(q + kSide)}), float_arg(b.base), float_arg(kRollSpan)});
    if (rt.fcomp(loadf32(r)) == kBelow) store32(q + kPlanFrames, load32(q + kPlanFrames) - kRollShortening);
    return true;
}

// A running plan's frames (+584 against its travel time) and the planned state's countdown.
void BallCatch::plan_clock() {
    if (mode_is({5, 6, 19, 9, 14, 8}) && planning()) {
        store32(p + kWord584, load32(p + kWord584) + 1);
        rt.fild32(p + kWord584);
        if (rt.fcomp(loadf32(p + kTime464)) == kAbove) {
            call_c(gva::SetPlayerF520, {p, kNoAngleBits});
            call_c(gva::SetPlayerF524, {p, kNoAngleBits});
        }
    }
}

// The ball's velocity = (P's vx, K9 ball vy, P's vz, 1.0), the arguments taken last first.
void BallCatch::take_velocity() {
    push32(p);
    rt.call(gva::GetPlayerVec284Z, self);
    pop_args(4);
    const uint32_t z = logic_steps::st0_word(rt);
    rt.call(gva::GetBallVec9Y, self);
    rt.fmul(K(kLiftFactor));
    const uint32_t y = logic_steps::st0_word(rt);
    push32(p);
    rt.call(gva::GetPlayerVec284X, self);
    pop_args(4);
    const uint32_t x = logic_steps::st0_word(rt);
    call_c(gva::Vec4Set, {call_c(gva::GetBallVec9), x, y, z});
}

void BallCatch::take_on_catch() {
    take_velocity();
    call_c(gva::ReleaseSlot3And4Players);
    call_c(gva::TakeControlFromNearestMate, {p});
    call_c(gva::SetModesByOwnerSide);
    call_c(gva::ClearHandOverWords);
    store32(p + kPadPrevious, load32(p + kPadHeld));
    store32(p + kInputLock, kTakeLock);
    call_c(gva::PlayPossessionChangeCues, {idx, 1});
    call_c(gva::SetCameraShotDelay, {0});
    call_c(gva::SetPendingCameraShot, {gva::CameraShotViewWordBall});
}

void BallCatch::take_on_hold() {
    take_velocity();
    call_c(gva::TakeControlFromNearestMate, {p});
    call_c(gva::SetModesByOwnerSide);
    call_c(gva::ClearHandOverWords);
    call_c(gva::ReleaseSlot3And4Players);
    store32(p + kPadPrevious, load32(p + kPadHeld));
    store32(p + kInputLock, kTakeLock);
    call_c(gva::PlayPossessionCues, {idx});
    call_c(gva::IncFlowSideCount4, {side() == 0 ? 1u : 0u});
    call_c(gva::SetCameraShotDelay, {0});
    call_c(gva::SetPendingCameraShot, {gva::CameraShotViewWordBall});
}

// The catch of phases 2 and 3, the phase-5 hold, the late phase-6 touch: the first whose entry
// holds ends the call.
void BallCatch::catch_hold_or_touch() {
    if ((phase == 2 || (phase == 3 && call_c(gva::GetBallOwner) == kNoOwner)) && !planning() &&
        contact(kPart19, kCatchRadius)) {
        ball_speed();
        if (speed_above(kFastFactor)) {
            play(kDeflectKind);
            call_c(gva::SetPlayerState, {p, kTooFastState, 0, 0, 1});
        } else if (!speed_above(kCatchSlowFactor) || !ball_high()) {
            take_on_catch();
        } else {
            play(kDeflectKind);
        }
        return;
    }
    if (phase == 5) {
        team_factor(side(), kHoldBase, kRadiusSpan);
        if (!contact_within_st0(kPart0)) return;
        ball_speed();
        if (speed_above(kFastFactor)) deflect();
        else if (!speed_above(kHoldSlowFactor) || !ball_high()) take_on_hold();
        else deflect();
        return;
    }
    if (phase == 6 && mode != 8 && mode != 14 && contact(kPart0, kTouchRadius)) phase6_touch();
}
}  // namespace
}  // namespace guest

// (record): 0.
GUEST_FUNCTION(BallCatchModeHandler, 0x0CF52A) {
    using guest::BallCatch;
    frame_enter(BallCatch::kBytes);
    BallCatch h(*this, gva::BallCatchModeHandler, arg32(0), cpu.ebp);
    const auto leave = [&] {
        cpu.eax = 0;
        frame_leave();
        ret();
    };
    h.idx = load32(h.p + kOwnIndex);
    h.phase = h.call_c(gva::GetMatchPhase);
    h.mode = h.call_c(gva::GetBallMode);
    if (h.call_c(gva::GetMatchSituation) == guest::kSituationQuiet) return leave();
    if (h.planning() && h.call_c(gva::GetMatchPhase) != guest::kPlanPhase && h.mode != 14 && h.mode != 8) {
        h.call_c(gva::SetPlayerField696, {h.p, 0});
        h.call_c(gva::ClearPlayerFields704And712, {h.p});
    }
    h.call_c(gva::DecideDefenderState, {h.p});
    if (h.pressed(guest::kRoleSwitch) && !h.flags(guest::kTimedFlag) && h.call_c(gva::PlayerIsControlled, {h.p}) != 0)
        h.call_c(gva::TransferPlayerControl, {h.call_c(gva::NearestPlayerToFocus, {h.p}), h.p, 0xFFFFFFFF});
    h.flagged_contact();
    if (h.phase == 6 && h.flags(guest::kEarlyContact) && h.contact(guest::kPart0, guest::kTouchRadius)) h.phase6_touch();
    if (h.call_c(gva::ObjTestFlags2, {h.p, logic_fields::kBusyFlag2}) != 0) return leave();
    if (!h.pad_action()) {
        const bool plan_mode = (h.phase == 2 && (h.mode == 14 || h.mode == 8)) ||
                               (h.phase == 5 && (h.mode == 6 || h.mode == 19 || h.mode == 5));
        if (h.pressed(guest::kRolePlan) && plan_mode && !h.planning()) {
            if (!h.plan_interception()) return;
        } else {
            h.plan_clock();
        }
        if (load_s32(h.p + kPlanState) > 0) {
            store32(h.p + kPlanFrames, load32(h.p + kPlanFrames) - 1);
            if (load_s32(h.p + kPlanFrames) < 0 && h.planning()) {
                h.call_c(gva::SetPlayerState, {h.p, load32(h.p + kPlanState), 0, 0, 1});
                h.call_c(gva::ClearPlayerFields704And712, {h.p});
            }
        }
    }
    h.catch_hold_or_touch();
    leave();
}
