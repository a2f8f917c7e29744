// Rotation of a matrix about an axis through the origin, combined by a combine mode. The
// front end turns (axis, degrees) into a unit axis, the sine and one minus the cosine; the
// builder makes the rotation matrix from those and combines it.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/fx/fx_effect_draw_steps.h"

// Turns an axis and an angle in degrees into a rotation about the origin and combines it with a
// matrix in place. The front end normalises the axis, gets sine and cosine from the C run-time and
// passes on s and t = 1 - cos. The builder forms the rotation in its own stack frame, then
// replaces m or multiplies through a second temporary, so m is written only once the result is
// complete. Each entry sets up an aligned frame and jumps to its body, which reads its arguments
// through that frame.
GUEST_EXTERN(EngMatrixRotateBody, 0x1A509D)
GUEST_EXTERN(EngMatrixRotateUnitAxis, 0x1A4DFF)
GUEST_EXTERN(EngMatrixRotateUnitAxisBody, 0x1A4E09)

using namespace guest::eng_matrix_steps;
using namespace guest::eng_float;

namespace guest {
namespace {
constexpr GuestVa kDegreesToRadians = 0x231394, kRotateMessage = 0x33444C;

// A C run-time routine of one double argument; the result stays on the x87 stack.
void call_crt_double(Routine& rt, GuestVa routine, double x, GuestVa return_va) {
    // The double takes two stack slots, which the caller drops again; whoever calls this must also
    // fpop the result.
    cpu.esp -= 8;
    storef64(cpu.esp, x);
    rt.call(routine, return_va);
    pop_args(8);
}
}  // namespace
}  // namespace guest

// (m, axis, degrees, mode) -> m
GUEST_FUNCTION(EngMatrixRotate, 0x1A5093) {
    aligned_frame_enter();
    jump(gva::EngMatrixRotateBody);
}

GUEST_FUNCTION(EngMatrixRotateBody, 0x1A509D) {
    constexpr GuestVa self = gva::EngMatrixRotate;
    frame_enter(0x20);
    const GuestVa n = cpu.ebp - 0x10;  // 16-byte aligned
    const double theta = single(mul(K(kDegreesToRadians), aligned_argf32(2)));
    const GuestVa axis = aligned_arg32(1);
    const double ax = loadf32(axis + 0), ay = loadf32(axis + 4), az = loadf32(axis + 8);
    const float q = static_cast<float>(add(add(mul(ax, ax), mul(ay, ay)), mul(az, az)));
    // The axis may have any non-zero length, since this scales it to about unit length; the
    // builder relies on that.
    const double k = rsqrt_estimate(q);
    storef32(n + 0, mul(ax, k));
    storef32(n + 4, mul(ay, k));
    storef32(n + 8, mul(az, k));
    call_crt_double(*this, gva::CrtSin, theta, self);
    const double s = single(st(0));
    fpop();
    call_crt_double(*this, gva::CrtCos, theta, self);
    const double t = single(sub(K(kOne), st(0)));
    fpop();
    // Arguments go last to first, so s is pushed before t although the builder takes t first.
    push32(aligned_arg32(3));
    pushf32(s);
    pushf32(t);
    push32(n);
    push32(aligned_arg32(0));
    call(gva::EngMatrixRotateUnitAxis, self);
    pop_args(20);
    cpu.eax = aligned_arg32(0);
    aligned_frame_leave();
}

// (m, unit axis, t = 1 - cos, s = sin, mode) -> m, or 0 for a bad mode
GUEST_FUNCTION(EngMatrixRotateUnitAxis, 0x1A4DFF) {
    aligned_frame_enter();
    jump(gva::EngMatrixRotateUnitAxisBody);
}

GUEST_FUNCTION(EngMatrixRotateUnitAxisBody, 0x1A4E09) {
    constexpr GuestVa self = gva::EngMatrixRotateUnitAxis;
    frame_enter(0x98);
    // Two 64-byte matrices and an 8-byte error record lie end to end: r from -0x50, t_matrix from
    // -0x90, record from -0x98.
    const GuestVa r = cpu.ebp - 0x50, t_matrix = cpu.ebp - 0x90, record = cpu.ebp - 0x98;
    const GuestVa n = aligned_arg32(1);
    const double x = loadf32(n + 0), y = loadf32(n + 4), z = loadf32(n + 8);
    const double t = aligned_argf32(2), s = aligned_argf32(3), one = K(kOne);
    const double ux = single(sub(one, mul(x, x))), uy = single(sub(one, mul(y, y))), uz = single(sub(one, mul(z, z)));
    const double tux = single(mul(ux, t)), tuy = single(mul(uy, t)), tuz = single(mul(uz, t));
    const double pyz = single(mul(z, y)), pxz = single(mul(x, z)), pxy = single(mul(x, y));
    const double tpyz = single(mul(pyz, t)), tpxz = single(mul(pxz, t)), tpxy = single(mul(pxy, t));
    const double qx = single(mul(x, s)), qy = single(mul(s, y)), qz = single(mul(s, z));
    // For axis (0, 0, 1) and 90 degrees, t = s = 1 gives rows (0, 1, 0), (-1, 0, 0), (0, 0, 1).
    const double rows[3][3] = {{sub(K(kOne), tux), add(qz, tpxy), sub(tpxz, qy)},
                               {sub(tpxy, qz), sub(K(kOne), tuy), add(qx, tpyz)},
                               {add(qy, tpxz), sub(tpyz, qx), sub(K(kOne), tuz)}};
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j) storef32(at(r, i, j), rows[i][j]);
    for (unsigned j = 0; j < 3; ++j) storef32(at(r, 3, j), 0.0);
    // EngMatrixMultiply tests this word for its identity short cut, so it must be set before the
    // product.
    store32(r + kFlags, eng_matrix::kTypeBits);
    const GuestVa m = aligned_arg32(0);
    const int32_t mode = static_cast<int32_t>(aligned_arg32(4));
    if (mode == eng_matrix::kCombineReplace) {
        // copy64 overwrites the flags too, so m's own are put into the source first.
        store32(r + kFlags, load32(m + kFlags));
        copy64(m, r);
    } else if (mode == eng_matrix::kCombinePre || mode == eng_matrix::kCombinePost) {
        // Pre gives r × m, post gives m × r.
        push32(mode == eng_matrix::kCombinePre ? m : r);
        push32(mode == eng_matrix::kCombinePre ? r : m);
        push32(t_matrix);
        call(gva::EngMatrixMultiply, self);
        pop_args(12);
        store32(t_matrix + kFlags, load32(m + kFlags));
        copy64(m, t_matrix);
    } else {
        report_bad_mode(*this, record, kRotateMessage, self);
        cpu.eax = 0;
        aligned_frame_leave();
        return;
    }
    // A leftover identity flag would let later products and inverses skip the rotation.
    and_flags(m, ~eng_matrix::kFlagIdentity);
    cpu.eax = aligned_arg32(0);
    aligned_frame_leave();
}
