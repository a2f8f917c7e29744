// Elementary matrices of the title's matrix library and the products that multiply a matrix by
// one from the left: shears about x, y and z (row k, times a and times b, added to the two other
// rows of the 3x3 part), scalings of rows 0-2, translations held in column 3 (row 3 times each
// offset added to rows 0-2, or taken from them), the translation column written into a copy,
// and a scaled matrix added to an accumulator.
//
// The products write out row by row, each element read just before it is written, the rows they
// leave copied as words, so out may be in. The builders write all sixteen words in address order
// from the constants' words and the argument words. Each entry ending in V takes its factors
// through a pointer, pushes them from the last, then the matrices, and calls its worker.
#include <cstdint>

#include "host/core/translated.h"
#include "title/math/float_array_entry.h"

namespace guest {
namespace {
using mathsteps::float_array_entry;

constexpr uint32_t kOneWord = 0x3F800000u;

// The element at row r, column j.
constexpr uint32_t at(unsigned r, unsigned j) { return 16 * r + 4 * j; }

// The two rows of the 3x3 part other than k, in order: the shear's factor a goes to the first,
// b to the second.
constexpr unsigned first_other(unsigned k) { return k == 0 ? 1 : 0; }
constexpr unsigned second_other(unsigned k) { return k == 2 ? 1 : 2; }

// Row r of in copied into out as words through edx.
void copy_row(unsigned r) {
    for (unsigned j = 0; j < 4; ++j) {
        cpu.edx = load32(arg32(1) + at(r, j));
        store32(arg32(0) + at(r, j), cpu.edx);
    }
}

// Row r of out = in's row r + (argument `factor`) times in's row k: the factor is loaded and
// multiplied first, then the sum formed and stored.
void shear_row(Routine& rt, unsigned r, unsigned k, unsigned factor) {
#pragma GCC unroll 4
    for (unsigned j = 0; j < 4; ++j) {
        rt.fld(argf32(factor));
        rt.fmul(loadf32(arg32(1) + at(k, j)));
        rt.fadd(loadf32(arg32(1) + at(r, j)));
        rt.fstp_f32(arg32(0) + at(r, j));
    }
}

// (out, in, a, b): out = ShearingK(a, b) x in, rows 0 to 3 in order.
template <unsigned k>
void shear(Routine& rt) {
    frame_enter();
#pragma GCC unroll 4
    for (unsigned r = 0; r < 4; ++r) {
        if (r == first_other(k))
            shear_row(rt, r, k, 2);
        else if (r == second_other(k))
            shear_row(rt, r, k, 3);
        else
            copy_row(r);
    }
    cpu.eax = arg32(0), cpu.ecx = arg32(1);
    frame_leave();
    ret();
}

// (m, a, b): the identity with a and b, as words, in column k of the other two rows.
template <unsigned k>
void shearing() {
    frame_enter();
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned r = i / 4, j = i % 4;
        uint32_t word = r == j ? kOneWord : 0;
        if (j == k && r == first_other(k)) word = arg32(1);
        if (j == k && r == second_other(k)) word = arg32(2);
        store32(arg32(0) + 4 * i, word);
    }
    cpu.eax = cpu.ecx = cpu.edx = arg32(0);
    frame_leave();
    ret();
}

// (acc, m, s): acc = s m + acc over the first n rows and columns, the product first.
template <unsigned n>
void add_scaled(Routine& rt) {
    frame_enter();
#pragma GCC unroll 16
    for (unsigned i = 0; i < n * n; ++i) {
        const uint32_t e = at(i / n, i % n);
        rt.fld(argf32(2));
        rt.fmul(loadf32(arg32(1) + e));
        rt.fadd(loadf32(arg32(0) + e));
        rt.fstp_f32(arg32(0) + e);
    }
    cpu.eax = arg32(1), cpu.ecx = cpu.edx = arg32(0);
    frame_leave();
    ret();
}

// (out, in, x, y, z): rows 0-2 of out from in's rows with the factors x, y, z in turn, element
// by element, then row 3 copied. A scaling multiplies (the factor loaded first); a column
// translation forms in[3][j] t and adds it to in's element or takes it from it.
enum class RowStep { kScale, kTranslate, kTranslateNeg };
template <RowStep step>
void rows_by_factor(Routine& rt) {
    frame_enter();
#pragma GCC unroll 12
    for (unsigned i = 0; i < 12; ++i) {
        if (step == RowStep::kScale) {
            rt.fld(argf32(2 + i / 4));
            rt.fmul(loadf32(arg32(1) + 4 * i));
        } else {
            rt.fld_f32(arg32(1) + at(3, i % 4));
            rt.fmul(argf32(2 + i / 4));
            if (step == RowStep::kTranslateNeg)
                rt.fsubr(loadf32(arg32(1) + 4 * i));
            else
                rt.fadd(loadf32(arg32(1) + 4 * i));
        }
        rt.fstp_f32(arg32(0) + 4 * i);
    }
    copy_row(3);
    cpu.eax = arg32(0), cpu.ecx = arg32(1);
    frame_leave();
    ret();
}

// (m, x, y, z): T(x, y, z), the offsets copied as words, or T(-x, -y, -z), each offset loaded,
// its sign changed and stored as a float.
template <bool negative>
void translation_column(Routine& rt) {
    frame_enter();
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned r = i / 4, j = i % 4;
        if (j == 3 && r < 3) {
            if (negative) {
                rt.fld(argf32(1 + r));
                rt.fchs();
                rt.fstp_f32(arg32(0) + 4 * i);
            } else {
                store32(arg32(0) + 4 * i, arg32(1 + r));
            }
        } else {
            store32(arg32(0) + 4 * i, r == j ? kOneWord : 0);
        }
    }
    cpu.eax = cpu.ecx = cpu.edx = arg32(0);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// Workers first: the entries below name them by the constants their declarations make.
GUEST_FUNCTION(Mat4AddScaled3x3, 0x05E0BE) { add_scaled<3>(*this); }
GUEST_FUNCTION(Mat4AddScaled, 0x05E17D) { add_scaled<4>(*this); }
GUEST_FUNCTION(Mat4Scale, 0x05E321) { rows_by_factor<RowStep::kScale>(*this); }

// (m, x, y, z): Scaling(x, y, z), the factors copied as words.
GUEST_FUNCTION(Mat4Scaling, 0x05E452) {
    frame_enter();
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned r = i / 4, j = i % 4;
        store32(arg32(0) + 4 * i, r != j ? 0 : r == 3 ? kOneWord : arg32(1 + r));
    }
    cpu.eax = cpu.ecx = cpu.edx = arg32(0);
    frame_leave();
    ret();
}

