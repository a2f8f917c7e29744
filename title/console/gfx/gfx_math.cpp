// The utility library's 4 x 4 matrix product.
#include "title/console/gfx/gfx_names.h"

// (out, first, second): out = first x second, rows of first by columns of second, 16 floats
// each, row-major. Each element is summed in double precision and rounded once; the operands
// are read whole before out is written, so out may be either of them.
GUEST_FUNCTION(GfxMatrixMultiply, 0x2033F5) {
    const GuestVa out = stack_arg32(0), a = stack_arg32(1), b = stack_arg32(2);
    float x[16], y[16];
    for (uint32_t i = 0; i < 16; ++i) {
        x[i] = loadf32(a + 4 * i);
        y[i] = loadf32(b + 4 * i);
    }
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (uint32_t k = 0; k < 4; ++k) sum += static_cast<double>(x[4 * r + k]) * y[4 * k + c];
            storef32(out + 4 * (4 * r + c), static_cast<float>(sum));
        }
    cpu.eax = out;
    ret(12);
}
