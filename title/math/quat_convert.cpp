// Quaternion conversions: from three angles, to and from an axis with an angle, to and from
// the rotation part of a Mat4, the rotation between two directions, and a record of
// half-angle terms.
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "host/core/translated.h"
#include "title/math/sqrt_fast.h"
#include "title/math/x87_steps.h"

// Converts rotations between forms on the emulated x87 stack, with arguments, locals and results
// held in guest memory. Quaternions lie as x, y, z, w at byte offsets 0, 4, 8 and 12, and matrices
// as sixteen floats in row order. QuatScaleAngle chains two of the other conversions; the rest
// stand alone and share only constants and small helpers. The two matrix functions agree on signs,
// so for a unit quaternion one undoes the other, up to the sign of the whole quaternion.
GUEST_EXTERN(ACosFast, 0x066F8C)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(CosSinFast, 0x067C68)
GUEST_EXTERN(SqrtFast, 0x066EB0)

namespace guest {
namespace {
constexpr GuestVa kZero = 0x2311D8;
constexpr GuestVa kOne = 0x2311C8;
constexpr GuestVa kAngleDivisor = 0x2311DC;  // angles are divided by it before the cosines
constexpr GuestVa kSmall = 0x2311E4;
constexpr GuestVa kHalf = 0x23120C;
constexpr GuestVa kOpposite = 0x23139C;      // dot products below it: nearly opposite directions
constexpr GuestVa kSame = 0x2313A0;          // dot products above it: the identity
constexpr GuestVa kNextAxis = 0x249000;      // three words: the following axis of the cycle
constexpr GuestVa kDiagonalIndex = 0x24900C; // three words: float index of an axis's diagonal
constexpr uint32_t kOneBits = 0x3F800000u;
constexpr uint32_t kXyz[3] = {0, 4, 8};

using mathsteps::call_st0;
using mathsteps::push_st0;

// fld a / fmul b / op / fld c / fmul d / opp: a b +/- c d left in st(0).
void sum_of_products(Routine& rt, GuestVa a, GuestVa b, bool subtract, GuestVa c, GuestVa d) {
    rt.fld_f32(a);
    rt.fmul(loadf32(b));
    rt.fld_f32(c);
    rt.fmul(loadf32(d));
    // The first product is in st(1) by now, so fsubp(1) leaves a b - c d; loading the pairs in the
    // other order would flip the sign.
    if (subtract)
        rt.fsubp(1);
    else
        rt.faddp(1);
}

// v.i = f v.i for the three floats at v.
void scale3(Routine& rt, GuestVa v, GuestVa f) { mathsteps::scale_by(rt, f, mathsteps::AtRecord{v}, 3); }

// (v.x v.x + v.y v.y) + v.z v.z of the three floats at v, left in st(0).
void sum_of_squares3(Routine& rt, GuestVa v) { mathsteps::dot(rt, mathsteps::AtRecord{v}, mathsteps::AtRecord{v}, 3); }
}  // namespace
}  // namespace guest

// Combines the three turns so that, in Mat4FromQuat's convention, x is applied first, then y, then
// z. With only the x angle nonzero, cy and cz are 1 and sy and sz are 0, so p1 is 1, the other
// products vanish and the result is (sx, 0, 0, cx).
GUEST_FUNCTION(QuatFromEuler, 0x06CF23) {
    frame_enter(44);
    const GuestVa cx = cpu.ebp - 4, sx = cpu.ebp - 8, cy = cpu.ebp - 12, sy = cpu.ebp - 16, cz = cpu.ebp - 20,
                  sz = cpu.ebp - 24, p1 = cpu.ebp - 28, p2 = cpu.ebp - 32, p3 = cpu.ebp - 36, p4 = cpu.ebp - 40;
    const struct {
        unsigned slot;
        GuestVa c, s, ret;
    } axes[3] = {{1, cx, sx, 0x06CF43}, {2, cy, sy, 0x06CF60}, {3, cz, sz, 0x06CF7D}};
    for (const auto& a : axes) {
        push32(a.s);
        push32(a.c);
        fld_f32(arg_addr(a.slot));
        fdiv(K(kAngleDivisor));
        push_st0(*this);
        call(gva::CosSinFast, a.ret);
        pop_args(12);
    }
    // The y and z factors recur in the same pairs, so four products are formed once and each
    // serves two components.
    const GuestVa products[4][3] = {{p1, cy, cz}, {p2, cy, sz}, {p3, sy, cz}, {p4, sy, sz}};
    for (const auto& p : products) {
        fld_f32(p[1]);
        fmul(loadf32(p[2]));
        fstp_f32(p[0]);
    }
    sum_of_products(*this, sx, p1, true, cx, p4);
    fstp_f32(arg32(0) + 0);
    sum_of_products(*this, cx, p3, false, sx, p2);
    fstp_f32(arg32(0) + 4);
    sum_of_products(*this, cx, p2, true, sx, p3);
    fstp_f32(arg32(0) + 8);
    sum_of_products(*this, cx, p1, false, sx, p4);
    fstp_f32(arg32(0) + 12);
    frame_leave();
    ret();
}

