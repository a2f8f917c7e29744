// Camera shots that snap to the current view when a match word changes, frame the ball's end or a
// quarter of the pitch from points mirrored by the ball's half, close on the ball, film it from a
// touch line, choose a view by the ball's zone, or cut to a view and length their caller names.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/shots/shot_skeleton.h"
#include "title/math/math_names.h"

// Routines of the match code beside this family.
GUEST_EXTERN(GetBallZ, 0x08AF20)             // -> st(0) = the ball's z
GUEST_EXTERN(GetBallState, 0x097C2B)         // -> the ball record (its position at +0)
GUEST_EXTERN(GetBallOwnerPlayer, 0x0DC9E5)   // -> the ball owner's record, or 0

namespace guest {
namespace {
using namespace shots;
using camera_steps::kF1;
using camera_steps::kFMinus1;

// The mirror factor of the ball's half, and the zone limits of the view by the ball's zone.
constexpr GuestVa kMirror = 0x231228, kCloseX = 0x2320F0, kCloseZ = 0x231F98, kZoneX = 0x2320FC,
                  kZoneNearZ = 0x2320F8, kZoneFarZ = 0x2320F4;

// The halfway shot: the +x half, or the -x half while the ball's x is below zero.
void halfway(Routine& rt, Shot& s) {
    const GuestVa b = call_cdecl(rt, gva::GetBallState, s.self, {}), sign = s.local(0);
    store32(sign, below_zero(rt, b) ? kFMinus1 : kF1);
    rt.fld_f32(sign);
    rt.fmul(360.0);
    rt.fstp_f32(s.step + kStepEye);
    store32(s.step + kStepEye + 4, float_arg(375.0f));
    store32(s.step + kStepEye + 8, float_arg(0.0f));
    rt.fld_f32(sign);
    rt.fmul(1800.0);
    rt.fstp_f32(s.step + kStepLookAt);
    store32(s.step + kStepLookAt + 4, float_arg(100.0f));
    store32(s.step + kStepLookAt + 8, float_arg(0.0f));
    set_up(s);
}

// The close shot reads the ball before its guard: x in local 0, z in local 1.
bool ball_first(Routine& rt, Shot& s) {
    rt.call(gva::GetBallX, s.self);
    rt.fstp_f32(s.local(0));
    rt.call(gva::GetBallZ, s.self);
    rt.fstp_f32(s.local(1));
    return true;
}
// eye (bx + sx F1, 170, bz + sz F2), target (bx, 70, bz), the signs those of the ball's x and z.
void close_up(Routine& rt, Shot& s) {
    const GuestVa bx = s.local(0), bz = s.local(1), sx = s.local(2), sz = s.local(2) + 4;
    store32(sx, below_zero(rt, bx) ? kFMinus1 : kF1);
    store32(sz, below_zero(rt, bz) ? kFMinus1 : kF1);
    rt.fld_f32(sx);
    rt.fmul(K(kCloseX));
    rt.fadd(loadf32(bx));
    rt.fstp_f32(s.step + kStepEye);
    store32(s.step + kStepEye + 4, float_arg(170.0f));
    rt.fld_f32(sz);
    rt.fmul(K(kCloseZ));
    rt.fadd(loadf32(bz));
    rt.fstp_f32(s.step + kStepEye + 8);
    store32(s.step + kStepLookAt, load32(bx));
    store32(s.step + kStepLookAt + 4, float_arg(70.0f));
    store32(s.step + kStepLookAt + 8, load32(bz));
    set_up(s);
}

// A quarter's fixed points, their x and then their z mirrored by the ball's half.
void mirror(Routine& rt, const Shot& s) {
    const GuestVa b = call_cdecl(rt, gva::GetBallState, s.self, {});
    if (below_zero(rt, b)) {
        scale_by(rt, s.step + kStepEye, kMirror);
        scale_by(rt, s.step + kStepLookAt, kMirror);
    }
    if (below_zero(rt, b + 8)) {
        scale_by(rt, s.step + kStepEye + 8, kMirror);
        scale_by(rt, s.step + kStepLookAt + 8, kMirror);
    }
}
void quarter_a(Routine& rt, Shot& s) {
    set_points(s, 2282.01f, 182.26f, -96.931f, 2137.926f, 181.795f, 41.669f);
    mirror(rt, s);
}
void quarter_b(Routine& rt, Shot& s) {
    set_points(s, 975.731f, 213.813f, -391.003f, 1095.736f, 147.769f, -284.304f);
    mirror(rt, s);
}
void quarter_c(Routine& rt, Shot& s) {
    set_points(s, 434.645f, 295.616f, -313.187f, 591.262f, 281.074f, -189.658f);
    mirror(rt, s);
}

// The touch-line shot: with a ball owner, from the near or far touch line by the ball's z; without
// one the step keeps zero vectors.
void touchline(Routine& rt, Shot& s) {
    const GuestVa ball = s.local(0);
    call_cdecl(rt, gva::Vec3Copy, s.self, {ball, call_cdecl(rt, gva::GetBallState, s.self, {})});
    if (call_cdecl(rt, gva::GetBallOwnerPlayer, s.self, {}) == 0) return;
    if (below_zero(rt, ball + 8))
        set_points(s, 0.0f, 300.0f, 20.0f, 0.0f, -350.0f, -1380.0f);
    else
        set_points(s, 0.0f, 175.0f, 1355.0f, 0.0f, -20.0f, 805.0f);
    store32(s.step + kStepEye, load32(ball));
    store32(s.step + kStepLookAt, load32(ball));
}

// The view by the ball's zone: views 8 to 11 stay; otherwise 19 far along the pitch and not beyond
// the near limit across it, else 17 beyond the far limit, else the current view.
bool zone_view_first(Routine&, Shot& s) {
    s.choose_view(load_s32(kView));
    return true;
}
void zone_view(Routine& rt, Shot& s) {
    if (s.view >= 8 && s.view <= 11) return;
    const GuestVa ball = s.local(0);
    call_cdecl(rt, gva::Vec3Copy, s.self, {ball, call_cdecl(rt, gva::GetBallState, s.self, {})});
    call_cdecl(rt, gva::AbsF, s.self, {load32(ball)});
    if (rt.fcomp(K(kZoneX)) != kBelow) {
        rt.fld_f32(ball + 8);
        if (rt.fcomp(K(kZoneNearZ)) & (kBelow | kEqual)) {
            s.choose_view(19);
            return;
        }
    }
    rt.fld_f32(ball + 8);
    if (rt.fcomp(K(kZoneFarZ)) == kAbove) s.choose_view(17);
}

constexpr ShotRule kSnapOnSituation{.guard = Guard::kSituation, .view = kCurrentView, .length = 1};
constexpr ShotRule kSnapOnBallMode{.guard = Guard::kBallMode, .view = kCurrentView, .length = 1};
constexpr ShotRule kHalfwayToGoal{
    .guard = Guard::kSituation, .view = 1, .length = 3720, .marks = true, .place = halfway};
constexpr ShotRule kGoalKick{.guard = Guard::kSituation,
                             .view = kPlacedView,
                             .length = 120,
                             .marks = true,
                             .before = ball_first,
                             .place = close_up};
constexpr ShotRule kQuarterFixedA{
    .guard = Guard::kSituation, .view = kPlacedView, .length = 300, .marks = true, .place = quarter_a};
constexpr ShotRule kThrowIn{.guard = Guard::kNone, .view = kPlacedView, .length = 1, .marks = true, .choose = touchline};
constexpr ShotRule kCornerKick{
    .guard = Guard::kSituation, .view = kPlacedView, .length = 150, .marks = true, .place = quarter_b};
constexpr ShotRule kQuarterFixedC{
    .guard = Guard::kSituation, .view = kPlacedView, .length = 800, .marks = true, .place = quarter_c};
constexpr ShotRule kViewByBallZone{
    .guard = Guard::kNone, .view = kCurrentView, .length = 300, .before = zone_view_first, .choose = zone_view};
constexpr ShotRule kCutToView{.guard = Guard::kNone, .view = kArgView, .length = kArgLength};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(CameraShotSnapOnSituation, 0x099F35) { shots::run_shot(*this, kSnapOnSituation, gva::CameraShotSnapOnSituation); }
GUEST_FUNCTION(CameraShotSnapOnBallMode, 0x09A11A) { shots::run_shot(*this, kSnapOnBallMode, gva::CameraShotSnapOnBallMode); }
GUEST_FUNCTION(CameraShotHalfwayToGoal, 0x09A2A1) { shots::run_shot(*this, kHalfwayToGoal, gva::CameraShotHalfwayToGoal); }
GUEST_FUNCTION(CameraShotGoalKick, 0x09A5A3) { shots::run_shot(*this, kGoalKick, gva::CameraShotGoalKick); }
GUEST_FUNCTION(CameraShotQuarterFixedA, 0x09A85D) { shots::run_shot(*this, kQuarterFixedA, gva::CameraShotQuarterFixedA); }
GUEST_FUNCTION(CameraShotThrowIn, 0x09AB93) { shots::run_shot(*this, kThrowIn, gva::CameraShotThrowIn); }
GUEST_FUNCTION(CameraShotCornerKick, 0x09AF98) { shots::run_shot(*this, kCornerKick, gva::CameraShotCornerKick); }
GUEST_FUNCTION(CameraShotQuarterFixedC, 0x09B247) { shots::run_shot(*this, kQuarterFixedC, gva::CameraShotQuarterFixedC); }
GUEST_FUNCTION(CameraShotViewByBallZone, 0x09B56B) { shots::run_shot(*this, kViewByBallZone, gva::CameraShotViewByBallZone); }
// (view, length): the view and the length its caller names.
GUEST_FUNCTION(CameraShotCutToView, 0x0A1508) { shots::run_shot(*this, kCutToView, gva::CameraShotCutToView); }
