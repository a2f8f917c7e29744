// Bounding volumes fitted to a point set through its principal axes: an oriented box (the
// extents of the centred points along the eigenvectors of their covariance), a sphere (the box
// centre moved by sweeps along x, y and z while the radius shrinks) and a capsule along the axis
// of largest spread. The box and the capsule take scratch blocks from the title heap for the call.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/math/geometry.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Mat3MulVec3, 0x04D4AC)
GUEST_EXTERN(Mat3SymEigen, 0x06B09D)
GUEST_EXTERN(Mat3TransformVec3, 0x04D313)
GUEST_EXTERN(Mat4MulVec4XYZW, 0x04FD87)
GUEST_EXTERN(Mat4TransformPoint, 0x04FA2B)
GUEST_EXTERN(NearlyEqual, 0x068A71)
GUEST_EXTERN(PointsCovariance, 0x06AD54)
GUEST_EXTERN(PointsMaxDistance, 0x06CB07)
GUEST_EXTERN(SolveQuadraticOrdered, 0x06A691)
GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec3Add, 0x06E1C0)
GUEST_EXTERN(Vec3AddXYZ, 0x06E1F8)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3Lerp, 0x06E4D9)
GUEST_EXTERN(Vec3Scale, 0x06E672)
GUEST_EXTERN(Vec3Zero, 0x04E88C)

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(TitleAlloc, 0x073D96)  // (tag, size, tag2, ...) -> block or 0
GUEST_EXTERN(TitleFree, 0x073E11)   // (block)

namespace guest {
namespace {

constexpr GuestVa kZero = 0x2311D8, kOne = 0x2311C8;
constexpr GuestVa kSphereWindow = 0x2311E4, kSphereStep = 0x231238, kAxisFactor = 0x231214;
constexpr uint32_t kTolerance = 0x3A83126F;  // 0.001: the flat box axis, the thinnest capsule
constexpr uint32_t kOneBits = 0x3F800000, kHalfBits = 0x3F000000, kMinusOneBits = 0xBF800000;
constexpr uint32_t kEighthBits = 0x3E000000;

float reciprocal(uint32_t count) { return static_cast<float>(x87_div(K(kOne), static_cast<double>(count))); }

bool below(double a, double b) { return x87_compare(a, b) == kBelow; }
bool above(double a, double b) { return x87_compare(a, b) == kAbove; }
bool at_most(double a, double b) { return x87_compare(a, b) & (kBelow | kEqual); }

// Sums of the coordinates of count slots, then each times 1 / count: the mean into mean.
void slot_mean(GuestVa mean, GuestVa sum, GuestVa inv, GuestVa slots, uint32_t count) {
    for (uint32_t k : {0u, 4u, 8u}) storef32(sum + k, 0.0);
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t k : {0u, 4u, 8u}) storef32(sum + k, x87_add(loadf32(sum + k), loadf32(slots + 16 * i + k)));
    storef32(inv, reciprocal(count));
    for (uint32_t k : {0u, 4u, 8u}) storef32(mean + k, x87_mul(loadf32(sum + k), loadf32(inv)));
}

// Every slot less the mean, written back (the fourth float untouched).
void centre_slots(GuestVa slots, uint32_t count, GuestVa mean) {
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t k : {0u, 4u, 8u})
            storef32(slots + 16 * i + k, x87_sub(loadf32(slots + 16 * i + k), loadf32(mean + k)));
}

}  // namespace
}  // namespace guest

