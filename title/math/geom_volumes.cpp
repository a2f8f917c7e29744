// The statistics of a point set (points in 16-byte slots, an unsigned count beside them): its
// mean, its covariance by the one-pass moment formula, and the eigenvalues and eigenvectors of
// that symmetric 3x3 matrix by cyclic Jacobi sweeps; the farthest distance of the points from a
// centre; and the ordered real roots of a quadratic. Every named value is a single in the frame.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/math_names.h"

// Three of these routines form a chain: PointsCovariance calls PointsMean for the centre and
// writes rows 16 bytes apart, the layout in which Mat3SymEigen reads its matrix. PointsMaxDistance
// takes a centre as its first argument, and SolveQuadraticOrdered stands alone. Each routine opens
// a guest frame, keeps its working values there so that every store rounds to single, and must
// close the frame before ret. Results go to the caller's pointers, except the distance, which is
// returned on the x87 stack.
GUEST_EXTERN(InvSqrtFast, 0x066F20)
GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec3Add, 0x06E1C0)
GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3NearlyEqual, 0x06EA9F)
GUEST_EXTERN(Vec3Scale, 0x06E672)
GUEST_EXTERN(Vec3Set, 0x06E2CF)
GUEST_EXTERN(Vec3Zero, 0x04E88C)

namespace guest {
namespace {

// These are guest addresses, not values: the number is read from guest memory at each use.
// kTolerance and kOneBits below are the opposite, raw single bit patterns passed or stored as
// plain words.
constexpr GuestVa kZero = 0x2311D8, kOne = 0x2311C8, kHalf = 0x23120C, kFour = 0x231280;
constexpr GuestVa kNegligible = 0x23122C, kThresholdDivisor = 0x231398;
constexpr uint32_t kTolerance = 0x3A83126F;  // 0.001
constexpr uint32_t kOneBits = 0x3F800000;

// 1.0 / count, the count converted as an unsigned 32-bit integer.
float reciprocal(uint32_t count) { return static_cast<float>(x87_div(K(kOne), static_cast<double>(count))); }

// fn(x), x passed as a single, its result left on the x87 stack stored at slot.
float call_stored(Routine& rt, GuestVa self, GuestVa fn, float x, GuestVa slot) {
    call_cdecl(rt, fn, self, {f32_bits(x)});
    rt.fstp_f32(slot);
    // The value is read back after the store, so the caller goes on with the rounded single and
    // not with the wider x87 result.
    return static_cast<float>(loadf32(slot));
}

}  // namespace
}  // namespace guest

