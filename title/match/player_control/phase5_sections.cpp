// The phase-5 sections of the player control update, for the slot-3 player about to receive a
// pass. In ball modes 4 and 5 a new press of the fifth, seventh or eighth button (while none of
// the pass bits is set) plays the ball on first time: the receiver chosen in the heading's cone
// (or slot 4's player without a pad), the move toward it planned from one of three families and
// timed to start its lead time before the ball arrives, the player turned to the meeting point and
// the receiver marked for the hand-over. Otherwise, in ball modes 5, 6 and 19, the fourth button or
// a pad direction that has just appeared plans a goalward move timed to meet the ball near the
// attacked goal, from the metered table for 75 points with the second button held, else from the
// plain one. Every path ends at the ball-mode closing tests. Each call pushes the routine's entry
// as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/player_control/player_control.h"
#include "title/match/player_control/player_control_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

using namespace player_record;

namespace guest {
namespace {
using namespace player_control;

// The first flag word's bits that keep the player from the moves (a planned move, another block).
constexpr uint32_t kBusyFlag = 1024, kBlockedFlag = 64;
// The second flag word's pass bits (set by the first-time pass) and the goalward move's bits.
constexpr uint32_t kPassFeet = 1024, kPassRun = 2048, kPassOn = 128, kGoalwardPlanned2 = 4096,
                   kFreshDirection2 = 8192;
// The goal-distance limit, the speed factors, the frame thresholds and the path-time threshold.
constexpr GuestVa kGoalRange = 0x232374, kRunSpeed = 0x232370, kLeastFrames = 0x2311D8, kPathTime = 0x2322B4,
                  kShortSpeed = 0x231F80, kShortFrames = 0x232144;

bool pass_mode(uint32_t m) { return m == 4 || m == 5; }
bool goalward_mode(uint32_t m) { return m == 5 || m == 6 || m == 19; }

// The pass gate: a pass button newly pressed and none of the pass bits set.
bool pass_gate(const Control& c) {
    if (!pass_mode(c.word(kBallMode))) return false;
    if (!c.pressed(kButton4) && !c.pressed(kButton6) && !c.pressed(kButton7)) return false;
    return !c.flags2(kPassFeet) && !c.flags2(kPassRun) && !c.flags2(kPassOn);
}

// frames above the title constant k (equal or unordered fails).
bool frames_above(const Control& c, GuestVa k) {
    c.rt.fld_f32(c.at(kFrames));
    return c.rt.fcomp(K(k)) == kAbove;
}

// The first-time pass onward.
void first_time_pass(const Control& c) {
    if (c.call(gva::PlayerIsControlled, {c.self()}) != 0)
        store32(c.at(kReceiver), c.call(gva::NearestMateInAngleCone, {c.self()}));
    else
        store32(c.at(kReceiver), c.call(gva::GetMatchSlot4Player));
    const auto receiver = [&] { return c.word(kReceiver); };
    if (!c.is_player(receiver())) return;
    store32(c.at(kFrames), 0);
    if (c.word(kBallMode) == 5) {
        c.rt.call(gva::GetBallFC8, c.entry);
        c.rt.call(gva::GetBallFC4, c.entry);
        c.rt.fsubp(1);
        if (c.rt.fcomp(K(kPathTime)) != kAbove) return;
        c.meet_ball(c.self(), load32(c.self() + kSpeed), 280.0f, 80.0f, float_arg(18.0f));
        if (!frames_above(c, kLeastFrames)) return;
        if (c.flags(kBusyFlag)) return;
        c.call(gva::SetMatchSlot4, {receiver()});
        if (c.pressed(kButton6)) {
            c.call(gva::PlanMoveByOther, {c.self(), receiver()});
            c.call(gva::ObjSetFlags2, {c.self(), kPassFeet});
        } else {
            c.call(gva::PlanMoveByOtherB, {c.self(), receiver()});
            c.call(gva::ObjSetFlags2, {c.self(), kPassOn});
        }
    } else {
        if (!c.pressed(kButton4) && !c.pressed(kButton7)) return;
        c.meet_ball(c.self(), c.product(c.self() + kSpeed, kShortSpeed), 280.0f, 6.0f, float_arg(5.0f));
        rate_scale_product(c, kShortFrames);
        if (c.rt.fcomp(loadf32(c.at(kFrames))) != kBelow) return;
        if (c.flags(kBusyFlag)) return;
        c.call(gva::SetMatchSlot4, {receiver()});
        c.call(gva::ObjSetFlags2, {c.self(), c.pressed(kButton7) ? kPassRun : kPassOn});
        c.call(gva::SetUpInterceptAction, {c.self(), receiver()});
    }
    // The planners measured against the heading the player had: the turn comes after them.
    time_plan(c, c.self());
    turn_to_meeting(c, c.self());
    c.call(gva::HandOverControl, {c.self(), receiver(), 1});
    store32(c.self() + kWord584, 0xFFFFFFFF);
}

// The goalward move timed to meet the ball.
void goalward(const Control& c) {
    if (!c.pressed(kButton3) && !c.new_pad_direction()) return;
    if (!goalward_mode(c.word(kBallMode))) return;
    c.goal_distance();
    if (c.flags(kBusyFlag) || c.flags(kBlockedFlag)) return;
    c.rt.fld_f32(c.at(kDist));
    if (c.rt.fcomp(K(kGoalRange)) != kBelow) return;
    c.meet_ball(c.self(), c.product(c.self() + kSpeed, kRunSpeed), 280.0f, 85.0f, float_arg(20.0f));
    c.rt.fld_f32(c.self() + kTime464);
    if (c.rt.fcomp(K(kLeastFrames)) != kAbove) return;
    if (c.new_pad_direction()) {
        c.call(gva::ObjSetFlags2, {c.self(), kFreshDirection2});
        c.call(gva::SetPlayerField540, {c.self(), load32(c.self() + kMarkD)});
    } else {
        c.call(gva::SetPlayerField540, {c.self(), load32(c.self() + kMoveHeading)});
    }
    turn_to_meeting(c, c.self());
    store32(c.self() + kWord584, 0xFFFFFFFF);
    // A metered planner that finds no entry charges nothing and does not fall back.
    if (c.held(kButton1) && meter_at_least(c, 75.0f)) {
        if (c.call(gva::PlanGoalwardMove, {c.self()}) != 1) return;
        charge(c, -75.0f);
    } else if (c.call(gva::PlanGoalwardMoveB, {c.self()}) != 1) {
        return;
    }
    c.call(gva::ObjSetFlags2, {c.self(), kGoalwardPlanned2});
    c.call(gva::SetPlayerField696, {c.self(), 1});
    time_plan(c, c.self());
}
}  // namespace

player_control::Exit player_control::phase5_sections(const Control& c) {
    if (pass_gate(c))
        first_time_pass(c);
    else
        goalward(c);
    return Exit::kBallModeTests;
}
}  // namespace guest
