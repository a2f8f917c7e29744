// The adjugates of the title's matrix library (the transposed cofactor matrices, det(m) m^-1,
// which the inversions scale by the reciprocal of the determinant): of a 3x3 block, of a whole
// Mat4 and of an affine Mat4 (row 3 taken as 0, 0, 0, 1). Each element is one x87 expression
// over floats of m read as it is formed, stored before the next is begun; minors that serve two
// elements are held as floats of the frame, rounded to single when stored and reloaded at every
// use. When out is m, the elements go to a 64-byte temporary of the frame, which the library's
// copy routine moves to out at the end.
#include <cstdint>

#include "host/core/translated.h"

GUEST_EXTERN(MatMulCopy, 0x051E7D)
GUEST_EXTERN(Mat4Copy, 0x051F5B)

namespace guest {
namespace {
// The x87 vocabulary of the three: a difference of two products and a product with a held minor.
struct AdjugateSteps {
    Routine& rt;
    GuestVa m_ = 0;  // m, read from its argument slot once, as the guest keeps it in a register

    GuestVa at(unsigned r, unsigned c) const { return m_ + 16 * r + 4 * c; }

    // fld a / fmul b / fld c / fmul d / fsubp: a*b - c*d in rt.st(0).
    void minor(GuestVa a, GuestVa b, GuestVa c, GuestVa d) {
        rt.fld_f32(a);
        rt.fmul(loadf32(b));
        rt.fld_f32(c);
        rt.fmul(loadf32(d));
        rt.fsubp(1);
    }
    // x * (a*b - c*d), the minor formed first.
    void times_minor(GuestVa x, GuestVa a, GuestVa b, GuestVa c, GuestVa d) {
        minor(a, b, c, d);
        rt.fmul(loadf32(x));
    }
    // x * held (or -x * held: the element negated before the product).
    void times_held(GuestVa x, GuestVa held, bool negated = false) {
        rt.fld_f32(x);
        if (negated) rt.fchs();
        rt.fmul(loadf32(held));
    }