// Arguments are (out, points, count). The sum is built in out itself, which is cleared before the
// first point is read, so out must not overlap the points. For x values 1, 2 and 6 the sum is 9
// and the scale by 1/3 gives 3. With a count of zero nothing is added and the zero sum is scaled
// by 1.0 / 0, so a mean needs at least one point.
GUEST_FUNCTION(PointsMean, 0x06AC94) {
    constexpr GuestVa self = gva::PointsMean;
    frame_enter(8);
    const GuestVa r = cpu.ebp - 4, i = cpu.ebp - 8;
    storef32(r, reciprocal(arg32(2)));
    call_cdecl(*this, gva::Vec3Zero, self, {arg32(0)});
    for (store32(i, 0); load32(i) < arg32(2); store32(i, load32(i) + 1))
        call_cdecl(*this, gva::Vec3Add, self, {arg32(0), arg32(0), arg32(1) + 16 * load32(i)});
    call_cdecl(*this, gva::Vec3Scale, self, {arg32(0), arg32(0), load32(r)});
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// Raw moments about the origin less the products of the mean: the cancellation of far points
// with a small spread is the title's.
GUEST_FUNCTION(PointsCovariance, 0x06AD54) {
    // Arguments are (out, points, count), and the divisor is the count itself, not the count less
    // one. For two points with x = 1 and x = 3 the squares sum to 10, the scaled moment is 5, the
    // mean is 2, and the variance is 5 - 4 = 1.
    constexpr GuestVa self = gva::PointsCovariance;
    frame_enter(80);
    const GuestVa m = cpu.ebp - 16, sq = cpu.ebp - 32, cross = cpu.ebp - 48, r = cpu.ebp - 52, n = cpu.ebp - 56,
                  p = cpu.ebp - 60, cxy = cpu.ebp - 64, cxz = cpu.ebp - 68, cyz = cpu.ebp - 72, cxx = cpu.ebp - 76;
    call_cdecl(*this, gva::PointsMean, self, {m, arg32(1), arg32(2)});
    call_cdecl(*this, gva::Vec3Zero, self, {sq});
    call_cdecl(*this, gva::Vec3Zero, self, {cross});
    storef32(r, reciprocal(arg32(2)));
    auto add_product = [](GuestVa sum, double a, double b) { storef32(sum, x87_add(loadf32(sum), x87_mul(a, b))); };
    // The count runs down to zero while the pointer steps a whole slot; the fourth word of a slot
    // is not read.
    for (store32(n, arg32(2)), store32(p, arg32(1)); load32(n) != 0; store32(n, load32(n) - 1), store32(p, load32(p) + 16)) {
        const double x = loadf32(load32(p)), y = loadf32(load32(p) + 4), z = loadf32(load32(p) + 8);
        add_product(sq + 0, x, x);
        add_product(sq + 4, y, y);
        add_product(sq + 8, z, z);
        add_product(cross + 0, x, y);
        add_product(cross + 4, x, z);
        add_product(cross + 8, y, z);
    }
    call_cdecl(*this, gva::Vec3Scale, self, {sq, sq, load32(r)});
    call_cdecl(*this, gva::Vec3Scale, self, {cross, cross, load32(r)});
    auto centred = [&](GuestVa q, unsigned i, unsigned j) {
        return x87_sub(loadf32(q), x87_mul(loadf32(m + 4 * i), loadf32(m + 4 * j)));
    };
    storef32(cxy, centred(cross + 0, 0, 1));
    storef32(cxz, centred(cross + 4, 0, 2));
    storef32(cyz, centred(cross + 8, 1, 2));
    storef32(cxx, centred(sq + 0, 0, 0));
    // Nothing is written to out until the points have been read for the last time.
    const GuestVa out = arg32(0);
    // Both halves of the matrix are filled from the same stored words, so it is symmetric to the
    // bit. The fourth word of each row is left as it was.
    store32(out + 0, load32(cxx));
    store32(out + 4, load32(cxy));
    store32(out + 8, load32(cxz));
    store32(out + 16, load32(cxy));
    storef32(out + 20, centred(sq + 4, 1, 1));
    store32(out + 24, load32(cyz));
    store32(out + 32, load32(cxz));
    store32(out + 36, load32(cyz));
    storef32(out + 40, centred(sq + 8, 2, 2));
    frame_leave();
    ret();
}

// Cyclic Jacobi sweeps with a threshold over the first four, at most 40; the values sorted
// decreasing (the later of equal values first) with their columns, and column 0 negated when
// the columns are not a right-handed basis to 0.001.
GUEST_FUNCTION(Mat3SymEigen, 0x06B09D) {
    // Arguments are (values, vectors, matrix). a is the working copy, v gathers the rotations, b
    // holds the diagonal as it stood before the sweep, and z the changes made to it during the
    // sweep.
    constexpr GuestVa self = gva::Mat3SymEigen;
    frame_enter(228);
    const GuestVa a = cpu.ebp - 36, v = cpu.ebp - 72, b = cpu.ebp - 88, z = cpu.ebp - 104, sweep = cpu.ebp - 108,
                  sm = cpu.ebp - 112, tresh = cpu.ebp - 116, g = cpu.ebp - 120, abs_p = cpu.ebp - 124,
                  abs_q = cpu.ebp - 128, h = cpu.ebp - 132, theta = cpu.ebp - 136, t = cpu.ebp - 140,
                  c = cpu.ebp - 144, s = cpu.ebp - 148, tau = cpu.ebp - 152, gg = cpu.ebp - 156, hh = cpu.ebp - 160,
                  tmp = cpu.ebp - 164, e0 = cpu.ebp - 180, e1 = cpu.ebp - 196;
    const GuestVa e2 = cpu.ebp - 212, w = cpu.ebp - 228;
    const GuestVa d = arg32(0);
    // The working matrices are packed at 12 bytes a row, unlike the caller's at 16.
    auto at = [](GuestVa x, unsigned r, unsigned col) { return x + 4 * (3 * r + col); };
    auto absf = [&](GuestVa x, GuestVa slot) {
        return call_stored(*this, self, gva::AbsF, static_cast<float>(loadf32(x)), slot);
    };
    auto equal = [](double x, double y) { return x87_compare(x, y) == kEqual; };

    // The whole input is copied before any output is written. From here on only the diagonal and
    // the elements above it are used, so the input's lower half has no effect on the result.
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned col = 0; col < 3; ++col) {
            store32(at(a, r, col), load32(arg32(2) + 16 * r + 4 * col));
            store32(at(v, r, col), r == col ? kOneBits : 0);
        }
    for (unsigned i = 0; i < 3; ++i) store32(b + 4 * i, load32(at(a, i, i)));
    call_cdecl(*this, gva::Vec3Copy, self, {d, b});
    call_cdecl(*this, gva::Vec3Zero, self, {z});

    // R(X, i, j, k, l): the rotation of the pair X[i][j], X[k][l].
    auto rotate = [&](GuestVa x, unsigned i, unsigned j, unsigned k, unsigned l) {
        // Both old values are saved first because each new one needs both. With tau = s / (1 + c)
        // the two lines equal c g - s h and s g + c h: for c = 0.8, s = 0.6, tau = 1/3, the pair
        // (1, 0) becomes (0.8, 0.6).
        store32(gg, load32(at(x, i, j)));
        store32(hh, load32(at(x, k, l)));
        const double sv = loadf32(s), tv = loadf32(tau), ggv = loadf32(gg), hhv = loadf32(hh);
        storef32(at(x, i, j), x87_sub(ggv, x87_mul(sv, x87_add(hhv, x87_mul(ggv, tv)))));
        storef32(at(x, k, l), x87_add(hhv, x87_mul(sv, x87_sub(ggv, x87_mul(hhv, tv)))));
    };
    constexpr unsigned kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    // Running out of sweeps is not reported: the values reached so far are sorted and returned.
    for (store32(sweep, 0); static_cast<int32_t>(load32(sweep)) < 40; store32(sweep, load32(sweep) + 1)) {
        storef32(sm, absf(at(a, 0, 1), tmp));
        storef32(sm, x87_add(loadf32(sm), absf(at(a, 0, 2), tmp)));
        storef32(sm, x87_add(loadf32(sm), absf(at(a, 1, 2), tmp)));
        if (equal(loadf32(sm), K(kZero))) break;
        const int32_t n = static_cast<int32_t>(load32(sweep));
        // From the fifth sweep on the threshold is zero, so any element that is not zero is
        // rotated away.
        storef32(tresh, n < 4 ? x87_div(loadf32(sm), K(kThresholdDivisor)) : 0.0);
        for (const auto& pair : kPairs) {
            const unsigned p = pair[0], q = pair[1];
            const GuestVa apq = at(a, p, q);
            storef32(g, x87_mul(K(kNegligible), absf(apq, tmp)));
            if (n > 4) {
                absf(d + 4 * p, abs_p);
                absf(d + 4 * q, abs_q);
                // The sums are cast to single before the comparison; in wider precision a tiny g
                // would still show and the element would not count as negligible.
                if (equal(static_cast<float>(x87_add(loadf32(g), loadf32(abs_p))), loadf32(abs_p)) &&
                    equal(static_cast<float>(x87_add(loadf32(g), loadf32(abs_q))), loadf32(abs_q))) {
                    storef32(apq, 0.0);
                    continue;
                }
            }
            // Zero and unordered elements are skipped too, so the divisions by this element below
            // never meet a zero.
            if (!(x87_compare(absf(apq, tmp), loadf32(tresh)) == kAbove)) continue;
            storef32(h, x87_sub(loadf32(d + 4 * q), loadf32(d + 4 * p)));
            const float abs_h = absf(h, tmp);
            // When h dwarfs the element, t is simply their quotient, which avoids squaring a huge
            // theta.
            if (equal(static_cast<float>(x87_add(loadf32(g), abs_h)), abs_h)) {
                storef32(t, x87_div(loadf32(apq), loadf32(h)));
            } else {
                // t is the smaller root of t^2 + 2 theta t - 1 = 0, which keeps the rotation
                // within 45 degrees. For a diagonal pair 2, 2 with 1 between them, h = 0, theta =
                // 0 and t = 1, and the diagonal becomes 1 and 3.
                storef32(theta, x87_div(x87_mul(K(kHalf), loadf32(h)), loadf32(apq)));
                const double th = loadf32(theta);
                const float root = call_stored(*this, self, gva::SqrtFast,
                                               static_cast<float>(x87_add(x87_mul(th, th), K(kOne))), tmp);
                const float abs_theta = absf(theta, tmp);
                storef32(t, x87_div(K(kOne), x87_add(abs_theta, root)));
                if (x87_compare(loadf32(theta), K(kZero)) == kBelow) storef32(t, -loadf32(t));
            }
            const double tv = loadf32(t);
            call_stored(*this, self, gva::InvSqrtFast, static_cast<float>(x87_add(x87_mul(tv, tv), K(kOne))), c);
            storef32(s, x87_mul(tv, loadf32(c)));
            storef32(tau, x87_div(loadf32(s), x87_add(K(kOne), loadf32(c))));
            // h is reused here for the amount moved from one diagonal value to the other, so their
            // sum is kept.
            storef32(h, x87_mul(tv, loadf32(apq)));
            storef32(z + 4 * p, x87_sub(loadf32(z + 4 * p), loadf32(h)));
            storef32(z + 4 * q, x87_add(loadf32(z + 4 * q), loadf32(h)));
            storef32(d + 4 * p, x87_sub(loadf32(d + 4 * p), loadf32(h)));
            storef32(d + 4 * q, x87_add(loadf32(d + 4 * q), loadf32(h)));
            storef32(apq, 0.0);
            // For a 3x3 matrix exactly one of the next three loops runs, once: the third for pair
            // (0, 1), the second for (0, 2), the first for (1, 2). They differ only in staying
            // above the diagonal.
            for (unsigned j = 0; j < p; ++j) rotate(a, j, p, j, q);
            for (unsigned j = p + 1; j < q; ++j) rotate(a, p, j, j, q);
            for (unsigned j = q + 1; j < 3; ++j) rotate(a, p, j, q, j);
            for (unsigned j = 0; j < 3; ++j) rotate(v, j, p, j, q);
        }
        // The diagonal is rebuilt from its value before the sweep plus the summed changes, so
        // rounding from the single updates does not pile up in d.
        for (unsigned i = 0; i < 3; ++i) {
            storef32(b + 4 * i, x87_add(loadf32(b + 4 * i), loadf32(z + 4 * i)));
            store32(d + 4 * i, load32(b + 4 * i));
            storef32(z + 4 * i, 0.0);
        }
    }

    for (unsigned i = 0; i < 2; ++i) {
        unsigned k = i;
        uint32_t pv = load32(d + 4 * i);
        for (unsigned j = i + 1; j < 3; ++j) {
            // Values 1, 1, 1 with identity columns x, y, z swap twice and end as z, x, y.
            if (x87_compare(loadf32(d + 4 * j), f32_from_bits(pv)) & (kAbove | kEqual)) {
                k = j;
                pv = load32(d + 4 * j);
            }
        }
        if (k == i) continue;
        store32(d + 4 * k, load32(d + 4 * i));
        store32(d + 4 * i, pv);
        for (unsigned r = 0; r < 3; ++r) {
            const uint32_t x = load32(at(v, r, i));
            store32(at(v, r, i), load32(at(v, r, k)));
            store32(at(v, r, k), x);
        }
    }

    const GuestVa column[3] = {e0, e1, e2};
    for (unsigned col = 0; col < 3; ++col)
        call_cdecl(*this, gva::Vec3Set, self,
                   {column[col], load32(at(v, 0, col)), load32(at(v, 1, col)), load32(at(v, 2, col))});
    call_cdecl(*this, gva::Vec3Cross, self, {w, e0, e1});
    // A negated eigenvector is still an eigenvector, so turning column 0 round mends the
    // handedness and leaves the values valid.
    if (call_cdecl(*this, gva::Vec3NearlyEqual, self, {w, e2, kTolerance}) == 0)
        for (unsigned r = 0; r < 3; ++r) store32(at(v, r, 0), load32(at(v, r, 0)) ^ 0x80000000u);

    // The result is a 4x4 matrix with the eigenvectors as the columns of its upper 3x3 part and 0,
    // 0, 0, 1 as its last row.
    const GuestVa out = arg32(1);
    for (unsigned r = 0; r < 3; ++r) {
        for (unsigned col = 0; col < 3; ++col) store32(out + 16 * r + 4 * col, load32(at(v, r, col)));
        store32(out + 16 * r + 12, 0);
    }
    for (unsigned col = 0; col < 3; ++col) store32(out + 48 + 4 * col, 0);
    store32(out + 60, kOneBits);
    frame_leave();
    ret();
}

