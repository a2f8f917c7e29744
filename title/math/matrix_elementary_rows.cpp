// Elementary matrices applied from the left to rows of four columns and to the 3x3 part, with
// their factors taken through a pointer: a scale of rows 0-2, the shears of one row into the two
// others, a translation held in column 3, the perspective term in row 3 (with its builder); a
// copy through a temporary; the quarter turn about x (with its builder).
//
// The products write out in address order, row by row: each factor element is read once, just
// before the first element of its row, a copied row is moved as words, a computed element forms
// its product before the sum. No element of in is read after out has changed it, so out may be
// in. The rows forms reset row 3 to (0, 0, 0, 1) without reading in's; the 3x3 forms read only
// in's 3x3 part and write 0 in column 3 after each row.
#include <cstdint>

#include "host/core/translated.h"

GUEST_EXTERN(Mat4Copy, 0x051F5B)

namespace guest {
namespace {
constexpr uint32_t kOneWord = 0x3F800000u, kMinusOneWord = 0xBF800000u;
constexpr GuestVa kPerspectiveK = 0x231228;

// The element at row r, column j of the argument matrix.
GuestVa out_at(unsigned r, unsigned j) { return arg32(0) + 16 * r + 4 * j; }
GuestVa in_at(unsigned r, unsigned j) { return arg32(1) + 16 * r + 4 * j; }

// After the three rows: column 3 of a 3x3 form's row, and row 3.
void close_row(unsigned columns, unsigned r) {
    if (columns == 3) store32(out_at(r, 3), 0);
}
void reset_row3() {
    for (unsigned j = 0; j < 3; ++j) store32(out_at(3, j), 0);
    store32(out_at(3, 3), kOneWord);
}
void copy_row(unsigned columns, unsigned r) {
    for (unsigned j = 0; j < columns; ++j) {
        cpu.ecx = load32(in_at(r, j));
        store32(out_at(r, j), cpu.ecx);
    }
}
void set_out_registers() { cpu.eax = cpu.ecx = cpu.edx = arg32(0); }

// (out, in, k): out row r = in row r k[r].
template <unsigned columns>
void scale_rows(Routine& rt) {
    frame_enter();
    for (unsigned r = 0; r < 3; ++r) {
        const float k = loadf32(arg32(2) + 4 * r);
#pragma GCC unroll 4
        for (unsigned j = 0; j < columns; ++j) {
            rt.fld_f32(in_at(r, j));
            rt.fmul(k);
            rt.fstp_f32(out_at(r, j));
        }
        close_row(columns, r);
    }
    reset_row3();
    set_out_registers();
    frame_leave();
    ret();
}

// (out, in, k): in's row `from` times k[0] added to the first other row, times k[1] to the
// second; row `from` copied.
template <unsigned columns, unsigned from>
void shear_rows(Routine& rt) {
    frame_enter();
    unsigned next_factor = 0;
    for (unsigned r = 0; r < 3; ++r) {
        if (r == from) {
            copy_row(columns, r);
        } else {
            const float k = loadf32(arg32(2) + 4 * next_factor++);
#pragma GCC unroll 4
            for (unsigned j = 0; j < columns; ++j) {
                rt.fld_f32(in_at(from, j));
                rt.fmul(k);
                rt.fadd(loadf32(in_at(r, j)));
                rt.fstp_f32(out_at(r, j));
            }
        }
        close_row(columns, r);
    }
    reset_row3();
    set_out_registers();
    frame_leave();
    ret();
}

// (out, in, t): columns 0-2 copied; column 3 = t[r] + in[r][3] (rows form) or t[r]'s word (3x3).
template <unsigned columns>
void translate_rows(Routine& rt) {
    frame_enter();
    for (unsigned r = 0; r < 3; ++r) {
        copy_row(3, r);
        if (columns == 4) {
            rt.fld_f32(arg32(2) + 4 * r);
            rt.fadd(loadf32(in_at(r, 3)));
            rt.fstp_f32(out_at(r, 3));
        } else {
            cpu.ecx = load32(arg32(2) + 4 * r);
            store32(out_at(r, 3), cpu.ecx);
        }
    }
    reset_row3();
    set_out_registers();
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(Mat4ScaleRows, 0x06311E) { scale_rows<4>(*this); }
GUEST_FUNCTION(Mat4MulShearXByYZ, 0x06321C) { shear_rows<4, 0>(*this); }
GUEST_FUNCTION(Mat4MulShearYByXZ, 0x063333) { shear_rows<4, 1>(*this); }
GUEST_FUNCTION(Mat4MulShearZByXY, 0x06344C) { shear_rows<4, 2>(*this); }
GUEST_FUNCTION(Mat4TranslateRows, 0x063565) { translate_rows<4>(*this); }

// (out, in, d): q = K / d held as a float, rows 0-2 copied, out row 3 = in row 3 + q in row 2.
GUEST_FUNCTION(Mat4MulPerspective, 0x063631) {
    frame_enter(4);
    const GuestVa q = cpu.ebp - 4;
    fld(K(kPerspectiveK));
    fdiv(argf32(2));
    fstp_f32(q);
    for (unsigned r = 0; r < 3; ++r) copy_row(4, r);
    for (unsigned j = 0; j < 4; ++j) {
        fld_f32(in_at(2, j));
        fmul(loadf32(q));
        fadd(loadf32(in_at(3, j)));
        fstp_f32(out_at(3, j));
    }
    cpu.eax = cpu.ecx = arg32(1);
    cpu.edx = arg32(0);
    frame_leave();
    ret();
}

// (m, d): the identity with K / d at +56, rounded by its store.
GUEST_FUNCTION(Mat4Perspective, 0x063727) {
    frame_enter();
    for (unsigned i = 0; i < 14; ++i) store32(arg32(0) + 4 * i, i % 5 == 0 ? kOneWord : 0);
    fld(K(kPerspectiveK));
    fdiv(argf32(1));
    fstp_f32(arg32(0) + 56);
    store32(arg32(0) + 60, kOneWord);
    set_out_registers();
    frame_leave();
    ret();
}

GUEST_FUNCTION(Mat4ScaleRows3x3, 0x0665DE) { scale_rows<3>(*this); }
GUEST_FUNCTION(Mat4MulShearXByYZ3x3, 0x0666CD) { shear_rows<3, 0>(*this); }
GUEST_FUNCTION(Mat4MulShearYByXZ3x3, 0x0667CC) { shear_rows<3, 1>(*this); }
GUEST_FUNCTION(Mat4MulShearZByXY3x3, 0x0668CD) { shear_rows<3, 2>(*this); }
GUEST_FUNCTION(Mat4Translate3x3, 0x0669CE) { translate_rows<3>(*this); }

// (out, in): in's sixteen words into the frame, then Mat4Copy(out, temporary), so any overlap
// of out and in gives the old in.
GUEST_FUNCTION(Mat4CopyViaTemp, 0x066A88) {
    frame_enter(64);
    const GuestVa temp = cpu.ebp - 64;
    for (unsigned i = 0; i < 16; ++i) {
        cpu.ecx = load32(arg32(1) + 4 * i);
        store32(temp + 4 * i, cpu.ecx);
    }
    push32(temp);
    push32(arg32(0));
    call(gva::Mat4Copy, gva::Mat4CopyViaTemp);
    pop_args(8);
    frame_leave();
    ret();
}

// (out, in): out row 1 = -(in row 2) through the sign change, row 2 = in row 1; apart, rows 0 and
// 3 copied; in place, row 1 saved first and rows 0 and 3 left alone.
GUEST_FUNCTION(Mat4RotateX90, 0x066C9E) {
    frame_enter(16);
    const GuestVa saved = cpu.ebp - 16;
    if (arg32(0) == arg32(1)) {
        for (unsigned j = 0; j < 4; ++j) {
            uint32_t& reg = j % 2 ? cpu.eax : cpu.ecx;
            reg = load32(in_at(1, j));
            store32(saved + 4 * j, reg);
        }
        for (unsigned j = 0; j < 4; ++j) {
            fld_f32(in_at(2, j));
            fchs();
            fstp_f32(out_at(1, j));
        }
        for (unsigned j = 0; j < 4; ++j) store32(out_at(2, j), load32(saved + 4 * j));
        cpu.edx = arg32(0);
    } else {
        for (unsigned i = 0; i < 16; ++i) {
            const unsigned r = i / 4, j = i % 4;
            if (r == 1) {
                fld_f32(in_at(2, j));
                fchs();
                fstp_f32(out_at(1, j));
            } else {
                cpu.edx = load32(in_at(r == 2 ? 1 : r, j));
                store32(out_at(r, j), cpu.edx);
            }
        }
        cpu.eax = arg32(0), cpu.ecx = arg32(1);
    }
    frame_leave();
    ret();
}

// (m): rows (1, 0, 0, 0), (0, 0, -1, 0), (0, 1, 0, 0), (0, 0, 0, 1).
GUEST_FUNCTION(Mat4RotationX90, 0x066DFF) {
    frame_enter();
    for (unsigned i = 0; i < 16; ++i) {
        const uint32_t word = i == 0 || i == 9 || i == 15 ? kOneWord : i == 6 ? kMinusOneWord : 0;
        store32(arg32(0) + 4 * i, word);
    }
    set_out_registers();
    frame_leave();
    ret();
}
