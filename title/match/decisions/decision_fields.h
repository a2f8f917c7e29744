#pragma once
// The title words the task decisions share. The words of a side and of its entries they read and
// write are those of the match core's layout (title/match/match_side.h).
#include <cstdint>

#include "host/core/translated.h"
#include "title/match/match_side.h"

namespace decision_fields {
// SideEntry words the run scorers and the move maker read, under the decisions' names (the
// layout is title/match/match_side.h).
inline constexpr uint32_t
    kEntryWatched = match_side::kEntryWork92,          // i32: the watched opponent's player index
    kEntryRunA = match_side::kEntryWord116,            // i32: run counter A, the decisions left of a
                                                       // run of kind 7 or 8
    kEntryRunB = match_side::kEntryTargetCount,        // i32: run counter B, the decisions left of a
                                                       // run of kind 10
    kEntryWatchedTime = match_side::kEntryWork1172;    // f32: the watched opponent's contact time

// The zero constant the decision code compares signs, angles and coordinates with.
inline constexpr GuestVa kZero = 0x2311D8;
// The distance of the point on a side's forward axis: (this times the direction, 0, 0).
inline constexpr GuestVa kForwardAxisX = 0x231FFC;
// The default task flag words of the candidate makers (row 0 of the button-configuration
// table): the step maker ORs in the second. The first is the run flag: the kind-8 and kind-9 runs
// carry it, and a directional run that carries it holds no run counter.
inline constexpr GuestVa kTaskFlagWords = match_side::kButtonCodes;
}  // namespace decision_fields
