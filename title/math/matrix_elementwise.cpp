// Element-by-element routines of the title's matrix library, each in a 3x3 form (the nine floats
// of the blocks) and a 4x4 form: sums, the identity added, weighted sums, differences, a title
// constant subtracted from the diagonal, traces and transposes. Elements go in ascending address
// order, each read just before its result is written, so out may be any one of the inputs.
// Diagonal offsets read the constant at every use; elements off the diagonal are moved as words.
#include <array>
#include <cstdint>

#include "host/core/translated.h"

namespace guest {
namespace {
constexpr GuestVa kOne = 0x2311C8;  // the identity additions' and diagonal offsets' constant

// The byte offsets of the elements of the first n rows and columns, in address order.
template <unsigned n>
constexpr std::array<uint32_t, n * n> offsets() {
    std::array<uint32_t, n * n> a{};
    for (unsigned i = 0; i < n * n; ++i) a[i] = 16 * (i / n) + 4 * (i % n);
    return a;
}
constexpr bool on_diagonal(uint32_t offset) { return offset % 20 == 0; }

// (out, a, b): out = a + b, or a - b.
template <unsigned n>
void add(Routine& rt, bool subtract) {
    frame_enter();
#pragma GCC unroll 16
    for (const uint32_t e : offsets<n>()) {
        rt.fld_f32(arg32(1) + e);
        if (subtract)
            rt.fsub(loadf32(arg32(2) + e));
        else
            rt.fadd(loadf32(arg32(2) + e));
        rt.fstp_f32(arg32(0) + e);
    }
}
// (out, m): the diagonal plus or minus the constant, the other elements moved through the
// register `moved`.
template <unsigned n>
void offset_diagonal(Routine& rt, bool subtract, uint32_t& moved) {
    frame_enter();
#pragma GCC unroll 16
    for (const uint32_t e : offsets<n>()) {
        if (on_diagonal(e)) {
            rt.fld_f32(arg32(1) + e);
            if (subtract)
                rt.fsub(K(kOne));
            else
                rt.fadd(K(kOne));
            rt.fstp_f32(arg32(0) + e);
        } else {
            moved = load32(arg32(1) + e);
            store32(arg32(0) + e, moved);
        }
    }
}
// (out, s, a, t, b): out = s a + t b, the products in that order, then their sum.
template <unsigned n>
void weighted_sum(Routine& rt) {
    frame_enter();
#pragma GCC unroll 16
    for (const uint32_t e : offsets<n>()) {
        rt.fld(argf32(1)), rt.fmul(loadf32(arg32(2) + e));
        rt.fld(argf32(3)), rt.fmul(loadf32(arg32(4) + e));
        rt.faddp(1);
        rt.fstp_f32(arg32(0) + e);
    }
}
// (m): the diagonal summed from the left, left in st(0).
template <unsigned n>
void trace(Routine& rt) {
    frame_enter();
    rt.fld_f32(arg32(0));
    rt.fadd(loadf32(arg32(0) + 20));
    rt.fadd(loadf32(arg32(0) + 40));
    if constexpr (n == 4) rt.fadd(loadf32(arg32(0) + 60));
    cpu.eax = cpu.ecx = cpu.edx = arg32(0);
}
void leave() {
    frame_leave();
    ret();
}
// eax, ecx, edx = a, b, out.
template <unsigned n>
void sub(Routine& rt) {
    add<n>(rt, true);
    cpu.eax = arg32(1), cpu.ecx = arg32(2), cpu.edx = arg32(0);
    leave();
}

// (out, in) transposed in the first `n` rows and columns: in place the pairs above the diagonal
// are exchanged through the local the frame makes by pushing ecx (t = lower; lower = upper;
// upper = t), else out is written row by row from in's columns. Words only.
template <unsigned n>
void transpose() {
    frame_enter();
    push32(cpu.ecx);
    const GuestVa t = cpu.ebp - 4;
    if (arg32(0) == arg32(1)) {
        for (unsigned i = 0; i < n; ++i) {
            for (unsigned j = i + 1; j < n; ++j) {
                const GuestVa upper = arg32(0) + 16 * i + 4 * j, lower = arg32(0) + 16 * j + 4 * i;
                cpu.eax = load32(lower);
                store32(t, cpu.eax);
                cpu.ecx = load32(upper);
                store32(lower, cpu.ecx);
                store32(upper, load32(t));
            }
        }
        cpu.edx = arg32(0);
    } else {
        for (unsigned i = 0; i < n; ++i) {
            for (unsigned j = 0; j < n; ++j) {
                cpu.eax = load32(arg32(1) + 16 * j + 4 * i);
                store32(arg32(0) + 16 * i + 4 * j, cpu.eax);
            }
        }
        cpu.ecx = arg32(0), cpu.edx = arg32(1);
    }
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(Mat3Add, 0x05035E) { add<3>(*this, false), leave(); }
GUEST_FUNCTION(Mat4Add, 0x050402) { add<4>(*this, false), leave(); }
GUEST_FUNCTION(Mat3AddIdentity, 0x050524) { offset_diagonal<3>(*this, false, cpu.ecx), leave(); }
GUEST_FUNCTION(Mat4AddIdentity, 0x0505A5) { offset_diagonal<4>(*this, false, cpu.ecx), leave(); }
GUEST_FUNCTION(Mat3WeightedSum, 0x050680) { weighted_sum<3>(*this), leave(); }
GUEST_FUNCTION(Mat4WeightedSum, 0x05076C) { weighted_sum<4>(*this), leave(); }

GUEST_FUNCTION(Mat4Sub3x3, 0x05EBA7) { sub<3>(*this); }
// The 3x3 form moves through eax and ends with ecx = in, edx = out; the 4x4 form moves through
// edx and ends with eax = in, ecx = out.
GUEST_FUNCTION(Mat4DiagonalSubConst3x3, 0x05EC4B) {
    offset_diagonal<3>(*this, true, cpu.eax);
    cpu.ecx = arg32(1), cpu.edx = arg32(0);
    leave();
}
GUEST_FUNCTION(Mat4Sub, 0x05ECCC) { sub<4>(*this); }
GUEST_FUNCTION(Mat4DiagonalSubConst, 0x05EDEE) {
    offset_diagonal<4>(*this, true, cpu.edx);
    cpu.eax = arg32(1), cpu.ecx = arg32(0);
    leave();
}
GUEST_FUNCTION(Mat4Trace3x3, 0x05EEC9) { trace<3>(*this), leave(); }
GUEST_FUNCTION(Mat4Trace, 0x05EEDF) { trace<4>(*this), leave(); }

GUEST_FUNCTION(Mat4Transpose3x3, 0x05F33D) { transpose<3>(); }
GUEST_FUNCTION(Mat4Transpose, 0x05F413) { transpose<4>(); }
