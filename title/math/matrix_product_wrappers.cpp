// Nineteen front ends of the title's matrix products: each copies the 64 bytes of b into its own
// frame and calls one product with (out, a, that copy), so that out may be b itself (b replaced
// by a x b); out equal to a is left to the product's own address test. All nineteen are one body,
// the product and the return address of its call (the wrapper's own address + 0xA6) apart:
//
//   push ebp / mov ebp, esp / sub esp, 64       the copy is the 64 bytes below saved ebp
//   16 words of b moved to [ebp-64 ..] in ascending order, through an integer register
//   push copy / push a / push out / call product
//   mov esp, ebp / pop ebp / ret
#include "host/core/translated.h"

GUEST_EXTERN(Mat3BlockMul, 0x0408FE)
GUEST_EXTERN(Mat4MulAffineFull, 0x040F8C)
GUEST_EXTERN(Mat4MulAffine, 0x041580)
GUEST_EXTERN(Mat4MulAffineRot, 0x041F0A)
GUEST_EXTERN(Mat4MulTAffineFull, 0x042C92)
GUEST_EXTERN(Mat4MulTAffine, 0x043274)
GUEST_EXTERN(Mat4MulTAffineRot, 0x043CEA)
GUEST_EXTERN(Mat4Mul3x4KeepRow3TransA, 0x044BF4)
GUEST_EXTERN(Mat4Mul3x4ClearRow3TransA, 0x045098)
GUEST_EXTERN(Mat4Mul3x3TransA, 0x0458F6)
GUEST_EXTERN(Mat4Mul3x4KeepRow3, 0x046516)
GUEST_EXTERN(Mat4Mul3x4ClearRow3, 0x0469BA)
GUEST_EXTERN(Mat4Mul3x3, 0x047218)
GUEST_EXTERN(Mat4MulTransA, 0x047E38)
GUEST_EXTERN(Mat4MulBy3x4TransA, 0x0485AA)
GUEST_EXTERN(Mat4MulBy3x3TransA, 0x049180)
GUEST_EXTERN(Mat4Mul, 0x04A23A)
GUEST_EXTERN(Mat4MulAffineB, 0x04A9AC)
GUEST_EXTERN(Mat4MulLinearB, 0x04B582)

namespace guest {
namespace {
// b copied into the frame, then the product (out, a, the copy) called; the epilogue discards
// the three argument words.
void copy_b_then_multiply(Routine& rt, GuestVa product, GuestVa product_return) {
    frame_enter(64);
    const GuestVa copy = cpu.ebp - 64;
    for (uint32_t k = 0; k < 16; ++k) store32(copy + 4 * k, load32(arg32(2) + 4 * k));
    push32(copy);
    push32(arg32(1));
    push32(arg32(0));
    rt.call(product, product_return);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(Mat4MulCopyB, 0x04C63C) { copy_b_then_multiply(*this, gva::Mat4Mul, 0x04C6E2); }
GUEST_FUNCTION(Mat4MulAffineBCopyB, 0x04C6E9) { copy_b_then_multiply(*this, gva::Mat4MulAffineB, 0x04C78F); }
GUEST_FUNCTION(Mat4MulLinearBCopyB, 0x04C796) { copy_b_then_multiply(*this, gva::Mat4MulLinearB, 0x04C83C); }
GUEST_FUNCTION(Mat4MulAffineACopyB, 0x04C843) { copy_b_then_multiply(*this, gva::Mat4MulAffineFull, 0x04C8E9); }
GUEST_FUNCTION(Mat4MulAffineABCopyB, 0x04C8F0) { copy_b_then_multiply(*this, gva::Mat4MulAffine, 0x04C996); }
GUEST_FUNCTION(Mat4MulAffineALinearBCopyB, 0x04C99D) { copy_b_then_multiply(*this, gva::Mat4MulAffineRot, 0x04CA43); }
GUEST_FUNCTION(Mat4MulAffineATransposeACopyB, 0x04CA4A) {
    copy_b_then_multiply(*this, gva::Mat4MulTAffineFull, 0x04CAF0);
}
GUEST_FUNCTION(Mat4MulAffineALinearBTransposeACopyB, 0x04CAF7) {
    copy_b_then_multiply(*this, gva::Mat4MulTAffineRot, 0x04CB9D);
}
GUEST_FUNCTION(Mat4MulAffineABTransposeACopyB, 0x04CBA4) { copy_b_then_multiply(*this, gva::Mat4MulTAffine, 0x04CC4A); }
GUEST_FUNCTION(Mat4Mul3x4KeepRow3CopyB, 0x04CC51) { copy_b_then_multiply(*this, gva::Mat4Mul3x4KeepRow3, 0x04CCF7); }
GUEST_FUNCTION(Mat4Mul3x4ClearRow3CopyB, 0x04CCFE) { copy_b_then_multiply(*this, gva::Mat4Mul3x4ClearRow3, 0x04CDA4); }
GUEST_FUNCTION(Mat4Mul3x3CopyB, 0x04CDAB) { copy_b_then_multiply(*this, gva::Mat4Mul3x3, 0x04CE51); }
GUEST_FUNCTION(Mat4Mul3x4KeepRow3TransposeACopyB, 0x04CE58) {
    copy_b_then_multiply(*this, gva::Mat4Mul3x4KeepRow3TransA, 0x04CEFE);
}
GUEST_FUNCTION(Mat4Mul3x3TransposeACopyB, 0x04CF05) { copy_b_then_multiply(*this, gva::Mat4Mul3x3TransA, 0x04CFAB); }
GUEST_FUNCTION(Mat4Mul3x4ClearRow3TransposeACopyB, 0x04CFB2) {
    copy_b_then_multiply(*this, gva::Mat4Mul3x4ClearRow3TransA, 0x04D058);
}
GUEST_FUNCTION(Mat4MulTransposeACopyB, 0x04D05F) { copy_b_then_multiply(*this, gva::Mat4MulTransA, 0x04D105); }
GUEST_FUNCTION(Mat4MulLinearBTransposeACopyB, 0x04D10C) { copy_b_then_multiply(*this, gva::Mat4MulBy3x3TransA, 0x04D1B2); }
GUEST_FUNCTION(Mat4MulAffineBTransposeACopyB, 0x04D1B9) { copy_b_then_multiply(*this, gva::Mat4MulBy3x4TransA, 0x04D25F); }
GUEST_FUNCTION(Mat3MulCopyB, 0x04D266) { copy_b_then_multiply(*this, gva::Mat3BlockMul, 0x04D30C); }
