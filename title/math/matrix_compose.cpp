// The larger routines of the matrix library, chains of calls into the rest of it: the
// composition of a matrix from a decomposition record and the decomposition itself, the
// orthonormalisation by a third-order series (whole matrix and 3x3 part), and the translation
// matrices of the row-vector layout, whose fourth component passes through.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/float_array_entry.h"

GUEST_EXTERN(Mat4Copy, 0x051F5B)
GUEST_EXTERN(Mat4Identity, 0x052D7B)
GUEST_EXTERN(Mat4FromMat3, 0x051DC8)
GUEST_EXTERN(MatMulCopy, 0x051E7D)
GUEST_EXTERN(Mat4Determinant, 0x0525AE)
GUEST_EXTERN(Mat4Inverse, 0x052ED8)
GUEST_EXTERN(Vec3Set, 0x06E2CF)
GUEST_EXTERN(Vec3Scale, 0x06E672)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3Length, 0x06EEC3)
GUEST_EXTERN(Vec3TripleProduct, 0x06F01E)
GUEST_EXTERN(ASinFast, 0x0671B4)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(ATan2Fast, 0x06760C)
GUEST_EXTERN(Mat4MulScalar, 0x05DEED)
GUEST_EXTERN(Mat4Transpose, 0x05F413)
GUEST_EXTERN(Mat4DiagonalSubConst, 0x05EDEE)
GUEST_EXTERN(MatMulVecW, 0x04FEF7)
GUEST_EXTERN(Mat4MulTransA, 0x047E38)
GUEST_EXTERN(Mat4Mul, 0x04A23A)
GUEST_EXTERN(Mat4ScalingVB, 0x05E42D)
GUEST_EXTERN(Mat4ShearY, 0x05E7EF)
GUEST_EXTERN(Mat4ShearZ, 0x05E9DC)
GUEST_EXTERN(Mat4SetTranslationColumnV, 0x05E4F3)
GUEST_EXTERN(Mat4AddScaled, 0x05E17D)
GUEST_EXTERN(Mat4RotateXYZVec, 0x057BEF)

namespace guest {
namespace {
using mathsteps::float_array_entry;

constexpr uint32_t kOneWord = 0x3F800000u;
}  // namespace
}  // namespace guest

// (out, x, y, z, w): rows 0-2 of the identity, row 3 the argument words.
GUEST_FUNCTION(Mat4TranslationXYZW, 0x056529) {
    frame_enter();
    for (unsigned i = 0; i < 16; ++i) {
        const uint32_t word = i >= 12 ? arg32(1 + (i - 12)) : i % 5 == 0 ? kOneWord : 0;
        cpu.eax = arg32(0);
        store32(cpu.eax + 4 * i, word);
    }
    frame_leave();
    ret();
}
// (out, m, x, y, z, w): rows 0-2 of m copied as words, row 3 = (x, y, z, w) x m, each element
// ((x m0j + y m1j) + z m2j) + w m3j.
GUEST_FUNCTION(Mat4TranslateXYZW, 0x0563AB) {
    frame_enter();
    for (unsigned w = 0; w < 12; ++w) {
        cpu.ecx = load32(arg32(1) + 4 * w);
        store32(arg32(0) + 4 * w, cpu.ecx);
    }
    for (unsigned j = 0; j < 4; ++j) {
        for (unsigned k = 0; k < 4; ++k) {
            fld_f32(arg_addr(2 + k));
            fmul(loadf32(arg32(1) + 16 * k + 4 * j));
            if (k > 0) faddp(1);
        }
        fstp_f32(arg32(0) + 48 + 4 * j);
    }
    frame_leave();
    ret();
}
GUEST_FUNCTION(Mat4Translation, 0x0564FD) { float_array_entry(*this, gva::Mat4TranslationXYZW, 0x056524, 1, 4); }
GUEST_FUNCTION(Mat4Translate, 0x05637B) { float_array_entry(*this, gva::Mat4TranslateXYZW, 0x0563A6, 2, 4); }

