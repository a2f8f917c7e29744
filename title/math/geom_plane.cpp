// Plane and hexahedron builders and the projections of a point onto a plane and onto a line.
// Output vectors are written as three floats; the fourth float of every slot keeps its value.
#include <cstdint>
#include <type_traits>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/common/guest_inline_calls.h"
#include "title/common/held_calls.h"
#include "title/math/geometry.h"
#include "title/math/leaf_steps.h"
#include "title/math/math_names.h"
#include "title/math/plane_steps.h"

GUEST_EXTERN(Vec3Add, 0x06E1C0)
GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(Vec3CrossNormalize, 0x06E3C8)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3IsZero, 0x06EE05)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3Scale, 0x06E672)
GUEST_EXTERN(Vec3SubNormalize, 0x06E7FC)
GUEST_EXTERN(Vec3TripleCross, 0x06EFEC)

namespace guest {
namespace {
constexpr GuestVa kZero = 0x2311D8;

// The corners in the order the builder copies them, and each normal's two edges as
// (minuend, subtrahend) corner pairs, in the order they are formed.
constexpr uint8_t kCopyOrder[8] = {0, 1, 3, 2, 4, 5, 7, 6};
struct NormalEdges {
    uint32_t slot;
    uint8_t e1[2], e2[2];
};
constexpr NormalEdges kNormalEdges[kHexFaceCount] = {
    {128, {0, 3}, {1, 0}}, {192, {5, 1}, {6, 5}}, {144, {6, 7}, {5, 6}},
    {208, {0, 4}, {3, 0}}, {160, {0, 1}, {4, 0}}, {176, {2, 3}, {6, 2}},
};

[[gnu::noinline, gnu::flatten]] void plane_project_point_as_written() {
    Routine rt;
    plane_project_point_form(rt, std::false_type{});
    rt.sync();
}
// The flat held form under single precision, where each rounding has its rare path: apart, so that
// the routine's own code (the wider precisions, which round nothing) keeps every value in the
// registers a call may clobber and saves none. It reads the argument words again, as the test
// did (nothing has been stored since).
[[gnu::noinline, gnu::flatten]] void plane_project_point_flat_single() {
    if ((cpu.x87_control & 0x300) != 0) __builtin_unreachable();
    const GuestVa e = one_register_va(cpu.esp);
    Routine rt;
    plane_project_point_flat(
        rt, {e, wide_va(load32_near_wide<4>(e)), wide_va(load32_near_wide<8>(e)), wide_va(load32_near_wide<12>(e))});
    rt.sync();
}
// A slot of the table replaced somewhere: the held form while every callee is still the table's.
[[gnu::noinline, gnu::cold, gnu::flatten]] void plane_project_point_rows_replaced() {
    PlaneProjectArgs a;
    if (!all_held(kPlaneProjectPointCallees) || !plane_project_frame_flat(a)) return plane_project_point_as_written();
    Routine rt;
    with_precision_known([&] { plane_project_point_flat(rt, a); });
    rt.sync();
}
}  // namespace
}  // namespace guest

