// Camera shots that place the camera at restarts and goal areas: behind a goal level with the
// ball, over the ball's vector 6 point, from a fixed point towards a goal line, from the restart's
// players towards the flow position, along the counted player's or the extra player's vector, at
// a goal area mirrored by the spot player's half, and from behind the spot player towards a goal.
// All end on view 2 with the camera's own points in the step.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/shots/shot_skeleton.h"
#include "title/engine/core/vector/eng_float.h"

GUEST_EXTERN(EngVec3Length, 0x1AFF4C)     // (v) -> st(0)
GUEST_EXTERN(Vec3SubNormalize, 0x06E7FC)  // (out, a, b): a - b, normalised
GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)     // (out, a, b, s): a + b s

// Routines of the match code and the object set-up beside this family.
GUEST_EXTERN(GetPlayer, 0x08AEC0)        // (index) -> the player record, 0 outside 0..21
GUEST_EXTERN(GetBallZ, 0x08AF20)         // -> st(0) = the ball's z
GUEST_EXTERN(GetBallState, 0x097C2B)     // -> the ball record (its position at +0)
GUEST_EXTERN(GetBallVec6, 0x097C49)      // -> the ball record's vector 6
GUEST_EXTERN(IsPlayer, 0x0DC99A)         // (address) -> 1 for one of the 22 player records
GUEST_EXTERN(GetExtraPlayer, 0x12ECAF)   // (index) -> the extra record for 0, else 0

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(GetRestartSpotPlayer, 0x0E9E4F)     // -> the restart's spot player index
GUEST_EXTERN(GetRestartCountedPlayer, 0x0E9E66)  // -> the restart's counted player index
GUEST_EXTERN(GetFlowPosAddr, 0x0E9EAB)           // -> the flow position
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)          // -> non-zero in the periods that swap ends

