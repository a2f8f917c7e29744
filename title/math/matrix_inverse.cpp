// Determinants and inverses of the title's matrix library. The inversions share one pattern:
// determinant, an exact test against the zero constant, adjugate, scale by the reciprocal; a
// reciprocal that comes out infinite answers as singular too.
#include <cstdint>

#include "host/core/translated.h"
#include "title/math/leaf_steps.h"

GUEST_EXTERN(Mat3Adjugate, 0x05090E)
GUEST_EXTERN(Mat4Adjugate, 0x050B55)
GUEST_EXTERN(Mat4AffineAdjugate, 0x0515B9)
GUEST_EXTERN(Mat4MulScalar3x3, 0x05DE63)
GUEST_EXTERN(Mat4MulScalar, 0x05DEED)
GUEST_EXTERN(Mat4MulScalarAffine, 0x05DFE0)

namespace guest {
namespace {
constexpr GuestVa kZero = 0x2311D8;
constexpr GuestVa kOne = 0x2311C8;
constexpr uint32_t kOneBits = 0x3F800000u;

using leafsteps::diff_of_products;
using leafsteps::m;

struct InverseRoutines {
    GuestVa determinant, determinant_ret;
    GuestVa adjugate, adjugate_ret;
    GuestVa scale, scale_ret;
};

void invert(Routine& rt, const InverseRoutines& r) {
    frame_enter(8);
    const GuestVa recip = cpu.ebp - 4, det = cpu.ebp - 8;
    push32(arg32(1));
    rt.call(r.determinant, r.determinant_ret);
    pop_args(4);
    rt.fst_f32(det);
    if (rt.fcomp(K(kZero)) & kEqual) {
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    rt.fld_f32(kOne);
    rt.fdiv(loadf32(det));
    rt.fstp_f32(recip);
    // A determinant that is not zero but whose float is zero or too small to have a float
    // reciprocal would scale the adjugate into infinities and NaNs: such a matrix is singular
    // as far as a float inverse goes, and answers as one (a NaN determinant still goes on).
    if ((load32(recip) & 0x7FFFFFFFu) == 0x7F800000u) {
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    push32(arg32(1));
    push32(arg32(0));
    rt.call(r.adjugate, r.adjugate_ret);
    pop_args(8);
    push32(load32(recip));
    push32(arg32(0));
    push32(arg32(0));
    rt.call(r.scale, r.scale_ret);  // the epilogue discards the three argument words
    cpu.eax = 1;
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(Mat4Determinant, 0x0525AE) { mat4_determinant_steps(*this); }

GUEST_FUNCTION(Mat3Determinant, 0x052546) {
    frame_enter();
    const GuestVa M = arg32(0);
    diff_of_products(*this, m(M, 2, 1), m(M, 1, 0), m(M, 1, 1), m(M, 2, 0));
    fmul(m(M, 0, 2));
    diff_of_products(*this, m(M, 1, 2), m(M, 2, 0), m(M, 2, 2), m(M, 1, 0));
    fmul(m(M, 0, 1));
    diff_of_products(*this, m(M, 2, 2), m(M, 1, 1), m(M, 1, 2), m(M, 2, 1));
    fmul(m(M, 0, 0));
    faddp(1);
    faddp(1);
    cpu.eax = cpu.ecx = cpu.edx = M;
    frame_leave();
    ret();
}

GUEST_FUNCTION(Mat4AffineDeterminant, 0x0526FF) {
    frame_enter();
    const GuestVa M = arg32(0);
    diff_of_products(*this, m(M, 2, 1), m(M, 1, 0), m(M, 2, 0), m(M, 1, 1));
    fmul(m(M, 0, 2));
    diff_of_products(*this, m(M, 2, 2), m(M, 1, 1), m(M, 2, 1), m(M, 1, 2));
    fmul(m(M, 0, 0));
    diff_of_products(*this, m(M, 2, 2), m(M, 1, 0), m(M, 2, 0), m(M, 1, 2));
    fmul(m(M, 0, 1));
    fsubp(1);
    faddp(1);
    cpu.eax = cpu.ecx = cpu.edx = M;
    frame_leave();
    ret();
}

GUEST_FUNCTION(Mat3Inverse, 0x052E79) {
    invert(*this, {gva::Mat3Determinant, 0x052E88, gva::Mat3Adjugate, 0x052EB8, gva::Mat4MulScalar3x3, 0x052ECC});
}

GUEST_FUNCTION(Mat4Inverse, 0x052ED8) {
    invert(*this, {gva::Mat4Determinant, 0x052EE7, gva::Mat4Adjugate, 0x052F17, gva::Mat4MulScalar, 0x052F2B});
}

GUEST_FUNCTION(Mat4AffineInverse, 0x052F37) {
    invert(*this, {gva::Mat4AffineDeterminant, 0x052F46, gva::Mat4AffineAdjugate, 0x052F76, gva::Mat4MulScalarAffine,
                   0x052F8A});
}

// Transpose of the 3x3 part: three swaps in place, or a fresh matrix with translation cleared.
GUEST_FUNCTION(Mat4RotationInverse, 0x052F96) {
    frame_enter();
    push32(cpu.ecx);
    const GuestVa t = cpu.ebp - 4;
    if (arg32(0) == arg32(1)) {
        static constexpr uint32_t kSwaps[3][2] = {{16, 4}, {32, 8}, {36, 24}};
        for (const auto& s : kSwaps) {
            store32(t, load32(arg32(0) + s[0]));
            store32(arg32(0) + s[0], load32(arg32(0) + s[1]));
            store32(arg32(0) + s[1], load32(t));
        }
    } else {
        for (uint32_t off = 0; off < 64; off += 4) {
            const uint32_t r = off / 16, c = (off % 16) / 4;
            uint32_t v;
            if (r < 3 && c < 3)
                v = load32(arg32(1) + 16 * c + 4 * r);
            else
                v = off == 60 ? kOneBits : 0u;
            store32(arg32(0) + off, v);
        }
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}
