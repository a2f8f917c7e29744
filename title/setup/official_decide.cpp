// The official's decision on a challenge, and the steering of a record by its move kind.
// The decision is a chain of gates (two players, an official free of gestures, open play, a
// challenge near the challenged player's goal end but outside its wide end zone, the menu's
// share of challenges considered) and then a draw against the caller's chance, scaled for the
// central end zone and by the table entry of the title's word and rounded; every gate returns
// before the draws after it. The steering turns a move kind and heading into a speed, a velocity,
// a rotation triple and a state; with no heading and no mark the record faces the ball and stands.
// Each call pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/math_names.h"
#include "title/setup/official_names.h"
#include "title/setup/official_steps.h"

GUEST_EXTERN(SinFast, 0x068240)            // (angle) -> st(0)
GUEST_EXTERN(CosFast, 0x067897)            // (angle) -> st(0)
GUEST_EXTERN(Vec3Scale, 0x06E672)          // (out, v, s)
GUEST_EXTERN(Vec3SubNormalize, 0x06E7FC)   // (out, a, b)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)        // (v) -> st(0)

// Routines of families above this one and beside it: named here rather than by including their
// headers.
GUEST_EXTERN(RandomBelow, 0x0710C0)
GUEST_EXTERN(GetFrameStep, 0x0E9C77)       // -> st(0)
GUEST_EXTERN(GetFlowOptionA, 0x0E9F3F)     // -> the share of challenges considered, 0..100
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)
GUEST_EXTERN(GetMatchSituation, 0x08AF60)
GUEST_EXTERN(ObjTestFlags2, 0x08AF80)
GUEST_EXTERN(GetBallState, 0x097C2B)
GUEST_EXTERN(PlayerInWideEndZone, 0x0DC121)     // (player) -> 1 in the wide zone of its goal end
GUEST_EXTERN(PlayerInCentralEndZone, 0x0DC45A)  // (player) -> 1 in the central zone of it
GUEST_EXTERN(IsPlayer, 0x0DC99A)
GUEST_EXTERN(PlayerF520Equals, 0x0DCCB6)   // (record, f32) -> 1 when +520 equals it
GUEST_EXTERN(PlayerF524Equals, 0x0DCD97)   // (record, f32) -> 1 when +524 equals it
GUEST_EXTERN(TargetSectorByHeading, 0x0DD9DE)  // (record, target, from) -> sector 0..3
GUEST_EXTERN(SetPlayerState, 0x0DDE1E)
GUEST_EXTERN(RoundToInt, 0x0DE377)         // (f32) -> st(0), a whole number

namespace guest {
void official_steps::heading_direction(Routine& rt, GuestVa out, uint32_t angle, GuestVa self) {
    push32(angle);
    rt.call(gva::CosFast, self);
    pop_args(4);
    official_steps::push_st0(rt);
    push32(0);
    push32(angle);
    rt.call(gva::SinFast, self);
    pop_args(4);
    official_steps::push_st0(rt);
    push32(out);
    rt.call(gva::Vec4Set, self);
    pop_args(16);
}

namespace {
using namespace official;
// The decision: the distance from the goal end, the chance factors, the table and its index.
constexpr GuestVa kDecisionDistance = 0x2322DC, kCentralFactor = 0x232274, kFactor15 = 0x232020,
                  kFactor8 = 0x23EFA4;
constexpr GuestVa kChanceTable = 0x2B4E94, kChanceIndex = 0x389ADC;
constexpr uint32_t kGoalX = 0x44E10000, kMinusGoalX = 0xC4E10000;  // +-1800
constexpr uint32_t kOpenPlay = 3, kPercent = 100;
// The steering: speed factors, the rotation triple's first float (-pi/2) and the states.
constexpr GuestVa kMiddleSpeed = 0x23EFA8, kFarSpeed = 0x232568, kNearSpeed = 0x231FCC;
constexpr uint32_t kPitch = 0xBFC90FDB;
constexpr uint32_t kNearStates[4] = {34, 36, 37, 35}, kMiddleStates[4] = {327, 329, 332, 335};
constexpr uint32_t kFarState = 327, kStanding = 10;

// The chance argument times the factor at k.
void scale_chance(Routine& rt, GuestVa k) {
    rt.fld_f32(arg_addr(2));
    rt.fmul(K(k));
    rt.fstp_f32(arg_addr(2));
}

// The frame step times the factor at k, into out.
void step_times(Routine& rt, GuestVa k, GuestVa out, GuestVa self) {
    rt.call(gva::GetFrameStep, self);
    rt.fmul(K(k));
    rt.fstp_f32(out);
}

void set_state(Routine& rt, GuestVa record, uint32_t state, GuestVa self) {
    call_cdecl(rt, gva::SetPlayerState, self, {record, state, 0, 0, 1});
}

void set_rotation(Routine& rt, GuestVa record, GuestVa self) {
    call_cdecl(rt, gva::Vec4Set, self, {record + kRotation, kPitch, load32(record + kMoveHeading), 0});
}
}  // namespace
}  // namespace guest