// The normal points to the side from which a, b, c run counter-clockwise; collinear points
// leave it zero.
GUEST_FUNCTION(PlaneFromPoints, 0x06AEE0) {
    constexpr GuestVa self = gva::PlaneFromPoints;
    frame_enter(32);
    const GuestVa e1 = cpu.ebp - 16, e2 = cpu.ebp - 32;
    call_cdecl(*this, gva::Vec3Sub, self, {e1, arg32(2), arg32(1)});
    call_cdecl(*this, gva::Vec3Sub, self, {e2, arg32(3), arg32(2)});
    call_cdecl(*this, gva::Vec3CrossNormalize, self, {arg32(0) + kPlaneNormal, e1, e2});
    call_cdecl(*this, gva::Vec3Copy, self, {arg32(0) + kPlanePoint, arg32(1)});
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// The normal is used as stored, so a normal of length k puts out k^2 times the distance from p.
// The form as written, for a table with a hook or fake at a leaf (or a stack at the window's ends,
// or an out among the frames), is a function of its own, as are the test of each callee (when
// some slot of the table has been replaced) and the single-precision form, so that the routine's
// own code is the held form with its frames at fixed distances from esp alone.
GUEST_FUNCTION(PlaneProjectPoint, 0x06B032) {
    if (!dispatch_rows_intact()) [[unlikely]]
        return plane_project_point_rows_replaced();
    PlaneProjectArgs a;
    if (!plane_project_frame_flat(a)) return plane_project_point_as_written();
    if ((cpu.x87_control & 0x300) == 0) return plane_project_point_flat_single();
    plane_project_point_flat(*this, a);
}

// The foot of p on the unbounded line through A and B, and p's distance from the line. A point
// whose cross product with the line is within tol of zero (every point, when A equals B) is on
// the line: out = p and 0.
GUEST_FUNCTION(LineProjectPoint, 0x06AF39) {
    constexpr GuestVa self = gva::LineProjectPoint;
    frame_enter(104);
    const GuestVa d = cpu.ebp - 16, w = cpu.ebp - 32, c = cpu.ebp - 48, m = cpu.ebp - 64, v = cpu.ebp - 80,
                  h = cpu.ebp - 84, t = cpu.ebp - 88;
    const GuestVa s = arg32(2);
    call_cdecl(*this, gva::Vec3Sub, self, {d, s + kSegmentEnd, s + kSegmentStart});
    call_cdecl(*this, gva::Vec3Sub, self, {w, arg32(1), arg32(2) + kSegmentStart});
    call_cdecl(*this, gva::Vec3Cross, self, {c, d, w});
    if (call_cdecl(*this, gva::Vec3IsZero, self, {c, arg32(3)}) != 0) {
        call_cdecl(*this, gva::Vec3Copy, self, {arg32(0), arg32(1)});
        fld_f32(kZero);
    } else {
        call_cdecl(*this, gva::Vec3TripleCross, self, {m, d, w, d});
        call_cdecl(*this, gva::Vec3Normalize, self, {m});
        call_cdecl(*this, gva::Vec3Dot, self, {w, m});
        fstp_f32(h);
        call_cdecl(*this, gva::Vec3Normalize, self, {d});
        call_cdecl(*this, gva::Vec3Dot, self, {d, w});
        fstp_f32(t);
        call_cdecl(*this, gva::Vec3Scale, self, {v, d, load32(t)});
        call_cdecl(*this, gva::Vec3Add, self, {arg32(0), arg32(2) + kSegmentStart, v});
        fld_f32(h);
    }
    frame_leave();
    ret();
}

// The plane through b whose normal points from a towards b (zero when they coincide).
GUEST_FUNCTION(PlaneFromTwoPoints, 0x06C094) {
    constexpr GuestVa self = gva::PlaneFromTwoPoints;
    frame_enter();
    call_cdecl(*this, gva::Vec3SubNormalize, self, {arg32(0) + kPlaneNormal, arg32(2), arg32(1)});
    call_cdecl(*this, gva::Vec3Copy, self, {arg32(0) + kPlanePoint, arg32(2)});
    frame_leave();
    ret();
}

// Copies the eight corners, then forms each face's unit normal from two consecutive edges of
// the copied corners. Corners 0 to 3 counter-clockwise seen from corners 4 to 7 give inward
// normals, the mirror arrangement outward ones. corners and out may be one record.
GUEST_FUNCTION(HexahedronFromCorners, 0x06968C) {
    constexpr GuestVa self = gva::HexahedronFromCorners;
    frame_enter(32);
    const GuestVa e1 = cpu.ebp - 16, e2 = cpu.ebp - 32;
    for (uint8_t k : kCopyOrder)
        call_cdecl(*this, gva::Vec3Copy, self, {arg32(1) + kHexCornerStride * k, arg32(0) + kHexCornerStride * k});
    auto corner = [](uint8_t k) { return arg32(1) + kHexCornerStride * k; };
    for (const NormalEdges& n : kNormalEdges) {
        call_cdecl(*this, gva::Vec3Sub, self, {e1, corner(n.e1[0]), corner(n.e1[1])});
        call_cdecl(*this, gva::Vec3Sub, self, {e2, corner(n.e2[0]), corner(n.e2[1])});
        call_cdecl(*this, gva::Vec3CrossNormalize, self, {arg32(1) + n.slot, e1, e2});
    }
    frame_leave();
    ret();
}
