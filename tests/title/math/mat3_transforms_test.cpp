#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/core/x87.h"
#include "tests/support/guest_window.h"
#include "tests/title/math/cos_sin_script.h"
#include "tests/title/math/math_fixture.h"
#include "tests/title/math/matrix_product_fixture.h"

GUEST_EXTERN(Mat3Rotate, 0x04D645)
GUEST_EXTERN(Mat3SetRotation, 0x04D7D4)
GUEST_EXTERN(Mat3Scale, 0x04D849)
GUEST_EXTERN(Mat3ScaleXY, 0x04D86B)
GUEST_EXTERN(Mat3SetScale, 0x04D8EC)
GUEST_EXTERN(Mat3SetScaleXY, 0x04D90A)
GUEST_EXTERN(Mat3ShearX, 0x04D966)
GUEST_EXTERN(Mat3SetShearX, 0x04D9F0)
GUEST_EXTERN(Mat3ShearY, 0x04DA4D)
GUEST_EXTERN(Mat3SetShearY, 0x04DAD6)
GUEST_EXTERN(Mat3Translate, 0x04DB33)
GUEST_EXTERN(Mat3TranslateXY, 0x04DB55)
GUEST_EXTERN(Mat3SetTranslation, 0x04DBFA)
GUEST_EXTERN(Mat3SetTranslationXY, 0x04DC18)

