// Target 0x08F714 of the ball action routine: the ball flies from its position to the target
// point in a straight line over T steps at the travel speed (faster by a title factor after a
// flight of ball mode 8 or 14), its height reached under gravity after exactly T steps; then the
// spin. Beside it the launch velocity that the timed launch shares.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/ball_action/ball_action_bodies.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// The game flow's frame step, a family above this one.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)

namespace guest {
namespace {
using namespace match_block;

constexpr GuestVa kTravelSpeed = 0x2313EC, kFastFactor = 0x232030, kGravity = 0x23202C, kGravityWeight = 0x23120C;
constexpr uint32_t kFastModeA = 14, kFastModeB = 8;
}  // namespace

void ball_action::flight_velocity(Routine& rt, const Frame& f, GuestVa d, GuestVa steps, GuestVa xyz) {
    const GuestVa g = f.local(144), y_share = f.local(148);
    rt.fld_f32(d + 8);
    rt.fdiv(loadf32(steps));
    rt.fstp_f32(xyz + 8);
    rt.call(gva::GetFrameStep, f.self);
    rt.fmul(K(kGravity));
    rt.fstp_f32(g);
    rt.fld_f32(d + 4);
    rt.fdiv(loadf32(steps));
    rt.fstp_f32(y_share);
    rt.call(gva::GetFrameStep, f.self);
    rt.fmul(loadf32(g));
    rt.fmul(K(kGravityWeight));
    rt.fmul(loadf32(steps));
    rt.fsubr(loadf32(y_share));
    rt.fstp_f32(xyz + 4);
    rt.fld_f32(d + 0);
    rt.fdiv(loadf32(steps));
    rt.fstp_f32(xyz + 0);
    if (loadf32(steps) == 0.0f) {
        for (uint32_t c = 0; c < 12; c += 4) store32(xyz + c, 0);
    }
}

// D = vec6 - vec0, L = |D|, T = L / (step speed [factor]); vec9 = the flight's velocity, w 1.0.
void ball_action::launch_to_target(Routine& rt, const Frame& f) {
    const GuestVa d = f.local(0), v = f.local(16), len = f.local(32), steps = f.local(36);
    call_cdecl(rt, gva::Vec3Sub, f.self, {d, kVec6, kVec0});
    call_cdecl(rt, gva::Vec3Length, f.self, {d});
    rt.fstp_f32(len);
    const uint32_t prev = load32(f.prev_mode);
    rt.call(gva::GetFrameStep, f.self);
    rt.fmul(K(kTravelSpeed));
    if (prev == kFastModeA || prev == kFastModeB) rt.fmul(K(kFastFactor));
    rt.fdivr(loadf32(len));
    rt.fstp_f32(steps);
    flight_velocity(rt, f, d, steps, v);
    call_cdecl(rt, gva::Vec4Set, f.self, {kVec9, load32(v + 0), load32(v + 4), load32(v + 8)});
    call_cdecl(rt, gva::UpdateBallSpin, f.self);
}
}  // namespace guest
