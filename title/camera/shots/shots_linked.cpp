// Camera shots that glide to a view in one second with the path's ends linked to the moving
// camera points and the view's eye and target, or stand high in front of the goal of the ball's
// half looking towards it.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/shots/shot_skeleton.h"

// Routines of the match code beside this family.
GUEST_EXTERN(GetBallState, 0x097C2B)         // -> the ball record (its position at +0)

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)   // -> 60 or 50

namespace guest {
namespace {
using namespace shots;

// One second at either refresh rate: the rate is the length and the frames per segment.
void one_second(Routine& rt, Shot& s) {
    s.choose_length(static_cast<int32_t>(call_cdecl(rt, gva::GetRefreshRate, s.self, {})));
}

bool ball_first(Routine& rt, Shot& s) {
    s.p = call_cdecl(rt, gva::GetBallState, s.self, {});
    return true;
}
// High in front of the goal at +x while the ball's x is above zero, else at -x (zero and NaN too);
// the far shot stands and looks 200 further from the goal line.
void high_towards_goal(Routine& rt, const Shot& s, float eye_x, float target_x) {
    const float sign = above_zero(rt, s.p) ? 1.0f : -1.0f;
    set3(s.step + kStepEye, float_arg(sign * eye_x), float_arg(258.335f), float_arg(-74.272f));
    set3(s.step + kStepLookAt, float_arg(sign * target_x), float_arg(15.921f), float_arg(-16.161f));
    set_up(s);
}
void high_near(Routine& rt, Shot& s) { high_towards_goal(rt, s, 1208.77f, 1658.824f); }
void high_far(Routine& rt, Shot& s) { high_towards_goal(rt, s, 1008.77f, 1458.824f); }

constexpr ShotRule kCurrentViewLinked{.view = kCurrentView, .choose = one_second, .follows = true};
constexpr ShotRule kToView17Linked{.view = 17, .choose = one_second, .follows = true};
constexpr ShotRule kHighNear{.view = kPlacedView, .length = 200, .marks = true, .before = ball_first, .place = high_near};
constexpr ShotRule kHighFar{.view = kPlacedView, .length = 200, .marks = true, .before = ball_first, .place = high_far};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(CameraShotCurrentViewLinked, 0x0A09A9) {
    shots::run_shot(*this, kCurrentViewLinked, gva::CameraShotCurrentViewLinked);
}
GUEST_FUNCTION(CameraShotToView17Linked, 0x0A0B8D) { shots::run_shot(*this, kToView17Linked, gva::CameraShotToView17Linked); }
GUEST_FUNCTION(CameraShotHighTowardsGoalNear, 0x0A0D6F) {
    shots::run_shot(*this, kHighNear, gva::CameraShotHighTowardsGoalNear);
}
GUEST_FUNCTION(CameraShotHighTowardsGoalFar, 0x0A104A) { shots::run_shot(*this, kHighFar, gva::CameraShotHighTowardsGoalFar); }
