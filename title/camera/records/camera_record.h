#pragma once
// The ten camera records and the words in front of them. A record holds two cubic spline paths
// over up to 30 key points each (list 1 the camera positions, list 2 the points looked at), the
// 4x4 basis matrix of its spline kind, the segment and frame reached, the values the last update
// gave, and a follow mode that ties key points 0 to 3 to four live points. An owner keeps a
// record's index in a word of its own, -1 for none. Words are reached in guest memory only.
#include <cstdint>

#include "host/core/translated.h"

namespace camera_record {
inline constexpr GuestVa kPool = 0x3B4408;
inline constexpr uint32_t kRecordBytes = 868, kRecords = 10, kPoolBytes = kRecordBytes * kRecords;

// The fields. The basis matrix is row-major (row r, column c at +12 + 16r + 4c): row 0 weighs
// t cubed, row 1 t squared, row 2 t, row 3 the constant; column c goes with point segment + c.
inline constexpr uint32_t kOwnIndex = 0x000, kPlayState = 0x004, kKind = 0x008, kBasis = 0x00C,
                          kPointCount = 0x04C, kSegment = 0x050, kStepFrames = 0x054, kList1 = 0x058,
                          kList2 = 0x1C0, kEye = 0x328, kLookAt = 0x334, kUp = 0x340, kSegmentFrame = 0x34C,
                          kFollow = 0x350, kEyeStartSource = 0x354, kLookStartSource = 0x358,
                          kEyeEndSource = 0x35C, kLookEndSource = 0x360;
inline constexpr uint32_t kPointBytes = 12, kListPoints = 30, kBasisBytes = 64;

// Play states: 1 paused, 2 running, 3 the last segment just used up, 4 past the end; 0 after a
// free. Follow mode is on for exactly 1.
inline constexpr int32_t kPaused = 1, kRunning = 2, kLastSegmentDone = 3, kPastEnd = 4, kFollowOn = 1;

// The words in front of the pool: the result of the last camera shot sequence and the player the
// side shot sequence chose for each side.
inline constexpr GuestVa kShotResult = 0x3B4390, kShotPlayerSide0 = 0x3B43A4, kShotPlayerSide1 = 0x3B43A8;

// Title-image data: the basis matrices of spline kinds 1, 2 and 3 (64 bytes apart) and the curve
// factor every evaluation multiplies by.
inline constexpr GuestVa kBasisKind1 = 0x2BA018, kBasisKind2 = 0x2BA058, kBasisKind3 = 0x2BA098,
                         kCurveFactor = 0x23120C;

inline constexpr GuestVa record_at(uint32_t i) { return kPool + kRecordBytes * i; }
// An index the pool holds: 0..9, taken as signed (the owners' "no record" is -1).
inline constexpr bool in_pool(uint32_t i) { return static_cast<int32_t>(i) >= 0 && static_cast<int32_t>(i) < static_cast<int32_t>(kRecords); }
inline constexpr GuestVa point_at(uint32_t i, uint32_t list_offset, uint32_t j) {
    return record_at(i) + list_offset + kPointBytes * j;
}
}  // namespace camera_record