// The angle is twice the arc cosine of w. x, y and z are copied to the frame first, so the axis
// pointers may point at them, but w is read after the axis is stored, so none of those pointers
// may point at w.
GUEST_FUNCTION(QuatToAxisAngle, 0x06D09A) {
    frame_enter(16);
    enum { kQ, kOutX, kOutY, kOutZ, kOutAngle };
    const GuestVa v = cpu.ebp - 12, d = cpu.ebp - 16;  // vx, vy, vz at v + 0, 4, 8
    for (uint32_t i : kXyz) store32(v + i, load32(arg32(kQ) + i));
    sum_of_squares3(*this, v);
    fst_f32(d);
    // A vector part this short gives no usable direction and would make the reciprocal below huge,
    // so a fixed axis (0, 0, 1) with angle 0 is returned.
    if (!(fcomp(K(kSmall)) & kAbove)) {
        store32(arg32(kOutX), 0u);
        store32(arg32(kOutY), 0u);
        store32(arg32(kOutZ), kOneBits);
        store32(arg32(kOutAngle), 0u);
        frame_leave();
        ret();
        return;
    }
    fld_f32(kOne);
    fdiv(loadf32(d));
    fstp_f32(d);  // f, the vector part over its squared length
    for (unsigned c = 0; c < 3; ++c) {
        fld_f32(v + kXyz[c]);
        fmul(loadf32(d));
        fstp_f32(arg32(kOutX + c));
    }
    push32(load32(arg32(kQ) + 12));
    call(gva::ACosFast, 0x06D119);
    pop_args(4);
    fadd(st(0));
    fstp_f32(arg32(kOutAngle));
    frame_leave();
    ret();
}

// The axis need not be of unit length, because it is scaled by InvSqrtFast of its squared length:
// (0, 3, 4) has squared length 25 and becomes about (0, 0.6, 0.8).
GUEST_FUNCTION(QuatFromAxisAngle, 0x06DCC3) {
    frame_enter(4);
    enum { kOut, kX, kY, kZ, kAngle };
    const GuestVa s = cpu.ebp - 4;
    fld_f32(arg_addr(kX));
    fmul(argf32(kX));
    fld_f32(arg_addr(kY));
    fmul(argf32(kY));
    faddp(1);
    fld_f32(arg_addr(kZ));
    fmul(argf32(kZ));
    faddp(1);
    call_st0(*this, gva::InvSqrtFast, 0x06DCE6);
    fstp_f32(s);
    for (unsigned c = 0; c < 3; ++c) {
        fld_f32(arg_addr(kX + c));
        fmul(loadf32(s));
        fstp_f32(arg32(kOut) + kXyz[c]);
    }
    fld_f32(arg_addr(kAngle));
    fdiv(K(kAngleDivisor));
    call_st0(*this, gva::CosFast, 0x06DD21);
    fstp_f32(arg32(kOut) + 12);
    frame_leave();
    ret();
}

// Slot 0 is both source and destination: QuatToAxisAngle has put its results in the frame before
// QuatFromAxisAngle writes. Only the angle is multiplied by slot 1; the axis is handed on
// unchanged.
GUEST_FUNCTION(QuatScaleAngle, 0x06DA5E) {
    frame_enter(20);
    const GuestVa ax = cpu.ebp - 4, ay = cpu.ebp - 8, az = cpu.ebp - 12, angle = cpu.ebp - 16;
    push32(angle);
    push32(az);
    push32(ay);
    push32(ax);
    push32(arg32(0));
    call(gva::QuatToAxisAngle, 0x06DA7D);
    pop_args(20);
    fld_f32(angle);
    fmul(argf32(1));
    fstp_f32(angle);
    push32(load32(angle));
    push32(load32(az));
    push32(load32(ay));
    push32(load32(ax));
    push32(arg32(0));
    call(gva::QuatFromAxisAngle, 0x06DAA2);
    pop_args(20);
    frame_leave();
    ret();
}

