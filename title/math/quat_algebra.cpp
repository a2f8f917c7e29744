// Quaternion algebra of the title's quaternion module: product, conjugate, inverse, quotient,
// square, and the exponential and logarithm maps. A Quat is (x, y, z, w) with w the scalar.
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/math/x87_steps.h"

// Computes quaternion results into the record at arg32(0) from the one or two records named by the
// later arguments, forming values on the x87 stack and storing each component as a single.
// QuatDivide chains QuatConjugate and QuatMultiply, and QuatLogBetween chains QuatInverse and
// QuatMultiply, with the intermediate quaternions held in their own frames. Components are stored
// as soon as they are formed, so aliasing matters: QuatMultiply and QuatSquare read their inputs
// again after the first store, while QuatInverse, QuatExp and QuatLog also work when out is the
// input.
GUEST_EXTERN(ATan2Fast, 0x06760C)
GUEST_EXTERN(ATanFast, 0x067412)
GUEST_EXTERN(CosSinFast, 0x067C68)
GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec4Dot, 0x06CEEA)
GUEST_EXTERN(Vec4Normalize, 0x06D7E1)

namespace guest {
namespace {
constexpr GuestVa kOne = 0x2311C8;
constexpr GuestVa kSmall = 0x2311E4;       // lengths not above it take the plain branches
constexpr GuestVa kDotZero = 0x231278;     // double: the equality tests of QuatLogBetween
constexpr uint32_t kHalfPiBits = 0x3FC90FDB;
constexpr uint32_t kOneBits = 0x3F800000u;
constexpr uint32_t kXyz[3] = {0, 4, 8};

using mathsteps::push_st0;

// (x x + y y) + z z of the vector part of the record at q, left in st(0).
void vector_sum_of_squares(Routine& rt, GuestVa q) {
    mathsteps::dot(rt, mathsteps::AtRecord{q}, mathsteps::AtRecord{q}, 3);
}

// One Hamilton product component: ((p0 + p1) + p2) - p3, or for w ((p0 - p1) - p2) - p3,
// where each pk = a.(ia) b.(ib).
struct Term {
    // Byte offsets into the two records, 0 for x up to 12 for w, not component indices.
    uint32_t ia, ib;
};
void product_component(Routine& rt, const Term (&t)[4], bool scalar) {
    auto product = [&](const Term& term) {
        rt.fld_f32(arg32(1) + term.ia);
        rt.fmul(loadf32(arg32(2) + term.ib));
    };
    product(t[0]);
    product(t[1]);
    if (scalar)
        rt.fsubp(1);
    else
        rt.faddp(1);
    product(t[2]);
    if (scalar)
        rt.fsubp(1);
    else
        rt.faddp(1);
    product(t[3]);
    // The last product is subtracted in both forms; the component stays in st(0) for the caller to
    // store.
    rt.fsubp(1);
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(QuatMultiply, 0x06D66B) {
    frame_enter();
    enum : uint32_t { X = 0, Y = 4, Z = 8, W = 12 };
    // With a = (1, 0, 0, 0) and b = (0, 1, 0, 0) only the a.x b.y term of z survives, giving (0,
    // 0, 1, 0). Out must be neither a nor b: the y component already reads b.x and a.x again after
    // out.x is stored.
    product_component(*this, {{W, X}, {X, W}, {Y, Z}, {Z, Y}}, false);
    fstp_f32(arg32(0) + X);
    product_component(*this, {{W, Y}, {Y, W}, {Z, X}, {X, Z}}, false);
    fstp_f32(arg32(0) + Y);
    product_component(*this, {{W, Z}, {Z, W}, {X, Y}, {Y, X}}, false);
    fstp_f32(arg32(0) + Z);
    product_component(*this, {{W, W}, {X, X}, {Y, Y}, {Z, Z}}, true);
    fstp_f32(arg32(0) + W);
    // The product is normalized in place, so QuatDivide and QuatLogBetween also receive a
    // normalized product.
    push32(arg32(0));
    call(gva::Vec4Normalize, 0x06D75E);
    pop_args(4);
    frame_leave();
    ret();
}

namespace guest {
namespace {
void conjugate_body(Routine& rt) {
    for (uint32_t i : kXyz) {
        rt.fld_f32(arg32(1) + i);
        rt.fchs();
        rt.fstp_f32(arg32(0) + i);
    }
    // w moves as a word and never enters the x87.
    store32(arg32(0) + 12, load32(arg32(1) + 12));
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(QuatConjugate, 0x06D763) {
    frame_enter();
    conjugate_body(*this);
    frame_leave();
    ret();
}

GUEST_FUNCTION(QuatConjugateNormalize, 0x06D79C) {
    frame_enter();
    conjugate_body(*this);
    push32(arg32(0));
    call(gva::Vec4Normalize, 0x06D7DC);
    pop_args(4);
    frame_leave();
    ret();
}

GUEST_FUNCTION(QuatInverse, 0x06D14D) {
    frame_enter(4);
    const GuestVa s = cpu.ebp - 4;
    vector_sum_of_squares(*this, arg32(1));
    fld_f32(arg32(1) + 12);
    fmul(loadf32(arg32(1) + 12));
    faddp(1);
    // The reversed divide leaves 1 / (x x + y y + z z + w w). For (0, 0, 0, 2) s is 0.25 and out.w
    // becomes 0.5.
    fdivr(K(kOne));
    fstp_f32(s);
    for (uint32_t i : kXyz) {
        fld_f32(arg32(1) + i);
        fchs();
        fmul(loadf32(s));
        fstp_f32(arg32(0) + i);
    }
    fld_f32(s);
    fmul(loadf32(arg32(1) + 12));
    fstp_f32(arg32(0) + 12);
    frame_leave();
    ret();
}

GUEST_FUNCTION(QuatDivide, 0x06CE5B) {
    frame_enter(20);
    const GuestVa c = cpu.ebp - 16, s = cpu.ebp - 20;
    // The conjugate of the divisor goes to the local c before out is written, so out may be the
    // divisor but not the dividend, which QuatMultiply reads while storing.
    push32(arg32(2));
    push32(c);
    call(gva::QuatConjugate, 0x06CE6E);
    pop_args(8);
    push32(c);
    push32(arg32(1));
    push32(arg32(0));
    call(gva::QuatMultiply, 0x06CE82);
    pop_args(12);
    // ((c.w c.w - c.x c.x) - c.y c.y) - c.z c.z
    fld_f32(c + 12);
    fmul(loadf32(c + 12));
    for (uint32_t i : kXyz) {
        fld_f32(c + i);
        fmul(loadf32(c + i));
        fsubp(1);
    }
    fdivr(K(kOne));
    fstp_f32(s);
    for (uint32_t i : {0u, 4u, 8u, 12u}) {
        fld_f32(s);
        fmul(loadf32(arg32(0) + i));
        fstp_f32(arg32(0) + i);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(QuatSquare, 0x06DFBD) {
    frame_enter(4);
    const GuestVa t = cpu.ebp - 4;
    fld_f32(arg32(1) + 12);
    fadd(loadf32(arg32(1) + 12));
    // t = 2 w scales the vector part. For (0, 0, 0.6, 0.8) t is 1.6, z becomes 0.96 and w 0.64 -
    // 0.36 = 0.28.
    fstp_f32(t);
    for (uint32_t i : kXyz) {
        fld_f32(t);
        fmul(loadf32(arg32(1) + i));
        fstp_f32(arg32(0) + i);
    }
    fld_f32(arg32(1) + 12);
    fmul(loadf32(arg32(1) + 12));
    // The input's x, y, z are read again here, after out's were stored, so out must not be the
    // input.
    for (uint32_t i : kXyz) {
        fld_f32(arg32(1) + i);
        fmul(loadf32(arg32(1) + i));
        fsubp(1);
    }
    fstp_f32(arg32(0) + 12);
    frame_leave();
    ret();
}

GUEST_FUNCTION(QuatExp, 0x06CFF7) {
    frame_enter(8);
    const GuestVa n = cpu.ebp - 4, sine = cpu.ebp - 8;
    vector_sum_of_squares(*this, arg32(1));
    push_st0(*this);
    call(gva::SqrtFast, 0x06D02C);
    pop_args(4);
    fstp_f32(n);
    push32(sine);
    // The cosine goes straight into out.w, which nothing later overwrites; the input's w is never
    // read.
    push32(arg32(0) + 12);
    push32(load32(n));
    call(gva::CosSinFast, 0x06D046);
    pop_args(12);
    fld_f32(n);
    // The vector is scaled by sin(n) / n, whose limit at zero is 1, so short vectors skip the
    // division and pass through unchanged. For (0, 0, pi/2) n is about 1.571, the factor about
    // 0.637 and the result about (0, 0, 1, 0).
    if (fcomp(K(kSmall)) & kAbove) {
        fld_f32(sine);
        fdiv(loadf32(n));
        fstp_f32(n);  // f takes n's place
    } else {
        store32(n, kOneBits);
    }
    for (uint32_t i : kXyz) {
        fld_f32(n);
        fmul(loadf32(arg32(1) + i));
        fstp_f32(arg32(0) + i);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(QuatLog, 0x06D3E6) {
    frame_enter(4);
    const GuestVa f = cpu.ebp - 4;
    vector_sum_of_squares(*this, arg32(1));
    push_st0(*this);
    call(gva::SqrtFast, 0x06D419);
    pop_args(4);
    fst_f32(f);
    if (fcomp(K(kSmall)) & kAbove) {
        // The angle is atan2(|v|, w), which also covers zero and negative w; divided by |v| it
        // turns v into axis times angle. (0, 0, 1, 0) gives about (0, 0, 1.571, 0), undoing the
        // QuatExp example.
        push32(load32(arg32(1) + 12));
        push32(load32(f));
        call(gva::ATan2Fast, 0x06D43C);
        pop_args(8);
        fdiv(loadf32(f));
        fstp_f32(f);
    }
    for (uint32_t i : kXyz) {
        fld_f32(f);
        fmul(loadf32(arg32(1) + i));
        fstp_f32(arg32(0) + i);
    }
    store32(arg32(0) + 12, 0u);
    frame_leave();
    ret();
}

GUEST_FUNCTION(QuatLogBetween, 0x06D30F) {
    frame_enter(44);
    const GuestVa r = cpu.ebp - 16, p = cpu.ebp - 32, n = cpu.ebp - 36, c = cpu.ebp - 40, g = cpu.ebp - 44;
    // p = inverse(arg 1) times arg 2, the rotation between the two. Both inputs are last read
    // before out is written, so out may be either.
    push32(arg32(1));
    push32(r);
    call(gva::QuatInverse, 0x06D322);
    pop_args(8);
    push32(arg32(2));
    push32(r);
    push32(p);
    call(gva::QuatMultiply, 0x06D336);
    pop_args(12);
    vector_sum_of_squares(*this, p);
    push_st0(*this);
    call(gva::SqrtFast, 0x06D358);
    pop_args(4);
    fstp_f32(n);
    // For unit inputs this dot product equals p's w, so n / c is the tangent of the angle.
    push32(arg32(2));
    push32(arg32(1));
    call(gva::Vec4Dot, 0x06D36B);
    pop_args(8);
    fst_f32(c);
    if (fcomp(KD(kDotZero)) & kEqual) {
        // A zero c would divide by zero; the angle there is pi/2, stored as bits.
        store32(g, kHalfPiBits);
    } else {
        fld_f32(n);
        fdiv(loadf32(c));
        push_st0(*this);
        // A plain arctangent gives a negative angle for negative c: n = 0.866, c = -0.5 gives
        // -pi/3, not 2 pi/3. Negating the second quaternion flips both p and the angle, so the
        // result stays the same.
        call(gva::ATanFast, 0x06D38D);
        pop_args(4);
        fstp_f32(g);
    }
    fld_f32(n);
    // Dividing by n turns p's vector part into a unit axis. When n is zero that part is zero too,
    // so the division is skipped and out's vector is zero.
    if (!(fcomp(KD(kDotZero)) & kEqual)) {
        fld_f32(g);
        fdiv(loadf32(n));
        fstp_f32(g);
    }
    for (uint32_t i : kXyz) {
        fld_f32(p + i);
        fmul(loadf32(g));
        fstp_f32(arg32(0) + i);
    }
    store32(arg32(0) + 12, 0u);
    frame_leave();
    ret();
}
