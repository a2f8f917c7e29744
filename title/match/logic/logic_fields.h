#pragma once
// The player record's words the match logic reads and writes, by the names the logic gives them;
// the offsets are those of the match code's layout (title/match/player_record.h), plus the few
// words that layout leaves unnamed.
#include <cstdint>

#include "host/core/translated.h"
#include "title/match/match_side.h"
#include "title/match/player_record.h"

namespace logic_fields {
inline constexpr uint32_t
    kBodyAngle = player_record::kAltHeading,     // f32: the body's turn about y, which the node takes
    kFacingPrev = player_record::kVecG,          // Vec3: the facing vector of the last update
    kFacing = player_record::kDirH,              // Vec3: (sin, 0, cos) of the body angle
    kFriction = player_record::kStepLength,      // f32: the ground speed lost per frame, 0 none
    kOwnerTurnRate = player_record::kLastFactor, // f32: the turn rate while the player owns the ball
    kTimedCount = 548,                           // i32: the frames left of the timed flag
    kTapCount = player_record::kWord616,         // i32: the taps of the first button role
    kTapFrames = player_record::kWord620,        // i32: the frames since its last tap
    kCountdown700 = player_record::kFrameCount700,  // i32: a countdown, lowered once a frame
    kCountdown732 = 732,                         // i32: another
    kSameHeadingFrames = 740;                    // i32: the frames in which +520 did not change

// The flag word's timed flag and the second flag word's bits the logic tests.
inline constexpr uint32_t kTimedFlag = 0x40000000, kDrainFlag = 0x100;
inline constexpr uint32_t kBusyFlag2 = 0x8, kBoostFlag2 = 0x1000;

// The zero constant of the logic's sign and height tests.
inline constexpr GuestVa kZero = 0x2311D8;
// The button codes of the roles (row 0 of the button-configuration table): role n at + 4 n.
inline constexpr GuestVa kButtonRoles = match_side::kButtonCodes;
}  // namespace logic_fields