    // The end of the aliasing path: copy(out, temporary) with the routine's return address.
    void copy_back(GuestVa copy_routine, GuestVa copy_return, GuestVa temporary) {
        push32(temporary);
        push32(arg32(0));
        rt.call(copy_routine, copy_return);
        pop_args(8);
    }
};

// Nine differences of products, in address order. Only the nine floats of the 3x3 blocks are
// read or written; the temporary path copies them with the 3x3 copy.
struct Mat3AdjugateForm : AdjugateSteps {
    void run() {
        frame_enter(64);
        const GuestVa temporary = cpu.ebp - 64;
        m_ = arg32(1);
        const GuestVa T = arg32(0) == m_ ? temporary : arg32(0);
        static constexpr uint8_t kTerms[9][4][2] = {
            {{1, 1}, {2, 2}, {1, 2}, {2, 1}}, {{0, 2}, {2, 1}, {0, 1}, {2, 2}}, {{0, 1}, {1, 2}, {0, 2}, {1, 1}},
            {{1, 2}, {2, 0}, {1, 0}, {2, 2}}, {{0, 0}, {2, 2}, {0, 2}, {2, 0}}, {{0, 2}, {1, 0}, {0, 0}, {1, 2}},
            {{1, 0}, {2, 1}, {1, 1}, {2, 0}}, {{0, 1}, {2, 0}, {0, 0}, {2, 1}}, {{0, 0}, {1, 1}, {0, 1}, {1, 0}},
        };
#pragma GCC unroll 9
        for (unsigned e = 0; e < 9; ++e) {
            const auto& t = kTerms[e];
            minor(at(t[0][0], t[0][1]), at(t[1][0], t[1][1]), at(t[2][0], t[2][1]), at(t[3][0], t[3][1]));
            rt.fstp_f32(T + 16 * (e / 3) + 4 * (e % 3));
        }
        if (T == temporary) copy_back(gva::MatMulCopy, 0x050A2E, temporary);
        frame_leave();
        ret();
    }
};

// Cofactor expansion in four stages by the pair of columns of the 2x2 minors (2-3, 1-3, 0-3,
// then 0-2 and 1-2 for row 3). Stages 1 to 3 hold their six minors in the same six floats,
// stage 4 holds two (D2 in D1's place) and forms the other eight where they stand, unrounded.
struct Mat4AdjugateForm : AdjugateSteps {
    void run() {
        frame_enter(0x58);
        const GuestVa h1 = cpu.ebp - 0x4, h2 = cpu.ebp - 0x8, h3 = cpu.ebp - 0xC, h4 = cpu.ebp - 0x10,
                      h5 = cpu.ebp - 0x14, h6 = cpu.ebp - 0x18, temporary = cpu.ebp - 0x58;
        m_ = arg32(1);
        const GuestVa T = arg32(0) == m_ ? temporary : arg32(0);
        const auto out = [&](unsigned r, unsigned c) { return T + 16 * r + 4 * c; };

        // Stage 1: A1 .. A6 of columns 2 and 3.
        minor(at(2, 2), at(3, 3), at(2, 3), at(3, 2)), rt.fstp_f32(h1);
        minor(at(1, 3), at(3, 2), at(1, 2), at(3, 3)), rt.fstp_f32(h2);
        minor(at(1, 2), at(2, 3), at(1, 3), at(2, 2)), rt.fstp_f32(h3);
        minor(at(0, 3), at(3, 2), at(0, 2), at(3, 3)), rt.fstp_f32(h4);
        minor(at(0, 2), at(2, 3), at(0, 3), at(2, 2)), rt.fstp_f32(h5);
        minor(at(0, 2), at(1, 3), at(0, 3), at(1, 2)), rt.fstp_f32(h6);
        times_held(at(1, 1), h1), times_held(at(2, 1), h2), rt.faddp(1), times_held(at(3, 1), h3), rt.faddp(1);
        rt.fstp_f32(out(0, 0));
        times_held(at(0, 1), h2, true), times_held(at(1, 1), h4), rt.faddp(1), times_held(at(3, 1), h6), rt.faddp(1);
        rt.fstp_f32(out(0, 2));
        times_held(at(0, 0), h1), times_held(at(2, 0), h4), rt.faddp(1), times_held(at(3, 0), h5), rt.faddp(1);
        rt.fstp_f32(out(1, 1));
        times_held(at(0, 0), h3), times_held(at(1, 0), h5), rt.fsubp(1), times_held(at(2, 0), h6), rt.faddp(1);
        rt.fstp_f32(out(1, 3));

        // Stage 2: B1 .. B6 of columns 1 and 3.
        minor(at(2, 1), at(3, 3), at(2, 3), at(3, 1)), rt.fstp_f32(h1);
        minor(at(0, 3), at(3, 1), at(0, 1), at(3, 3)), rt.fstp_f32(h2);
        minor(at(0, 1), at(2, 3), at(0, 3), at(2, 1)), rt.fstp_f32(h3);
        minor(at(1, 3), at(3, 1), at(1, 1), at(3, 3)), rt.fstp_f32(h4);
        minor(at(1, 1), at(2, 3), at(1, 3), at(2, 1)), rt.fstp_f32(h5);
        minor(at(0, 1), at(1, 3), at(0, 3), at(1, 1)), rt.fstp_f32(h6);
        times_held(at(0, 2), h1), times_held(at(2, 2), h2), rt.faddp(1), times_held(at(3, 2), h3), rt.faddp(1);
        rt.fstp_f32(out(0, 1));
        times_held(at(0, 2), h5), times_held(at(1, 2), h3), rt.fsubp(1), times_held(at(2, 2), h6), rt.faddp(1);
        rt.fstp_f32(out(0, 3));
        times_held(at(1, 0), h1), times_held(at(2, 0), h4), rt.faddp(1), times_held(at(3, 0), h5), rt.faddp(1);
        rt.fstp_f32(out(2, 0));
        times_held(at(0, 0), h4, true), times_held(at(1, 0), h2), rt.faddp(1), times_held(at(3, 0), h6), rt.faddp(1);
        rt.fstp_f32(out(2, 2));

        // Stage 3: C1 .. C6 of columns 0 and 3.
        minor(at(2, 0), at(3, 3), at(2, 3), at(3, 0)), rt.fstp_f32(h1);
        minor(at(1, 0), at(2, 3), at(1, 3), at(2, 0)), rt.fstp_f32(h2);
        minor(at(0, 3), at(3, 0), at(0, 0), at(3, 3)), rt.fstp_f32(h3);
        minor(at(0, 0), at(1, 3), at(0, 3), at(1, 0)), rt.fstp_f32(h4);
        minor(at(1, 3), at(3, 0), at(1, 0), at(3, 3)), rt.fstp_f32(h5);
        minor(at(0, 0), at(2, 3), at(0, 3), at(2, 0)), rt.fstp_f32(h6);
        times_held(at(1, 2), h1), times_held(at(2, 2), h5), rt.faddp(1), times_held(at(3, 2), h2), rt.faddp(1);
        rt.fstp_f32(out(1, 0));
        times_held(at(0, 2), h5, true), times_held(at(1, 2), h3), rt.faddp(1), times_held(at(3, 2), h4), rt.faddp(1);
        rt.fstp_f32(out(1, 2));
        times_held(at(0, 1), h1), times_held(at(2, 1), h3), rt.faddp(1), times_held(at(3, 1), h6), rt.faddp(1);
        rt.fstp_f32(out(2, 1));
        times_held(at(0, 1), h2), times_held(at(1, 1), h6), rt.fsubp(1), times_held(at(2, 1), h4), rt.faddp(1);
        rt.fstp_f32(out(2, 3));

        // Stage 4: row 3, D1 before out30, D2 after out32.
        minor(at(1, 2), at(3, 0), at(1, 0), at(3, 2)), rt.fstp_f32(h1);
        times_minor(at(1, 1), at(2, 0), at(3, 2), at(2, 2), at(3, 0)), times_held(at(2, 1), h1), rt.faddp(1);
        times_minor(at(3, 1), at(1, 0), at(2, 2), at(1, 2), at(2, 0)), rt.faddp(1);
        rt.fstp_f32(out(3, 0));
        times_held(at(0, 1), h1, true), times_minor(at(1, 1), at(0, 2), at(3, 0), at(0, 0), at(3, 2)), rt.faddp(1);
        times_minor(at(3, 1), at(0, 0), at(1, 2), at(0, 2), at(1, 0)), rt.faddp(1);
        rt.fstp_f32(out(3, 2));
        minor(at(0, 1), at(2, 2), at(0, 2), at(2, 1)), rt.fstp_f32(h1);
        times_minor(at(0, 0), at(2, 1), at(3, 2), at(2, 2), at(3, 1));
        times_minor(at(2, 0), at(0, 2), at(3, 1), at(0, 1), at(3, 2)), rt.faddp(1);
        times_held(at(3, 0), h1), rt.faddp(1);
        rt.fstp_f32(out(3, 1));
        times_minor(at(0, 0), at(1, 1), at(2, 2), at(1, 2), at(2, 1)), times_held(at(1, 0), h1), rt.fsubp(1);
        times_minor(at(2, 0), at(0, 1), at(1, 2), at(0, 2), at(1, 1)), rt.faddp(1);
        rt.fstp_f32(out(3, 3));

        if (T == temporary) copy_back(gva::Mat4Copy, 0x0510D9, temporary);
        frame_leave();
        ret();
    }
};

// The adjugate of [rows 0-2 of m; 0 0 0 1]: the adjugate of the 3x3 part, the cofactor-weighted
// translation in column 3 and (0, 0, 0, det) in row 3. Three minors come first, as floats of the
// frame at fixed places; out(0, 0) and out(0, 2) are word copies of two of them.
struct Mat4AffineAdjugateForm : AdjugateSteps {
    // (x1 (a1 b1 - c1 d1) - x2 (a2 b2 - c2 d2)) + x3 (a3 b3 - c3 d3), each minor formed first.
    void cofactor_sum(const GuestVa (&t)[3][5]) {
        times_minor(t[0][0], t[0][1], t[0][2], t[0][3], t[0][4]);
        times_minor(t[1][0], t[1][1], t[1][2], t[1][3], t[1][4]);
        rt.fsubp(1);
        times_minor(t[2][0], t[2][1], t[2][2], t[2][3], t[2][4]);
        rt.faddp(1);
    }

