// Matrices built from vectors: rows or columns set from three vectors (whole Mat4 or its 3x3
// part), the orthonormal basis of a look direction and an up vector, the roll by an angle about
// a look direction and its product; the rotation about x; and the four axis reflections with the
// routines that apply them.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/rotation_set.h"

GUEST_EXTERN(Vec3NormalizeCopy, 0x06E63F)
GUEST_EXTERN(Vec3CrossNormalize, 0x06E3C8)
GUEST_EXTERN(Mat4MulLinearB, 0x04B582)

namespace guest {
namespace {
using namespace rotation_set;

// (m, a, b, c): the vectors as rows or columns of the 3x3 part, each word moved right after it
// is read, the pointers re-read for every element; the Mat4 forms write 0.0 in column 3 of rows
// 0-2 and row 3 = (0, 0, 0, 1.0).
void set_vectors(bool columns, bool whole) {
    frame_enter();
    for (unsigned i = 0; i < 4; ++i) {
        for (unsigned j = 0; j < 4; ++j) {
            const GuestVa e = arg32(0) + 16 * i + 4 * j;
            if (i < 3 && j < 3) {
                const unsigned vector = columns ? j : i, component = columns ? i : j;
                cpu.ecx = arg32(1 + vector);
                cpu.edx = load32(cpu.ecx + 4 * component);
                cpu.eax = arg32(0);
                store32(e, cpu.edx);
            } else if (whole) {
                cpu.eax = cpu.ecx = cpu.edx = arg32(0);
                store32(e, i == 3 && j == 3 ? kOneWord : 0);
            }
        }
    }
    frame_leave();
    ret();
}

// (m, dir, up): z = dir normalised, x = up x z, y = z x x (both normalised), then the setter
// with (m, x, y, z). The temporaries: x at ebp - 0x10, z at ebp - 0x20, y at ebp - 0x30.
void look_dir(Routine& rt, GuestVa setter, const GuestVa (&returns)[4]) {
    frame_enter(0x30);
    const GuestVa x = cpu.ebp - 0x10, z = cpu.ebp - 0x20, y = cpu.ebp - 0x30;
    call_cdecl(rt, gva::Vec3NormalizeCopy, returns[0], {z, arg32(1)});
    call_cdecl(rt, gva::Vec3CrossNormalize, returns[1], {x, arg32(2), z});
    call_cdecl(rt, gva::Vec3CrossNormalize, returns[2], {y, z, x});
    call_cdecl(rt, setter, returns[3], {arg32(0), x, y, z});
    frame_leave();
    ret();
}

// (m): diag(d0, d1, d2, 1), each diagonal word -1.0 where `negated` has its row's bit.
void reflection(unsigned negated) {
    frame_enter();
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned r = i / 4, c = i % 4;
        cpu.eax = arg32(0);
        store32(cpu.eax + 4 * i, r != c ? 0 : (negated >> r & 1) ? 0xBF800000u : kOneWord);
    }
    frame_leave();
    ret();
}
// (out, in): the rows in `negated` sign-flipped through the x87, the others copied as words,
// each element written right after it is read; eax ends as the pointer loaded last.
void reflect(Routine& rt, unsigned negated, bool out_last) {
    frame_enter();
    for (unsigned i = 0; i < 16; ++i) {
        if (negated >> (i / 4) & 1) {
            cpu.eax = arg32(1);
            rt.fld_f32(cpu.eax + 4 * i);
            rt.fchs();
            cpu.ecx = arg32(0);
            rt.fstp_f32(cpu.ecx + 4 * i);
        } else {
            cpu.edx = arg32(0);
            cpu.eax = arg32(1);
            cpu.ecx = load32(cpu.eax + 4 * i);
            store32(cpu.edx + 4 * i, cpu.ecx);
        }
    }
    cpu.eax = out_last ? arg32(0) : arg32(1);
    frame_leave();
    ret();
}

constexpr Order kX = {1, {{one(), zero(), zero()}, {zero(), copy(kC1), neg(kS1)}, {zero(), copy(kS1), copy(kC1)}}, {}};

// Mat4LookDirRoll's frame: f, r, u and the floats of the turned basis, the cosine, the sine
// and the three stored products of f.
constexpr uint32_t kRollFrame = 92;
struct RollFrame {
    static GuestVa at(uint32_t offset) { return cpu.ebp - offset; }
    static GuestVa f() { return at(76); }
    static GuestVa r() { return at(32); }
    static GuestVa u() { return at(92); }
    static GuestVa c() { return at(60); }
    static GuestVa s() { return at(40); }
    static GuestVa a(unsigned k) { return at(k == 0 ? 48 : k == 1 ? 36 : 16); }
    static GuestVa b(unsigned k) { return at(k == 0 ? 4 : k == 1 ? 44 : 56); }
    // pyx for (0, 1) and (1, 0), pzx for (0, 2) and (2, 0), pzy for (1, 2) and (2, 1).
    static GuestVa p(unsigned i, unsigned j) { return at(i + j == 1 ? 12 : i + j == 2 ? 8 : 52); }
};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(Mat3SetColumns, 0x051AD4) { set_vectors(true, false); }
GUEST_FUNCTION(Mat4SetColumns, 0x051B41) { set_vectors(true, true); }
GUEST_FUNCTION(Mat3SetRows, 0x051BF4) { set_vectors(false, false); }
GUEST_FUNCTION(Mat4SetRows, 0x051C61) { set_vectors(false, true); }
GUEST_FUNCTION(Mat4LookDirColumns, 0x052767) {
    look_dir(*this, gva::Mat4SetColumns, {0x05277A, 0x05278E, 0x0527A2, 0x0527BA});
}
GUEST_FUNCTION(Mat4LookDirRows, 0x052E1F) { look_dir(*this, gva::Mat4SetRows, {0x052E32, 0x052E46, 0x052E5A, 0x052E72}); }

GUEST_FUNCTION(Mat4ReflectXYZ, 0x0565C9) { reflect(*this, 0b0111, true); }
GUEST_FUNCTION(Mat4ReflectionXYZ, 0x0566A4) { reflection(0b0111); }
GUEST_FUNCTION(Mat4ReflectZ, 0x056748) { reflect(*this, 0b0100, false); }
GUEST_FUNCTION(Mat4ReflectionZ, 0x056813) { reflection(0b0100); }
GUEST_FUNCTION(Mat4ReflectY, 0x0568B7) { reflect(*this, 0b0010, false); }
GUEST_FUNCTION(Mat4ReflectionY, 0x056982) { reflection(0b0010); }
GUEST_FUNCTION(Mat4ReflectX, 0x056A26) { reflect(*this, 0b0001, false); }
GUEST_FUNCTION(Mat4ReflectionX, 0x056AF1) { reflection(0b0001); }

// (m, dir, up, angle): with f, r, u the basis of Mat4LookDirRows, a = r c - u s and b = u c + r s
// as floats, element (i, j) = P(i, j) + (b_j u_i + a_j r_i), P the stored float product of f's
// components off the diagonal and f_i f_i formed in place on it.
GUEST_FUNCTION(Mat4LookDirRoll, 0x056BCB) {
    using F = RollFrame;
    frame_enter(kRollFrame);
    call_cdecl(*this, gva::Vec3NormalizeCopy, 0x056BDE, {F::f(), arg32(1)});
    call_cdecl(*this, gva::Vec3CrossNormalize, 0x056BF2, {F::r(), arg32(2), F::f()});
    call_cdecl(*this, gva::Vec3CrossNormalize, 0x056C06, {F::u(), F::f(), F::r()});
    call_cdecl(*this, gva::CosSinFast, 0x056C1A, {arg32(3), F::c(), F::s()});
    for (unsigned k = 0; k < 3; ++k) {
        fld_f32(F::r() + 4 * k);
        fmul(loadf32(F::c()));
        fld_f32(F::u() + 4 * k);
        fmul(loadf32(F::s()));
        fsubp(1);
        fstp_f32(F::a(k));
    }
    for (unsigned k = 0; k < 3; ++k) {
        fld_f32(F::u() + 4 * k);
        fmul(loadf32(F::c()));
        fld_f32(F::r() + 4 * k);
        fmul(loadf32(F::s()));
        faddp(1);
        fstp_f32(F::b(k));
    }
    const unsigned pairs[3][2] = {{1, 0}, {2, 0}, {2, 1}};
    for (const auto& q : pairs) {
        fld_f32(F::f() + 4 * q[0]);
        fmul(loadf32(F::f() + 4 * q[1]));
        fstp_f32(F::p(q[0], q[1]));
    }
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 3; ++j) {
            fld_f32(F::b(j));
            fmul(loadf32(F::u() + 4 * i));
            fld_f32(F::a(j));
            fmul(loadf32(F::r() + 4 * i));
            faddp(1);
            if (i == j) {
                fld_f32(F::f() + 4 * i);
                fmul(loadf32(F::f() + 4 * i));
                faddp(1);
            } else {
                fadd(loadf32(F::p(i, j)));
            }
            cpu.eax = arg32(0);
            fstp_f32(cpu.eax + 16 * i + 4 * j);
        }
        store32(cpu.eax + 16 * i + 12, 0);
    }
    for (unsigned j = 0; j < 4; ++j) store32(cpu.eax + 48 + 4 * j, j == 3 ? kOneWord : 0);
    cpu.ecx = cpu.edx = cpu.eax;
    frame_leave();
    ret();
}
// (out, in, dir, up, angle): the roll built into the 64-byte local T, then out = in x T over
// T's 3x3 part, in's column 3 kept.
GUEST_FUNCTION(Mat4MulLookDirRoll, 0x056B95) {
    frame_enter(64);
    const GuestVa t = cpu.ebp - 64;
    call_cdecl(*this, gva::Mat4LookDirRoll, 0x056BB0, {t, arg32(2), arg32(3), arg32(4)});
    call_cdecl(*this, gva::Mat4MulLinearB, 0x056BC4, {arg32(0), arg32(1), t});
    frame_leave();
    ret();
}

// (out, in, angle): out[1][j] = in[1][j] c - in[2][j] s, out[2][j] = in[2][j] c + in[1][j] s;
// apart rows 0 and 3 copied before and after, in place row 1 saved and rows 0 and 3 left alone.
GUEST_FUNCTION(Mat4RotateX, 0x056DC5) { rotate_axis(*this, {1, 2, false, {0, 3}, {0, 2}}, 0x056DDC); }
// Rotation about x, (m, angle): 1, 0, 0 / 0, c, -s / 0, s, c, c and s copied as words.
GUEST_FUNCTION(Mat4RotationX, 0x056FFE) { build(*this, kX, {0x057015}); }
