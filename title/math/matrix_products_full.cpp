// The twelve products of the title's matrix library whose first operand is a whole matrix,
// transposed (the first six) or as stored (the other six, Mat4Mul among them). b is whole,
// affine (row 3 taken as 0, 0, 0, 1) or its 3x3 block, plain or transposed. Every row of out is
// formed alike, row 3 included: the terms that the taken constants make zero are left out, a
// factor 1 leaves its other factor added last without a multiplication, and an element of one
// stored float is a copy of it. Tables in the order out[r][c] (c in 0..2), out[r][3].
#include "title/math/matrix_product_frame.h"

GUEST_EXTERN(Mat4Copy, 0x051F5B)

namespace guest {
using namespace matrix_product;
}  // namespace guest

// transpose(A) . B; both whole
GUEST_FUNCTION(Mat4MulTransA, 0x047E38) {
    product_frame<every_row(sum4(A(k, r), B(k, c)), sum4(A(k, r), B(k, 3)))>(*this, gva::Mat4Copy, 0x0481E7);
}

// transpose(A) . B; b affine, so a's row 3 is added last in column 3
GUEST_FUNCTION(Mat4MulBy3x4TransA, 0x0485AA) {
    product_frame<every_row(sum3(A(k, r), B(k, c)), sum3(A(k, r), B(k, 3)) + A(3, r))>(*this, gva::Mat4Copy, 0x048891);
}

// transpose(A) . transpose(B); b affine, so a's row 3 becomes column 3
GUEST_FUNCTION(Mat4MulBy4x3TransAB, 0x048B8C) {
    product_frame<every_row(sum4(A(k, r), B(c, k)), copy(A(3, r)))>(*this, gva::Mat4Copy, 0x048E7C);
}

// transpose(A) . B; b its 3x3 block
GUEST_FUNCTION(Mat4MulBy3x3TransA, 0x049180) {
    product_frame<every_row(sum3(A(k, r), B(k, c)), copy(A(3, r)))>(*this, gva::Mat4Copy, 0x0493C8);
}

// transpose(A) . transpose(B); b its 3x3 block
GUEST_FUNCTION(Mat4MulBy3x3TransAB, 0x049624) {
    product_frame<every_row(sum3(A(k, r), B(c, k)), copy(A(3, r)))>(*this, gva::Mat4Copy, 0x04986C);
}

// transpose(A) . transpose(B); both whole
GUEST_FUNCTION(Mat4MulTransAB, 0x049AC8) {
    product_frame<every_row(sum4(A(k, r), B(c, k)), sum4(A(k, r), B(3, k)))>(*this, gva::Mat4Copy, 0x049E77);
}

// A . B; both whole
GUEST_FUNCTION(Mat4Mul, 0x04A23A) {
    product_frame<every_row(sum4(A(r, k), B(k, c)), sum4(A(r, k), B(k, 3)))>(*this, gva::Mat4Copy, 0x04A5E9);
}

// A . B; b affine, so a's column 3 is added last in column 3
GUEST_FUNCTION(Mat4MulAffineB, 0x04A9AC) {
    product_frame<every_row(sum3(A(r, k), B(k, c)), sum3(A(r, k), B(k, 3)) + A(r, 3))>(*this, gva::Mat4Copy, 0x04AC93);
}

// A . transpose(B); b affine, so a's column 3 is copied
GUEST_FUNCTION(Mat4MulAffineBTransposeB, 0x04AF8E) {
    product_frame<every_row(sum4(A(r, k), B(c, k)), copy(A(r, 3)))>(*this, gva::Mat4Copy, 0x04B27E);
}

// A . B; b its 3x3 block
GUEST_FUNCTION(Mat4MulLinearB, 0x04B582) {
    product_frame<every_row(sum3(A(r, k), B(k, c)), copy(A(r, 3)))>(*this, gva::Mat4Copy, 0x04B7CA);
}

// A . transpose(B); b its 3x3 block
GUEST_FUNCTION(Mat4MulLinearBTransposeB, 0x04BA26) {
    product_frame<every_row(sum3(A(r, k), B(c, k)), copy(A(r, 3)))>(*this, gva::Mat4Copy, 0x04BC6E);
}

// A . transpose(B); both whole
GUEST_FUNCTION(Mat4MulTransposeB, 0x04BECA) {
    product_frame<every_row(sum4(A(r, k), B(c, k)), sum4(A(r, k), B(3, k)))>(*this, gva::Mat4Copy, 0x04C279);
}
