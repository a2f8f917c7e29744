#pragma once
// The words of a side (MatchSide) and of a side's entry (SideEntry) that the player motion code
// reads and writes, by the names the motion code gives them; the offsets are those of the match
// core's layout (title/match/match_side.h).
#include <cstdint>

#include "host/core/translated.h"
#include "title/match/match_side.h"

namespace motion_fields {
// MatchSide.
inline constexpr uint32_t
    kSideDirection = match_side::kSideDirection,   // f32: +1.0 or -1.0; x times it is the side-relative x
    kSideLateralBase = match_side::kSideShift,     // f32: the z the zone points' lateral slots start from
    kSideMode = match_side::kSideLevel,            // i32: the side mode 0..3 (read as unsigned): reaction
                                                   // frames, marking range and the score tables of the
                                                   // marking options
    kSideOpponent = match_side::kSideOpponent,     // u32: the opposing MatchSide
    kSideFirstEntry = match_side::kSideFirstEntry; // u32: the side's first SideEntry

// SideEntry.
inline constexpr uint32_t
    kEntryPlayer = match_side::kEntryPlayer,       // i32: the player index 0..21
    kEntryPosition = match_side::kEntrySlotWord,   // i32: the position word (1 and 6 move the zone point)
    kEntryLateral = match_side::kEntrySlotWord16,  // f32: the lateral slot of the zone point
    kEntryMotion = match_side::kEntryVelocity,     // Vec3: a vector the match core keeps; a marker's cover
                                                   // points move on by the opponent entry's, once per
                                                   // reaction frame
    kEntryGroup = match_side::kEntryZone,          // i32: the group word (1, 2 or another value)
    kEntryRole = match_side::kEntryRole,           // i32: the role word (4 marking, 6 no motion)
    kEntryKind = match_side::kEntryTask,           // i32: the current motion kind (0 none, 21..32)
    kEntryMarked = match_side::kEntryWork92,       // i32: the player index of the opponent the entry marks
    kEntryHold = match_side::kEntryHoldTimer,      // i32: frames until the motion root decides again
    kEntryCover = match_side::kEntryTargetWord,    // i32: marking decisions left under the last cover choice
    kEntryTarget = match_side::kEntryTargetPoint,  // Vec3: the current target point
    kEntryStation = 156,                           // Vec3: the station point (a meeting point with the
    kEntryStationY = match_side::kEntryWork160,    // ball), +160 its height
    kEntryArrived = match_side::kEntryStage,       // i32: 1 once the player stands at the target point
    kEntryTurned = match_side::kEntryFlag176,      // i32: the turned-cover flag (cover points turned sideways)
    kEntryHoldsStation = match_side::kEntryFlag180,    // i32: the station flag (a marker goes to its
                                                       // station point)
    kEntryProjected = match_side::kEntrySecondButton,  // i32: the projected-check flag the match core's
                                                       // entry step reads
    kEntryHeading = match_side::kEntryHeading,     // f32: the ground angle to the target point, -999.0 none
    kEntryFlags = match_side::kEntryButtons,       // u32: the flag mask (motion flag masks ORed together)
    kEntryNext = match_side::kEntryNext,           // u32: the next SideEntry of the side, 0 after the last
    kEntrySide = match_side::kEntrySide;           // u32: the owning MatchSide

// Motion kinds the helpers tell apart.
inline constexpr uint32_t kKindStation = 21, kKindCoverFar = 23, kKindCoverNear = 24, kKindOntoFirst = 25,
                          kKindOntoLast = 29;
// 22 and 32 go to the station point by the ball's timing (32 also where the ball is no concern), 30
// marks an opponent in the zone, 31 holds the zone point or the player's own position.
inline constexpr uint32_t kKindStationByBall = 22, kKindZoneMark = 30, kKindZonePoint = 31,
                          kKindStationTimed = 32;
// The role words the motion roots write: the marking role, and the role with no motion handler.
inline constexpr uint32_t kRoleMarking = 4, kRoleNone = 6;

// The motion flag masks: eight single-bit words the title fills at run time, mask n at
// kFlagMasks + 4 n, read at every use.
inline constexpr GuestVa kFlagMasks = 0x389B14;
inline constexpr GuestVa flag_mask_at(uint32_t n) { return kFlagMasks + 4 * n; }

// The math core's zero constant (a heading that points nowhere is player_record::kNoAngleBits).
inline constexpr GuestVa kZero = 0x2311D8;
// -1000.0, the weight of an option that is ruled out.
inline constexpr uint32_t kRuledOutBits = 0xC47A0000;
}  // namespace motion_fields
