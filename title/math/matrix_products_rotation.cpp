// Fourteen products of the title's matrix library whose first operand is a's 3x3 block (its
// rotation), plain or transposed, or, in the first two, the transpose of an affine a (column 3
// of the transpose taken as 0, 0, 0, 1, a's row 3 never read). b is whole, affine (row 3 taken
// as 0, 0, 0, 1) or its 3x3 block, plain or transposed. All sixteen elements of out are
// written: the terms that the taken constants make zero are left out, a factor 1 leaves its
// other factor added last without a multiplication, an element of one stored float is a copy of
// it, and an element with no stored factor left is the constant 0 or 1. Tables in the order
// out[r][c] (r, c in 0..2), out[r][3], out[3][c], out[3][3].
#include "title/math/matrix_product_frame.h"

GUEST_EXTERN(Mat4Copy, 0x051F5B)

namespace guest {
using namespace matrix_product;
}  // namespace guest

// transpose(A) . transpose(B); a affine, b its 3x3 block
GUEST_FUNCTION(Mat4Mul4x3By3x3TransAB, 0x04417E) {
    product_frame<whole_table(sum3(A(k, r), B(c, k)),
                              zero,
                              sum3(A(k, 3), B(c, k)),
                              one)>(*this, gva::Mat4Copy, 0x0443BE);
}

// transpose(A) . transpose(B); a affine, b whole
GUEST_FUNCTION(Mat4Mul4x3By4x4TransAB, 0x044612) {
    product_frame<whole_table(sum3(A(k, r), B(c, k)),
                              sum3(A(k, r), B(3, k)),
                              sum3(A(k, 3), B(c, k)) + B(c, 3),
                              sum3(A(k, 3), B(3, k)) + B(3, 3))>(*this, gva::Mat4Copy, 0x0448F9);
}

// transpose(A) . B; a its 3x3 block, b whole
GUEST_FUNCTION(Mat4Mul3x4KeepRow3TransA, 0x044BF4) {
    product_frame<whole_table(sum3(A(k, r), B(k, c)),
                              sum3(A(k, r), B(k, 3)),
                              copy(B(3, c)),
                              copy(B(3, 3)))>(*this, gva::Mat4Copy, 0x044E3C);
}

// transpose(A) . B; a its 3x3 block, b affine
GUEST_FUNCTION(Mat4Mul3x4ClearRow3TransA, 0x045098) {
    product_frame<whole_table(sum3(A(k, r), B(k, c)),
                              sum3(A(k, r), B(k, 3)),
                              zero,
                              one)>(*this, gva::Mat4Copy, 0x0452D8);
}

// transpose(A) . transpose(B); a its 3x3 block, b affine (so b's column 3 becomes out's row 3)
GUEST_FUNCTION(Mat4Mul3x3KeepTranslationTransAB, 0x04552C) {
    product_frame<whole_table(sum3(A(k, r), B(c, k)),
                              zero,
                              copy(B(c, 3)),
                              one)>(*this, gva::Mat4Copy, 0x045707);
}

// transpose(A) . B; both their 3x3 blocks
GUEST_FUNCTION(Mat4Mul3x3TransA, 0x0458F6) {
    product_frame<whole_table(sum3(A(k, r), B(k, c)),
                              zero,
                              zero,
                              one)>(*this, gva::Mat4Copy, 0x045ACB);
}

// transpose(A) . transpose(B); both their 3x3 blocks
GUEST_FUNCTION(Mat4Mul3x3TransAB, 0x045CB4) {
    product_frame<whole_table(sum3(A(k, r), B(c, k)),
                              zero,
                              zero,
                              one)>(*this, gva::Mat4Copy, 0x045E89);
}

// transpose(A) . transpose(B); a its 3x3 block, b whole
GUEST_FUNCTION(Mat4Mul3x4KeepRow3TransAB, 0x046072) {
    product_frame<whole_table(sum3(A(k, r), B(c, k)),
                              sum3(A(k, r), B(3, k)),
                              copy(B(c, 3)),
                              copy(B(3, 3)))>(*this, gva::Mat4Copy, 0x0462BA);
}

// A . B; a its 3x3 block, b whole
GUEST_FUNCTION(Mat4Mul3x4KeepRow3, 0x046516) {
    product_frame<whole_table(sum3(A(r, k), B(k, c)),
                              sum3(A(r, k), B(k, 3)),
                              copy(B(3, c)),
                              copy(B(3, 3)))>(*this, gva::Mat4Copy, 0x04675E);
}

// A . B; a its 3x3 block, b affine
GUEST_FUNCTION(Mat4Mul3x4ClearRow3, 0x0469BA) {
    product_frame<whole_table(sum3(A(r, k), B(k, c)),
                              sum3(A(r, k), B(k, 3)),
                              zero,
                              one)>(*this, gva::Mat4Copy, 0x046BFA);
}

// A . transpose(B); a its 3x3 block, b affine (so b's column 3 becomes out's row 3)
GUEST_FUNCTION(Mat4Mul3x3KeepTranslationTransB, 0x046E4E) {
    product_frame<whole_table(sum3(A(r, k), B(c, k)),
                              zero,
                              copy(B(c, 3)),
                              one)>(*this, gva::Mat4Copy, 0x047029);
}

// A . B; both their 3x3 blocks
GUEST_FUNCTION(Mat4Mul3x3, 0x047218) {
    product_frame<whole_table(sum3(A(r, k), B(k, c)),
                              zero,
                              zero,
                              one)>(*this, gva::Mat4Copy, 0x0473ED);
}

// A . transpose(B); both their 3x3 blocks
GUEST_FUNCTION(Mat4Mul3x3TransB, 0x0475D6) {
    product_frame<whole_table(sum3(A(r, k), B(c, k)),
                              zero,
                              zero,
                              one)>(*this, gva::Mat4Copy, 0x0477AB);
}

// A . transpose(B); a its 3x3 block, b whole
GUEST_FUNCTION(Mat4Mul3x4KeepRow3TransB, 0x047994) {
    product_frame<whole_table(sum3(A(r, k), B(c, k)),
                              sum3(A(r, k), B(3, k)),
                              copy(B(c, 3)),
                              copy(B(3, 3)))>(*this, gva::Mat4Copy, 0x047BDC);
}
