// The ten products of the title's matrix library that write all sixteen elements of out. a is
// affine (row 3 taken as 0, 0, 0, 1 and never read), plain or transposed; b is whole, affine or
// its 3x3 block alone (column 3 taken as 0 and row 3 as 0, 0, 0, 1), plain or transposed. The
// terms that the taken constants make zero are left out, a factor 1 leaves its other factor
// added last without a multiplication, and an element of one stored float is a copy of it.
// Tables in the order out[r][c] (r, c in 0..2), out[r][3], out[3][c], out[3][3].
#include "title/math/matrix_product_frame.h"

GUEST_EXTERN(Mat4Copy, 0x051F5B)

namespace guest {
using namespace matrix_product;
}  // namespace guest

// A . B; b whole
GUEST_FUNCTION(Mat4MulAffineFull, 0x040F8C) {
    product_frame<whole_table(sum4(A(r, k), B(k, c)), sum4(A(r, k), B(k, 3)), copy(B(3, c)), copy(B(3, 3)))>(
        *this, gva::Mat4Copy, 0x04127C);
}

// A . B; b affine
GUEST_FUNCTION(Mat4MulAffine, 0x041580) {
    product_frame<whole_table(sum3(A(r, k), B(k, c)), sum3(A(r, k), B(k, 3)) + A(r, 3), zero, one)>(
        *this, gva::Mat4Copy, 0x0417D2);
}

// A . transpose(B); b affine
GUEST_FUNCTION(Mat4MulAffineTB, 0x041A38) {
    product_frame<whole_table(sum4(A(r, k), B(c, k)), copy(A(r, 3)), copy(B(c, 3)), one)>(*this, gva::Mat4Copy,
                                                                                          0x041C97);
}

// A . B; b its 3x3 block
GUEST_FUNCTION(Mat4MulAffineRot, 0x041F0A) {
    product_frame<whole_table(sum3(A(r, k), B(k, c)), copy(A(r, 3)), zero, one)>(*this, gva::Mat4Copy, 0x0420E5);
}

// A . transpose(B); b its 3x3 block
GUEST_FUNCTION(Mat4MulAffineRotTB, 0x0422D4) {
    product_frame<whole_table(sum3(A(r, k), B(c, k)), copy(A(r, 3)), zero, one)>(*this, gva::Mat4Copy, 0x0424AF);
}

// A . transpose(B); b whole
GUEST_FUNCTION(Mat4MulAffineFullTB, 0x04269E) {
    product_frame<whole_table(sum4(A(r, k), B(c, k)), sum4(A(r, k), B(3, k)), copy(B(c, 3)), copy(B(3, 3)))>(
        *this, gva::Mat4Copy, 0x04298E);
}

// transpose(A) . B; b whole
GUEST_FUNCTION(Mat4MulTAffineFull, 0x042C92) {
    product_frame<whole_table(sum3(A(k, r), B(k, c)), sum3(A(k, r), B(k, 3)), sum3(A(k, 3), B(k, c)) + B(3, c),
                              sum3(A(k, 3), B(k, 3)) + B(3, 3))>(*this, gva::Mat4Copy, 0x042F79);
}

// transpose(A) . B; b affine. The 1 . 1 of out[3][3] is the title's constant one, added last.
GUEST_FUNCTION(Mat4MulTAffine, 0x043274) {
    product_frame<whole_table(sum3(A(k, r), B(k, c)), sum3(A(k, r), B(k, 3)), sum3(A(k, 3), B(k, c)),
                              sum3(A(k, 3), B(k, 3)) + title_constant(0x2311C8))>(*this, gva::Mat4Copy, 0x043549);
}

// transpose(A) . transpose(B); b affine
GUEST_FUNCTION(Mat4MulTAffineTB, 0x043832) {
    product_frame<whole_table(sum3(A(k, r), B(c, k)), zero, sum3(A(k, 3), B(c, k)) + B(c, 3), one)>(
        *this, gva::Mat4Copy, 0x043A84);
}

// transpose(A) . B; b its 3x3 block
GUEST_FUNCTION(Mat4MulTAffineRot, 0x043CEA) {
    product_frame<whole_table(sum3(A(k, r), B(k, c)), zero, sum3(A(k, 3), B(k, c)), one)>(*this, gva::Mat4Copy,
                                                                                          0x043F2A);
}
