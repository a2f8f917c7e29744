#pragma once
// The overlay surface's globals: the one engine surface the title paints into in software,
// its size, the texel pointer of its last lock, the random spot count and the swizzle record
// that addresses its texels.
#include "host/core/translated.h"

namespace guest::overlay {
inline constexpr GuestVa kSurface = 0x339B30;    // EngSurface, 0 = none
inline constexpr GuestVa kWidth = 0x339B34;      // texels
inline constexpr GuestVa kHeight = 0x339B38;     // texels
inline constexpr GuestVa kTexels = 0x339B3C;     // texel data of the last lock, kept after the unlock
inline constexpr GuestVa kSpotCount = 0x339B40;  // i32
inline constexpr GuestVa kSwizzle = 0x339B44;    // SwizzleRecord, 36 bytes
}  // namespace guest::overlay
