#pragma once
// What the task application and the decision roots share when they give an entry a new target or
// follow its player to it.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decisions_b_names.h"
#include "title/match/match_names.h"
#include "title/match/match_side.h"
#include "title/math/math_names.h"

namespace guest::decisions {
// A target nearer the player than this gives no heading and counts as reached.
inline constexpr GuestVa kArrivalSlack = 0x231F5C;
inline constexpr uint32_t kNoHeadingBits = float_arg(-999.0f);
// The roots count a player within this ground distance of his target as arrived (7.2).
inline constexpr uint32_t kArrivalBits = 0x40E66667;

// With d the way from the player to the entry's new target: the heading along d (the ground angle
// routine `angle_xz`) and the reached flag 0, or no heading and the flag 1 when d is no longer
// than the arrival slack.
inline void aim_or_arrive(Routine& rt, GuestVa entry, GuestVa d, GuestVa angle_xz, GuestVa self) {
    call_cdecl(rt, gva::Vec3Length, self, {d});
    if (rt.fcomp(K(kArrivalSlack)) == kAbove) {
        call_cdecl(rt, angle_xz, self, {d});
        rt.fstp_f32(entry + match_side::kEntryHeading);
        store32(entry + match_side::kEntryStage, 0);
    } else {
        store32(entry + match_side::kEntryHeading, kNoHeadingBits);
        store32(entry + match_side::kEntryStage, 1);
    }
}

// The roots' first step while the entry's player is on his way (reached flag 0): within the
// arrival radius of the target he stands (reached, no buttons held, no heading, half a second to
// the next decision: 30 frames at 60 Hz, else 25, by the refresh-rate routine `refresh_rate`),
// else the heading follows him.
inline void arrive_or_follow(Routine& rt, GuestVa entry, GuestVa refresh_rate, GuestVa self) {
    using namespace match_side;
    if (load32(entry + kEntryStage) != 0) return;
    if (call_cdecl(rt, gva::PlayerWithinXZ, self, {load32(entry + kEntryPlayer), entry + kEntryTargetPoint, kArrivalBits}) != 0) {
        store32(entry + kEntryStage, 1);
        store32(entry + kEntryButtons, 0);
        store32(entry + kEntryHeading, kNoHeadingBits);
        store32(entry + kEntryHoldTimer, call_cdecl(rt, refresh_rate, self) == 60 ? 30 : 25);
    } else {
        call_cdecl(rt, gva::UpdateEntryHeading, self, {entry});
    }
}

// The two roots' steps ahead of a decision, true when the call ends there: the arrival step, then
// a re-think interval still running (counted down by one), the role arbiter rewriting the role,
// or match situation 5 (the owner-link decision of that situation, then the entry's step).
inline bool root_ends_before_deciding(Routine& rt, GuestVa entry, GuestVa side, GuestVa refresh_rate, GuestVa self) {
    using namespace match_side;
    constexpr uint32_t kSituationRestart = 5;
    arrive_or_follow(rt, entry, refresh_rate, self);
    if (static_cast<int32_t>(load32(entry + kEntryHoldTimer)) > 0) {
        store32(entry + kEntryHoldTimer, load32(entry + kEntryHoldTimer) - 1);
        return true;
    }
    if (call_cdecl(rt, gva::DecideSideEntryRole, self, {entry, side}) != 0) return true;
    if (call_cdecl(rt, gva::GetMatchSituation, self) == kSituationRestart) {
        call_cdecl(rt, gva::DecideOwnerLinkFlagC, self, {entry, side});
        call_cdecl(rt, gva::SideEntryStep, self, {entry});
        return true;
    }
    return false;
}
}  // namespace guest::decisions