// Divides by a value based on w when the trace is positive and on the largest vector component
// otherwise, which keeps the divisor away from zero. The matrix must be a pure rotation in its 3x3
// part, and it must not overlap out, since it is still read after the first stores.
GUEST_FUNCTION(QuatFromMat4, 0x06D47E) {
    frame_enter(32);
    push32(cpu.esi);
    const GuestVa tr = cpu.ebp - 4, s = cpu.ebp - 8, iv = cpu.ebp - 12, jv = cpu.ebp - 16, kv = cpu.ebp - 20,
                  v = cpu.ebp - 32;
    auto m = [](uint32_t index) { return arg32(1) + 4 * index; };  // m[n], n = 4r + c
    fld_f32(m(0));
    fadd(loadf32(m(5)));
    fadd(loadf32(m(10)));
    fst_f32(tr);
    if (fcomp(K(kZero)) & kAbove) {
        // For a rotation the trace is 4 w w - 1, so the root s is 2 w. The identity has trace 3,
        // giving s = 2, w = 1 and a factor of 0.25.
        fld_f32(tr);
        fadd(K(kOne));
        call_st0(*this, gva::SqrtFast, 0x06D4B8);
        fst_f32(s);
        fmul(K(kHalf));
        fstp_f32(arg32(0) + 12);
        fld_f32(kHalf);
        fdiv(loadf32(s));
        fstp_f32(s);
        // Each difference cancels the symmetric part and leaves 4 w times one component; the
        // factor 0.5 / s, which is 1 / (4 w), reduces it to that component.
        const uint32_t diffs[3][2] = {{9, 6}, {2, 8}, {4, 1}};  // m21 - m12, m02 - m20, m10 - m01
        for (unsigned c = 0; c < 3; ++c) {
            fld_f32(m(diffs[c][0]));
            fsub(loadf32(m(diffs[c][1])));
            fmul(loadf32(s));
            fstp_f32(arg32(0) + kXyz[c]);
        }
    } else {
        // Picks the largest diagonal entry. The tests are strict, so ties keep the lower axis, and
        // the second one compares against the current winner.
        store32(iv, 0);
        fld_f32(m(5));
        if (fcomp(loadf32(m(0))) & kAbove) store32(iv, 1);
        fld_f32(m(10));
        if (fcomp(loadf32(m(load32(kDiagonalIndex + 4 * load32(iv))))) & kAbove) store32(iv, 2);
        // j and k must follow i in cycle order; swapping them would flip the sign of w below.
        store32(jv, load32(kNextAxis + 4 * load32(iv)));
        store32(kv, load32(kNextAxis + 4 * load32(jv)));
        const uint32_t i = load32(iv), j = load32(jv), k = load32(kv);
        auto diag = [](uint32_t axis) { return load32(kDiagonalIndex + 4 * axis); };
        // The root is twice the size of component i. A trace at or below zero means w w is at most
        // 1/4, so the largest component squared is at least 1/4 and s at least 1. A half turn
        // about y has diagonal (-1, 1, -1), so i = 1, s = 2 and y = 1.
        fld_f32(m(diag(i)));
        fsub(loadf32(m(diag(j))));
        fsub(loadf32(m(diag(k))));
        fadd(K(kOne));
        call_st0(*this, gva::SqrtFast, 0x06D5B6);
        fst_f32(s);
        fmul(K(kHalf));
        fstp_f32(v + 4 * i);
        fld_f32(kHalf);
        fdiv(loadf32(s));
        fstp_f32(s);
        fld_f32(m(4 * j + i));
        fadd(loadf32(m(4 * i + j)));
        fmul(loadf32(s));
        fstp_f32(v + 4 * j);
        fld_f32(m(4 * k + i));
        fadd(loadf32(m(4 * i + k)));
        fmul(loadf32(s));
        fstp_f32(v + 4 * k);
        for (uint32_t c : kXyz) store32(arg32(0) + c, load32(v + c));
        fld_f32(m(4 * k + j));
        fsub(loadf32(m(4 * j + k)));
        fmul(loadf32(s));
        fstp_f32(arg32(0) + 12);
    }
    cpu.esi = pop32();
    frame_leave();
    ret();
}

