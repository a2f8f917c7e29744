// The facing, flag and small events: turn the player toward a target, set his displacement per
// frame, set or clear bits of his flag word, store two words, switch the mirroring of all his
// animation channels, or nothing. Each returns 0.
#include <algorithm>
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"
#include "title/common/guest_conventions.h"
#include "title/match/events/event_handler.h"
#include "title/match/events/events_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

using namespace player_record;
using guest::anim_event::leave_zero;
using guest::anim_event::param;

namespace guest {
namespace {
// Event 195's targets for the selector values 1..5: a switch through the five case addresses of
// the title's code at 0x08E6D2. Its case blocks lie in the routine in the order slot-3 player,
// nothing, pitch centre, ball; a case is known by its address's rank among the table's distinct
// addresses, and a rank beyond the fourth, like every selector outside 1..5, turns to the ball.
constexpr GuestVa kTargetCases = 0x08E6D2;
constexpr uint32_t kTargetCaseCount = 5;
enum class Target { kSlot3Player, kNothing, kPitchCentre, kBall };
constexpr Target kCaseTargets[] = {Target::kSlot3Player, Target::kNothing, Target::kPitchCentre, Target::kBall};

Target target_of(uint32_t k) {
    if (k > kTargetCaseCount - 1) return Target::kBall;
    GuestVa labels[kTargetCaseCount];
    for (uint32_t j = 0; j < kTargetCaseCount; ++j) labels[j] = jump_table_entry(kTargetCases, j);
    const GuestVa label = labels[k];
    std::sort(labels, labels + kTargetCaseCount);
    const auto distinct_end = std::unique(labels, labels + kTargetCaseCount);
    const auto rank = static_cast<size_t>(std::lower_bound(labels, distinct_end, label) - labels);
    return rank < std::size(kCaseTargets) ? kCaseTargets[rank] : Target::kBall;
}

// The mask of every part.
constexpr uint32_t kAllParts = 0xFFFF;
// The two words event 197 stores.
constexpr uint32_t kWord644 = 644, kWord648 = 648;
}  // namespace
}  // namespace guest

// (p0, p1, p2): the three words to ScalePlayerVec284.
GUEST_FUNCTION(OnAnimEvent185, 0x08D942) {
    constexpr GuestVa self = gva::OnAnimEvent185;
    frame_enter();
    const GuestVa p = guest::anim_event::owner(*this, self);
    call_cdecl(*this, gva::ScalePlayerVec284, self, {p, param(0), param(1), param(2)});
    leave_zero();
}

// Every channel of the player's controller whose part mask is not 0 takes the opposite of the
// running channel's mirroring: mirrored when it is not, unmirrored when it is.
GUEST_FUNCTION(OnAnimEvent187, 0x08DE38) {
    constexpr GuestVa self = gva::OnAnimEvent187;
    frame_enter();
    const GuestVa p = guest::anim_event::owner(*this, self);
    const uint32_t on = (load32(guest::anim_event::channel() + anim::kChFlags) & anim::kChMirrored) != 0 ? 0 : 1;
    call_cdecl(*this, gva::AnimSetChannelFlag, self,
               {load32(load32(p + kModel) + anim::kMdlController), on, guest::kAllParts});
    leave_zero();
}

// Reads p0 and does nothing else; it looks up no record.
GUEST_FUNCTION(OnAnimEvent190, 0x08E2FB) {
    frame_enter(4);
    store32(cpu.ebp - 4, param(0));
    leave_zero();
}

// The flag word +680 ORed with p0, and cleared of it.
GUEST_FUNCTION(OnAnimEvent193, 0x08E557) {
    constexpr GuestVa self = gva::OnAnimEvent193;
    frame_enter();
    call_cdecl(*this, gva::ObjSetFlags, self, {guest::anim_event::owner(*this, self), param(0)});
    leave_zero();
}
GUEST_FUNCTION(OnAnimEvent194, 0x08E582) {
    constexpr GuestVa self = gva::OnAnimEvent194;
    frame_enter();
    call_cdecl(*this, gva::ObjClearFlags, self, {guest::anim_event::owner(*this, self), param(0)});
    leave_zero();
}

// (p0 target selector): the heading set to the ground angle from the player to the target; the
// slot-3 player's target needs a player there, and two selectors turn the player nowhere.
GUEST_FUNCTION(OnAnimEvent195, 0x08E5AD) {
    constexpr GuestVa self = gva::OnAnimEvent195;
    frame_enter(32);
    const GuestVa v = cpu.ebp - 16, centre = cpu.ebp - 32;
    const GuestVa p = guest::anim_event::owner(*this, self);
    GuestVa target = 0;
    switch (guest::target_of(param(0) - 1)) {
        case guest::Target::kSlot3Player: {
            const GuestVa other = call_cdecl(*this, gva::GetMatchSlot3Player, self);
            if (call_cdecl(*this, gva::IsPlayer, self, {other}) != 0) target = other + kPosition;
            break;
        }
        case guest::Target::kNothing: break;
        case guest::Target::kPitchCentre:
            call_cdecl(*this, gva::Vec4Set, self, {centre, 0, 0, 0});
            target = centre;
            break;
        case guest::Target::kBall: target = call_cdecl(*this, gva::GetBallState, self); break;
    }
    if (target != 0) {
        call_cdecl(*this, gva::Vec3Sub, self, {v, target, p + kPosition});
        call_cdecl(*this, gva::Vec3AngleXZ, self, {v});
        guest::anim_event::push_st0(*this);
        push32(p);
        call(gva::SetPlayerHeading, self);
        pop_args(8);
    }
    leave_zero();
}

// +644 = p1 and +648 = p2, raw words.
GUEST_FUNCTION(OnAnimEvent197, 0x08EDE5) {
    frame_enter();
    const GuestVa p = guest::anim_event::owner(*this, gva::OnAnimEvent197);
    store32(p + guest::kWord644, param(1));
    store32(p + guest::kWord648, param(2));
    leave_zero();
}
