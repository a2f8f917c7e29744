// The 3x3 side of the title's matrix library: a vector times a Mat3 in both conventions (by
// address or by value), and the two-dimensional transforms held in a Mat3 (rows (a, b, tx),
// (d, e, ty), (0, 0, 1), points as columns): builders that write a transform T and appliers that
// write T x m, so the new transform acts after m. Only the nine floats of a Mat3 are read or
// written. Computed elements are formed in double and rounded as the precision control says;
// copied elements, factors and constants are moved as words.
#include <cstdint>

#include "host/core/translated.h"

GUEST_EXTERN(CosSinFast, 0x067C68)

namespace guest {
namespace {
constexpr uint32_t kOneBits = 0x3F800000u;

// ---------------------------------------------------------------------------------------
// Vector transforms: out[j] = (x m[0][j] + y m[1][j]) + z m[2][j] (row vector, transposed = false)
// or out[i] = (m[i][0] x + m[i][1] y) + m[i][2] z (column vector), stored x, y, z in turn.
struct VectorSteps {
    Routine& rt;
    // x, y and z: the addresses of the three factors.
    void transform(bool column, GuestVa x, GuestVa y, GuestVa z) {
        const GuestVa factors[3] = {x, y, z};
#pragma GCC unroll 3
        for (unsigned i = 0; i < 3; ++i) {
            const auto element = [&](unsigned k) { return arg32(1) + (column ? 16 * i + 4 * k : 16 * k + 4 * i); };
            rt.fld_f32(factors[0]), rt.fmul(loadf32(element(0)));
            rt.fld_f32(factors[1]), rt.fmul(loadf32(element(1))), rt.faddp(1);
            rt.fld_f32(factors[2]), rt.fmul(loadf32(element(2))), rt.faddp(1);
            rt.fstp_f32(arg32(0) + 4 * i);
        }
    }

    // (out, m, v): with out = v, v.x and v.y go to the frame first (out.z, written last, is
    // the only store that could reach v.z before it is read).
    void by_address(bool column) {
        frame_enter(8);
        const GuestVa x = cpu.ebp - 8, y = cpu.ebp - 4;
        if (arg32(0) == arg32(2)) {
            store32(x, load32(arg32(2)));
            store32(y, load32(arg32(2) + 4));
            transform(column, x, y, arg32(2) + 8);
        } else {
            transform(column, arg32(2), arg32(2) + 4, arg32(2) + 8);
        }
        frame_leave();
        ret();
    }
    // (out, m, x, y, z)
    void by_value(bool column) {
        frame_enter();
        transform(column, arg_addr(2), arg_addr(3), arg_addr(4));
        frame_leave();
        ret();
    }
};

struct Mat3TransformVec3Form : VectorSteps {
    void run() { by_address(false); }
};
struct Mat3TransformVec3XYZForm : VectorSteps {
    void run() { by_value(false); }
};
struct Mat3MulVec3Form : VectorSteps {
    void run() { by_address(true); }
};
struct Mat3MulVec3XYZForm : VectorSteps {
    void run() { by_value(true); }
};

// ---------------------------------------------------------------------------------------
// 2D transforms.
struct TransformSteps {
    Routine& rt;
    // Element (r, c) of the Mat3 whose address is in argument slot n.
    static GuestVa at(unsigned n, unsigned r, unsigned c) { return arg32(n) + 16 * r + 4 * c; }

