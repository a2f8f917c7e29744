// Target 0x09033F of the ball action routine: the caller has set the flight's step count T
// (+0xC8, read at each use and left as it is); the ball covers the offset to the target point in
// exactly T steps under gravity, the launch velocity vec8 keeps a copy, the steps flown and the
// word +0x120 restart at 0; then the spin.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/ball_action/ball_action_bodies.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

namespace guest {
using namespace match_block;

void ball_action::timed_launch(Routine& rt, const Frame& f) {
    const GuestVa d = f.local(0), v = f.local(16);
    call_cdecl(rt, gva::Vec3Sub, f.self, {d, kVec6, kVec0});
    flight_velocity(rt, f, d, kPlannedSteps, v);
    const GuestVa vec9 = call_cdecl(rt, gva::GetBallVec9, f.self);
    call_cdecl(rt, gva::Vec4Set, f.self, {vec9, load32(v + 0), load32(v + 4), load32(v + 8)});
    call_cdecl(rt, gva::Vec3Copy, f.self, {kVec8, kVec9});
    call_cdecl(rt, gva::SetBallWord120, f.self, {0});
    call_cdecl(rt, gva::SetBallFC4, f.self, {0});
    call_cdecl(rt, gva::UpdateBallSpin, f.self);
}
}  // namespace guest
