#pragma once
// The words of a side (MatchSide, 56 bytes) and of a side's entry (SideEntry, 1,208 bytes, eleven
// a side) that the task decisions read and write, and the title words they share. A side's
// entries are the list from its +40 through each entry's +1164 (0 after the last).
#include <cstdint>

#include "host/core/translated.h"

namespace decision_fields {
// MatchSide.
inline constexpr uint32_t
    kSideDirection = 8,   // f32: +1.0 or -1.0, the sign of the side's forward x
    kSideLevel = 32,      // i32: the level word (0, 1, 2; any other value the fourth level)
    kSideOpponent = 36,   // u32: the opposing MatchSide
    kSideFirstEntry = 40; // u32: the side's first SideEntry

// SideEntry.
inline constexpr uint32_t
    kEntryPlayer = 0,        // i32: the player index
    kEntryCode = 4,          // i32: the entry code (3, 7 and 9 take a sideways anchor; 6 the far
                             // margin of the lane grades)
    kEntryAnchor = 52,       // Vec4: the anchor point on the side's forward axis, w 1.0
    kEntryZone = 68,         // i32: the zone word (0, 1, 2)
    kEntryProbe = 188,       // i32: the forward-probe flag, 0 or 1
    kEntryNext = 1164;       // u32: the next SideEntry of the side, 0 after the last

// The zero constant the decision code compares signs, angles and coordinates with.
inline constexpr GuestVa kZero = 0x2311D8;
// The distance of the point on a side's forward axis: (this times the direction, 0, 0).
inline constexpr GuestVa kForwardAxisX = 0x231FFC;
// The default task flag words of the candidate makers (row 0 of the button-configuration
// table): the step maker ORs in the second.
inline constexpr GuestVa kTaskFlagWords = 0x389B14;
}  // namespace decision_fields