    // A builder's nine words, in address order.
    static void build(const uint32_t (&words)[9]) {
#pragma GCC unroll 9
        for (unsigned i = 0; i < 9; ++i) store32(at(0, i / 3, i % 3), words[i]);
    }
    // Row r of m copied to row r of out.
    static void copy_row(unsigned r) {
        for (unsigned c = 0; c < 3; ++c) store32(at(0, r, c), load32(at(1, r, c)));
    }
    // out[r][j] = m[r][j] + f * m[k][j] for the three columns: the product first.
    void add_scaled_row(unsigned r, GuestVa factor, unsigned k) {
#pragma GCC unroll 3
        for (unsigned c = 0; c < 3; ++c) {
            rt.fld_f32(factor), rt.fmul(loadf32(at(1, k, c)));
            rt.fadd(loadf32(at(1, r, c)));
            rt.fstp_f32(at(0, r, c));
        }
    }
    // out[r][j] = m[r][j] * f for the three columns.
    void scale_row(unsigned r, GuestVa factor) {
#pragma GCC unroll 3
        for (unsigned c = 0; c < 3; ++c) {
            rt.fld_f32(at(1, r, c)), rt.fmul(loadf32(factor));
            rt.fstp_f32(at(0, r, c));
        }
    }
    // CosSinFast(angle, &c, &s), the sine's address pushed first.
    void cos_sin(GuestVa angle, GuestVa c, GuestVa s, GuestVa self) {
        push32(s);
        push32(c);
        push32(load32(angle));
        rt.call(gva::CosSinFast, self);
        pop_args(12);
    }
    // A vector form: (out, [m,] v) passed on as (out, [m,] v.x, v.y) to its XY form.
    void forward_vector(unsigned v_slot, GuestVa xy_form, GuestVa self) {
        frame_enter();
        const GuestVa v = arg32(v_slot);
        push32(load32(v + 4));
        push32(load32(v));
        for (unsigned n = v_slot; n-- > 0;) push32(arg32(n));
        rt.call(xy_form, self);
        pop_args(8 + 4 * v_slot);
        frame_leave();
        ret();
    }
};

// (out, angle): R = (c, -s, 0), (s, c, 0), (0, 0, 1); -s through the x87.
struct Mat3SetRotationForm : TransformSteps {
    void run(GuestVa self) {
        frame_enter(8);
        const GuestVa c = cpu.ebp - 8, s = cpu.ebp - 4;
        cos_sin(arg_addr(1), c, s, self);
        store32(at(0, 0, 0), load32(c));
        rt.fld_f32(s), rt.fchs(), rt.fstp_f32(at(0, 0, 1));
        store32(at(0, 0, 2), 0);
        store32(at(0, 1, 0), load32(s));
        store32(at(0, 1, 1), load32(c));
        store32(at(0, 1, 2), 0);
        store32(at(0, 2, 0), 0);
        store32(at(0, 2, 1), 0);
        store32(at(0, 2, 2), kOneBits);
        frame_leave();
        ret();
    }
};

// (out, m, angle): rows 0 and 1 of R x m; with out = m, m's row 0 goes to the frame first and
// row 2, already the result, is not written.
struct Mat3RotateForm : TransformSteps {
    void run(GuestVa self) {
        frame_enter(20);
        const GuestVa c = cpu.ebp - 8, s = cpu.ebp - 4, row0 = cpu.ebp - 20;
        cos_sin(arg_addr(2), c, s, self);
        const bool in_place = arg32(0) == arg32(1);
        if (in_place)
            for (unsigned j = 0; j < 3; ++j) store32(row0 + 4 * j, load32(at(1, 0, j)));
        const auto m0 = [&](unsigned j) { return in_place ? row0 + 4 * j : at(1, 0, j); };
#pragma GCC unroll 3
        for (unsigned j = 0; j < 3; ++j) {
            rt.fld_f32(c), rt.fmul(loadf32(m0(j)));
            rt.fld_f32(s), rt.fmul(loadf32(at(1, 1, j))), rt.fsubp(1);
            rt.fstp_f32(at(0, 0, j));
        }
#pragma GCC unroll 3
        for (unsigned j = 0; j < 3; ++j) {
            rt.fld_f32(s), rt.fmul(loadf32(m0(j)));
            rt.fld_f32(c), rt.fmul(loadf32(at(1, 1, j))), rt.faddp(1);
            rt.fstp_f32(at(0, 1, j));
        }
        if (!in_place) copy_row(2);
        frame_leave();
        ret();
    }
};

// (out, sx, sy)
struct Mat3SetScaleXYForm : TransformSteps {
    void run() {
        frame_enter();
        build({arg32(1), 0, 0, 0, arg32(2), 0, 0, 0, kOneBits});
        frame_leave();
        ret();
    }
};
// (out, m, sx, sy): rows 0 and 1 scaled, row 2 copied.
struct Mat3ScaleXYForm : TransformSteps {
    void run() {
        frame_enter();
        scale_row(0, arg_addr(2));
        scale_row(1, arg_addr(3));
        copy_row(2);
        frame_leave();
        ret();
    }
};
// (out, k): shear along x, (1, k, 0), (0, 1, 0), (0, 0, 1).
struct Mat3SetShearXForm : TransformSteps {
    void run() {
        frame_enter();
        build({kOneBits, arg32(1), 0, 0, kOneBits, 0, 0, 0, kOneBits});
        frame_leave();
        ret();
    }
};
// (out, m, k): row 0 gains k times row 1; rows 1 and 2 copied.
struct Mat3ShearXForm : TransformSteps {
    void run() {
        frame_enter();
        add_scaled_row(0, arg_addr(2), 1);
        copy_row(1);
        copy_row(2);
        frame_leave();
        ret();
    }
};
// (out, k): shear along y, (1, 0, 0), (k, 1, 0), (0, 0, 1).
struct Mat3SetShearYForm : TransformSteps {
    void run() {
        frame_enter();
        build({kOneBits, 0, 0, arg32(1), kOneBits, 0, 0, 0, kOneBits});
        frame_leave();
        ret();
    }
};
// (out, m, k): row 0 copied, row 1 gains k times row 0, row 2 copied.
struct Mat3ShearYForm : TransformSteps {
    void run() {
        frame_enter();
        copy_row(0);
        add_scaled_row(1, arg_addr(2), 0);
        copy_row(2);
        frame_leave();
        ret();
    }
};
// (out, tx, ty)
struct Mat3SetTranslationXYForm : TransformSteps {
    void run() {
        frame_enter();
        build({kOneBits, 0, arg32(1), 0, kOneBits, arg32(2), 0, 0, kOneBits});
        frame_leave();
        ret();
    }
};
// (out, m, tx, ty): rows 0 and 1 gain tx and ty times row 2; row 2 copied.
struct Mat3TranslateXYForm : TransformSteps {
    void run() {
        frame_enter();
        add_scaled_row(0, arg_addr(2), 2);
        add_scaled_row(1, arg_addr(3), 2);
        copy_row(2);
        frame_leave();
        ret();
    }
};
struct ForwardSteps : TransformSteps {
    void run(unsigned v_slot, GuestVa xy_form, GuestVa self) { forward_vector(v_slot, xy_form, self); }
};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(Mat3TransformVec3, 0x04D313, 0x04E765, 0x04ED01) { Mat3TransformVec3Form{{*this}}.run(); }
GUEST_FUNCTION(Mat3TransformVec3XYZ, 0x04D43A) { Mat3TransformVec3XYZForm{{*this}}.run(); }
GUEST_FUNCTION(Mat3MulVec3, 0x04D4AC, 0x04F295) { Mat3MulVec3Form{{*this}}.run(); }
GUEST_FUNCTION(Mat3MulVec3XYZ, 0x04D5D3) { Mat3MulVec3XYZForm{{*this}}.run(); }

GUEST_FUNCTION(Mat3Rotate, 0x04D645) { Mat3RotateForm{{*this}}.run(gva::Mat3Rotate); }
GUEST_FUNCTION(Mat3SetRotation, 0x04D7D4) { Mat3SetRotationForm{{*this}}.run(gva::Mat3SetRotation); }
GUEST_FUNCTION(Mat3ScaleXY, 0x04D86B) { Mat3ScaleXYForm{{*this}}.run(); }
GUEST_FUNCTION(Mat3Scale, 0x04D849) { ForwardSteps{{*this}}.run(2u, gva::Mat3ScaleXY, gva::Mat3Scale); }
GUEST_FUNCTION(Mat3SetScaleXY, 0x04D90A) { Mat3SetScaleXYForm{{*this}}.run(); }
GUEST_FUNCTION(Mat3SetScale, 0x04D8EC) {
    ForwardSteps{{*this}}.run(1u, gva::Mat3SetScaleXY, gva::Mat3SetScale);
}
GUEST_FUNCTION(Mat3ShearX, 0x04D966) { Mat3ShearXForm{{*this}}.run(); }
GUEST_FUNCTION(Mat3SetShearX, 0x04D9F0) { Mat3SetShearXForm{{*this}}.run(); }
GUEST_FUNCTION(Mat3ShearY, 0x04DA4D) { Mat3ShearYForm{{*this}}.run(); }
GUEST_FUNCTION(Mat3SetShearY, 0x04DAD6) { Mat3SetShearYForm{{*this}}.run(); }
GUEST_FUNCTION(Mat3TranslateXY, 0x04DB55) { Mat3TranslateXYForm{{*this}}.run(); }
GUEST_FUNCTION(Mat3Translate, 0x04DB33) {
    ForwardSteps{{*this}}.run(2u, gva::Mat3TranslateXY, gva::Mat3Translate);
}
GUEST_FUNCTION(Mat3SetTranslationXY, 0x04DC18) { Mat3SetTranslationXYForm{{*this}}.run(); }
GUEST_FUNCTION(Mat3SetTranslation, 0x04DBFA) {
    ForwardSteps{{*this}}.run(1u, gva::Mat3SetTranslationXY, gva::Mat3SetTranslation);
}