// (corners, points, count): the eight corners in the corner order of a hexahedron; an axis
// along which the centred points agree to 0.001 gets the extents +-0.001. Nothing is written for
// null pointers, no points, a count whose scratch size does not fit in 32 bits, or no heap.
GUEST_FUNCTION(PointsOrientedBox, 0x0690DE) {
    constexpr GuestVa self = gva::PointsOrientedBox;
    frame_enter(232);
    const GuestVa scratch = cpu.ebp - 4, mean = cpu.ebp - 20, cov = cpu.ebp - 84, values = cpu.ebp - 100,
                  axes = cpu.ebp - 164, q = cpu.ebp - 180, ext = cpu.ebp - 204, tol = cpu.ebp - 208,
                  inv = cpu.ebp - 212, sum = cpu.ebp - 228;
    auto done = [] {
        frame_leave();
        ret();
    };
    store32(tol, kTolerance);
    const uint32_t count = arg32(2);
    if (arg32(0) == 0 || arg32(1) == 0 || count == 0 || count >= (1u << 28)) return done();
    store32(scratch, call_cdecl(*this, gva::TitleAlloc, self, {0, count * 16, 4, 0x248F2C, 0x248F04, 474}));
    if (load32(scratch) == 0) return done();
    const GuestVa copy = load32(scratch);
    call_cdecl(*this, gva::CrtMemcpy, self, {copy, arg32(1), count * 16});
    slot_mean(mean, sum, inv, copy, count);
    centre_slots(copy, count, mean);
    call_cdecl(*this, gva::PointsCovariance, self, {cov, copy, count});
    call_cdecl(*this, gva::Mat3SymEigen, self, {values, axes, cov});

    // Extents along the axes: min and max per axis at ext + 8k and + 8k + 4, strict compares.
    call_cdecl(*this, gva::Mat4TransformPoint, self, {q, axes, copy});
    for (uint32_t k = 0; k < 3; ++k) {
        store32(ext + 8 * k, load32(q + 4 * k));
        store32(ext + 8 * k + 4, load32(q + 4 * k));
    }
    for (uint32_t i = 1; i < count; ++i) {
        call_cdecl(*this, gva::Mat3TransformVec3, self, {q, axes, copy + 16 * i});
        for (uint32_t k = 0; k < 3; ++k) {
            const GuestVa lo = ext + 8 * k, hi = ext + 8 * k + 4;
            if (above(loadf32(q + 4 * k), loadf32(hi))) store32(hi, load32(q + 4 * k));
            if (below(loadf32(q + 4 * k), loadf32(lo))) store32(lo, load32(q + 4 * k));
        }
    }
    for (uint32_t k = 0; k < 3; ++k) {
        const GuestVa lo = ext + 8 * k, hi = ext + 8 * k + 4;
        if (call_cdecl(*this, gva::NearlyEqual, self, {load32(hi), load32(lo), load32(tol)}) != 0) {
            store32(hi, load32(tol));
            store32(lo, load32(tol) ^ 0x80000000u);
        }
    }
    call_cdecl(*this, gva::TitleFree, self, {load32(scratch)});

    // Corners 0 to 3 on the face at max Z, 4 to 7 at min Z, each face in the same turn.
    constexpr bool kMaxX[4] = {false, true, true, false}, kMaxY[4] = {true, true, false, false};
    for (uint32_t c = 0; c < 8; ++c) {
        const uint32_t x = load32(ext + (kMaxX[c % 4] ? 4 : 0)), y = load32(ext + 8 + (kMaxY[c % 4] ? 4 : 0));
        const uint32_t z = load32(ext + 16 + (c < 4 ? 4 : 0));
        call_cdecl(*this, gva::Mat4MulVec4XYZW, self, {arg32(0) + 16 * c, axes, x, y, z, 0});
    }
    for (uint32_t c = 0; c < 8; ++c)
        call_cdecl(*this, gva::Vec3AddXYZ, self,
                   {arg32(0) + 16 * c, arg32(0) + 16 * c, load32(mean), load32(mean + 4), load32(mean + 8)});
    done();
}