// (out, in, x, y, z): out = in with x, y, z (as words) at +12, +28, +44; the other thirteen
// words copied only when out is not in. [3][3] stays in's.
GUEST_FUNCTION(Mat4SetTranslationColumn, 0x05E51C) {
    frame_enter();
    if (arg32(0) != arg32(1)) {
        for (unsigned i = 0; i < 16; ++i) {
            if (i % 4 == 3 && i < 12) continue;
            cpu.ecx = load32(arg32(1) + 4 * i);
            store32(arg32(0) + 4 * i, cpu.ecx);
        }
    }
    cpu.edx = arg32(0);
    cpu.eax = arg32(2);
    store32(cpu.edx + 12, cpu.eax);
    cpu.ecx = arg32(3);
    store32(cpu.edx + 28, cpu.ecx);
    cpu.eax = arg32(4);
    store32(cpu.edx + 44, cpu.eax);
    frame_leave();
    ret();
}

GUEST_FUNCTION(Mat4ShearX, 0x05E604) { shear<0>(*this); }
GUEST_FUNCTION(Mat4ShearingX, 0x05E72B) { shearing<0>(); }
GUEST_FUNCTION(Mat4ShearY, 0x05E7EF) { shear<1>(*this); }
GUEST_FUNCTION(Mat4ShearingY, 0x05E918) { shearing<1>(); }
GUEST_FUNCTION(Mat4ShearZ, 0x05E9DC) { shear<2>(*this); }
GUEST_FUNCTION(Mat4ShearingZ, 0x05EB05) { shearing<2>(); }

