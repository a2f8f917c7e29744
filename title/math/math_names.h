#pragma once
// The routines of title/math by their guest addresses, named once for the files that call them.
#include "host/core/translated.h"

GUEST_EXTERN(AbsF, 0x068A54)
GUEST_EXTERN(Mat4MulVec4, 0x04FB9E)
GUEST_EXTERN(Mat4RotationY, 0x0595A9)
GUEST_EXTERN(Mat4TranslateColumn, 0x05EF24)
GUEST_EXTERN(MatMulVec, 0x04E1A7)
GUEST_EXTERN(PointInTriangle, 0x02C57A)
GUEST_EXTERN(SphereTouchesCapsule, 0x02B28F)
GUEST_EXTERN(SphereTouchesCapsuleClipped, 0x02B570)
GUEST_EXTERN(Vec3Copy, 0x04EA68)
GUEST_EXTERN(Vec3Length, 0x06EEC3)
GUEST_EXTERN(Vec3Sub, 0x06E794)
GUEST_EXTERN(Vec4Set, 0x06E6E3)

// The rotation about z, which the geometric tests and a match routine call.
GUEST_EXTERN(Mat4RotationZ, 0x05BB2A)

// Plane builders and projections (geom_plane.cpp).
GUEST_EXTERN(PlaneProjectPoint, 0x06B032)

// Sphere tests (geom_sphere_paths.cpp).
GUEST_EXTERN(SphereTouchesSphere, 0x03DB48)

// Segments against quad and triangle faces.
GUEST_EXTERN(SegmentHitsQuad, 0x037F44)
GUEST_EXTERN(SegmentHitsTriangle, 0x038A4F)
GUEST_EXTERN(SegmentPlaneIntersect, 0x038006)
GUEST_EXTERN(SegmentQuadInPlane, 0x0372F0)
GUEST_EXTERN(SegmentTriangleInPlane, 0x0380F6)

// Capsule against capsule (geom_path_crossings.cpp).
GUEST_EXTERN(CapsulesTouch, 0x027884)

// Polygons against quads and their coplanar overlap tests.
GUEST_EXTERN(CoplanarQuadOverlap, 0x038B11)
GUEST_EXTERN(CoplanarTriangleQuadOverlap, 0x03413E)
GUEST_EXTERN(QuadHitsQuad, 0x0325A1)
GUEST_EXTERN(TriangleHitsQuad, 0x03353F)

// Triangle against triangle.
GUEST_EXTERN(CoplanarTriangleOverlap, 0x03B42F)
GUEST_EXTERN(TriangleTriangleIntersect, 0x03AAE0)

// The angle wrap.
GUEST_EXTERN(WrapAngle, 0x06AD10)
