#pragma once
// What the task application and decision root B share when they give an entry a new target.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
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
}  // namespace guest::decisions
