// Camera shots that place the camera on players and goal ends: along match slot 7's vector, into
// the goal of the ball's half, two fixed points short of the positive goal, straight up from the
// pitch, wide and high towards the goal line of the ball's half, high over the positive touch line
// towards a goal area, and on the marked player before the self-driven shot starts. All end on
// view 2 with the camera's own points in the step.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/shots/shot_skeleton.h"

// Routines of the match code beside this family.
GUEST_EXTERN(GetPlayer, 0x08AEC0)          // (index) -> the player record, 0 outside 0..21
GUEST_EXTERN(GetMatchSlot7, 0x08AF30)      // -> match slot 7's player index or -1
GUEST_EXTERN(GetMatchSituation, 0x08AF60)  // -> the match situation
GUEST_EXTERN(GetBallState, 0x097C2B)       // -> the ball record (its position at +0)
GUEST_EXTERN(GetBallVec6, 0x097C49)        // -> the ball record's vector 6
GUEST_EXTERN(GetPlayerSide, 0x0DCAA3)      // (player) -> 0 or 1

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(RandomBelow, 0x0710C0)      // (n) -> 0..n-1
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)  // -> non-zero in the periods that swap ends

namespace guest {
namespace {
using namespace shots;

constexpr GuestVa kMirror = 0x231228, kReach = 0x23122C, kWideBelow = 0x232104, kWideAt = 0x232108;
constexpr uint32_t kPosition = 236;
// The situation in which the shot into the goal keeps the positive end, the draws the marked
// player's shot makes, and the self-driven shot it starts 20 frames later.
constexpr int32_t kKeepEndSituation = 22;
constexpr uint32_t kDraws = 50, kSelfDrivenDelay = 20;

// Match slot 7's player; no shot without him.
bool slot7_first(Routine& rt, Shot& s) {
    s.p = call_cdecl(rt, gva::GetPlayer, s.self, {call_cdecl(rt, gva::GetMatchSlot7, s.self, {})});
    return s.p != 0;
}
void slot7_player(Routine& rt, Shot& s) { look_along_vec348(rt, s, kReach, 50.0f, 75.0f); }

// The situation and the ball, read first (the situation kept in q).
bool into_goal_first(Routine& rt, Shot& s) {
    s.q = call_cdecl(rt, gva::GetMatchSituation, s.self, {});
    s.p = call_cdecl(rt, gva::GetBallState, s.self, {});
    return true;
}
void into_goal(Routine& rt, Shot& s) {
    set_points(s, 1508.77f, 98.335f, -54.272f, 1858.824f, 15.921f, -11.161f);
    if (static_cast<int32_t>(s.q) != kKeepEndSituation && below_zero(rt, s.p)) {
        scale_by(rt, s.step + kStepEye, kMirror);
        scale_by(rt, s.step + kStepLookAt, kMirror);
    }
}
void fixed_end_a(Routine&, Shot& s) { set_points(s, 1156.367f, 65.759f, 207.753f, 1334.025f, 58.69f, 116.169f); }
void fixed_end_b(Routine&, Shot& s) { set_points(s, 1205.487f, 70.866f, 150.954f, 1375.743f, 134.501f, 72.236f); }
void fixed_upward(Routine&, Shot& s) { set_points(s, 400.0f, 30.0f, 0.0f, 400.0f, 33.0f, 0.0f); }

// The ball (p) and its vector 6 (q), read first.
bool ball_and_vec6(Routine& rt, Shot& s) {
    s.p = call_cdecl(rt, gva::GetBallState, s.self, {});
    s.q = call_cdecl(rt, gva::GetBallVec6, s.self, {});
    return true;
}
// Level in x with vector 6, high over the pitch, towards the goal line of the ball's half.
void wide_towards_goal(Routine& rt, Shot& s) {
    const GuestVa offset = below_zero(rt, s.q) ? kWideBelow : kWideAt;
    rt.fld_f32(s.q);
    rt.fadd(K(offset));
    rt.fstp_f32(s.step + kStepEye);
    store32(s.step + kStepEye + 4, float_arg(320.0f));
    store32(s.step + kStepEye + 8, float_arg(350.0f));
    const float goal = above_zero(rt, s.p) ? 1800.0f : -1800.0f;
    set3(s.step + kStepLookAt, float_arg(goal), float_arg(70.0f), float_arg(-100.0f));
    set_up(s);
}

bool ball_first(Routine& rt, Shot& s) {
    s.p = call_cdecl(rt, gva::GetBallState, s.self, {});
    return true;
}
// The eye's end by "below zero", the target's by "above zero": a ball at zero splits them.
void high_side(Routine& rt, Shot& s) {
    const float eye = below_zero(rt, s.p) ? -1304.703f : 1304.703f;
    const float target = above_zero(rt, s.p) ? 1353.193f : -1353.193f;
    set_points(s, eye, 148.958f, 783.578f, target, 106.753f, 593.191f);
}

// The marked player, read first; (0, 600, 500) stands in for a player that does not exist, whose
// side is then 0.
bool marked_first(Routine& rt, Shot& s) {
    s.p = call_cdecl(rt, gva::GetPlayer, s.self, {load32(kMarkedPlayer)});
    return true;
}
void marked_player(Routine& rt, Shot& s) {
    const GuestVa q = s.local(0);
    if (s.p != 0)
        camera_steps::copy3(q, s.p + kPosition);
    else
        set3(q, float_arg(0.0f), float_arg(600.0f), float_arg(500.0f));
    call_cdecl(rt, gva::RandomBelow, s.self, {kDraws});
    call_cdecl(rt, gva::RandomBelow, s.self, {kDraws});
    const uint32_t k = call_cdecl(rt, gva::PeriodSwapsEnds, s.self, {}) != 0 ? 1 : 0;
    const uint32_t side = s.p != 0 ? call_cdecl(rt, gva::GetPlayerSide, s.self, {s.p}) : 0;
    rt.fld_f32(q);
    if (side == k)
        rt.fadd(K(kReach));
    else
        rt.fsub(K(kReach));
    rt.fstp_f32(s.step + kStepEye);
    store32(s.step + kStepEye + 4, float_arg(50.0f));
    rt.fld_f32(q + 8);
    rt.fadd(K(kReach));
    rt.fstp_f32(s.step + kStepEye + 8);
    set3(s.step + kStepLookAt, load32(q), float_arg(35.0f), load32(q + 8));
    set_up(s);
}
void start_self_driven(Routine&, Shot&) {
    store32(kShotCountdown, kSelfDrivenDelay);
    store32(kPendingShot, gva::StartSelfDrivenShot);
}

constexpr ShotRule kSlot7Player{
    .view = kPlacedView, .length = 300, .marks = true, .before = slot7_first, .place = slot7_player};
constexpr ShotRule kIntoGoal{
    .view = kPlacedView, .length = 200, .marks = true, .before = into_goal_first, .place = into_goal};
constexpr ShotRule kFixedEndA{.view = kPlacedView, .length = 200, .marks = true, .place = fixed_end_a};
constexpr ShotRule kFixedEndB{.view = kPlacedView, .length = 1, .marks = true, .place = fixed_end_b};
constexpr ShotRule kFixedUpward{
    .guard = Guard::kSituation, .view = kPlacedView, .length = 1, .marks = true, .place = fixed_upward};
constexpr ShotRule kWideTowardsGoal{.guard = Guard::kView7,
                                    .view = kPlacedView,
                                    .length = 1100,
                                    .marks = true,
                                    .before = ball_and_vec6,
                                    .place = wide_towards_goal};
constexpr ShotRule kHighSideTowardsGoal{
    .view = kPlacedView, .length = 200, .marks = true, .before = ball_first, .place = high_side};
constexpr ShotRule kMarkedPlayer{.view = kPlacedView,
                                 .length = 100,
                                 .before = marked_first,
                                 .choose = marked_player,
                                 .after = start_self_driven};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(CameraShotSlot7Player, 0x09DA79) { shots::run_shot(*this, kSlot7Player, gva::CameraShotSlot7Player); }
GUEST_FUNCTION(CameraShotIntoGoal, 0x09DD75) { shots::run_shot(*this, kIntoGoal, gva::CameraShotIntoGoal); }
GUEST_FUNCTION(CameraShotFixedEndA, 0x09E073) { shots::run_shot(*this, kFixedEndA, gva::CameraShotFixedEndA); }
GUEST_FUNCTION(CameraShotFixedEndB, 0x09E31E) { shots::run_shot(*this, kFixedEndB, gva::CameraShotFixedEndB); }
GUEST_FUNCTION(CameraShotFixedUpward, 0x09EFE7) { shots::run_shot(*this, kFixedUpward, gva::CameraShotFixedUpward); }
GUEST_FUNCTION(CameraShotWideTowardsGoal, 0x09F390) {
    shots::run_shot(*this, kWideTowardsGoal, gva::CameraShotWideTowardsGoal);
}
GUEST_FUNCTION(CameraShotHighSideTowardsGoal, 0x09F7C9) {
    shots::run_shot(*this, kHighSideTowardsGoal, gva::CameraShotHighSideTowardsGoal);
}
GUEST_FUNCTION(CameraShotMarkedPlayer, 0x09FA53) { shots::run_shot(*this, kMarkedPlayer, gva::CameraShotMarkedPlayer); }