namespace guest {
namespace {
using namespace shots;

constexpr GuestVa kMirror = 0x231228, kBesideBall = 0x232100, kLineEyeX = 0x232108, kLineEyeXMirrored = 0x232104,
                  kLineEyeZ = 0x232090, kCountedReach = 0x23210C, kExtraReach = 0x231FBC;
constexpr uint32_t kPosition = 236, kSide = 688;

// *out = *a + *b, as the x87 adds them.
void sum(Routine& rt, GuestVa out, GuestVa a, GuestVa b) {
    rt.fld_f32(a);
    rt.fadd(loadf32(b));
    rt.fstp_f32(out);
}

// Behind the goal at x = 2135 level with the ball's z, mirrored to the other goal while the ball's
// x is below zero (not at zero).
bool behind_goal_points(Routine& rt, Shot& s) {
    rt.call(gva::GetBallZ, s.self);
    rt.fstp_f32(s.local(0));
    set_points(s, 2135.0f, 325.0f, 0.0f, 1080.0f, -75.0f, 0.0f);
    store32(s.step + kStepEye + 8, load32(s.local(0)));
    store32(s.step + kStepLookAt + 8, load32(s.local(0)));
    return true;
}
void behind_goal(Routine& rt, Shot& s) {
    const GuestVa b = call_cdecl(rt, gva::GetBallState, s.self, {});
    if (below_zero(rt, b)) {
        scale_by(rt, s.step + kStepEye, kMirror);
        scale_by(rt, s.step + kStepLookAt, kMirror);
    }
}

// Over the ball's vector 6 point, looking at it.
void over_vec6(Routine& rt, Shot& s) {
    const GuestVa v = call_cdecl(rt, gva::GetBallVec6, s.self, {});
    sum(rt, s.step + kStepEye, v, kBesideBall);
    store32(s.step + kStepEye + 4, float_arg(200.0f));
    rt.fld_f32(v + 8);
    rt.fadd(K(kBesideBall));
    rt.fstp_f32(s.step + kStepEye + 8);
    camera_steps::copy3(s.step + kStepLookAt, v);
    set_up(s);
}

// From near one end towards its goal line; the end and the look-at point's z follow the ball.
void goal_line(Routine& rt, Shot& s) {
    const GuestVa b = call_cdecl(rt, gva::GetBallState, s.self, {}), w = s.local(0);
    set3(w, float_arg(1500.0f), float_arg(0.0f), float_arg(0.0f));
    if (below_zero(rt, b)) scale_by(rt, w, kMirror);
    rt.fld_f32(w);
    rt.fadd(K(kLineEyeX));
    rt.fstp_f32(s.step + kStepEye);
    store32(s.step + kStepEye + 4, float_arg(300.0f));
    rt.fld_f32(w + 8);
    rt.fmul(K(kLineEyeZ));
    rt.fstp_f32(s.step + kStepEye + 8);
    set3(s.step + kStepLookAt, float_arg(1800.0f), float_arg(70.0f), float_arg(378.0f));
    set_up(s);
    if (below_zero(rt, b)) {
        rt.fld_f32(w);
        rt.fadd(K(kLineEyeXMirrored));
        rt.fstp_f32(s.step + kStepEye);
        scale_by(rt, s.step + kStepLookAt, kMirror);
    }
    if (below_zero(rt, b + 8)) scale_by(rt, s.step + kStepLookAt + 8, kMirror);
}

// The restart's two players, read before the guard; a restart without them has no shot.
bool restart_players(Routine& rt, Shot& s) {
    s.p = call_cdecl(rt, gva::GetPlayer, s.self, {call_cdecl(rt, gva::GetRestartSpotPlayer, s.self, {})});
    s.q = call_cdecl(rt, gva::GetPlayer, s.self, {call_cdecl(rt, gva::GetRestartCountedPlayer, s.self, {})});
    return s.p != 0 && s.q != 0;
}
// d = counted - spot player, kept in direction and length; the eye beside the spot player moved by
// d's z and x, the target on the flow position.
void restart_spot(Routine& rt, Shot& s) {
    const GuestVa pb = s.p + kPosition, pa = s.q + kPosition, d = s.local(0), len = s.local(1);
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(pa + c);
        rt.fsub(loadf32(pb + c));
        rt.fstp_f32(d + c);
    }
    call_cdecl(rt, gva::EngVec3Length, s.self, {d});
    rt.fstp_f32(len);
    call_cdecl(rt, gva::EngVec3Normalize, s.self, {d, d});
    rt.fpop();
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(d + c);
        rt.fmul(loadf32(len));
        rt.fstp_f32(d + c);
    }
    rt.fld_f32(pb);
    rt.fadd(K(kBesideBall));
    rt.fadd(loadf32(d + 8));
    rt.fadd(loadf32(d));
    rt.fstp_f32(s.step + kStepEye);
    store32(s.step + kStepEye + 4, float_arg(220.0f));
    rt.fld_f32(d + 8);
    rt.fadd(loadf32(pb + 8));
    rt.fadd(K(kBesideBall));
    rt.fadd(loadf32(d));
    rt.fstp_f32(s.step + kStepEye + 8);
    const GuestVa flow = call_cdecl(rt, gva::GetFlowPosAddr, s.self, {});
    store32(s.step + kStepLookAt, load32(flow));
    store32(s.step + kStepLookAt + 4, float_arg(20.0f));
    store32(s.step + kStepLookAt + 8, load32(flow + 8));
    set_up(s);
}

bool counted_player(Routine& rt, Shot& s) {
    s.p = call_cdecl(rt, gva::GetPlayer, s.self, {call_cdecl(rt, gva::GetRestartCountedPlayer, s.self, {})});
    return call_cdecl(rt, gva::IsPlayer, s.self, {s.p}) != 0;
}
void restart_player(Routine& rt, Shot& s) { look_along_vec348(rt, s, kCountedReach, 25.0f, 45.0f); }
bool extra_player(Routine& rt, Shot& s) {
    s.p = call_cdecl(rt, gva::GetExtraPlayer, s.self, {0});
    return true;
}
void restart_decision(Routine& rt, Shot& s) { look_along_vec348(rt, s, kExtraReach, 35.0f, 45.0f); }