// (sphere, points, count): the box centre, then cycles of sweeps along x, y and z that keep each
// offset shrinking the radius (the first of equal radii), each window the largest shift of the
// cycle before, until that shift is within the title's bound. The corner block is cleared first,
// so a box that writes nothing (no points, no heap) averages zeros rather than stale stack words.
GUEST_FUNCTION(PointsBoundingSphere, 0x06A745) {
    constexpr GuestVa self = gva::PointsBoundingSphere;
    frame_enter(192);
    const GuestVa corners = cpu.ebp - 128, s = cpu.ebp - 144, eighth = cpu.ebp - 148, cand = cpu.ebp - 164,
                  half = cpu.ebp - 172, step = cpu.ebp - 176, t = cpu.ebp - 180, best = cpu.ebp - 184,
                  best_t = cpu.ebp - 188, shift = cpu.ebp - 192;
    for (uint32_t w = 0; w < 128; w += 4) store32(corners + w, 0);
    call_cdecl(*this, gva::PointsOrientedBox, self, {corners, arg32(1), arg32(2)});
    call_cdecl(*this, gva::Vec3Add, self, {s, corners, corners + 16});
    for (uint32_t c = 2; c < 8; ++c) call_cdecl(*this, gva::Vec3Add, self, {s, s, corners + 16 * c});
    store32(eighth, kEighthBits);
    const GuestVa sphere = arg32(0);
    for (uint32_t k : {0u, 4u, 8u}) storef32(sphere + k, x87_mul(loadf32(s + k), loadf32(eighth)));
    call_cdecl(*this, gva::PointsMaxDistance, self, {sphere, arg32(1), arg32(2)});
    fstp_f32(sphere + kSphereRadius);
    storef32(half, x87_mul(loadf32(sphere + kSphereRadius), K(kSphereWindow)));
    storef32(step, x87_mul(K(kSphereStep), loadf32(half)));
    auto offset = [](unsigned axis, uint32_t bits, unsigned k) { return axis == k ? bits : 0u; };
    do {
        storef32(shift, 0.0);
        for (unsigned axis = 0; axis < 3; ++axis) {
            store32(best, load32(sphere + kSphereRadius));
            storef32(best_t, 0.0);
            storef32(t, -loadf32(half));
            while (below(loadf32(t), loadf32(half))) {
                const uint32_t tb = load32(t);
                call_cdecl(*this, gva::Vec3AddXYZ, self,
                           {cand, sphere, offset(axis, tb, 0), offset(axis, tb, 1), offset(axis, tb, 2)});
                call_cdecl(*this, gva::PointsMaxDistance, self, {cand, arg32(1), arg32(2)});
                if (fcom(loadf32(best)) & kBelow) {
                    fstp_f32(best);
                    store32(best_t, load32(t));
                } else {
                    fpop();
                }
                storef32(t, x87_add(loadf32(t), loadf32(step)));
            }
            const uint32_t bt = load32(best_t);
            call_cdecl(*this, gva::Vec3AddXYZ, self,
                       {sphere, sphere, offset(axis, bt, 0), offset(axis, bt, 1), offset(axis, bt, 2)});
            call_cdecl(*this, gva::AbsF, self, {bt});
            if (fcomp(loadf32(shift)) & kAbove) {
                call_cdecl(*this, gva::AbsF, self, {bt});
                fstp_f32(shift);
            }
            store32(sphere + kSphereRadius, load32(best));
        }
        storef32(half, x87_mul(loadf32(shift), K(kOne)));
        storef32(step, x87_mul(K(kSphereStep), loadf32(half)));
    } while (above(loadf32(shift), K(kSphereWindow)));
    frame_leave();
    ret();
}