namespace {
constexpr uint32_t kOneBits = 0x3F800000u, kSignallingNaN = 0x7F800001u, kQuietNaN = 0x7FC00000u,
                   kInf = 0x7F800000u, kMarker = 0xA5A5A5A5u;

class Mat3Test : public MathTest {
protected:
    static GuestVa at(GuestVa m, unsigned r, unsigned c) { return m + 16 * r + 4 * c; }
    // A Mat3 of the rows given, in a Mat4 whose other words are `border`.
    static void put_mat3(GuestVa va, const float (&rows)[3][3], uint32_t border = 0) {
        for (unsigned i = 0; i < 16; ++i) store32(va + 4 * i, border);
        for (unsigned r = 0; r < 3; ++r)
            for (unsigned c = 0; c < 3; ++c) guest_store<float>(at(va, r, c), rows[r][c]);
    }
    static void fill_marker(GuestVa va) {
        for (unsigned i = 0; i < 16; ++i) store32(va + 4 * i, kMarker + i);
    }
    static bool in_block(unsigned word) { return word % 4 < 3 && word < 12; }
};

// ---------------------------------------------------------------------------------------
// Vector transforms, one table over every entry.
struct VectorForm {
    const char* name;
    GuestVa va;
    bool column;    // m x v, else v x m
    bool by_value;  // (out, m, x, y, z), else (out, m, v)
};
const VectorForm kVectorForms[] = {
    {"Mat3TransformVec3", 0x04D313, false, false}, {"Mat3TransformVec3_04E765", 0x04E765, false, false},
    {"Mat3TransformVec3_04ED01", 0x04ED01, false, false}, {"Mat3TransformVec3XYZ", 0x04D43A, false, true},
    {"Mat3MulVec3", 0x04D4AC, true, false},       {"Mat3MulVec3_04F295", 0x04F295, true, false},
    {"Mat3MulVec3XYZ", 0x04D5D3, true, true},
};
void PrintTo(const VectorForm& v, std::ostream* os) { *os << v.name; }

class EveryVectorForm : public Mat3Test, public ::testing::WithParamInterface<VectorForm> {
protected:
    // The call with v at v_va (its three words passed by value where the form takes them so).
    static void transform(const VectorForm& f, GuestVa out, GuestVa m, GuestVa v) {
        if (f.by_value)
            call_guest_v(f.va, {out, m, load32(v), load32(v + 4), load32(v + 8)});
        else
            call_guest_v(f.va, {out, m, v});
    }
    // ((p0 + p1) + p2), every product and sum rounded under single control.
    static uint32_t reference(const VectorForm& f, const uint32_t (&m)[16], const uint32_t (&v)[4], unsigned i,
                              bool single) {
        const auto r = [single](double x) { return single ? round_to_single(x) : x; };
        const auto e = [&](unsigned k) { return double(f32_from_bits(f.column ? m[4 * i + k] : m[4 * k + i])); };
        const auto x = [&](unsigned k) { return double(f32_from_bits(v[k])); };
        const double sum = r(r(r(x(0) * e(0)) + r(x(1) * e(1))) + r(x(2) * e(2)));
        return f32_bits(static_cast<float>(sum));
    }
};

TEST_P(EveryVectorForm, TheWorkedCase) {
    const VectorForm& form = GetParam();
    put_mat3(kRecA, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    put_vec(kRecB, {1, 2, 3});
    fill_marker(kRecOut);
    transform(form, kRecOut, kRecA, kRecB);
    const float want[2][3] = {{30, 36, 42}, {14, 32, 50}};
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(f(kRecOut + 4 * i), want[form.column][i]) << i;
    EXPECT_EQ(bits(kRecOut + 12), kMarker + 3);
}

// Random m and v against the reference of the grouping under both controls, with NaN in the
// words of m and v that no form reads; out apart, out = v (by address) and out = m.
TEST_P(EveryVectorForm, MatchesTheReferenceInEveryLayout) {
    const VectorForm& f = GetParam();
    RandomOperands rnd(f.va);
    for (uint16_t control : {kPcSingle, kPcDouble}) {
        cpu.x87_control = control;
        for (int i = 0; i < 500; ++i) {
            uint32_t m[16], v[4];
            for (unsigned w = 0; w < 16; ++w) m[w] = in_block(w) ? rnd.value() : rnd.not_a_value();
            for (unsigned w = 0; w < 4; ++w) v[w] = w < 3 ? rnd.value() : rnd.not_a_value();
            uint32_t want[3];
            for (unsigned k = 0; k < 3; ++k) want[k] = reference(f, m, v, k, control == kPcSingle);
            const struct {
                const char* what;
                GuestVa out, m, v;
            } layouts[] = {{"apart", kRecOut, kRecA, kRecB}, {"out = v", kRecB, kRecA, kRecB},
                           {"out = m", kRecA, kRecA, kRecB}};
            for (const auto& l : layouts) {
                guest_write(kRecA, m, 64);
                guest_write(kRecB, v, 16);
                if (l.out == kRecOut) fill_marker(kRecOut);
                const uint32_t above = bits(l.out + 12);
                transform(f, l.out, l.m, l.v);
                for (unsigned k = 0; k < 3; ++k)
                    ASSERT_EQ(bits(l.out + 4 * k), want[k]) << l.what << ", element " << k << ", vector " << i;
                ASSERT_EQ(bits(l.out + 12), above) << l.what;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Mat3VectorTransforms, EveryVectorForm, ::testing::ValuesIn(kVectorForms),
                         [](const auto& info) { return std::string(info.param.name); });

// Under single control the x and y terms cancel before the z term is added.
TEST_F(Mat3Test, TheFirstTwoTermsAreAddedFirst) {
    cpu.x87_control = kPcSingle;
    put_vec(kRecB, {1e8f, -1e8f, 1});
    put_mat3(kRecA, {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}});  // column 0 all 1.0
    call_guest_v(0x04D313, {kRecOut, kRecA, kRecB});     // Mat3TransformVec3
    EXPECT_EQ(f(kRecOut), 1.0f);
    put_mat3(kRecA, {{1, 1, 1}, {0, 0, 0}, {0, 0, 0}});  // row 0 all 1.0
    call_guest_v(0x04D4AC, {kRecOut, kRecA, kRecB});     // Mat3MulVec3
    EXPECT_EQ(f(kRecOut), 1.0f);
}

// ---------------------------------------------------------------------------------------
// Builders, one table of word patterns: F1 and F2 stand for the factor words passed (odd words,
// which only a word move keeps), every builder over a Mat4 identity leaves its border.
constexpr uint32_t F1 = 0xFFFFFFFEu, F2 = 0xFFFFFFFDu;
struct Builder {
    const char* name;
    GuestVa va;
    bool vector;  // the factors at the address of a vector
    unsigned factors;
    uint32_t words[9];
};
const Builder kBuilders[] = {
    {"Mat3SetScaleXY", 0x04D90A, false, 2, {F1, 0, 0, 0, F2, 0, 0, 0, kOneBits}},
    {"Mat3SetScale", 0x04D8EC, true, 2, {F1, 0, 0, 0, F2, 0, 0, 0, kOneBits}},
    {"Mat3SetShearX", 0x04D9F0, false, 1, {kOneBits, F1, 0, 0, kOneBits, 0, 0, 0, kOneBits}},
    {"Mat3SetShearY", 0x04DAD6, false, 1, {kOneBits, 0, 0, F1, kOneBits, 0, 0, 0, kOneBits}},
    {"Mat3SetTranslationXY", 0x04DC18, false, 2, {kOneBits, 0, F1, 0, kOneBits, F2, 0, 0, kOneBits}},
    {"Mat3SetTranslation", 0x04DBFA, true, 2, {kOneBits, 0, F1, 0, kOneBits, F2, 0, 0, kOneBits}},
};

TEST_F(Mat3Test, BuildersWriteTheirNineWords) {
    const uint32_t factor_words[2] = {kSignallingNaN, 0x80000000u};
    for (const Builder& b : kBuilders) {
        SCOPED_TRACE(b.name);
        const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        put_mat3(kRecOut, identity);
        store32(kRecOut + 60, kOneBits);
        store32(kRecOut + 12, kMarker);
        guest_write(kRecB, factor_words, 8);
        if (b.vector)
            call_guest_v(b.va, {kRecOut, kRecB});
        else if (b.factors == 2)
            call_guest_v(b.va, {kRecOut, factor_words[0], factor_words[1]});
        else
            call_guest_v(b.va, {kRecOut, factor_words[0]});
        for (unsigned i = 0; i < 9; ++i) {
            const uint32_t w = b.words[i] == F1 ? factor_words[0] : b.words[i] == F2 ? factor_words[1] : b.words[i];
            EXPECT_EQ(bits(at(kRecOut, i / 3, i % 3)), w) << "element " << i;
        }
        const uint32_t border[7] = {kMarker, 0, 0, 0, 0, 0, kOneBits};  // +12, +28, +44, +48 .. +60
        const GuestVa places[7] = {12, 28, 44, 48, 52, 56, 60};
        for (unsigned i = 0; i < 7; ++i) EXPECT_EQ(bits(kRecOut + places[i]), border[i]) << "+" << places[i];
    }
    // the case: a Mat4 identity with (5, 7) as translation
    const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    put_mat3(kRecOut, identity);
    store32(kRecOut + 60, kOneBits);
    call_guest_v(gva::Mat3SetTranslationXY, {kRecOut, fw(5), fw(7)});
    EXPECT_EQ(f(kRecOut + 8), 5.0f);
    EXPECT_EQ(f(kRecOut + 24), 7.0f);
    EXPECT_EQ(f(kRecOut + 60), 1.0f);
}

// The rotation builder: c at +0 and +20 and s at +16 as CosSinFast wrote them, -s at +4 through
// the x87 (a sine of +0.0 gives -0.0 there); one call with (angle, &c, &s) in its own frame.
TEST_F(Mat3Test, TheRotationBuilderTakesItsCosineAndSineFromOneCall) {
    CosSinScript cos_sin;
    cos_sin.answer_words(kSignallingNaN, 0);
    cos_sin.answer(0.6f, -0.8f);
    for (const uint32_t angle : {fw(0.0f), fw(-2.2f)}) {
        fill_marker(kRecOut);
        const uint32_t entry_esp = cpu.esp - 12;
        call_guest_v(gva::Mat3SetRotation, {kRecOut, angle});
        const auto& call = cos_sin.calls().back();
        EXPECT_EQ(call.angle, angle);
        EXPECT_EQ(call.return_va, gva::Mat3SetRotation);
        for (const GuestVa out : {call.cos_out, call.sin_out}) {  // in its frame, above the call's words
            EXPECT_LT(out, entry_esp);
            EXPECT_GE(out, call.esp + 16);
        }
        EXPECT_NE(call.cos_out, call.sin_out);
        const uint32_t c = cos_sin.calls().size() == 1 ? kSignallingNaN : fw(0.6f);
        const uint32_t s = cos_sin.calls().size() == 1 ? 0 : fw(-0.8f);
        const uint32_t want[9] = {c, s ^ 0x80000000u, 0, s, c, 0, 0, 0, kOneBits};
        for (unsigned i = 0; i < 9; ++i) EXPECT_EQ(bits(at(kRecOut, i / 3, i % 3)), want[i]) << "element " << i;
        EXPECT_EQ(bits(kRecOut + 12), kMarker + 3);
    }
    EXPECT_EQ(cos_sin.calls().size(), 2u);
}

// ---------------------------------------------------------------------------------------
// Appliers: out = T x m by the formulas of their table, against a reference under both controls,
// apart and in place; copied rows are word moves.
struct Applier {
    const char* name;
    GuestVa va;
    // out[r][j] from m's column j and the two factors (rows to copy return nullopt-like -1)
    std::function<double(unsigned r, const double (&col)[3], double f1, double f2, bool single)> element;
    std::vector<unsigned> copied_rows;
};
double rnd1(double x, bool single) { return single ? round_to_single(x) : x; }
const Applier kAppliers[] = {
    {"Mat3ScaleXY", 0x04D86B,
     [](unsigned r, const double (&m)[3], double sx, double sy, bool) { return r == 0 ? m[0] * sx : m[1] * sy; },
     {2}},
    {"Mat3ShearX", 0x04D966,
     [](unsigned, const double (&m)[3], double k, double, bool s) { return rnd1(rnd1(k * m[1], s) + m[0], s); },
     {1, 2}},
    {"Mat3ShearY", 0x04DA4D,
     [](unsigned, const double (&m)[3], double k, double, bool s) { return rnd1(rnd1(k * m[0], s) + m[1], s); },
     {0, 2}},
    {"Mat3TranslateXY", 0x04DB55,
     [](unsigned r, const double (&m)[3], double tx, double ty, bool s) {
         return rnd1(m[r] + rnd1((r == 0 ? tx : ty) * m[2], s), s);
     },
     {2}},
};

TEST_F(Mat3Test, AppliersMatchTheirFormulasApartAndInPlace) {
    RandomOperands rnd(0x31102);
    for (const Applier& a : kAppliers) {
        for (uint16_t control : {kPcSingle, kPcDouble}) {
            SCOPED_TRACE(std::string(a.name) + (control == kPcSingle ? ", single" : ", double"));
            cpu.x87_control = control;
            for (int i = 0; i < 300; ++i) {
                uint32_t m[16];
                for (unsigned w = 0; w < 16; ++w) m[w] = in_block(w) ? rnd.value() : rnd.not_a_value();
                const uint32_t f1 = rnd.value(), f2 = rnd.value();
                uint32_t want[9];
                for (unsigned e = 0; e < 9; ++e) {
                    const unsigned r = e / 3, j = e % 3;
                    bool copied = false;
                    for (unsigned cr : a.copied_rows) copied = copied || cr == r;
                    const double col[3] = {f32_from_bits(m[j]), f32_from_bits(m[4 + j]), f32_from_bits(m[8 + j])};
                    want[e] = copied ? m[4 * r + j]
                                     : f32_bits(float(rnd1(a.element(r, col, f32_from_bits(f1), f32_from_bits(f2),
                                                                     control == kPcSingle),
                                                           control == kPcSingle)));
                }
                for (const GuestVa out : {kRecOut, kRecA}) {
                    guest_write(kRecA, m, 64);
                    fill_marker(kRecOut);
                    const bool two = a.va != gva::Mat3ShearX && a.va != gva::Mat3ShearY;
                    if (two)
                        call_guest_v(a.va, {out, kRecA, f1, f2});
                    else
                        call_guest_v(a.va, {out, kRecA, f1});
                    for (unsigned w = 0; w < 16; ++w) {
                        const uint32_t expected = in_block(w) ? want[3 * (w / 4) + w % 4] : out == kRecA ? m[w] : kMarker + w;
                        ASSERT_EQ(bits(out + 4 * w), expected) << (out == kRecA ? "in place" : "apart") << ", word " << w
                                                               << ", matrix " << i;
                    }
                }
            }
        }
    }
}

// The worked compositions: the new transform acts after m.
TEST_F(Mat3Test, AppliersPutTheNewTransformAfterM) {
    put_mat3(kRecA, {{2, 0, 0}, {0, 3, 0}, {0, 0, 1}});
    call_guest_v(gva::Mat3TranslateXY, {kRecOut, kRecA, fw(5), fw(7)});
    const float translated[9] = {2, 0, 5, 0, 3, 7, 0, 0, 1};
    for (unsigned i = 0; i < 9; ++i) EXPECT_EQ(f(at(kRecOut, i / 3, i % 3)), translated[i]) << i;
    put_mat3(kRecA, {{1, 0, 5}, {0, 1, 7}, {0, 0, 1}});
    call_guest_v(gva::Mat3ScaleXY, {kRecOut, kRecA, fw(2), fw(3)});
    const float scaled[9] = {2, 0, 10, 0, 3, 21, 0, 0, 1};
    for (unsigned i = 0; i < 9; ++i) EXPECT_EQ(f(at(kRecOut, i / 3, i % 3)), scaled[i]) << i;
}

// An applier on the identity gives its builder's matrix by value (ScaleXY with sx = -2 gives
// -0.0 at +4 and +8); a signalling NaN in a copied row arrives as it was.
TEST_F(Mat3Test, AppliersOnTheIdentityGiveTheirBuildersMatrix) {
    const struct {
        GuestVa applier, builder;
        uint32_t f1, f2;
    } pairs[] = {{gva::Mat3ScaleXY, gva::Mat3SetScaleXY, fw(-2), fw(0.5f)},
                 {gva::Mat3ShearX, gva::Mat3SetShearX, fw(1.5f), 0},
                 {gva::Mat3ShearY, gva::Mat3SetShearY, fw(-3), 0},
                 {gva::Mat3TranslateXY, gva::Mat3SetTranslationXY, fw(4), fw(-6)}};
    for (const auto& p : pairs) {
        put_mat3(kRecA, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
        call_guest_v(p.applier, {kRecOut, kRecA, p.f1, p.f2});
        call_guest_v(p.builder, {kRecOut2, p.f1, p.f2});
        for (unsigned i = 0; i < 9; ++i)
            EXPECT_EQ(f(at(kRecOut, i / 3, i % 3)), f(at(kRecOut2, i / 3, i % 3))) << std::hex << p.applier << " " << i;
    }
    put_mat3(kRecA, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    call_guest_v(gva::Mat3ScaleXY, {kRecOut, kRecA, fw(-2), fw(1)});
    EXPECT_EQ(bits(kRecOut + 4), 0x80000000u);
    EXPECT_EQ(bits(kRecOut + 8), 0x80000000u);

    // ShearY with k = 0 and an infinity in row 0: NaN below it, rows 0 and 2 word for word
    put_mat3(kRecA, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    store32(at(kRecA, 0, 1), kInf);
    store32(at(kRecA, 2, 2), kSignallingNaN);
    call_guest_v(gva::Mat3ShearY, {kRecOut, kRecA, 0});
    EXPECT_TRUE(std::isnan(f(at(kRecOut, 1, 1))));
    EXPECT_EQ(f(at(kRecOut, 1, 0)), 4.0f);
    for (unsigned j = 0; j < 3; ++j) {
        EXPECT_EQ(bits(at(kRecOut, 0, j)), bits(at(kRecA, 0, j)));
        EXPECT_EQ(bits(at(kRecOut, 2, j)), bits(at(kRecA, 2, j)));
    }
}

// The rotation applier: rows 0 and 1 of R x m from one CosSinFast call, row 2 copied as words;
// in place the same nine floats (m's row 0 held in the frame).
TEST_F(Mat3Test, TheRotationApplier) {
    CosSinScript cos_sin;
    cos_sin.answer(0.28f, -0.96f);
    RandomOperands rnd(0x4D645);
    for (uint16_t control : {kPcSingle, kPcDouble}) {
        cpu.x87_control = control;
        const bool single = control == kPcSingle;
        for (int i = 0; i < 200; ++i) {
            uint32_t m[16];
            for (unsigned w = 0; w < 16; ++w) m[w] = in_block(w) ? rnd.value() : rnd.not_a_value();
            m[8] = kSignallingNaN;  // m[2][0], copied
            uint32_t want[9];
            const double c = 0.28f, s = -0.96f;
            for (unsigned j = 0; j < 3; ++j) {
                const double m0 = f32_from_bits(m[j]), m1 = f32_from_bits(m[4 + j]);
                want[j] = f32_bits(float(rnd1(rnd1(c * m0, single) - rnd1(s * m1, single), single)));
                want[3 + j] = f32_bits(float(rnd1(rnd1(s * m0, single) + rnd1(c * m1, single), single)));
                want[6 + j] = m[8 + j];
            }
            for (const GuestVa out : {kRecOut, kRecA}) {
                guest_write(kRecA, m, 64);
                fill_marker(kRecOut);
                call_guest_v(gva::Mat3Rotate, {out, kRecA, fw(1.2f)});
                for (unsigned e = 0; e < 9; ++e)
                    ASSERT_EQ(bits(at(out, e / 3, e % 3)), want[e]) << (out == kRecA ? "in place" : "apart") << " " << e;
                EXPECT_EQ(bits(out + 12), out == kRecA ? m[3] : kMarker + 3);
            }
        }
    }
    for (const auto& call : cos_sin.calls()) {
        EXPECT_EQ(call.angle, fw(1.2f));
        EXPECT_EQ(call.return_va, gva::Mat3Rotate);
    }
    EXPECT_EQ(cos_sin.calls().size(), 2u * 200 * 2);
}

// The vector forms read v.x and v.y first and pass them, as words, to their XY form once; the
// result is the XY form's bit for bit, also where v is out or m.
TEST_F(Mat3Test, VectorFormsPassTheTwoWordsOfVToTheirXYForm) {
    const struct {
        GuestVa form, xy;
        bool applier;
    } forms[] = {{gva::Mat3SetScale, gva::Mat3SetScaleXY, false},
                 {gva::Mat3Scale, gva::Mat3ScaleXY, true},
                 {gva::Mat3SetTranslation, gva::Mat3SetTranslationXY, false},
                 {gva::Mat3Translate, gva::Mat3TranslateXY, true}};
    for (const auto& fm : forms) {
        SCOPED_TRACE("form at " + std::to_string(fm.form));
        {
            std::vector<uint32_t> seen;
            ScopedFake xy(fm.xy, [&] {
                for (unsigned n = 0; n < (fm.applier ? 5u : 4u); ++n) seen.push_back(load32(cpu.esp + 4 * n));
                ret();
            });
            put_vec(kRecB, {2.5f, -0.0f});
            store32(kRecB + 8, kQuietNaN);
            if (fm.applier)
                call_guest_v(fm.form, {kRecOut, kRecA, kRecB});
            else
                call_guest_v(fm.form, {kRecOut, kRecB});
            ASSERT_EQ(xy.calls(), 1u);
            EXPECT_EQ(seen[0], fm.form);  // the caller's entry: no address after the call is known
            EXPECT_EQ(seen[1], kRecOut);
            if (fm.applier) {
                EXPECT_EQ(seen[2], kRecA);
            }
            EXPECT_EQ(seen[fm.applier ? 3 : 2], fw(2.5f));
            EXPECT_EQ(seen[fm.applier ? 4 : 3], 0x80000000u);
        }
        // real XY forms, v apart, v = out, v = m
        for (const GuestVa v : {kRecB, kRecOut, kRecA}) {
            put_mat3(kRecA, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
            fill_marker(kRecOut);
            put_vec(kRecB, {-1.5f, 3});
            put_vec(v, {-1.5f, 3});
            const uint32_t vx = bits(v), vy = bits(v + 4);
            if (fm.applier)
                call_guest_v(fm.xy, {kRecOut2, kRecA, vx, vy});
            else
                call_guest_v(fm.xy, {kRecOut2, vx, vy});
            put_mat3(kRecA, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
            put_vec(v, {-1.5f, 3});
            if (fm.applier)
                call_guest_v(fm.form, {kRecOut, kRecA, v});
            else
                call_guest_v(fm.form, {kRecOut, v});
            for (unsigned e = 0; e < 9; ++e)
                EXPECT_EQ(bits(at(kRecOut, e / 3, e % 3)), bits(at(kRecOut2, e / 3, e % 3))) << "v at " << v << " " << e;
        }
    }
}
}  // namespace