// The largest |p - centre| over the points, left on the x87 stack; a NaN distance never wins.
GUEST_FUNCTION(PointsMaxDistance, 0x06CB07) {
    constexpr GuestVa self = gva::PointsMaxDistance;
    frame_enter(24);
    const GuestVa dv = cpu.ebp - 16, best = cpu.ebp - 20, i = cpu.ebp - 24;
    // Squared distances are compared and one root is taken at the end; an empty set gives the root
    // of zero.
    storef32(best, 0.0);
    for (store32(i, 0); load32(i) < arg32(2); store32(i, load32(i) + 1)) {
        call_cdecl(*this, gva::Vec3Sub, self, {dv, arg32(1) + 16 * load32(i), arg32(0)});
        call_cdecl(*this, gva::Vec3Dot, self, {dv, dv});
        // The comparison leaves the square on the x87 stack, so each branch must pop it exactly
        // once.
        if (fcom(loadf32(best)) & kAbove)
            fstp_f32(best);
        else
            fpop();
    }
    call_cdecl(*this, gva::SqrtFast, self, {load32(best)});
    frame_leave();
    ret();
}

// (outMin, outMax, a, b, c): eax = 1 with nothing written for a negative discriminant, else the
// roots in order and eax = 0 (unordered roots: r2 first).
GUEST_FUNCTION(SolveQuadraticOrdered, 0x06A691) {
    constexpr GuestVa self = gva::SolveQuadraticOrdered;
    frame_enter(20);
    const GuestVa disc = cpu.ebp - 4, root = cpu.ebp - 8, h = cpu.ebp - 12, r1 = cpu.ebp - 16, r2 = cpu.ebp - 20;
    const double a = argf32(2), b = argf32(3);
    storef32(disc, x87_sub(x87_mul(b, b), x87_mul(x87_mul(K(kFour), a), argf32(4))));
    if (x87_compare(loadf32(disc), K(kZero)) == kBelow) {
        cpu.eax = 1;
        frame_leave();
        ret();
        return;
    }
    call_stored(*this, self, gva::SqrtFast, static_cast<float>(loadf32(disc)), root);
    // a must not be zero, since both roots are scaled by this quotient.
    storef32(h, x87_div(K(kHalf), argf32(2)));
    storef32(r1, x87_mul(x87_add(-argf32(3), loadf32(root)), loadf32(h)));
    storef32(r2, x87_mul(x87_sub(-argf32(3), loadf32(root)), loadf32(h)));
    // The sign of a decides which root is smaller. For 1, -3, 2 r1 = 2 and r2 = 1, so they are
    // swapped; for -1, 3, -2 r1 = 1 and r2 = 2 already stand in order.
    const bool ordered = x87_compare(loadf32(r1), loadf32(r2)) == kBelow;
    store32(arg32(0), load32(ordered ? r1 : r2));
    store32(arg32(1), load32(ordered ? r2 : r1));
    cpu.eax = 0;
    frame_leave();
    ret();
}