// Expects a unit quaternion, as nothing here divides by its length. All reads of q finish before
// the first store, so out may overlap it. For a quarter turn about z, q is about (0, 0, 0.7071,
// 0.7071), ZZ and WZ are 1, and the first two rows become (0, -1, 0, 0) and (1, 0, 0, 0).
GUEST_FUNCTION(Mat4FromQuat, 0x06D8BE) {
    frame_enter(48);
    auto local = [](unsigned n) { return cpu.ebp - 4 * (n + 1); };
    enum { X2, Y2, Z2, XX, XY, XZ, YY, YZ, ZZ, WX, WY, WZ };
    const GuestVa q = arg32(1);
    for (unsigned c = 0; c < 3; ++c) {
        fld_f32(q + kXyz[c]);
        fadd(loadf32(q + kXyz[c]));
        fstp_f32(local(X2 + c));
    }
    const struct {
        unsigned dst;
        uint32_t component;
        unsigned twice;
    } products[9] = {{XX, 0, X2}, {XY, 0, Y2}, {XZ, 0, Z2}, {YY, 4, Y2}, {YZ, 4, Z2},
                     {ZZ, 8, Z2}, {WX, 12, X2}, {WY, 12, Y2}, {WZ, 12, Z2}};
    for (const auto& p : products) {
        fld_f32(arg32(1) + p.component);
        fmul(loadf32(local(p.twice)));
        fstp_f32(local(p.dst));
    }
    // K(one) - (a + b) on the diagonal, a +/- b elsewhere.
    auto diagonal = [&](unsigned a, unsigned b) {
        fld_f32(local(a));
        fadd(loadf32(local(b)));
        fsubr(K(kOne));
    };
    auto off = [&](unsigned a, bool subtract, unsigned b) {
        fld_f32(local(a));
        if (subtract)
            fsub(loadf32(local(b)));
        else
            fadd(loadf32(local(b)));
    };
    const GuestVa out = arg32(0);
    diagonal(YY, ZZ), fstp_f32(out + 0);
    off(XY, true, WZ), fstp_f32(out + 4);
    off(XZ, false, WY), fstp_f32(out + 8);
    store32(out + 12, 0);
    off(XY, false, WZ), fstp_f32(out + 16);
    diagonal(XX, ZZ), fstp_f32(out + 20);
    off(YZ, true, WX), fstp_f32(out + 24);
    store32(out + 28, 0);
    off(XZ, true, WY), fstp_f32(out + 32);
    off(YZ, false, WX), fstp_f32(out + 36);
    diagonal(XX, YY), fstp_f32(out + 40);
    store32(out + 44, 0);
    for (uint32_t o : {48u, 52u, 56u}) store32(out + o, 0);
    store32(out + 60, kOneBits);
    frame_leave();
    ret();
}

// Expects unit directions, since their dot product c is used directly as the cosine of the angle
// between them. Nearly equal and nearly opposite inputs leave early, because their cross product
// is too short to give an axis; otherwise the result turns a onto b.
GUEST_FUNCTION(QuatFromTwoVectors, 0x06DAA9) {
    frame_enter(32);
    enum { kOut, kAx, kAy, kAz, kBx, kBy, kBz };
    const GuestVa c = cpu.ebp - 4, v = cpu.ebp - 16, len = cpu.ebp - 20, d = cpu.ebp - 24, g = cpu.ebp - 28,
                  h = cpu.ebp - 32;
    auto arg = [](unsigned n) { return arg_addr(n); };
    sum_of_products(*this, arg(kAx), arg(kBx), false, arg(kAy), arg(kBy));
    fld_f32(arg(kAz));
    fmul(argf32(kBz));
    faddp(1);
    fst_f32(c);
    if (fcomp(K(kSame)) & kAbove) {
        for (uint32_t o : {0u, 4u, 8u}) store32(arg32(kOut) + o, 0);
        store32(arg32(kOut) + 12, kOneBits);
        frame_leave();
        ret();
        return;
    }
    // Normalises v through InvSqrtFast of its squared length.
    auto normalize_v = [&](GuestVa inv_ret) {
        sum_of_squares3(*this, v);
        fstp_f32(d);
        push32(load32(d));
        call(gva::InvSqrtFast, inv_ret);
        pop_args(4);
        fstp_f32(g);
        scale3(*this, v, g);
    };
    fld_f32(c);
    if (fcomp(K(kOpposite)) & kBelow) {
        store32(v + 0, 0);
        store32(v + 4, arg32(kAx));
        fld_f32(arg(kAy));
        fchs();
        fstp_f32(v + 8);
        fld_f32(v + 4);
        fmul(loadf32(v + 4));
        fld_f32(v + 8);
        fmul(loadf32(v + 8));
        faddp(1);
        call_st0(*this, gva::SqrtFast, 0x06DB41);
        fst_f32(len);
        // The first candidate is this short when a.x and a.y are both near zero. Then a.z holds
        // nearly all of a, so (-a.z, 0, a.x) has a length close to 1 and can be normalised.
        if (fcomp(K(kSmall)) & kBelow) {
            fld_f32(arg(kAz));
            fchs();
            fstp_f32(v + 0);
            store32(v + 4, 0);
            store32(v + 8, arg32(kAx));
        }
        normalize_v(0x06DB8B);
        for (uint32_t o : kXyz) store32(arg32(kOut) + o, load32(v + o));
        store32(arg32(kOut) + 12, 0);
        frame_leave();
        ret();
        return;
    }
    sum_of_products(*this, arg(kAy), arg(kBz), true, arg(kAz), arg(kBy));
    fstp_f32(v + 0);
    sum_of_products(*this, arg(kAz), arg(kBx), true, arg(kAx), arg(kBz));
    fstp_f32(v + 4);
    sum_of_products(*this, arg(kAx), arg(kBy), true, arg(kAy), arg(kBx));
    fstp_f32(v + 8);
    normalize_v(0x06DC2A);
    // Half-angle identities give the sine sqrt((1 - c) / 2) for the vector part and the cosine
    // sqrt((1 + c) / 2) for w. For a = (1, 0, 0) and b = (0, 1, 0), c is 0 and the result is about
    // (0, 0, 0.7071, 0.7071).
    fld_f32(kOne);
    fsub(loadf32(c));
    fmul(K(kHalf));
    call_st0(*this, gva::SqrtFast, 0x06DC63);
    fstp_f32(h);
    scale3(*this, v, h);
    for (uint32_t o : kXyz) store32(arg32(kOut) + o, load32(v + o));
    fld_f32(kOne);
    fadd(loadf32(c));
    fmul(K(kHalf));
    call_st0(*this, gva::SqrtFast, 0x06DCB6);
    fstp_f32(arg32(kOut) + 12);
    frame_leave();
    ret();
}

