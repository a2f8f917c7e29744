#pragma once
// Records of the geometric tests that the distance and sphere routines read and write.
#include <cstdint>

// Sphere: centre Vec3 in a 16-byte slot at +0, radius (single) at +16.
inline constexpr uint32_t kSphereCentre = 0;
inline constexpr uint32_t kSphereRadius = 16;

// Segment: two Vec3 points in 16-byte slots, start at +0 and end at +16.
inline constexpr uint32_t kSegmentStart = 0;
inline constexpr uint32_t kSegmentEnd = 16;
