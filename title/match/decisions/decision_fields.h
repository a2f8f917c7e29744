#pragma once
// The title words the task decisions share. The words of a side and of its entries they read and
// write are those of the match core's layout (title/match/match_side.h).
#include <cstdint>

#include "host/core/translated.h"
#include "title/match/match_side.h"

namespace decision_fields {
// The zero constant the decision code compares signs, angles and coordinates with.
inline constexpr GuestVa kZero = 0x2311D8;
// The distance of the point on a side's forward axis: (this times the direction, 0, 0).
inline constexpr GuestVa kForwardAxisX = 0x231FFC;
// The default task flag words of the candidate makers (row 0 of the button-configuration
// table): the step maker ORs in the second.
inline constexpr GuestVa kTaskFlagWords = match_side::kButtonCodes;
}  // namespace decision_fields