// Works from x, y and w and passes z through. Those three are read before the first store, and z's
// word is untouched until the last one, so out may be the input record.
GUEST_FUNCTION(QuatHalfAngleTerms, 0x06DEB2) {
    frame_enter(32);
    const GuestVa n = cpu.ebp - 4, u = cpu.ebp - 8, x1 = cpu.ebp - 12, y1 = cpu.ebp - 16, w1 = cpu.ebp - 20,
                  g = cpu.ebp - 24, A = cpu.ebp - 28, B = cpu.ebp - 32;
    const GuestVa e = n;  // the square root of n takes n's place once n is passed
    auto qc = [](uint32_t o) { return arg32(1) + o; };
    fld_f32(qc(0));
    fmul(loadf32(qc(0)));
    fld_f32(qc(4));
    fmul(loadf32(qc(4)));
    faddp(1);
    fld_f32(qc(12));
    fmul(loadf32(qc(12)));
    faddp(1);
    call_st0(*this, gva::SqrtFast, 0x06DEE7);
    fstp_f32(n);
    fld_f32(kOne);
    fdiv(loadf32(n));
    fstp_f32(u);
    const GuestVa scaled[3][2] = {{x1, 0}, {y1, 4}, {w1, 12}};
    for (const auto& s : scaled) {
        fld_f32(u);
        fmul(loadf32(qc(s[1])));
        fstp_f32(s[0]);
    }
    // fdivr divides u by the root, not the root by u, so x and w must not both be zero.
    sum_of_products(*this, x1, x1, false, w1, w1);
    call_st0(*this, gva::SqrtFast, 0x06DF33);
    fdivr(loadf32(u));
    fstp_f32(g);
    fld_f32(u);
    fadd(loadf32(x1));
    fmul(K(kHalf));
    call_st0(*this, gva::SqrtFast, 0x06DF51);
    fstp_f32(A);
    fld_f32(u);
    fsub(loadf32(y1));
    fmul(K(kHalf));
    call_st0(*this, gva::SqrtFast, 0x06DF6C);
    fstp_f32(B);
    push32(load32(n));
    call(gva::SqrtFast, 0x06DF7B);
    pop_args(4);
    fstp_f32(e);
    const GuestVa out = arg32(0);
    for (const auto& [dst, factor] : {std::pair{out + 12, w1}, std::pair{out + 0, x1}}) {
        fld_f32(e);
        fmul(loadf32(B));
        fmul(loadf32(factor));
        fmul(loadf32(g));
        fstp_f32(dst);
    }
    fld_f32(e);
    fmul(loadf32(A));
    fstp_f32(out + 4);
    store32(out + 8, load32(qc(8)));
    frame_leave();
    ret();
}
