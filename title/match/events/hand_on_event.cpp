// Event 218: the animation hands the play on to the nearest team-mate. The player gives up its
// hand-over word; a team-mate near enough is asked where and when it can take the ball, and when
// that time is above the bound it faces the point, plans its goalward move, decides its state,
// takes the hand-over word and waits the time less the move's frames and 2. Each call pushes the
// handler's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/events/event_handler.h"
#include "title/match/events/events_names.h"
#include "title/match/events/strike_steps.h"
#include "title/match/logic/logic_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// The math family's ground angle of a vector.
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

using namespace player_record;

namespace guest {
namespace {
constexpr GuestVa kNearLimit = 0x231F7C, kZero = 0x2311D8;
constexpr float kRange = 200.0f, kRadius = 85.0f, kExtra = 10.0f;
constexpr uint32_t kSpareFrames = 2, kNoRun = 0xFFFFFFFF;
}  // namespace
}  // namespace guest

GUEST_FUNCTION(OnAnimEvent218, 0x08BDD6) {
    constexpr GuestVa self = gva::OnAnimEvent218;
    frame_enter(24);
    const GuestVa d = cpu.ebp - 16, dist = cpu.ebp - 20, r = cpu.ebp - 24;
    const GuestVa p = guest::anim_event::owner(*this, self);
    call_cdecl(*this, gva::SetPlayerField696, self, {p, 0});
    const GuestVa t = call_cdecl(*this, gva::NearestTeamMate, self, {p});
    if (call_cdecl(*this, gva::IsPlayer, self, {t}) != 0) {
        call_cdecl(*this, gva::Vec3Sub, self, {d, p + kPosition, t + kPosition});
        call_cdecl(*this, gva::Vec3Length, self, {d});
        fstp_f32(dist);
        fld_f32(dist);
        if (fcomp(K(guest::kNearLimit)) == kBelow) {
            push32(float_arg(guest::kExtra));
            push32(t + kTime464);
            push32(t + kTarget);
            push32(float_arg(guest::kRadius));
            push32(float_arg(guest::kRange));
            push32(load32(t + kSpeed));
            push32(t);
            call(gva::PredictBallInterception, self);
            pop_args(28);
            fstp_f32(r);
            fld_f32(r);
            if (fcomp(K(guest::kZero)) == kAbove) {
                call_cdecl(*this, gva::Vec3Sub, self, {d, t + kTarget, t + kPosition});
                call_cdecl(*this, gva::Vec3AngleXZ, self, {d});
                fstp_f32(t + kMoveHeading);
                call_cdecl(*this, gva::Vec4Set, self, {t + kVecF, guest::strike_steps::kMinusHalfPiBits, load32(t + kMoveHeading), 0});
                call_cdecl(*this, gva::PlanGoalwardMove, self, {t});
                call_cdecl(*this, gva::DecidePlayerState, self, {t});
                call_cdecl(*this, gva::SetPlayerField696, self, {t, 1});
                fld_f32(r);
                call(gva::CrtFloatToInt, self);
                store32(t + kPlanFrames, cpu.eax - load32(t + kPlanFrames));
                store32(t + kPlanFrames, load32(t + kPlanFrames) - guest::kSpareFrames);
                store32(t + kWord584, guest::kNoRun);
            }
        }
    }
    guest::anim_event::leave_zero();
}
