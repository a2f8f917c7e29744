// The first rotation method set of the title's matrix library: for the axis orders XY, XYX, XYZ,
// XZ, XZX and XZY a builder that writes R (the first angle's rotation rightmost) and a rotator
// that multiplies a matrix by it from the left, with their entries taking the angles from a
// float array; and the rotation about the y axis.
//
// Every worker calls CosSinFast for a, b (and c) into its frame, the three-angle ones then form
// u1 = cc ca, u2 = sc ca, u3 = cc sa, u4 = sc sa as floats. An order is its table of
// coefficients: a lone cosine or sine (copied), a negated one (sign-flipped on the x87), or a
// product expression rounded to float. The builders write the sixteen words of out in address
// order; the rotators form each row's coefficients into frame floats just before the row and
// compute out[i][j] = ((in[0][j] k0 + in[1][j] k1) + in[2][j] k2) over all four columns, in the
// row forms an order gives where a term drops out or a difference stands for a negated
// coefficient. With out == in they first save rows 0 and 1 and read them from the copy; else
// they copy row 3 at the end.
#include <cstdint>

#include "host/core/translated.h"
#include "title/math/float_array_entry.h"

GUEST_EXTERN(CosSinFast, 0x067C68)

namespace guest {
namespace {
using mathsteps::float_array_entry;

constexpr uint32_t kOneWord = 0x3F800000u;

// The frame floats, ebp - 4 down: the cosine and sine of a, b, c, the products, the row's
// coefficients; below them the save area of rows 0 and 1.
enum Local : uint8_t { kCa, kSa, kCb, kSb, kCc, kSc, kU1, kU2, kU3, kU4, kK0, kK1, kK2, kLocalCount };
constexpr uint32_t kFrameBytes = 4 * kLocalCount + 32;
GuestVa local(unsigned v) { return cpu.ebp - 4 - 4 * v; }
GuestVa save_area() { return cpu.ebp - kFrameBytes; }

// A coefficient of R.
enum class Kind : uint8_t { kZero, kCopy, kNeg, kMul, kLeadMul, kMulLead };
struct Coef {
    Kind kind;
    Local x = kCa, y = kCa, lead = kCa;
    bool negate = false;    // kMul, kMulLead: y sign-flipped; kLeadMul: the lead sign-flipped
    bool subtract = false;  // kLeadMul: lead - x y, else lead + x y
};
constexpr Coef zero() { return {Kind::kZero}; }
constexpr Coef copy(Local x) { return {Kind::kCopy, x}; }
constexpr Coef neg(Local x) { return {Kind::kNeg, x}; }
constexpr Coef mul(Local x, Local y) { return {Kind::kMul, x, y}; }
constexpr Coef mul_neg(Local x, Local y) { return {Kind::kMul, x, y, kCa, true}; }                // x (-y)
constexpr Coef plus(Local lead, Local x, Local y) { return {Kind::kLeadMul, x, y, lead}; }         // lead + x y
constexpr Coef minus(Local lead, Local x, Local y) { return {Kind::kLeadMul, x, y, lead, false, true}; }
constexpr Coef neg_minus(Local lead, Local x, Local y) { return {Kind::kLeadMul, x, y, lead, true, true}; }
constexpr Coef mul_minus(Local x, Local y, Local lead) { return {Kind::kMulLead, x, y, lead}; }   // x y - lead
constexpr Coef mul_neg_minus(Local x, Local y, Local lead) { return {Kind::kMulLead, x, y, lead, true}; }

// A term of a rotator row: in's row times a coefficient, added or (a difference in place of a
// negated coefficient) subtracted.
struct Term {
    uint8_t row;
    Coef k;
    bool subtract = false;
};
struct RowForm {
    uint8_t count = 0;  // 0: the general form, the three coefficients of R's row added
    Term terms[3] = {};
};

struct Order {
    unsigned angles;
    Coef r[3][3];
    RowForm rows[3];
};

constexpr Order kXY = {2,
                       {{copy(kCb), mul(kSb, kSa), mul(kSb, kCa)},
                        {zero(), copy(kCa), neg(kSa)},
                        {neg(kSb), mul(kCb, kSa), mul(kCb, kCa)}},
                       {{}, {2, {{1, copy(kCa)}, {2, copy(kSa), true}}}, {}}};
constexpr Order kXYX = {3,
                        {{copy(kCb), mul(kSb, kSa), mul(kSb, kCa)},
                         {mul(kSb, kSc), minus(kU1, kCb, kU4), neg_minus(kU3, kCb, kU2)},
                         {mul_neg(kSb, kCc), plus(kU2, kCb, kU3), mul_minus(kCb, kU1, kU4)}},
                        {}};
constexpr Order kXYZ = {3,
                        {{mul(kCc, kCb), mul_minus(kSb, kU3, kU2), plus(kU4, kSb, kU1)},
                         {mul(kSc, kCb), plus(kU1, kSb, kU4), mul_minus(kSb, kU2, kU3)},
                         {neg(kSb), mul(kCb, kSa), mul(kCb, kCa)}},
                        {}};
constexpr Order kXZ = {2,
                       {{copy(kCb), mul_neg(kSb, kCa), mul(kSb, kSa)},
                        {copy(kSb), mul(kCb, kCa), mul_neg(kCb, kSa)},
                        {zero(), copy(kSa), copy(kCa)}},
                       {{3, {{0, copy(kCb)}, {1, mul(kSb, kCa), true}, {2, mul(kSb, kSa)}}},
                        {3, {{0, copy(kSb)}, {1, mul(kCb, kCa)}, {2, mul(kCb, kSa), true}}},
                        {2, {{1, copy(kSa)}, {2, copy(kCa)}}}}};
constexpr Order kXZX = {3,
                        {{copy(kCb), mul_neg(kSb, kCa), mul(kSb, kSa)},
                         {mul(kSb, kCc), mul_minus(kCb, kU1, kU4), mul_neg_minus(kCb, kU3, kU2)},
                         {mul(kSb, kSc), plus(kU3, kCb, kU2), minus(kU1, kCb, kU4)}},
                        {}};
constexpr Order kXZY = {3,
                        {{mul(kCb, kCc), minus(kU4, kSb, kU1), plus(kU2, kSb, kU3)},
                         {copy(kSb), mul(kCb, kCa), mul_neg(kCb, kSa)},
                         {mul_neg(kCb, kSc), plus(kU3, kSb, kU2), minus(kU1, kSb, kU4)}},
                        {}};

// CosSinFast(angle, &cos, &sin) for each angle from argument slot `first`, the sine's
// address pushed first; then, for three angles, u1 to u4.
void cos_sin(Routine& rt, unsigned angles, unsigned first, const GuestVa (&returns)[3]) {
    for (unsigned n = 0; n < angles; ++n) {
        push32(local(2 * n + 1));
        push32(local(2 * n));
        push32(arg32(first + n));
        rt.call(gva::CosSinFast, returns[n]);
        pop_args(12);
    }
    if (angles < 3) return;
    const Local products[4][3] = {{kCc, kCa, kU1}, {kSc, kCa, kU2}, {kCc, kSa, kU3}, {kSc, kSa, kU4}};
    for (const auto& p : products) {
        rt.fld_f32(local(p[0]));
        rt.fmul(loadf32(local(p[1])));
        rt.fstp_f32(local(p[2]));
    }
}
// The coefficient's value left in rt.st(0).
void form(Routine& rt, const Coef& k) {
    switch (k.kind) {
        case Kind::kZero: rt.fldz(); break;
        case Kind::kCopy: rt.fld_f32(local(k.x)); break;
        case Kind::kNeg:
            rt.fld_f32(local(k.x));
            rt.fchs();
            break;
        case Kind::kMul:
            rt.fld_f32(local(k.x));
            rt.fld_f32(local(k.y));
            if (k.negate) rt.fchs();
            rt.fmulp(1);
            break;
        case Kind::kLeadMul:
            rt.fld_f32(local(k.lead));
            if (k.negate) rt.fchs();
            rt.fld_f32(local(k.x));
            rt.fmul(loadf32(local(k.y)));
            if (k.subtract)
                rt.fsubp(1);
            else
                rt.faddp(1);
            break;
        case Kind::kMulLead:
            rt.fld_f32(local(k.x));
            rt.fld_f32(local(k.y));
            if (k.negate) rt.fchs();
            rt.fmulp(1);
            rt.fsub(loadf32(local(k.lead)));
            break;
    }
}

// (out, angles...): the sixteen words of R in address order.
void build(Routine& rt, const Order& o, const GuestVa (&returns)[3]) {
    frame_enter(kFrameBytes);
    cos_sin(rt, o.angles, 1, returns);
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned r = i / 4, c = i % 4;
        const GuestVa e = arg32(0) + 4 * i;
        if (r == 3 || c == 3) {
            store32(e, r == c ? kOneWord : 0);
            continue;
        }
        const Coef& k = o.r[r][c];
        if (k.kind == Kind::kZero) {
            store32(e, 0);
        } else if (k.kind == Kind::kCopy) {
            cpu.eax = load32(local(k.x));
            store32(e, cpu.eax);
        } else {
            form(rt, k);
            rt.fstp_f32(e);
        }
    }
    frame_leave();
    ret();
}

// (out, in, angles...): out = R x in, rows 0-2 over all four columns.
void rotate(Routine& rt, const Order& o, const GuestVa (&returns)[3]) {
    frame_enter(kFrameBytes);
    cos_sin(rt, o.angles, 2, returns);
    Term general[3][3];
    for (unsigned i = 0; i < 3; ++i)
        for (uint8_t c = 0; c < 3; ++c) general[i][c] = {c, o.r[i][c]};
    auto terms = [&](unsigned i) { return o.rows[i].count ? o.rows[i].terms : general[i]; };
    auto count = [&](unsigned i) { return o.rows[i].count ? o.rows[i].count : 3u; };
    // A row's coefficients that are not a lone cosine or sine, into the frame.
    auto coefficients = [&](unsigned i) {
        for (unsigned t = 0; t < count(i); ++t) {
            if (terms(i)[t].k.kind == Kind::kCopy) continue;
            form(rt, terms(i)[t].k);
            rt.fstp_f32(local(kK0 + t));
        }
    };
    coefficients(0);
    const bool same = arg32(0) == arg32(1);
    if (same) {
        for (unsigned w = 0; w < 8; ++w) {
            cpu.eax = load32(arg32(1) + 4 * w);
            store32(save_area() + 4 * w, cpu.eax);
        }
    }
    for (unsigned i = 0; i < 3; ++i) {
        if (i > 0) coefficients(i);
        for (unsigned j = 0; j < 4; ++j) {
            for (unsigned t = 0; t < count(i); ++t) {
                const Term& term = terms(i)[t];
                const GuestVa row = same && term.row < 2 ? save_area() + 16 * term.row : arg32(1) + 16 * term.row;
                rt.fld_f32(row + 4 * j);
                rt.fmul(loadf32(term.k.kind == Kind::kCopy ? local(term.k.x) : local(kK0 + t)));
                if (t == 0) continue;
                if (term.subtract)
                    rt.fsubp(1);
                else
                    rt.faddp(1);
            }
            rt.fstp_f32(arg32(0) + 16 * i + 4 * j);
        }
    }
    if (!same) {
        for (unsigned j = 0; j < 4; ++j) {
            cpu.eax = load32(arg32(1) + 48 + 4 * j);
            store32(arg32(0) + 48 + 4 * j, cpu.eax);
        }
    }
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(Mat4RotateXY, 0x0570DB) { rotate(*this, kXY, {0x0570F2, 0x057106, 0}); }
GUEST_FUNCTION(Mat4RotationXY, 0x0574D9) { build(*this, kXY, {0x0574F0, 0x057504, 0}); }
GUEST_FUNCTION(Mat4RotateXYX, 0x0575DB) { rotate(*this, kXYX, {0x0575F2, 0x057606, 0x05761A}); }
GUEST_FUNCTION(Mat4RotationXYX, 0x057AC5) { build(*this, kXYX, {0x057ADC, 0x057AF0, 0x057B04}); }
GUEST_FUNCTION(Mat4RotateXYZ, 0x057C18) { rotate(*this, kXYZ, {0x057C2F, 0x057C43, 0x057C57}); }
GUEST_FUNCTION(Mat4RotationXYZ, 0x0580F1) { build(*this, kXYZ, {0x058108, 0x05811C, 0x058130}); }
GUEST_FUNCTION(Mat4RotateXZ, 0x058239) { rotate(*this, kXZ, {0x058250, 0x058264, 0}); }
GUEST_FUNCTION(Mat4RotationXZ, 0x058627) { build(*this, kXZ, {0x05863E, 0x058652, 0}); }
GUEST_FUNCTION(Mat4RotateXZX, 0x058729) { rotate(*this, kXZX, {0x058740, 0x058754, 0x058768}); }
GUEST_FUNCTION(Mat4RotationXZX, 0x058C0D) { build(*this, kXZX, {0x058C24, 0x058C38, 0x058C4C}); }
GUEST_FUNCTION(Mat4RotateXZY, 0x058D5E) { rotate(*this, kXZY, {0x058D75, 0x058D89, 0x058D9D}); }
GUEST_FUNCTION(Mat4RotationXZY, 0x05923B) { build(*this, kXZY, {0x059252, 0x059266, 0x05927A}); }
// (out, in, angle): out[0][j] = in[2][j] s + in[0][j] c, out[2][j] = in[2][j] c - in[0][j] s;
// rows 1 and 3 copied apart, left alone in place, where row 0 is saved first.
GUEST_FUNCTION(Mat4RotateY, 0x059363) {
    frame_enter(kFrameBytes);
    cos_sin(*this, 1, 2, {0x05937A});
    const bool same = arg32(0) == arg32(1);
    auto copy_row = [&](unsigned r) {
        for (unsigned j = 0; j < 4; ++j) {
            cpu.eax = load32(arg32(1) + 16 * r + 4 * j);
            store32(arg32(0) + 16 * r + 4 * j, cpu.eax);
        }
    };
    if (same) {
        for (unsigned j = 0; j < 4; ++j) {
            cpu.eax = load32(arg32(1) + 4 * j);
            store32(save_area() + 4 * j, cpu.eax);
        }
    }
    const GuestVa row0 = same ? save_area() : arg32(1);
    for (unsigned j = 0; j < 4; ++j) {
        fld_f32(arg32(1) + 32 + 4 * j);
        fmul(loadf32(local(kSa)));
        fld_f32(row0 + 4 * j);
        fmul(loadf32(local(kCa)));
        faddp(1);
        fstp_f32(arg32(0) + 4 * j);
    }
    if (!same) copy_row(1);
    for (unsigned j = 0; j < 4; ++j) {
        fld_f32(arg32(1) + 32 + 4 * j);
        fmul(loadf32(local(kCa)));
        fld_f32(row0 + 4 * j);
        fmul(loadf32(local(kSa)));
        fsubp(1);
        fstp_f32(arg32(0) + 32 + 4 * j);
    }
    if (!same) copy_row(3);
    frame_leave();
    ret();
}
// Rotation about y, (m, angle): c, 0, s / 0, 1, 0 / -s, 0, c, c and s copied as words.
GUEST_FUNCTION(Mat4RotationY, 0x0595A9) {
    frame_enter(kFrameBytes);
    cos_sin(*this, 1, 1, {0x0595C0});
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned r = i / 4, c = i % 4;
        const GuestVa e = arg32(0) + 4 * i;
        if (i == 8) {
            fld_f32(local(kSa));
            fchs();
            fstp_f32(e);
        } else if (i == 0 || i == 10 || i == 2) {
            cpu.eax = load32(local(i == 2 ? kSa : kCa));
            store32(e, cpu.eax);
        } else {
            store32(e, r == c ? kOneWord : 0);
        }
    }
    frame_leave();
    ret();
}

// The entries: (out, in, angles) for the rotators, (out, angles) for the builders.
GUEST_FUNCTION(Mat4RotateXYVec, 0x0570B9) { float_array_entry(*this, gva::Mat4RotateXY, 0x0570D6, 2, 2); }
GUEST_FUNCTION(Mat4RotationXYVec, 0x0574BB) { float_array_entry(*this, gva::Mat4RotationXY, 0x0574D4, 1, 2); }
GUEST_FUNCTION(Mat4RotateXYXVec, 0x0575B2) { float_array_entry(*this, gva::Mat4RotateXYX, 0x0575D6, 2, 3); }
GUEST_FUNCTION(Mat4RotationXYXVec, 0x057AA0) { float_array_entry(*this, gva::Mat4RotationXYX, 0x057AC0, 1, 3); }
GUEST_FUNCTION(Mat4RotateXYZVec, 0x057BEF) { float_array_entry(*this, gva::Mat4RotateXYZ, 0x057C13, 2, 3); }
GUEST_FUNCTION(Mat4RotationXYZVec, 0x0580CC) { float_array_entry(*this, gva::Mat4RotationXYZ, 0x0580EC, 1, 3); }
GUEST_FUNCTION(Mat4RotateXZVec, 0x058217) { float_array_entry(*this, gva::Mat4RotateXZ, 0x058234, 2, 2); }
GUEST_FUNCTION(Mat4RotationXZVec, 0x058609) { float_array_entry(*this, gva::Mat4RotationXZ, 0x058622, 1, 2); }
GUEST_FUNCTION(Mat4RotateXZXVec, 0x058700) { float_array_entry(*this, gva::Mat4RotateXZX, 0x058724, 2, 3); }
GUEST_FUNCTION(Mat4RotationXZXVec, 0x058BE8) { float_array_entry(*this, gva::Mat4RotationXZX, 0x058C08, 1, 3); }
GUEST_FUNCTION(Mat4RotateXZYVec, 0x058D35) { float_array_entry(*this, gva::Mat4RotateXZY, 0x058D59, 2, 3); }
GUEST_FUNCTION(Mat4RotationXZYVec, 0x059216) { float_array_entry(*this, gva::Mat4RotationXZY, 0x059236, 1, 3); }
