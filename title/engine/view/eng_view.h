#pragma once
// The engine's view: the camera record every frame is drawn through, its pool, and the steps
// its frustum builders share.
//
// Record (392 bytes before extensions): +0 object type (4) and three header bytes, +4 node,
// +8/+12 link in the node's attached-object list, +16 sync callback, +20 projection (1
// perspective, 2 parallel), +24/+28 begin and end callbacks, +32 world-to-view matrix (flags
// word +44), +96/+100 frame and depth surfaces, +104 window half-extents, +112 their
// reciprocals, +120 offset, +128 near, +132 far, +136 fog, +140/+144 depth scale and shift,
// +152 six planes of 20 bytes {normal, distance, three sign flags, one byte never written},
// +272 box of the corners (maximum, then minimum), +296 eight corners (near 0-3, far 4-7).
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/vector/eng_float.h"

GUEST_EXTERN(EngViewUpdateZScale, 0x1AC8BB)
GUEST_EXTERN(EngViewBeginUpdate, 0x1AC834)
GUEST_EXTERN(EngViewClear, 0x1ACA76)
GUEST_EXTERN(EngViewEndUpdate, 0x1AC819)
GUEST_EXTERN(EngViewTestSphere, 0x1AC9D3)    // (view, sphere) -> 0 outside, 1 crossing, 2 inside

GUEST_EXTERN(EngViewRegisterExtension, 0x1ACBA8)    // (size, id, ctor, dtor, copy) -> offset or -1
GUEST_EXTERN(EngViewShow, 0x1ACAA3)

namespace eng_view {
inline constexpr uint32_t kNode = 4, kLink = 8, kSyncCallback = 16, kProjection = 20, kBeginCallback = 24,
                          kEndCallback = 28, kViewMatrix = 32, kFrameBuffer = 96, kDepthBuffer = 100, kWindow = 104,
                          kRecipWindow = 112, kOffset = 120, kNear = 128, kFar = 132, kFog = 136, kZScale = 140,
                          kZShift = 144, kPlanes = 152, kBBox = 272, kCorners = 296;
inline constexpr uint32_t kPlaneSize = 20, kPlaneDistance = 12, kPlaneFlags = 16;
inline constexpr int32_t kPerspective = 1, kParallel = 2;

// The node's world matrix and its rows.
inline constexpr uint32_t kNodeWorld = 80, kRight = 0, kUp = 16, kAt = 32, kPos = 48;

// The view registry in the title's data, and the module's statics.
inline constexpr GuestVa kRegistry = 0x334864;
inline constexpr GuestVa kPartOffset = 0x3BD850, kOpenCount = 0x3BD854;

// Title constants: one, half, the depth inset fraction and the window-to-screen scale.
inline constexpr GuestVa kOne = 0x2311C8, kHalf = 0x23120C, kDepthInset = 0x231268, kScreenScale = 0x23135C;
}  // namespace eng_view

namespace guest::eng_view_steps {
using namespace ::eng_view;
using namespace eng_float;

struct Vec3 {
    double x, y, z;
};

inline Vec3 load3(GuestVa va) { return {loadf32(va), loadf32(va + 4), loadf32(va + 8)}; }
inline void store3(GuestVa va, const Vec3& v) {
    storef32(va + 0, v.x);
    storef32(va + 4, v.y);
    storef32(va + 8, v.z);
}
// A vector kept in a float variable.
inline Vec3 single3(const Vec3& v) { return {single(v.x), single(v.y), single(v.z)}; }
// (a.x·b.x + a.y·b.y) + a.z·b.z
inline double dot(const Vec3& a, const Vec3& b) { return add(add(mul(a.x, b.x), mul(a.y, b.y)), mul(a.z, b.z)); }
inline Vec3 diff(const Vec3& a, const Vec3& b) { return single3({sub(a.x, b.x), sub(a.y, b.y), sub(a.z, b.z)}); }

// eax = result; leave the frame; return.
inline void finish(uint32_t eax) {
    cpu.eax = eax;
    frame_leave();
    ret();
}


inline GuestVa plane(GuestVa view, unsigned i) { return view + kPlanes + kPlaneSize * i; }
inline GuestVa corner(GuestVa view, unsigned i) { return view + kCorners + 12 * i; }
inline GuestVa world_row(GuestVa view, uint32_t row) { return load32(view + kNode) + kNodeWorld + row; }

// The plane's distance through `point` from its stored normal, then the three sign flags from
// the stored normal's sign bits (so -0.0 gives 0). Byte +19 is left alone.
inline void finish_plane(GuestVa p, GuestVa point) {
    storef32(p + kPlaneDistance, dot(load3(p), load3(point)));
    for (unsigned c = 0; c < 3; ++c) store8(p + kPlaneFlags + c, (load32(p + 4 * c) >> 31) ^ 1u);
}

// Normal = the stored normal of `from`, each component negated.
inline void store_negated_normal(GuestVa p, GuestVa from) {
    for (unsigned c = 0; c < 12; c += 4) storef32(p + c, -loadf32(from + c));
}

// Normal = a × b scaled by the processor's reciprocal square-root estimate of its square
// length: unit length to about twelve bits, and no division or square root.
inline void store_side_normal(GuestVa p, const Vec3& a, const Vec3& b) {
    const Vec3 m = single3({sub(mul(a.y, b.z), mul(a.z, b.y)), sub(mul(a.z, b.x), mul(a.x, b.z)),
                            sub(mul(a.x, b.y), mul(a.y, b.x))});
    const double s = rsqrt_estimate(static_cast<float>(dot(m, m)));
    store3(p, {mul(m.x, s), mul(m.y, s), mul(m.z, s)});
}
}  // namespace guest::eng_view_steps