// (challenger, challenged, chance) -> 1 when the official penalises the challenge. The chance
// slot is scaled in place.
GUEST_FUNCTION(ExtraPlayerDecide, 0x12EAAD) {
    constexpr GuestVa self = gva::ExtraPlayerDecide;
    frame_enter(36);
    const GuestVa goal = cpu.ebp - 16, d = cpu.ebp - 28, draw = cpu.ebp - 32;
    uint32_t result = 0;
    const uint32_t swap = call_cdecl(*this, gva::PeriodSwapsEnds, self, {}) != 0 ? 1 : 0;
    const uint32_t gx = load32(arg32(1) + kSide) != swap ? kMinusGoalX : kGoalX;
    const GuestVa official = call_cdecl(*this, gva::GetExtraPlayer, self, {0});
    auto gates_pass = [&] {
        if (call_cdecl(*this, gva::IsPlayer, self, {arg32(0)}) == 0) return false;
        if (call_cdecl(*this, gva::IsPlayer, self, {arg32(1)}) == 0) return false;
        if (call_cdecl(*this, gva::ObjTestFlags2, self, {official, kBusy}) != 0) return false;
        if (call_cdecl(*this, gva::GetMatchSituation, self, {}) != kOpenPlay) return false;
        call_cdecl(*this, gva::Vec4Set, self, {goal, gx, 0, 0});
        call_cdecl(*this, gva::Vec3Sub, self, {d, goal, arg32(1) + kPosition});
        call_cdecl(*this, gva::Vec3Length, self, {d});
        if (fcomp(K(kDecisionDistance)) == kAbove) return false;
        if (call_cdecl(*this, gva::PlayerInWideEndZone, self, {arg32(1)}) != 0) return false;
        const int32_t r = static_cast<int32_t>(call_cdecl(*this, gva::RandomBelow, self, {kPercent}));
        return r < static_cast<int32_t>(call_cdecl(*this, gva::GetFlowOptionA, self, {}));
    };
    if (gates_pass()) {
        if (call_cdecl(*this, gva::PlayerInCentralEndZone, self, {arg32(1)}) != 0) scale_chance(*this, kCentralFactor);
        const int16_t v = load_s16(kChanceTable + 2 * load32(kChanceIndex));
        if (v == 15)
            scale_chance(*this, kFactor15);
        else if (v == 8)
            scale_chance(*this, kFactor8);
        push32(load32(arg_addr(2)));
        call(gva::RoundToInt, self);
        pop_args(4);
        fstp_f32(arg_addr(2));
        store32(draw, call_cdecl(*this, gva::RandomBelow, self, {kPercent}));
        fild32(draw);
        result = fcomp(loadf32(arg_addr(2))) == kBelow ? 1 : 0;
    }
    cpu.eax = result;
    frame_leave();
    ret();
}

// (record): unless busy, the speed, velocity along the heading, rotation triple and state of
// its move kind and direction sector; then, with no heading and no mark, facing the ball in the
// standing state.
GUEST_FUNCTION(ApplyMoveKind, 0x12ECE9) {
    constexpr GuestVa self = gva::ApplyMoveKind;
    frame_enter(36);
    const GuestVa dir = cpu.ebp - 16, d = cpu.ebp - 28, first = cpu.ebp - 32, second = cpu.ebp - 36;
    const GuestVa record = arg32(0);
    if (call_cdecl(*this, gva::ObjTestFlags2, self, {record, kBusy}) != 0) {
        frame_leave();
        return ret();
    }
    if (call_cdecl(*this, gva::PlayerF520Equals, self, {record, kNoMarkBits}) == 0) {
        const uint32_t sector =
            call_cdecl(*this, gva::TargetSectorByHeading, self, {record, record + kTarget, record + kPosition});
        official_steps::heading_direction(*this, dir, load32(record + kMoveHeading), self);
        const uint32_t kind = load32(record + kMoveKind);
        auto velocity = [&] { call_cdecl(*this, gva::Vec3Scale, self, {record + kVelocity, dir, load32(record + kSpeed)}); };
        // A sector outside 0..3 has no state in the tables: the state is left as it is.
        auto sector_state = [&](const uint32_t (&states)[4]) {
            if (sector < 4) set_state(*this, record, states[sector], self);
        };
        if (kind == kNear) {
            step_times(*this, kNearSpeed, record + kSpeed, self);
            velocity();
            set_rotation(*this, record, self);
            sector_state(kNearStates);
        } else if (kind == kMiddle) {
            step_times(*this, kMiddleSpeed, record + kSpeed, self);
            velocity();
            set_rotation(*this, record, self);
            sector_state(kMiddleStates);
        } else if (kind == kFar) {
            step_times(*this, kMiddleSpeed, first, self);
            step_times(*this, kFarSpeed, second, self);
            fld_f32(first);
            fmul(loadf32(second));
            fstp_f32(record + kSpeed);
            velocity();
            set_state(*this, record, kFarState, self);
            set_rotation(*this, record, self);
        }
    }
    if (call_cdecl(*this, gva::PlayerF520Equals, self, {record, kNoMarkBits}) != 0 &&
        call_cdecl(*this, gva::PlayerF524Equals, self, {record, kNoMarkBits}) != 0) {
        call_cdecl(*this, gva::Vec3SubNormalize, self,
                   {d, call_cdecl(*this, gva::GetBallState, self, {}), record + kPosition});
        call_cdecl(*this, gva::Vec3AngleXZ, self, {d});
        fstp_f32(record + kHeading);
        set_state(*this, record, kStanding, self);
    }
    frame_leave();
    ret();
}
