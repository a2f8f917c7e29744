#pragma once
// The words of a side (MatchSide) and of a side's entry (SideEntry, 1,208 bytes, eleven a side)
// that the player motion code reads and writes. A side's entries are the list from its +40
// through each entry's +1164 (0 after the last); each entry names its side at +1168.
#include <cstdint>

#include "host/core/translated.h"

namespace motion_fields {
// MatchSide.
inline constexpr uint32_t
    kSideDirection = 8,    // f32: +1.0 or -1.0; x times it is the side-relative x
    kSideLateralBase = 28, // f32: the z the zone points' lateral slots start from
    kSideMode = 32,        // i32: the side mode 0..3 (read as unsigned): reaction frames, marking
                           // range and the score tables of the marking options
    kSideOpponent = 36,    // u32: the opposing MatchSide
    kSideFirstEntry = 40;  // u32: the side's first SideEntry

// SideEntry.
inline constexpr uint32_t
    kEntryPlayer = 0,      // i32: the player index 0..21
    kEntryPosition = 8,    // i32: the position word (1 and 6 move the zone point)
    kEntryLateral = 16,    // f32: the lateral slot of the zone point
    kEntryGroup = 68,      // i32: the group word (1, 2 or another value)
    kEntryRole = 72,       // i32: the role word (4 marking)
    kEntryKind = 76,       // i32: the current motion kind (0 none, 21..32)
    kEntryHold = 100,      // i32: frames until the motion root decides again
    kEntryCover = 108,     // i32: marking decisions left under the last cover choice
    kEntryTarget = 124,    // Vec3: the current target point
    kEntryArrived = 172,   // i32: 1 once the player stands at the target point
    kEntryTurned = 176,    // i32: the turned-cover flag (cover points turned sideways)
    kEntryHeading = 192,   // f32: the ground angle to the target point, -999.0 none
    kEntryFlags = 196,     // u32: the flag mask (motion flag masks ORed together)
    kEntryNext = 1164,     // u32: the next SideEntry of the side, 0 after the last
    kEntrySide = 1168;     // u32: the owning MatchSide

// Motion kinds the helpers tell apart.
inline constexpr uint32_t kKindStation = 21, kKindCoverFar = 23, kKindCoverNear = 24, kKindOntoFirst = 25,
                          kKindOntoLast = 29;

// The math core's zero constant (a heading that points nowhere is player_record::kNoAngleBits).
inline constexpr GuestVa kZero = 0x2311D8;
// -1000.0, the weight of an option that is ruled out.
inline constexpr uint32_t kRuledOutBits = 0xC47A0000;
}  // namespace motion_fields
