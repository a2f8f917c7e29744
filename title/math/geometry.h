#pragma once
// Records of the geometric tests that the distance and sphere routines read and write.
#include <cstdint>

#include "host/core/translated.h"

// Sphere: centre Vec3 in a 16-byte slot at +0, radius (single) at +16.
inline constexpr uint32_t kSphereCentre = 0;
inline constexpr uint32_t kSphereRadius = 16;

// Segment: two Vec3 points in 16-byte slots, start at +0 and end at +16.
inline constexpr uint32_t kSegmentStart = 0;
inline constexpr uint32_t kSegmentEnd = 16;

// Ellipsoid: centre at +0; +16 to +31 unread by the tests; the reference vector that turns the
// ellipsoid about its axis at +32, the axis at +48 (any length), semi-axes a, b, c at +64, +68,
// +72 along local x, y and the axis.
inline constexpr uint32_t kEllipsoidCentre = 0;
inline constexpr uint32_t kEllipsoidRef = 32;
inline constexpr uint32_t kEllipsoidAxis = 48;
inline constexpr uint32_t kEllipsoidA = 64;
inline constexpr uint32_t kEllipsoidB = 68;
inline constexpr uint32_t kEllipsoidC = 72;

// Plane: a point on it at +0, its normal at +16 (used as stored: a longer normal scales every
// distance the tests measure).
inline constexpr uint32_t kPlanePoint = 0;
inline constexpr uint32_t kPlaneNormal = 16;

// Capsule: a Segment followed by its radius at +32.
inline constexpr uint32_t kCapsuleRadius = 32;

// Triangle (three) and Quad (four, planar, convex, in cycle order): vertices in 16-byte slots.
inline constexpr uint32_t kVertex0 = 0;
inline constexpr uint32_t kVertex1 = 16;
inline constexpr uint32_t kVertex2 = 32;
inline constexpr uint32_t kVertex3 = 48;

// Hexahedron (224 bytes): eight corners in 16-byte slots at +0 to +112, corners 0 and 6
// opposite, then six inward unit face normals. Faces 0, 3 and 5 meet at corner 0, faces 1, 2
// and 4 at corner 6. The face table gives each face's corners in cycle order (the order that
// fixes its normal) and the slot of its normal.
inline constexpr uint32_t kHexCorner0 = 0;
inline constexpr uint32_t kHexCorner6 = 96;
inline constexpr uint32_t kHexCornerStride = 16;
inline constexpr uint32_t kHexFaceCount = 6;
struct HexFace {
    uint8_t corners[4];
    uint32_t normal;
};
inline constexpr HexFace kHexFaces[kHexFaceCount] = {
    {{0, 1, 2, 3}, 128}, {{1, 5, 6, 2}, 192}, {{5, 4, 7, 6}, 144},
    {{4, 0, 3, 7}, 208}, {{3, 2, 6, 7}, 176}, {{4, 5, 1, 0}, 160},
};
inline constexpr uint32_t kHexahedronSize = 224;

// TaperedSegment: a Segment with a radius at each end (+32 start, +36 end), varying linearly.
inline constexpr uint32_t kTaperedRadiusStart = 32;
inline constexpr uint32_t kTaperedRadiusEnd = 36;

namespace guest {
// SolveQuadratic takes its linear branch when a lies within 1e-5 of zero and then writes the
// first root only; a routine that goes on to read both roots takes the first for the second.
inline void second_root_if_linear(GuestVa a, GuestVa t1, GuestVa t2) {
    const float v = loadf32(a), tol = 1e-5f;
    if (v >= -tol && v <= tol) store32(t2, load32(t1));
}
}  // namespace guest
