#pragma once
// The frame of AnimEvalTrack: its locals as ebp offsets, which its two inner entries (the
// type 6 rebuild's summation loop and a point inside that loop) take as they stand.
#include <cstdint>

namespace anim::eval_frame {
inline constexpr int32_t kSums = -28;      // 7 i32: the integer step sums of the rebuild
inline constexpr int32_t kCursor = -32;    // the step record the loop reads next
inline constexpr int32_t kStride = -36;    // the bytes of a step record
inline constexpr int32_t kCount = -40;     // the step records left to add
inline constexpr int32_t kAcc = -68;       // 7 f32: the accumulated channels
inline constexpr int32_t kFraction = -72;  // f32: time less its integer part
inline constexpr int32_t kCache = -76;     // the key cache slot, 0 without one
inline constexpr int32_t kFrame = -80;     // i32: the frame F the accumulators reach
inline constexpr int32_t kKeys = -84;      // the track's key area
inline constexpr int32_t kAsIs = -88;      // i32: 1 when the key at F is taken without the next
inline constexpr int32_t kNext = -104;     // 4 f32: the next rotation key
inline constexpr int32_t kDelta = -108;    // f32: one channel's step
inline constexpr int32_t kFrameF = -112;   // f32: F as a float
inline constexpr uint32_t kLocals = 112;
inline constexpr int32_t kSavedEsi = -116;  // pushed below the locals
}  // namespace anim::eval_frame
