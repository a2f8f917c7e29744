// Small geometric routines of the math core: point distance, a sphere from two points, the
// distance between two lines, and signed (plane) and unsigned (space) polygon areas.
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/geometry.h"
#include "title/math/math_names.h"

GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec3Add, 0x06E1C0)
GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3Lerp, 0x06E4D9)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3Scale, 0x06E672)

GUEST_EXTERN(Mat4Identity, 0x052D7B)
GUEST_EXTERN(Mat4Determinant, 0x0525AE)
GUEST_EXTERN(Vec3Distance, 0x068C68)  // defined below

namespace guest {
namespace {
constexpr GuestVa kZero = 0x2311D8;
constexpr GuestVa kOne = 0x2311C8;
constexpr GuestVa kHalf = 0x23120C;  // the area factor
constexpr uint32_t kHalfBits = 0x3F000000u;
constexpr uint32_t kXyz[3] = {0, 4, 8};

}  // namespace
}  // namespace guest

// (a, b, out): the output comes last.
GUEST_FUNCTION(SphereFromTwoPoints, 0x068C34) {
    frame_enter();
    push32(kHalfBits);
    push32(arg32(1));
    push32(arg32(0));
    push32(arg32(2));
    call(gva::Vec3Lerp, 0x068C4D);
    pop_args(16);
    call_cdecl(*this, gva::Vec3Distance, 0x068C5D, {arg32(0), arg32(2)});
    fstp_f32(arg32(2) + kSphereRadius);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3Distance, 0x068C68) {
    frame_enter(20);
    const GuestVa d = cpu.ebp - 16, dot = cpu.ebp - 20;
    call_cdecl(*this, gva::Vec3Sub, 0x068C7F, {d, arg32(0), arg32(1)});
    call_cdecl(*this, gva::Vec3Dot, 0x068C8F, {d, d});
    fstp_f32(dot);
    call_cdecl(*this, gva::SqrtFast, 0x068C9E, {load32(dot)});
    frame_leave();
    ret();
}

GUEST_FUNCTION(LineLineDistance, 0x068CA5) {
    frame_enter(200);
    const GuestVa M = cpu.ebp - 64, dA = cpu.ebp - 76, dB = cpu.ebp - 88, n = cpu.ebp - 100, w = cpu.ebp - 112,
                  c = cpu.ebp - 124, u = cpu.ebp - 136, u2 = cpu.ebp - 148, P = cpu.ebp - 160, Q = cpu.ebp - 172,
                  nn = cpu.ebp - 176, det = cpu.ebp - 180, inv = cpu.ebp - 184, s = cpu.ebp - 188,
                  t = cpu.ebp - 192;
    enum { kA, kB };
    call_cdecl(*this, gva::Vec3Sub, 0x068CC2, {dA, arg32(kA) + kSegmentEnd, arg32(kA) + kSegmentStart});
    call_cdecl(*this, gva::Vec3Normalize, 0x068CCE, {dA});
    call_cdecl(*this, gva::Vec3Sub, 0x068CE5, {dB, arg32(kB) + kSegmentEnd, arg32(kB) + kSegmentStart});
    call_cdecl(*this, gva::Vec3Normalize, 0x068CF1, {dB});
    call_cdecl(*this, gva::Vec3Cross, 0x068D05, {n, dA, dB});
    call_cdecl(*this, gva::Vec3Dot, 0x068D15, {n, n});
    fst_f32(nn);
    if (fcomp(K(kZero)) & kEqual) {
        // Parallel: the squared distance from A to the line through B.
        call_cdecl(*this, gva::Vec3Sub, 0x068D39, {w, arg32(kA) + kSegmentStart, arg32(kB) + kSegmentStart});
        call_cdecl(*this, gva::Vec3Cross, 0x068D4D, {c, dB, w});
        call_cdecl(*this, gva::Vec3Dot, 0x068D5D, {c, c});
    } else {
        // Rows (B end - A start, dB, n) and then (B end - A start, dA, n): with the identity's
        // fourth column and row the 4x4 determinants are the 3x3 ones.
        call_cdecl(*this, gva::Mat4Identity, 0x068D71, {M});
        for (uint32_t i : kXyz) {
            fld_f32(arg32(kB) + kSegmentEnd + i);
            fsub(loadf32(arg32(kA) + kSegmentStart + i));
            fstp_f32(M + i);
        }
        for (uint32_t i : kXyz) store32(M + 16 + i, load32(dB + i));
        for (uint32_t i : kXyz) store32(M + 32 + i, load32(n + i));
        call_cdecl(*this, gva::Mat4Determinant, 0x068DEB, {M});
        fstp_f32(det);
        fld_f32(kOne);
        fdiv(loadf32(nn));
        fstp_f32(inv);
        fld_f32(det);
        fmul(loadf32(inv));
        fstp_f32(s);
        for (uint32_t i : kXyz) store32(M + 16 + i, load32(dA + i));
        call_cdecl(*this, gva::Mat4Determinant, 0x068E30, {M});
        fst_f32(det);
        fmul(loadf32(inv));
        fstp_f32(t);
        call_cdecl(*this, gva::Vec3Scale, 0x068E50, {u, dA, load32(s)});
        call_cdecl(*this, gva::Vec3Add, 0x068E64, {P, arg32(kA) + kSegmentStart, u});
        call_cdecl(*this, gva::Vec3Scale, 0x068E78, {u2, dB, load32(t)});
        call_cdecl(*this, gva::Vec3Add, 0x068E8F, {Q, arg32(kB) + kSegmentEnd, u2});
        for (uint32_t i : kXyz) {
            fld_f32(P + i);
            fsub(loadf32(Q + i));
            fld_f32(P + i);
            fsub(loadf32(Q + i));
            fmulp(1);
            if (i != 0) faddp(1);
        }
    }
    fstp_f32(arg_addr(kA));  // e goes to SqrtFast through the argument slot
    call_cdecl(*this, gva::SqrtFast, 0x068EC9, {arg32(kA)});
    frame_leave();
    ret();
}

