#pragma once
// The four levels of a side's level word, and the percentage of a level, which the step maker
// works out in place as the title does rather than calling SideLevelPercent.
#include <cstdint>

#include "host/core/translated.h"
#include "title/match/match_side.h"

namespace guest::decisions {
// The word tested for 0, 1 and 2 in that order; any other value (3 and above, or negative) is
// the fourth level.
inline uint32_t side_level(GuestVa side) {
    const uint32_t w = load32(side + match_side::kSideLevel);
    return w == 0 ? 0 : w == 1 ? 1 : w == 2 ? 2 : 3;
}

inline constexpr uint32_t kLevelPercent[4] = {25, 40, 50, 75};
inline uint32_t side_level_percent(GuestVa side) { return kLevelPercent[side_level(side)]; }
}  // namespace guest::decisions
