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

template <unsigned n>
struct ElementSteps : X87InRegisters {
    static constexpr std::array<uint32_t, n * n> kOffsets = offsets<n>();

    // (out, a, b): out = a + b, or a - b.
    void add(bool subtract) {
        frame_enter();
#pragma GCC unroll 16
        for (const uint32_t e : kOffsets) {
            fld_f32(arg32(1) + e);
            if (subtract)
                fsub(loadf32(arg32(2) + e));
            else
                fadd(loadf32(arg32(2) + e));
            fstp_f32(arg32(0) + e);
        }
    }
    // (out, m): the diagonal plus or minus the constant, the other elements moved through the
    // register `moved`.
    void offset_diagonal(bool subtract, uint32_t& moved) {
        frame_enter();
#pragma GCC unroll 16
        for (const uint32_t e : kOffsets) {
            if (on_diagonal(e)) {
                fld_f32(arg32(1) + e);
                if (subtract)
                    fsub(K(kOne));
                else
                    fadd(K(kOne));
                fstp_f32(arg32(0) + e);
            } else {
                moved = load32(arg32(1) + e);
                store32(arg32(0) + e, moved);
            }
        }
    }
    // (out, s, a, t, b): out = s a + t b, the products in that order, then their sum.
    void weighted_sum() {
        frame_enter();
#pragma GCC unroll 16
        for (const uint32_t e : kOffsets) {
            fld(argf32(1)), fmul(loadf32(arg32(2) + e));
            fld(argf32(3)), fmul(loadf32(arg32(4) + e));
            faddp(1);
            fstp_f32(arg32(0) + e);
        }
    }
    // (m): the diagonal summed from the left, left in st(0).
    void trace() {
        frame_enter();
        fld_f32(arg32(0));
        fadd(loadf32(arg32(0) + 20));
        fadd(loadf32(arg32(0) + 40));
        if constexpr (n == 4) fadd(loadf32(arg32(0) + 60));
        cpu.eax = cpu.ecx = cpu.edx = arg32(0);
    }
    void leave() {
        frame_leave();
        ret();
    }
};

struct Mat3AddSteps : ElementSteps<3> {
    void run() { add(false), leave(); }
};
struct Mat4AddSteps : ElementSteps<4> {
    void run() { add(false), leave(); }
};
struct Mat3AddIdentitySteps : ElementSteps<3> {
    void run() { offset_diagonal(false, cpu.ecx), leave(); }
};
struct Mat4AddIdentitySteps : ElementSteps<4> {
    void run() { offset_diagonal(false, cpu.ecx), leave(); }
};
struct Mat3WeightedSumSteps : ElementSteps<3> {
    void run() { weighted_sum(), leave(); }
};
struct Mat4WeightedSumSteps : ElementSteps<4> {
    void run() { weighted_sum(), leave(); }
};

// eax, ecx, edx = a, b, out.
template <unsigned n>
struct SubSteps : ElementSteps<n> {
    void run() {
        this->add(true);
        cpu.eax = arg32(1), cpu.ecx = arg32(2), cpu.edx = arg32(0);
        this->leave();
    }
};
// The 4x4 form moves through edx and ends with eax = in, ecx = out; the 3x3 form moves through
// eax and ends with ecx = in, edx = out.
struct Mat4DiagonalSubConstSteps : ElementSteps<4> {
    void run() {
        offset_diagonal(true, cpu.edx);
        cpu.eax = arg32(1), cpu.ecx = arg32(0);
        leave();
    }
};
struct Mat4DiagonalSubConst3x3Steps : ElementSteps<3> {
    void run() {
        offset_diagonal(true, cpu.eax);
        cpu.ecx = arg32(1), cpu.edx = arg32(0);
        leave();
    }
};
struct Mat4Trace3x3Steps : ElementSteps<3> {
    void run() { trace(), leave(); }
};
struct Mat4TraceSteps : ElementSteps<4> {
    void run() { trace(), leave(); }
};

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

GUEST_FUNCTION(Mat3Add, 0x05035E) { x87_in_registers<Mat3AddSteps>(); }
GUEST_FUNCTION(Mat4Add, 0x050402) { x87_in_registers<Mat4AddSteps>(); }
GUEST_FUNCTION(Mat3AddIdentity, 0x050524) { x87_in_registers<Mat3AddIdentitySteps>(); }
GUEST_FUNCTION(Mat4AddIdentity, 0x0505A5) { x87_in_registers<Mat4AddIdentitySteps>(); }
GUEST_FUNCTION(Mat3WeightedSum, 0x050680) { x87_in_registers<Mat3WeightedSumSteps>(); }
GUEST_FUNCTION(Mat4WeightedSum, 0x05076C) { x87_in_registers<Mat4WeightedSumSteps>(); }

GUEST_FUNCTION(Mat4Sub3x3, 0x05EBA7) { x87_in_registers<SubSteps<3>>(); }
GUEST_FUNCTION(Mat4DiagonalSubConst3x3, 0x05EC4B) { x87_in_registers<Mat4DiagonalSubConst3x3Steps>(); }
GUEST_FUNCTION(Mat4Sub, 0x05ECCC) { x87_in_registers<SubSteps<4>>(); }
GUEST_FUNCTION(Mat4DiagonalSubConst, 0x05EDEE) { x87_in_registers<Mat4DiagonalSubConstSteps>(); }
GUEST_FUNCTION(Mat4Trace3x3, 0x05EEC9) { x87_in_registers<Mat4Trace3x3Steps>(); }
GUEST_FUNCTION(Mat4Trace, 0x05EEDF) { x87_in_registers<Mat4TraceSteps>(); }

GUEST_FUNCTION(Mat4Transpose3x3, 0x05F33D) { transpose<3>(); }
GUEST_FUNCTION(Mat4Transpose, 0x05F413) { transpose<4>(); }