namespace guest {
namespace {
// Shoelace sum over the points in argument slots 0 .. count-1 (x, y at +0, +4):
// ((((p0.x p1.y - p0.y p1.x) + p1.x p2.y) - p1.y p2.x) + ...), times the area factor.
void signed_area_xy(Routine& rt, unsigned count) {
    auto x = [](unsigned p) { return arg32(p) + 0; };
    auto y = [](unsigned p) { return arg32(p) + 4; };
    for (unsigned p = 0; p < count; ++p) {
        const unsigned q = (p + 1) % count;
        rt.fld_f32(x(p));
        rt.fmul(loadf32(y(q)));
        if (p != 0) rt.faddp(1);
        rt.fld_f32(y(p));
        rt.fmul(loadf32(x(q)));
        rt.fsubp(1);
    }
    rt.fmul(K(kHalf));
}

// Sum of the cross products of consecutive points (stride 16, closing back to p0) and its
// length times the area factor. `rets` holds the return addresses in call order.
void polygon_area(Routine& rt, unsigned count, const GuestVa* rets) {
    const GuestVa s = cpu.ebp - 12;
    auto point = [](unsigned k) { return arg32(0) + 16 * k; };
    const GuestVa c1 = cpu.ebp - 24, c2 = cpu.ebp - 36;
    call_cdecl(rt, gva::Vec3Cross, *rets++, {c1, point(0), point(1)});
    call_cdecl(rt, gva::Vec3Cross, *rets++, {c2, point(1), point(2)});
    call_cdecl(rt, gva::Vec3Add, *rets++, {s, c1, c2});
    for (unsigned k = 2; k < count; ++k) {
        const GuestVa ck = cpu.ebp - 48 - 12 * (k - 2);
        call_cdecl(rt, gva::Vec3Cross, *rets++, {ck, point(k), point((k + 1) % count)});
        call_cdecl(rt, gva::Vec3Add, *rets++, {s, s, ck});
    }
    call_cdecl(rt, gva::Vec3Length, *rets++, {s});
    rt.fmul(K(kHalf));
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(QuadSignedAreaXY, 0x068ED0) {
    frame_enter();
    signed_area_xy(*this, 4);
    frame_leave();
    ret();
}

GUEST_FUNCTION(TriangleSignedAreaXY, 0x068F41) {
    frame_enter();
    signed_area_xy(*this, 3);
    frame_leave();
    ret();
}

GUEST_FUNCTION(QuadArea, 0x068F98) {
    frame_enter(80);
    static constexpr GuestVa kReturns[] = {0x068FB2, 0x068FCC, 0x068FE0, 0x068FFA, 0x06900E,
                                           0x069025, 0x069039, 0x069045};
    polygon_area(*this, 4, kReturns);
    frame_leave();
    ret();
}

GUEST_FUNCTION(TriangleArea, 0x069052) {
    frame_enter(64);
    static constexpr GuestVa kReturns[] = {0x06906C, 0x069086, 0x06909A, 0x0690B1, 0x0690C5, 0x0690D1};
    polygon_area(*this, 3, kReturns);
    frame_leave();
    ret();
}