// The restart's spot player; a restart without one has no shot.
bool spot_player(Routine& rt, Shot& s) {
    s.p = call_cdecl(rt, gva::GetPlayer, s.self, {call_cdecl(rt, gva::GetRestartSpotPlayer, s.self, {})});
    return s.p != 0;
}
// A goal area's fixed points, at the -x end unless the spot player's x is above zero.
void goal_area(Routine& rt, Shot& s) {
    const float sign = above_zero(rt, s.p + kPosition) ? 1.0f : -1.0f;
    set_points(s, 1208.77f * sign, 38.335f, -74.272f, 1458.824f * sign, 15.921f, -16.161f);
}
// From behind the spot player, 240 from him away from the goal his side attacks, towards a point
// 240 from him towards it.
void spot_to_goal(Routine& rt, Shot& s) {
    const uint32_t e = call_cdecl(rt, gva::PeriodSwapsEnds, s.self, {}) != 0 ? 1 : 0;
    const GuestVa g = s.local(0), u = s.local(1), w = s.local(2), pos = s.p + kPosition;
    set3(g, float_arg(load32(s.p + kSide) == 1 - e ? -1800.0f : 1800.0f), float_arg(0.0f), float_arg(0.0f));
    call_cdecl(rt, gva::Vec3SubNormalize, s.self, {u, pos, g});
    call_cdecl(rt, gva::Vec3AddScaled, s.self, {w, pos, u, float_arg(240.0f)});
    set3(s.step + kStepEye, load32(w), float_arg(95.0f), load32(w + 8));
    call_cdecl(rt, gva::Vec3SubNormalize, s.self, {u, g, pos});
    call_cdecl(rt, gva::Vec3AddScaled, s.self, {w, pos, u, float_arg(240.0f)});
    set3(s.step + kStepLookAt, load32(w), float_arg(45.0f), load32(w + 8));
    set_up(s);
}

constexpr ShotRule kBehindGoal{.guard = Guard::kNone,
                               .view = kPlacedView,
                               .length = 70,
                               .marks = true,
                               .before = behind_goal_points,
                               .place = behind_goal};
constexpr ShotRule kOverBallVec6{
    .guard = Guard::kNone, .view = kPlacedView, .length = 180, .marks = true, .place = over_vec6};
constexpr ShotRule kGoalLineFixed{
    .guard = Guard::kNone, .view = kPlacedView, .length = 19700, .marks = true, .choose = goal_line};
constexpr ShotRule kRestartSituation{
    .guard = Guard::kSituation, .view = kPlacedView, .length = 180, .before = restart_players, .place = restart_spot};
constexpr ShotRule kRestartPlayer{
    .guard = Guard::kSituation, .view = kPlacedView, .length = 120, .before = counted_player, .place = restart_player};
constexpr ShotRule kRestartDecision{
    .guard = Guard::kNone, .view = kPlacedView, .length = 120, .before = extra_player, .place = restart_decision};
constexpr ShotRule kGoalAreaFixed{.guard = Guard::kNone,
                                  .view = kPlacedView,
                                  .length = 1,
                                  .marks = true,
                                  .before = spot_player,
                                  .place = goal_area};
constexpr ShotRule kSpotToGoal{.guard = Guard::kNone,
                               .view = kPlacedView,
                               .length = 1,
                               .marks = true,
                               .before = spot_player,
                               .place = spot_to_goal};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(CameraShotBehindGoal, 0x09B770) { shots::run_shot(*this, kBehindGoal, gva::CameraShotBehindGoal); }
GUEST_FUNCTION(CameraShotOverBallVec6, 0x09C3BB) { shots::run_shot(*this, kOverBallVec6, gva::CameraShotOverBallVec6); }
GUEST_FUNCTION(CameraShotGoalLineFixed, 0x09C615) { shots::run_shot(*this, kGoalLineFixed, gva::CameraShotGoalLineFixed); }
GUEST_FUNCTION(CameraShotRestartSituation, 0x09CAEA) {
    shots::run_shot(*this, kRestartSituation, gva::CameraShotRestartSituation);
}
GUEST_FUNCTION(CameraShotRestartPlayer, 0x09CE47) { shots::run_shot(*this, kRestartPlayer, gva::CameraShotRestartPlayer); }
GUEST_FUNCTION(CameraShotRestartDecision, 0x09D14F) {
    shots::run_shot(*this, kRestartDecision, gva::CameraShotRestartDecision);
}
GUEST_FUNCTION(CameraShotGoalAreaFixed, 0x09D43F) { shots::run_shot(*this, kGoalAreaFixed, gva::CameraShotGoalAreaFixed); }
GUEST_FUNCTION(CameraShotSpotToGoal, 0x09D745) { shots::run_shot(*this, kSpotToGoal, gva::CameraShotSpotToGoal); }