// (out, in): out = in x (I - X/2 + 3X^2/8 - 5X^3/16) with X = in^T in - I, each step a call into
// the library on the four local matrices A = X, B = X^3, C the series, D = X^2.
GUEST_FUNCTION(Mat4Orthonormalize, 0x0562AB) {
    frame_enter(256);
    const GuestVa a = cpu.ebp - 64, b = cpu.ebp - 128, c = cpu.ebp - 192, d = cpu.ebp - 256;
    call_cdecl(*this, gva::Mat4MulTransA, 0x0562C5, {a, arg32(1), arg32(1)});
    call_cdecl(*this, gva::Mat4DiagonalSubConst, 0x0562D5, {a, a});
    call_cdecl(*this, gva::Mat4Identity, 0x0562E4, {c});
    call_cdecl(*this, gva::Mat4AddScaled, 0x0562FC, {c, a, 0xBF000000u});
    call_cdecl(*this, gva::Mat4Mul, 0x056313, {d, a, a});
    call_cdecl(*this, gva::Mat4AddScaled, 0x05632E, {c, d, 0x3EC00000u});
    call_cdecl(*this, gva::Mat4Mul, 0x056345, {b, d, a});
    call_cdecl(*this, gva::Mat4AddScaled, 0x05635D, {c, b, 0xBEA00000u});
    call_cdecl(*this, gva::Mat4Mul, 0x056374, {arg32(0), arg32(1), c});
    frame_leave();
    ret();
}
// (out, in): the 3x3 part of in widened into the local T, orthonormalised in place, and its nine
// words copied into out.
GUEST_FUNCTION(Mat3Orthonormalize, 0x056271) {
    frame_enter(64);
    const GuestVa t = cpu.ebp - 64;
    call_cdecl(*this, gva::Mat4FromMat3, 0x056284, {t, arg32(1)});
    call_cdecl(*this, gva::Mat4Orthonormalize, 0x056294, {t, t});
    call_cdecl(*this, gva::MatMulCopy, 0x0562A4, {arg32(0), t});
    frame_leave();
    ret();
}

// (m, parts): m = P x C(R x H2 x H1 x S) from the record's scale (+0), shears (+16, +20, +24),
// rotation angles (+28), translation (+44, column 3) and perspective (+60, row 3), through the
// local T and the vector slot V. V.w is set to 1.0 before the last step: the title passed the
// slot's fourth float unwritten, so row 3 of m took whatever the stack held there.
GUEST_FUNCTION(Mat4Compose, 0x051D14) {
    frame_enter(0x50);
    const GuestVa t = cpu.ebp - 0x50, v = cpu.ebp - 0x10;
    const GuestVa parts = arg32(1);
    call_cdecl(*this, gva::Mat4ScalingVB, 0x051D27, {t, parts});
    call_cdecl(*this, gva::Mat4ShearY, 0x051D40, {arg32(0), t, load32(arg32(1) + 16), 0});
    call_cdecl(*this, gva::Mat4ShearZ, 0x051D5E, {t, arg32(0), load32(arg32(1) + 20), load32(arg32(1) + 24)});
    call_cdecl(*this, gva::Mat4RotateXYZVec, 0x051D75, {arg32(0), t, arg32(1) + 28});
    call_cdecl(*this, gva::Mat4SetTranslationColumnV, 0x051D8C, {t, arg32(0), arg32(1) + 44});
    call_cdecl(*this, gva::Vec3Set, 0x051DAD,
               {v, load32(arg32(1) + 60), load32(arg32(1) + 64), load32(arg32(1) + 68)});
    store32(v + 12, kOneWord);
    call_cdecl(*this, gva::Mat4Translate, 0x051DC1, {arg32(0), t, v});
    frame_leave();
    ret();
}

