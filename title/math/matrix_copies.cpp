// The smallest members of the title's matrix library: whole and 3x3 copies, identities, the
// half turns about x, y and z and the routines that apply them. Elements walk in increasing
// address order; each source word is read just before its destination word is written, and
// pointers are re-read from the frame for every element.
#include <cstdint>

#include "host/core/translated.h"
#include "title/math/matrix_steps.h"

namespace guest {
namespace {
using matrixsteps::fixed_builder;
using matrixsteps::kMinusOne;
using matrixsteps::kOne;

bool in_3x3(uint32_t offset) { return offset < 48 && (offset % 16) != 12; }

// dst, src: words at the given offsets moved as integers; eax = dst, ecx = src, edx = last.
void copy_words(bool only_3x3) {
    frame_enter();
    for (uint32_t off = 0; off < 64; off += 4) {
        if (only_3x3 && !in_3x3(off)) continue;
        cpu.eax = arg32(0);
        cpu.ecx = arg32(1);
        cpu.edx = load32(cpu.ecx + off);
        store32(cpu.eax + off, cpu.edx);
    }
    frame_leave();
    ret();
}

// out = half turn x in: the rows in negated_rows (bit r) pass through fchs, the rest are moved.
void apply_half_turn(Routine& rt, unsigned negated_rows) {
    frame_enter();
    for (uint32_t off = 0; off < 64; off += 4) {
        cpu.ecx = arg32(0);
        cpu.edx = arg32(1);
        if (negated_rows & (1u << (off / 16))) {
            rt.fld_f32(cpu.edx + off);
            rt.fchs();
            rt.fstp_f32(cpu.ecx + off);
        } else {
            cpu.eax = load32(cpu.edx + off);
            store32(cpu.ecx + off, cpu.eax);
        }
    }
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(Mat4Copy, 0x051F5B) { copy_words(false); }
GUEST_FUNCTION(MatMulCopy, 0x051E7D, 0x051EEC, 0x066B31) { copy_words(true); }

GUEST_FUNCTION(Mat4FromMat3, 0x051DC8) {
    frame_enter();
    for (uint32_t off = 0; off < 64; off += 4) {
        uint32_t v;
        if (in_3x3(off))
            v = load32(arg32(1) + off);
        else
            v = off == 60 ? kOne : 0u;
        store32(arg32(0) + off, v);
    }
    cpu.eax = cpu.ecx = cpu.edx = arg32(0);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Mat4Identity, 0x052D7B) { mat4_identity_steps(*this); }
GUEST_FUNCTION(Mat4RotationX180, 0x052894) { fixed_builder(*this, kOne, kMinusOne, kMinusOne); }
GUEST_FUNCTION(Mat4RotationY180, 0x052A0B) { fixed_builder(*this, kMinusOne, kOne, kMinusOne); }
GUEST_FUNCTION(Mat4RotationZ180, 0x052B82) { fixed_builder(*this, kMinusOne, kMinusOne, kOne); }

GUEST_FUNCTION(Mat3Identity, 0x052D1D) {
    frame_enter();
    cpu.eax = cpu.ecx = cpu.edx = arg32(0);
    for (uint32_t off = 0; off < 48; off += 4)
        if (in_3x3(off)) store32(arg32(0) + off, off / 16 == (off % 16) / 4 ? kOne : 0u);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Mat4RotateX180, 0x0527C1) { apply_half_turn(*this, 0b0110); }
GUEST_FUNCTION(Mat4RotateY180, 0x052938) { apply_half_turn(*this, 0b0101); }
GUEST_FUNCTION(Mat4RotateZ180, 0x052AAF) { apply_half_turn(*this, 0b0011); }
