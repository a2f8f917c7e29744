#pragma once
// The words the second decision code reads and writes, under its own names: the side entry's
// words are those of the match core's layout (title/match/match_side.h), bound by offset, and the
// decision records are the candidate table's slots (title/match/task_candidate.h).
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/match_side.h"
#include "title/match/task_candidate.h"

namespace decisions_b {
// SideEntry.
inline constexpr uint32_t
    kPlayerIndex = match_side::kEntryPlayer,            // i32: the entry's player
    kGroupIndex = match_side::kEntryCode,               // i32: the entry's group in the formation, 0..9
    kLaneOffset = match_side::kEntryLateral,            // f32: the lane: laneShift + dir (-laneOffset)
    kVelocity = match_side::kEntryVelocity,             // Vec3: the movement over the whole track
    kGroupClass = match_side::kEntryZone,               // i32: the class 0..3 of the entry's group
    kRoleWord = match_side::kEntryRole,                 // i32: the role routine of the entry
    kDecisionKind = match_side::kEntryTask,             // i32: the decision kind
    kPendingKind = match_side::kEntryWork80,            // i32: the kind a hand-over comes back to
    kAttackLimitsFlag = match_side::kEntryFormationFlag,  // i32: 1 for the side's attacking limits
    kRethinkCountdown = match_side::kEntryHoldTimer,    // i32: frames to the next decision
    kHoldCount = match_side::kEntryCounter104,          // i32: decisions a run is kept
    kRepeatCount = match_side::kEntryTargetWord,        // i32: decisions a kind 3 is kept
    kTargetPoint = match_side::kEntryTargetPoint,       // Vec3: where the player runs to
    kArrived = match_side::kEntryStage,                 // i32: 1 once the player stands at the target
    kHeading = match_side::kEntryHeading,               // f32: ground angle to the target, -999.0 none
    kMoveFlags = match_side::kEntryButtons,             // u32: the button codes the player holds
    kEntrySide = match_side::kEntrySide,                // u32: the owning MatchSide
    kRunDirection = match_side::kEntryRunDirection,     // Vec4: the unit ground direction of a run
    kRunSideDirection = match_side::kEntryRunSideDirection;  // Vec3: the same a quarter turn on

// MatchSide.
inline constexpr uint32_t
    kDirection = match_side::kSideDirection,            // f32: +1.0 or -1.0 along x
    kLaneShift = match_side::kSideShift,                // f32: the lateral shift of all lanes
    kFormationWord2 = match_side::kSideFormationWords + 4;  // i32: the second formation word (+48)

// DecisionRecord: a slot of the candidate table.
inline constexpr GuestVa kRecordTable = task_candidate::kTableAddress;
inline constexpr uint32_t kRecordBytes = task_candidate::kSlotBytes,
                          kWeight = task_candidate::kScore,       // f32: the branch weight of the pick
                          kKind = task_candidate::kKind,          // i32: the decision kind
                          kPoint = task_candidate::kTarget,       // Vec4: the decision's point
                          kTurnSign = task_candidate::kTurnSign;  // f32: the side of a run

// Row 0 of the button-configuration table: column k at kButtonCodes + 4 k.
inline constexpr GuestVa kButtonCodes = match_side::kButtonCodes;
inline constexpr GuestVa button_code(uint32_t column) { return kButtonCodes + 4 * column; }

inline constexpr uint32_t kNoHeadingBits = 0xC479C000;  // -999.0
// The title constant the heading is compared with for "no heading".
inline constexpr GuestVa kNoHeadingMarker = 0x231F58;
}  // namespace decisions_b
