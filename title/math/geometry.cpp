// Small geometric routines of the math core: point distance, a sphere from two points, the
// distance between two lines, and signed (plane) and unsigned (space) polygon areas.
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/flow/match_flow_names.h"
#include "title/math/geometry.h"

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

void call2(Routine& rt, GuestVa fn, uint32_t a0, uint32_t a1, GuestVa return_va) {
    push32(a1);
    push32(a0);
    rt.call(fn, return_va);
    pop_args(8);
}
void call3(Routine& rt, GuestVa fn, uint32_t a0, uint32_t a1, uint32_t a2, GuestVa return_va) {
    push32(a2);
    push32(a1);
    push32(a0);
    rt.call(fn, return_va);
    pop_args(12);
}
void call1(Routine& rt, GuestVa fn, uint32_t a0, GuestVa return_va) {
    push32(a0);
    rt.call(fn, return_va);
    pop_args(4);
}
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
    call2(*this, gva::Vec3Distance, arg32(0), arg32(2), 0x068C5D);
    fstp_f32(arg32(2) + kSphereRadius);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Vec3Distance, 0x068C68) {
    frame_enter(20);
    const GuestVa d = cpu.ebp - 16, dot = cpu.ebp - 20;
    call3(*this, gva::Vec3Sub, d, arg32(0), arg32(1), 0x068C7F);
    call2(*this, gva::Vec3Dot, d, d, 0x068C8F);
    fstp_f32(dot);
    call1(*this, gva::SqrtFast, load32(dot), 0x068C9E);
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
    call3(*this, gva::Vec3Sub, dA, arg32(kA) + kSegmentEnd, arg32(kA) + kSegmentStart, 0x068CC2);
    call1(*this, gva::Vec3Normalize, dA, 0x068CCE);
    call3(*this, gva::Vec3Sub, dB, arg32(kB) + kSegmentEnd, arg32(kB) + kSegmentStart, 0x068CE5);
    call1(*this, gva::Vec3Normalize, dB, 0x068CF1);
    call3(*this, gva::Vec3Cross, n, dA, dB, 0x068D05);
    call2(*this, gva::Vec3Dot, n, n, 0x068D15);
    fst_f32(nn);
    if (fcomp(K(kZero)) & kEqual) {
        // Parallel: the squared distance from A to the line through B.
        call3(*this, gva::Vec3Sub, w, arg32(kA) + kSegmentStart, arg32(kB) + kSegmentStart, 0x068D39);
        call3(*this, gva::Vec3Cross, c, dB, w, 0x068D4D);
        call2(*this, gva::Vec3Dot, c, c, 0x068D5D);
    } else {
        // Rows (B end - A start, dB, n) and then (B end - A start, dA, n): with the identity's
        // fourth column and row the 4x4 determinants are the 3x3 ones.
        call1(*this, gva::Mat4Identity, M, 0x068D71);
        for (uint32_t i : kXyz) {
            fld_f32(arg32(kB) + kSegmentEnd + i);
            fsub(loadf32(arg32(kA) + kSegmentStart + i));
            fstp_f32(M + i);
        }
        for (uint32_t i : kXyz) store32(M + 16 + i, load32(dB + i));
        for (uint32_t i : kXyz) store32(M + 32 + i, load32(n + i));
        call1(*this, gva::Mat4Determinant, M, 0x068DEB);
        fstp_f32(det);
        fld_f32(kOne);
        fdiv(loadf32(nn));
        fstp_f32(inv);
        fld_f32(det);
        fmul(loadf32(inv));
        fstp_f32(s);
        for (uint32_t i : kXyz) store32(M + 16 + i, load32(dA + i));
        call1(*this, gva::Mat4Determinant, M, 0x068E30);
        fst_f32(det);
        fmul(loadf32(inv));
        fstp_f32(t);
        call3(*this, gva::Vec3Scale, u, dA, load32(s), 0x068E50);
        call3(*this, gva::Vec3Add, P, arg32(kA) + kSegmentStart, u, 0x068E64);
        call3(*this, gva::Vec3Scale, u2, dB, load32(t), 0x068E78);
        call3(*this, gva::Vec3Add, Q, arg32(kB) + kSegmentEnd, u2, 0x068E8F);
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
    call1(*this, gva::SqrtFast, arg32(kA), 0x068EC9);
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
    call3(rt, gva::Vec3Cross, c1, point(0), point(1), *rets++);
    call3(rt, gva::Vec3Cross, c2, point(1), point(2), *rets++);
    call3(rt, gva::Vec3Add, s, c1, c2, *rets++);
    for (unsigned k = 2; k < count; ++k) {
        const GuestVa ck = cpu.ebp - 48 - 12 * (k - 2);
        call3(rt, gva::Vec3Cross, ck, point(k), point((k + 1) % count), *rets++);
        call3(rt, gva::Vec3Add, s, s, ck, *rets++);
    }
    call1(rt, gva::Vec3Length, s, *rets++);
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