// (capsule, points, count): the axis of largest absolute deviation in the principal frame, the
// cross-section centred on the pair farthest apart across it, the radius the farthest point
// from the axis line (at least 0.001), the ends where caps of that radius still reach the
// outermost points. The caller's points are left centred on their mean. Nothing is done for no
// points or a count whose interval blocks do not fit in 32 bits; without both blocks the ends
// stay the extremes of the points along the axis.
GUEST_FUNCTION(PointsBoundingCapsule, 0x0698FC) {
    constexpr GuestVa self = gva::PointsBoundingCapsule;
    frame_enter(416);
    const GuestVa m = cpu.ebp - 16, cov = cpu.ebp - 80, values = cpu.ebp - 96, e = cpu.ebp - 160, q = cpu.ebp - 176,
                  g = cpu.ebp - 192, lo3 = cpu.ebp - 208, hi3 = cpu.ebp - 224, sdev = cpu.ebp - 240,
                  p_best = cpu.ebp - 256, q_best = cpu.ebp - 272, u = cpu.ebp - 288, v = cpu.ebp - 304,
                  d = cpu.ebp - 320, c = cpu.ebp - 336, off = cpu.ebp - 352, best = cpu.ebp - 356,
                  tmin = cpu.ebp - 364, tmax = cpu.ebp - 368, lo = cpu.ebp - 372, hi = cpu.ebp - 376,
                  t0 = cpu.ebp - 380, t1 = cpu.ebp - 384, inv = cpu.ebp - 388, min_radius = cpu.ebp - 400,
                  sum = cpu.ebp - 416;
    const uint32_t count = arg32(2);
    const GuestVa pts = arg32(1), cap = arg32(0), cap_a = cap + kSegmentStart, cap_b = cap + kSegmentEnd;
    if (count == 0 || count >= (1u << 30)) {
        frame_leave();
        ret();
        return;
    }
    store32(min_radius, kTolerance);
    auto project = [&](GuestVa out, uint32_t i) { call_cdecl(*this, gva::Mat3TransformVec3, self, {out, e, pts + 16 * i}); };

    slot_mean(m, sum, inv, pts, count);
    centre_slots(pts, count, m);
    call_cdecl(*this, gva::PointsCovariance, self, {cov, pts, count});
    call_cdecl(*this, gva::Mat3SymEigen, self, {values, e, cov});

    // Extents and mean in the principal frame.
    for (GuestVa x : {g, hi3, lo3}) call_cdecl(*this, gva::Vec3Zero, self, {x});
    for (uint32_t i = 0; i < count; ++i) {
        project(q, i);
        if (i == 0) {
            call_cdecl(*this, gva::Vec3Copy, self, {hi3, q});
            call_cdecl(*this, gva::Vec3Copy, self, {lo3, q});
        }
        for (uint32_t k : {0u, 4u, 8u}) {
            if (above(loadf32(q + k), loadf32(hi3 + k))) store32(hi3 + k, load32(q + k));
            if (below(loadf32(q + k), loadf32(lo3 + k))) store32(lo3 + k, load32(q + k));
        }
        call_cdecl(*this, gva::Vec3Add, self, {g, g, q});
    }
    call_cdecl(*this, gva::Vec3Scale, self, {g, g, f32_bits(reciprocal(count))});

    // The axis: the largest sum of absolute deviations, the lower index of equal sums.
    call_cdecl(*this, gva::Vec3Zero, self, {sdev});
    for (uint32_t i = 0; i < count; ++i) {
        project(q, i);
        call_cdecl(*this, gva::Vec3Sub, self, {q, q, g});
        for (uint32_t k : {0u, 4u, 8u})
            if (below(loadf32(q + k), K(kZero))) storef32(q + k, -loadf32(q + k));
        call_cdecl(*this, gva::Vec3Add, self, {sdev, sdev, q});
    }
    auto less = [](double a, double b) { return x87_compare(a, b) & (kBelow | kUnordered); };
    const double sx = loadf32(sdev), sy = loadf32(sdev + 4), sz = loadf32(sdev + 8);
    const uint32_t ak = !less(sx, sy) && !less(sx, sz) ? 0 : (less(sy, sx) || less(sy, sz)) ? 8 : 4;

    // The pair farthest apart across the axis; its midpoint centres the cross-section.
    project(p_best, 0);
    project(q_best, 0);
    call_cdecl(*this, gva::Vec3Sub, self, {d, p_best, q_best});
    store32(d + ak, 0);
    call_cdecl(*this, gva::Vec3Dot, self, {d, d});
    fstp_f32(best);
    for (uint32_t i = 0; i + 1 < count; ++i) {
        project(u, i);
        for (uint32_t j = i + 1; j < count; ++j) {
            project(v, j);
            store32(u + ak, 0);
            store32(v + ak, 0);
            call_cdecl(*this, gva::Vec3Sub, self, {d, u, v});
            call_cdecl(*this, gva::Vec3Dot, self, {d, d});
            if (fcom(loadf32(best)) & kAbove) {
                fstp_f32(best);
                call_cdecl(*this, gva::Vec3Copy, self, {p_best, u});
                call_cdecl(*this, gva::Vec3Copy, self, {q_best, v});
            } else {
                fpop();
            }
        }
    }
    call_cdecl(*this, gva::Vec3Lerp, self, {c, p_best, q_best, kHalfBits});

    // Provisional ends at the extremes along the axis, and the radius about the axis line.
    store32(c + ak, load32(lo3 + ak));
    call_cdecl(*this, gva::Vec3Copy, self, {cap_a, c});
    store32(c + ak, load32(hi3 + ak));
    call_cdecl(*this, gva::Vec3Copy, self, {cap_b, c});
    store32(best, kMinusOneBits);
    store32(c + ak, 0);
    for (uint32_t i = 0; i < count; ++i) {
        project(q, i);
        store32(q + ak, 0);
        call_cdecl(*this, gva::Vec3Sub, self, {off, q, c});
        call_cdecl(*this, gva::Vec3Dot, self, {off, off});
        if (fcom(loadf32(best)) & kAbove)
            fstp_f32(best);
        else
            fpop();
    }
    call_cdecl(*this, gva::SqrtFast, self, {load32(best)});
    fstp_f32(cap + kCapsuleRadius);
    if (below(loadf32(cap + kCapsuleRadius), loadf32(min_radius))) store32(cap + kCapsuleRadius, load32(min_radius));

    // Each point's interval along the axis where a cap of the radius still holds it; the ends
    // go out to the farthest interval end inside the extremes, never inside the mean.
    store32(tmin, call_cdecl(*this, gva::TitleAlloc, self, {0, 4 * count, 4, 0x248F60, 0x248F38, 1059}));
    store32(tmax, call_cdecl(*this, gva::TitleAlloc, self, {0, 4 * count, 4, 0x248F94, 0x248F6C, 1060}));
    call_cdecl(*this, gva::Vec3Sub, self, {cap_a, cap_a, c});
    call_cdecl(*this, gva::Vec3Sub, self, {cap_b, cap_b, c});
    if (load32(tmin) != 0 && load32(tmax) != 0) {
        for (uint32_t i = 0; i < count; ++i) {
            project(q, i);
            call_cdecl(*this, gva::Vec3Sub, self, {q, q, c});
            const float b = static_cast<float>(x87_mul(K(kAxisFactor), loadf32(q + ak)));
            call_cdecl(*this, gva::Vec3Dot, self, {q, q});
            const double r = loadf32(cap + kCapsuleRadius);
            const float cc = static_cast<float>(x87_add(st(0), -x87_mul(r, r)));
            fpop();
            // A discriminant rounded below zero writes no root: the double root stands for both.
            if (call_cdecl(*this, gva::SolveQuadraticOrdered, self, {t0, t1, kOneBits, f32_bits(b), f32_bits(cc)}) != 0) {
                store32(t0, load32(q + ak));
                store32(t1, load32(q + ak));
            }
            store32(load32(tmin) + 4 * i, load32(t0));
            store32(load32(tmax) + 4 * i, load32(t1));
        }
        storef32(lo, 0.0);
        storef32(hi, 0.0);
        const double a_k = loadf32(cap_a + ak), b_k = loadf32(cap_b + ak);
        for (uint32_t i = 0; i < count; ++i) {
            const double top = loadf32(load32(tmax) + 4 * i), bottom = loadf32(load32(tmin) + 4 * i);
            if (!below(top, a_k) && at_most(top, b_k) && below(top, loadf32(lo))) storef32(lo, top);
            if (at_most(bottom, b_k) && !below(bottom, a_k) && above(bottom, loadf32(hi))) storef32(hi, bottom);
        }
        store32(cap_a + ak, load32(lo));
        store32(cap_b + ak, load32(hi));
    }
    if (load32(tmin) != 0) call_cdecl(*this, gva::TitleFree, self, {load32(tmin)});
    if (load32(tmax) != 0) call_cdecl(*this, gva::TitleFree, self, {load32(tmax)});

    // Back to the frame of the points as given.
    call_cdecl(*this, gva::Vec3Add, self, {cap_a, cap_a, c});
    call_cdecl(*this, gva::Vec3Add, self, {cap_b, cap_b, c});
    call_cdecl(*this, gva::Mat3MulVec3, self, {cap_a, e, cap_a});
    call_cdecl(*this, gva::Mat3MulVec3, self, {cap_b, e, cap_b});
    call_cdecl(*this, gva::Vec3AddXYZ, self, {cap_a, cap_a, load32(m), load32(m + 4), load32(m + 8)});
    call_cdecl(*this, gva::Vec3AddXYZ, self, {cap_b, cap_b, load32(m), load32(m + 4), load32(m + 8)});
    frame_leave();
    ret();
}
