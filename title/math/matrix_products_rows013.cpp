// The matrix products that compute rows 0, 1 and 3 of out = a x b only: row 2 of out is never
// written and row 2 of a never read. Each element is a chain a[i][0] b[0][j] + a[i][1] b[1][j]
// + ..., each product formed and added in turn, stored at once; the three differ in how much of
// b takes part (all of it; rows 0-2 with a[i][3] added in column 3; the 3x3 part with a[i][3]
// copied in column 3). out must be a third matrix: nothing checks it.
#include <cstdint>

#include "host/core/translated.h"

namespace guest {
namespace {
enum class Rows013 { kWhole, k3x4, k3x3 };

template <Rows013 form>
void mul_rows013(Routine& rt) {
    frame_enter();
    for (const unsigned i : {0u, 1u, 3u}) {
#pragma GCC unroll 4
        for (unsigned j = 0; j < 4; ++j) {
            const GuestVa out = arg32(0) + 16 * i + 4 * j, a = arg32(1) + 16 * i, b = arg32(2) + 4 * j;
            if (form == Rows013::k3x3 && j == 3) {
                cpu.edx = load32(a + 12);
                store32(out, cpu.edx);
                continue;
            }
            const unsigned terms = form == Rows013::kWhole ? 4 : 3;
            for (unsigned k = 0; k < terms; ++k) {
                rt.fld_f32(a + 4 * k);
                rt.fmul(loadf32(b + 16 * k));
                if (k > 0) rt.faddp(1);
            }
            if (form == Rows013::k3x4 && j == 3) rt.fadd(loadf32(a + 12));
            rt.fstp_f32(out);
        }
    }
    switch (form) {
        case Rows013::kWhole: cpu.eax = arg32(1), cpu.ecx = arg32(2), cpu.edx = arg32(0); break;
        case Rows013::k3x4: cpu.eax = arg32(2), cpu.ecx = arg32(1), cpu.edx = arg32(0); break;
        case Rows013::k3x3: cpu.eax = arg32(0), cpu.ecx = arg32(1); break;
    }
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(Mat4Mul3x4Rows013, 0x05F634) { mul_rows013<Rows013::k3x4>(*this); }
GUEST_FUNCTION(Mat4Mul3x3Rows013, 0x05F86B) { mul_rows013<Rows013::k3x3>(*this); }
GUEST_FUNCTION(Mat4MulRows013, 0x05FA2B) { mul_rows013<Rows013::kWhole>(*this); }