// (out, in): the decomposition of in, read in the column-vector sense (translation in column 3,
// perspective in row 3, the basis in rows 0-2), into the record at out; eax = 1, or 0 with out
// untouched when in(3,3) or the determinant of the 3x3 part is zero or the inverse fails.
GUEST_FUNCTION(Mat4Decompose, 0x05201E) {
    constexpr GuestVa kZero = 0x2311D8, kOne = 0x2311C8;
    frame_enter(344);
    const GuestVa prhs = cpu.ebp - 16, row1 = cpu.ebp - 32, row0 = cpu.ebp - 48, l = cpu.ebp - 112,
                  counter = cpu.ebp - 116, inv = cpu.ebp - 200, inv_t = cpu.ebp - 264, p = cpu.ebp - 328,
                  row2 = cpu.ebp - 344;
    const GuestVa rows[3] = {row0, row1, row2};
    auto out = [&](unsigned offset) { return arg32(0) + offset; };
    // st(0) passed as a single-precision argument word.
    auto push_st0 = [&] {
        cpu.esp -= 4;
        fstp_f32(cpu.esp);
    };
    // The unit row r and its length stored at out + 4r: 1 / length scales the row.
    auto normalize = [&](unsigned r, GuestVa length_return, GuestVa scale_return) {
        call_cdecl(*this, gva::Vec3Length, length_return, {rows[r]});
        fstp_f32(out(4 * r));
        fld(K(kOne));
        fdiv(loadf32(out(4 * r)));
        push_st0();
        push32(rows[r]);
        push32(rows[r]);
        call(gva::Vec3Scale, scale_return);
        pop_args(12);
    };
    // row b -= (the float at out + offset) times row a, component by component.
    auto remove_share = [&](unsigned a, unsigned b, unsigned offset) {
        for (unsigned c = 0; c < 3; ++c) {
            fld_f32(rows[a] + 4 * c);
            fmul(loadf32(out(offset)));
            fsubr(loadf32(rows[b] + 4 * c));
            fstp_f32(rows[b] + 4 * c);
        }
    };
    auto divide = [&](unsigned offset, unsigned by) {
        fld_f32(out(offset));
        fdiv(loadf32(out(by)));
        fstp_f32(out(offset));
    };
    auto atan2_into = [&](unsigned offset, GuestVa y, GuestVa x, GuestVa return_va) {
        call_cdecl(*this, gva::ATan2Fast, return_va, {load32(y), load32(x)});
        fstp_f32(out(offset));
    };

    fld_f32(arg32(1) + 60);
    if (fcomp(K(kZero)) == kEqual) {
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    call_cdecl(*this, gva::Mat4Copy, 0x05204E, {l, arg32(1)});
    fld(K(kOne));
    fdiv(loadf32(arg32(1) + 60));
    push_st0();
    push32(l);
    push32(l);
    call(gva::Mat4MulScalar, 0x05206E);
    pop_args(12);
    call_cdecl(*this, gva::Mat4Copy, 0x052081, {p, l});
    for (unsigned j = 0; j < 4; ++j) store32(p + 48 + 4 * j, j == 3 ? kOneWord : 0);
    call_cdecl(*this, gva::Mat4Determinant, 0x0520B8, {p});
    if (fcomp(K(kZero)) == kEqual) {
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    bool perspective = false;
    for (unsigned k = 0; k < 3 && !perspective; ++k) {
        fld_f32(l + 48 + 4 * k);
        perspective = fcomp(K(kZero)) != kEqual;
    }
    if (perspective) {
        for (unsigned k = 0; k < 4; ++k) store32(prhs + 4 * k, load32(l + 48 + 4 * k));
        if (call_cdecl(*this, gva::Mat4Inverse, 0x05214A, {inv, p}) == 0) {
            cpu.eax = 0;
            frame_leave();
            ret();
            return;
        }
        call_cdecl(*this, gva::Mat4Transpose, 0x05216B, {inv_t, inv});
        call_cdecl(*this, gva::MatMulVecW, 0x0521A9, {out(60), inv_t, prhs});
    } else {
        for (unsigned k = 0; k < 4; ++k) store32(out(60 + 4 * k), 0);
    }
    for (unsigned r = 0; r < 3; ++r) store32(out(44 + 4 * r), load32(l + 16 * r + 12));
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c) store32(rows[r] + 4 * c, load32(l + 16 * r + 4 * c));

    normalize(0, 0x05224E, 0x052272);
    call_cdecl(*this, gva::Vec3Dot, 0x052282, {row0, row1});
    fstp_f32(out(16));
    remove_share(0, 1, 16);
    normalize(1, 0x0522C1, 0x0522E7);
    divide(16, 4);
    call_cdecl(*this, gva::Vec3Dot, 0x05230C, {row0, row2});
    fstp_f32(out(20));
    remove_share(0, 2, 20);
    call_cdecl(*this, gva::Vec3Dot, 0x052364, {row1, row2});
    fstp_f32(out(24));
    remove_share(1, 2, 24);
    normalize(2, 0x0523B8, 0x0523E4);
    divide(20, 8);
    divide(24, 8);

    // A left-handed basis: each pass negates a scale and its unit row, so that every scale times
    // its row still gives the basis row.
    call_cdecl(*this, gva::Vec3TripleProduct, 0x05241F, {row0, row1, row2});
    if (fcomp(K(kZero)) == kBelow) {
        for (store32(counter, 0); static_cast<int32_t>(load32(counter)) < 3; store32(counter, load32(counter) + 1)) {
            const unsigned i = load32(counter);
            fld_f32(out(4 * i));
            fchs();
            fstp_f32(out(4 * i));
            for (unsigned c = 0; c < 3; ++c) {
                fld_f32(rows[i] + 4 * c);
                fchs();
                fstp_f32(rows[i] + 4 * c);
            }
        }
    }
    fld_f32(row0 + 8);
    fchs();
    push_st0();
    call(gva::ASinFast, 0x0524C7);
    pop_args(4);
    fstp_f32(out(32));
    call_cdecl(*this, gva::CosFast, 0x0524DC, {load32(out(32))});
    if (fcomp(K(kZero)) != kEqual) {
        atan2_into(28, row1 + 8, row2 + 8, 0x0524FC);
        atan2_into(36, row0 + 4, row0, 0x052512);
    } else {
        atan2_into(28, row1, row1 + 4, 0x05252A);
        store32(out(36), 0);
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}
