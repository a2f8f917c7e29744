// The four products of the title's matrix library that form only the 3x3 block of out from the
// 3x3 blocks of a and b, plain or transposed; the other seven floats of out are neither read
// nor written. Every element is a sum of three products.
#include "title/math/matrix_product_frame.h"

GUEST_EXTERN(MatMulCopy, 0x051E7D)

namespace guest {
using namespace matrix_product;
}  // namespace guest

// transpose(A) . B
GUEST_FUNCTION(Mat3BlockMulTA, 0x040270) {
    product_frame<block_table(sum3(A(k, r), B(k, c)))>(*this, gva::MatMulCopy, 0x040414);
}

// transpose(A) . transpose(B)
GUEST_FUNCTION(Mat3BlockMulTATB, 0x0405B7) {
    product_frame<block_table(sum3(A(k, r), B(c, k)))>(*this, gva::MatMulCopy, 0x04075B);
}

// A . B
GUEST_FUNCTION(Mat3BlockMul, 0x0408FE) {
    product_frame<block_table(sum3(A(r, k), B(k, c)))>(*this, gva::MatMulCopy, 0x040AA2);
}

// A . transpose(B)
GUEST_FUNCTION(Mat3BlockMulTB, 0x040C45) {
    product_frame<block_table(sum3(A(r, k), B(c, k)))>(*this, gva::MatMulCopy, 0x040DE9);
}