GUEST_FUNCTION(Mat4TranslateColumn, 0x05EF24) { rows_by_factor<RowStep::kTranslate>(*this); }
GUEST_FUNCTION(Mat4TranslationColumn, 0x05F078) { translation_column<false>(*this); }
GUEST_FUNCTION(Mat4TranslateColumnNeg, 0x05F142) { rows_by_factor<RowStep::kTranslateNeg>(*this); }
GUEST_FUNCTION(Mat4TranslationColumnNeg, 0x05F296) { translation_column<true>(*this); }

// The entries: (out, in, p) for the products, (m, p) for the builders.
GUEST_FUNCTION(Mat4ScaleVA, 0x05E2CF) { float_array_entry(*this, gva::Mat4Scale, 0x05E2F3, 2, 3); }
GUEST_FUNCTION(Mat4ScaleVB, 0x05E2F8) { float_array_entry(*this, gva::Mat4Scale, 0x05E31C, 2, 3); }
GUEST_FUNCTION(Mat4ScalingVA, 0x05E408) { float_array_entry(*this, gva::Mat4Scaling, 0x05E428, 1, 3); }
GUEST_FUNCTION(Mat4ScalingVB, 0x05E42D) { float_array_entry(*this, gva::Mat4Scaling, 0x05E44D, 1, 3); }
GUEST_FUNCTION(Mat4SetTranslationColumnV, 0x05E4F3) { float_array_entry(*this, gva::Mat4SetTranslationColumn, 0x05E517, 2, 3); }
GUEST_FUNCTION(Mat4ShearXV, 0x05E5E2) { float_array_entry(*this, gva::Mat4ShearX, 0x05E5FF, 2, 2); }
GUEST_FUNCTION(Mat4ShearingXV, 0x05E70D) { float_array_entry(*this, gva::Mat4ShearingX, 0x05E726, 1, 2); }
GUEST_FUNCTION(Mat4ShearYV, 0x05E7CD) { float_array_entry(*this, gva::Mat4ShearY, 0x05E7EA, 2, 2); }
GUEST_FUNCTION(Mat4ShearingYV, 0x05E8FA) { float_array_entry(*this, gva::Mat4ShearingY, 0x05E913, 1, 2); }
GUEST_FUNCTION(Mat4ShearZV, 0x05E9BA) { float_array_entry(*this, gva::Mat4ShearZ, 0x05E9D7, 2, 2); }
GUEST_FUNCTION(Mat4ShearingZV, 0x05EAE7) { float_array_entry(*this, gva::Mat4ShearingZ, 0x05EB00, 1, 2); }
GUEST_FUNCTION(Mat4TranslateColumnV, 0x05EEFB) { float_array_entry(*this, gva::Mat4TranslateColumn, 0x05EF1F, 2, 3); }
GUEST_FUNCTION(Mat4TranslationColumnV, 0x05F053) { float_array_entry(*this, gva::Mat4TranslationColumn, 0x05F073, 1, 3); }
GUEST_FUNCTION(Mat4TranslateColumnNegV, 0x05F119) { float_array_entry(*this, gva::Mat4TranslateColumnNeg, 0x05F13D, 2, 3); }
GUEST_FUNCTION(Mat4TranslationColumnNegV, 0x05F271) { float_array_entry(*this, gva::Mat4TranslationColumnNeg, 0x05F291, 1, 3); }