    void run() {
        frame_enter(0x50);
        const GuestVa L1 = cpu.ebp - 0xC, L2 = cpu.ebp - 0x4, L3 = cpu.ebp - 0x8, temporary = cpu.ebp - 0x50;
        m_ = arg32(1);
        minor(at(2, 2), at(1, 1), at(2, 1), at(1, 2)), rt.fstp_f32(L1);
        rt.fld_f32(at(2, 1)), rt.fmul(loadf32(at(0, 2))), rt.fstp_f32(L2);
        minor(at(1, 2), at(0, 1), at(1, 1), at(0, 2)), rt.fstp_f32(L3);
        const GuestVa T = arg32(0) == m_ ? temporary : arg32(0);
        const auto out = [&](unsigned r, unsigned c) { return T + 16 * r + 4 * c; };

        // Row 0 and the determinant of the 3x3 part.
        store32(out(0, 0), load32(L1));
        rt.fld_f32(L2), rt.fld_f32(at(0, 1)), rt.fmul(loadf32(at(2, 2))), rt.fsubp(1), rt.fstp_f32(out(0, 1));
        store32(out(0, 2), load32(L3));
        rt.fld_f32(at(0, 0)), rt.fmul(loadf32(L1));
        rt.fld_f32(at(2, 2)), rt.fmul(loadf32(at(0, 1))), rt.fsub(loadf32(L2)), rt.fmul(loadf32(at(1, 0))), rt.fsubp(1);
        rt.fld_f32(at(2, 0)), rt.fmul(loadf32(L3)), rt.faddp(1);
        rt.fstp_f32(out(3, 3));
        cofactor_sum({{at(0, 2), at(2, 3), at(1, 1), at(2, 1), at(1, 3)},
                      {at(1, 2), at(2, 3), at(0, 1), at(2, 1), at(0, 3)},
                      {at(2, 2), at(1, 3), at(0, 1), at(1, 1), at(0, 3)}});
        rt.fstp_f32(out(0, 3));

        // Row 1.
        minor(at(2, 0), at(1, 2), at(1, 0), at(2, 2)), rt.fstp_f32(out(1, 0));
        minor(at(2, 2), at(0, 0), at(0, 2), at(2, 0)), rt.fstp_f32(out(1, 1));
        minor(at(1, 0), at(0, 2), at(0, 0), at(1, 2)), rt.fstp_f32(out(1, 2));
        cofactor_sum({{at(0, 0), at(2, 3), at(1, 2), at(2, 2), at(1, 3)},
                      {at(1, 0), at(2, 3), at(0, 2), at(2, 2), at(0, 3)},
                      {at(2, 0), at(1, 3), at(0, 2), at(1, 2), at(0, 3)}});
        rt.fstp_f32(out(1, 3));

        // Row 2.
        minor(at(2, 1), at(1, 0), at(1, 1), at(2, 0)), rt.fstp_f32(out(2, 0));
        minor(at(2, 0), at(0, 1), at(0, 0), at(2, 1)), rt.fstp_f32(out(2, 1));
        minor(at(1, 1), at(0, 0), at(0, 1), at(1, 0)), rt.fstp_f32(out(2, 2));
        cofactor_sum({{at(0, 1), at(2, 3), at(1, 0), at(2, 0), at(1, 3)},
                      {at(1, 1), at(2, 3), at(0, 0), at(2, 0), at(0, 3)},
                      {at(2, 1), at(1, 3), at(0, 0), at(1, 0), at(0, 3)}});
        rt.fstp_f32(out(2, 3));

        store32(out(3, 0), 0);
        store32(out(3, 1), 0);
        store32(out(3, 2), 0);
        if (T == temporary) {
            copy_back(gva::Mat4Copy, 0x05185D, temporary);
        } else {
            cpu.eax = cpu.ecx = cpu.edx = T;
        }
        frame_leave();
        ret();
    }
};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(Mat3Adjugate, 0x05090E) { Mat3AdjugateForm{{*this}}.run(); }
GUEST_FUNCTION(Mat4Adjugate, 0x050B55) { Mat4AdjugateForm{{*this}}.run(); }
GUEST_FUNCTION(Mat4AffineAdjugate, 0x0515B9) { Mat4AffineAdjugateForm{{*this}}.run(); }
