#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/core/x87.h"
#include "tests/support/guest_window.h"
#include "tests/title/math/formula_reader.h"
#include "tests/title/math/math_fixture.h"
#include "tests/title/math/matrix_product_fixture.h"

GUEST_EXTERN(Mat3Adjugate, 0x05090E)
GUEST_EXTERN(Mat4Adjugate, 0x050B55)
GUEST_EXTERN(Mat4AffineAdjugate, 0x0515B9)
GUEST_EXTERN(MatMulCopy, 0x051E7D)
GUEST_EXTERN(Mat4Copy, 0x051F5B)
GUEST_EXTERN(Mat3Inverse, 0x052E79)
GUEST_EXTERN(Mat4Inverse, 0x052ED8)
GUEST_EXTERN(Mat4AffineInverse, 0x052F37)
GUEST_EXTERN(Mat4MulScalar3x3, 0x05DE63)
GUEST_EXTERN(Mat4MulScalar, 0x05DEED)
GUEST_EXTERN(Mat4MulScalarAffine, 0x05DFE0)

namespace {
constexpr uint32_t kOneBits = 0x3F800000u, kSignallingNaN = 0x7F800001u, kQuietNaN = 0x7FC00000u,
                   kInf = 0x7F800000u, kMarker = 0xA5A5A5A5u;

// ---------------------------------------------------------------------------------------
// The reference: each routine's steps as the formulas of its tables, evaluated as written
// (sums and differences left to right as bracketed, "-mRC*X" the negated element times X), every
// multiply, add and subtract rounded to single under single control, a held minor rounded when
// it is held, the elements of m read from the image as each step is taken and each element
// stored before the next step.
struct Step {
    const char* target;   // "outRC" an element of out; any other name a held minor
    const char* formula;  // mRC, held names, + - * ( ), or "0" for the word 0
};

class Reference {
public:
    // Reads m from `reads`, stores into `writes` (the same image on the direct path).
    Reference(WordImage& reads, WordImage& writes, GuestVa m, bool single)
        : reads_(reads), writes_(writes), m_(m), single_(single) {}

    // Runs the steps into T (an address of `writes`); a bare held name is stored as its word.
    void run(const std::vector<Step>& steps, GuestVa T) {
        for (const Step& s : steps) {
            const std::string target = s.target;
            if (std::strcmp(s.formula, "0") == 0) {
                store(target, T, 0);
                continue;
            }
            if (held_.count(s.formula)) {
                store(target, T, f32_bits(held_[s.formula]));
                continue;
            }
            FormulaReader reader([this](const std::string& name) { return value(name); }, single_);
            const double v = reader.eval(s.formula);
            if (target.rfind("out", 0) == 0)
                store(target, T, f32_bits(static_cast<float>(v)));
            else
                held_[target] = static_cast<float>(v);
        }
    }

private:
    void store(const std::string& target, GuestVa T, uint32_t word) {
        writes_.at(T + 16 * unsigned(target[3] - '0') + 4 * unsigned(target[4] - '0')) = word;
    }
    double value(const std::string& name) {
        if (name.size() == 3 && name[0] == 'm')
            return f32_from_bits(reads_.at(m_ + 16 * unsigned(name[1] - '0') + 4 * unsigned(name[2] - '0')));
        EXPECT_TRUE(held_.count(name)) << "no held minor " << name;
        return held_[name];
    }

    WordImage &reads_, &writes_;
    GuestVa m_;
    bool single_;
    std::map<std::string, float> held_;
};

// The steps of the three routines, in their order.
const std::vector<Step> kMat3Adjugate = {
    {"out00", "m11*m22 - m12*m21"}, {"out01", "m02*m21 - m01*m22"}, {"out02", "m01*m12 - m02*m11"},
    {"out10", "m12*m20 - m10*m22"}, {"out11", "m00*m22 - m02*m20"}, {"out12", "m02*m10 - m00*m12"},
    {"out20", "m10*m21 - m11*m20"}, {"out21", "m01*m20 - m00*m21"}, {"out22", "m00*m11 - m01*m10"},
};
const std::vector<Step> kMat4Adjugate = {
    {"A1", "m22*m33 - m23*m32"}, {"A2", "m13*m32 - m12*m33"}, {"A3", "m12*m23 - m13*m22"},
    {"A4", "m03*m32 - m02*m33"}, {"A5", "m02*m23 - m03*m22"}, {"A6", "m02*m13 - m03*m12"},
    {"out00", "(m11*A1 + m21*A2) + m31*A3"},
    {"out02", "(-m01*A2 + m11*A4) + m31*A6"},
    {"out11", "(m00*A1 + m20*A4) + m30*A5"},
    {"out13", "(m00*A3 - m10*A5) + m20*A6"},
    {"B1", "m21*m33 - m23*m31"}, {"B2", "m03*m31 - m01*m33"}, {"B3", "m01*m23 - m03*m21"},
    {"B4", "m13*m31 - m11*m33"}, {"B5", "m11*m23 - m13*m21"}, {"B6", "m01*m13 - m03*m11"},
    {"out01", "(m02*B1 + m22*B2) + m32*B3"},
    {"out03", "(m02*B5 - m12*B3) + m22*B6"},
    {"out20", "(m10*B1 + m20*B4) + m30*B5"},
    {"out22", "(-m00*B4 + m10*B2) + m30*B6"},
    {"C1", "m20*m33 - m23*m30"}, {"C2", "m10*m23 - m13*m20"}, {"C3", "m03*m30 - m00*m33"},
    {"C4", "m00*m13 - m03*m10"}, {"C5", "m13*m30 - m10*m33"}, {"C6", "m00*m23 - m03*m20"},
    {"out10", "(m12*C1 + m22*C5) + m32*C2"},
    {"out12", "(-m02*C5 + m12*C3) + m32*C4"},
    {"out21", "(m01*C1 + m21*C3) + m31*C6"},
    {"out23", "(m01*C2 - m11*C6) + m21*C4"},
    {"D1", "m12*m30 - m10*m32"},
    {"out30", "(m11*(m20*m32 - m22*m30) + m21*D1) + m31*(m10*m22 - m12*m20)"},
    {"out32", "(-m01*D1 + m11*(m02*m30 - m00*m32)) + m31*(m00*m12 - m02*m10)"},
    {"D2", "m01*m22 - m02*m21"},
    {"out31", "(m00*(m21*m32 - m22*m31) + m20*(m02*m31 - m01*m32)) + m30*D2"},
    {"out33", "(m00*(m11*m22 - m12*m21) - m10*D2) + m20*(m01*m12 - m02*m11)"},
};
const std::vector<Step> kMat4AffineAdjugate = {
    {"L1", "m22*m11 - m21*m12"},
    {"L2", "m21*m02"},
    {"L3", "m12*m01 - m11*m02"},
    {"out00", "L1"},
    {"out01", "L2 - m01*m22"},
    {"out02", "L3"},
    {"out33", "(m00*L1 - m10*(m22*m01 - L2)) + m20*L3"},
    {"out03", "(m02*(m23*m11 - m21*m13) - m12*(m23*m01 - m21*m03)) + m22*(m13*m01 - m11*m03)"},
    {"out10", "m20*m12 - m10*m22"},
    {"out11", "m22*m00 - m02*m20"},
    {"out12", "m10*m02 - m00*m12"},
    {"out13", "(m00*(m23*m12 - m22*m13) - m10*(m23*m02 - m22*m03)) + m20*(m13*m02 - m12*m03)"},
    {"out20", "m21*m10 - m11*m20"},
    {"out21", "m20*m01 - m00*m21"},
    {"out22", "m11*m00 - m01*m10"},
    {"out23", "(m01*(m23*m10 - m20*m13) - m11*(m23*m00 - m20*m03)) + m21*(m13*m00 - m10*m03)"},
    {"out30", "0"},
    {"out31", "0"},
    {"out32", "0"},
};

struct Adjugate {
    const char* name;
    GuestVa va;
    const std::vector<Step>* steps;
    GuestVa copy_routine, copy_return;
    bool block;  // only the nine floats of the 3x3 blocks
};
const Adjugate kAdjugates[] = {
    {"Mat3Adjugate", 0x05090E, &kMat3Adjugate, 0x051E7D, 0x050A2E, true},
    {"Mat4Adjugate", 0x050B55, &kMat4Adjugate, 0x051F5B, 0x0510D9, false},
    {"Mat4AffineAdjugate", 0x0515B9, &kMat4AffineAdjugate, 0x051F5B, 0x05185D, false},
};
void PrintTo(const Adjugate& a, std::ostream* os) { *os << a.name; }
const Adjugate& adjugate(GuestVa va) {
    for (const Adjugate& a : kAdjugates)
        if (a.va == va) return a;
    return kAdjugates[0];
}

constexpr GuestVa kImageBase = kRecA, kImageSize = 0x600;

// What the routine does to the image for (out, m): the temporary path (the steps into a copy of
// out, then the words it covers moved) when out is m, else the steps straight into out.
void reference_adjugate(const Adjugate& a, WordImage& mem, GuestVa out, GuestVa m, uint16_t control) {
    const bool single = (control & 0x300) == 0;
    if (out != m) return Reference(mem, mem, m, single).run(*a.steps, out);
    WordImage temporary{0, std::vector<uint32_t>(16)};
    Reference(mem, temporary, m, single).run(*a.steps, 0);
    for (unsigned i = 0; i < 16; ++i)
        if (!a.block || (i % 4 < 3 && i < 12)) mem.at(out + 4 * i) = temporary.at(4 * i);
}

class AdjugateTest : public MathTest {
protected:
    static void put(GuestVa va, const uint32_t (&m)[16]) { guest_write(va, m, 64); }
    static ::testing::AssertionResult matches_reference(const Adjugate& a, GuestVa out, GuestVa m, uint16_t control) {
        WordImage expected = WordImage::of_guest(kImageBase, kImageSize);
        reference_adjugate(a, expected, out, m, control);
        cpu.x87_control = control;
        cpu.ebx = 0xB0B0B0B0u;
        call_guest_v(a.va, {out, m});
        EXPECT_EQ(cpu.ebx, 0xB0B0B0B0u);
        std::string wrong;
        for (uint32_t i = 0; i < kImageSize / 4; ++i) {
            const GuestVa va = kImageBase + 4 * i;
            if (load32(va) == expected.words[i]) continue;
            // Which NaN an operation on two NaNs gives is the implementer's choice.
            if (std::isnan(f32_from_bits(load32(va))) && std::isnan(f32_from_bits(expected.words[i]))) continue;
            char msg[96];
            std::snprintf(msg, sizeof msg, "word at out%+d is 0x%08X, expected 0x%08X; ", int(va - out), load32(va),
                          expected.words[i]);
            wrong += msg;
        }
        if (wrong.empty()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << wrong;
    }
};

class EveryAdjugate : public AdjugateTest, public ::testing::WithParamInterface<Adjugate> {};

// Random matrices (out filled with garbage) against the reference under single and double
// control: apart, in place (the temporary) and overlapping at out = m + 4 on the direct path,
// where the store order decides what the later elements read.
TEST_P(EveryAdjugate, MatchesTheReferenceInEveryLayoutAndPrecision) {
    const Adjugate& a = GetParam();
    RandomOperands rnd(a.va);
    const struct {
        const char* what;
        GuestVa out, m;
    } layouts[] = {{"apart", kRecOut, kRecA}, {"out = m", kRecA, kRecA}, {"out = m + 4", kRecA + 4, kRecA}};
    for (uint16_t control : {kPcSingle, kPcDouble}) {
        for (const auto& l : layouts) {
            SCOPED_TRACE(std::string(l.what) + (control == kPcSingle ? ", single" : ", double"));
            for (int i = 0; i < 1000; ++i) {
                rnd.fill_garbage(kRecOut);
                rnd.fill_garbage(kRecA + 64);
                rnd.fill(kRecA, Form::kFull);
                ASSERT_TRUE(matches_reference(a, l.out, l.m, control)) << "matrix " << i;
            }
        }
    }
}

// out == m: the temporary, then one call of the copy routine with (out, temporary) and the
// routine's return address; bit for bit the separate result.
TEST_P(EveryAdjugate, InPlaceGoesThroughTheTemporaryAndOneCopy) {
    const Adjugate& a = GetParam();
    const GuestFn copy_routine = dispatch_lookup(a.copy_routine);
    GuestVa return_va = 0, dst = 0;
    ScopedFake counting(a.copy_routine, [&] {
        return_va = load32(cpu.esp);
        dst = load32(cpu.esp + 4);
        pass_on(copy_routine);
    });
    RandomOperands rnd(~a.va);
    for (uint16_t control : {kPcSingle, kPcDouble}) {
        rnd.fill(kRecA, Form::kFull);
        for (unsigned i = 0; i < 16; ++i) store32(kRecB + 4 * i, load32(kRecA + 4 * i));
        for (unsigned i = 0; i < 16; ++i) store32(kRecOut + 4 * i, load32(kRecA + 4 * i));
        cpu.x87_control = control;
        const unsigned before = counting.calls();
        call_guest_v(a.va, {kRecOut, kRecB});
        EXPECT_EQ(counting.calls(), before) << "no copy on the direct path";
        call_guest_v(a.va, {kRecA, kRecA});
        ASSERT_EQ(counting.calls(), before + 1);
        EXPECT_EQ(return_va, a.copy_return);
        EXPECT_EQ(dst, kRecA);
        for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(bits(kRecA + 4 * i), bits(kRecOut + 4 * i)) << "word " << i;
        ASSERT_EQ(counting.calls(), control == kPcSingle ? 1u : 2u);
    }
}

// The identity gives the identity and the zero matrix +0.0 everywhere (under both controls);
// only the affine form's row 3 is (0, 0, 0, det), which is 1 and 0 here too.
TEST_P(EveryAdjugate, TheIdentityAndTheZeroMatrix) {
    const Adjugate& a = GetParam();
    const uint32_t identity[16] = {kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits};
    const uint32_t zero[16] = {};
    for (uint16_t control : {kPcSingle, kPcDouble}) {
        cpu.x87_control = control;
        for (const auto* m : {&identity, &zero}) {
            put(kRecA, *m);
            for (unsigned i = 0; i < 16; ++i) store32(kRecOut + 4 * i, m == &zero ? kMarker : 0);
            call_guest_v(a.va, {kRecOut, kRecA});
            for (unsigned i = 0; i < 16; ++i) {
                const bool written = !a.block || (i % 4 < 3 && i < 12);
                const uint32_t want = !written ? (m == &zero ? kMarker : 0u) : (*m)[i];
                EXPECT_EQ(bits(kRecOut + 4 * i), want) << "word " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MatrixAdjugates, EveryAdjugate, ::testing::ValuesIn(kAdjugates),
                         [](const auto& info) { return std::string(info.param.name); });

// Diagonal matrices of small integers: diag(a, b, c, d) gives diag(bcd, acd, abd, abc) exactly,
// the 3x3 block diag(bc, ac, ab), the affine form diag(bc, ac, ab, abc).
TEST_F(AdjugateTest, DiagonalMatricesGiveTheProductsOfTheOtherDiagonalElements) {
    const float d[4] = {2, -3, 5, 7};
    uint32_t m[16] = {};
    for (unsigned i = 0; i < 4; ++i) m[5 * i] = fw(d[i]);
    put(kRecA, m);
    const struct {
        GuestVa va;
        float want[4];
    } rows[] = {{gva::Mat4Adjugate, {-105, 70, -42, -30}},
                {gva::Mat3Adjugate, {-15, 10, -6, 0}},
                {gva::Mat4AffineAdjugate, {-15, 10, -6, -30}}};
    for (const auto& row : rows) {
        for (unsigned i = 0; i < 16; ++i) store32(kRecOut + 4 * i, 0);
        call_guest_v(row.va, {kRecOut, kRecA});
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_EQ(f(kRecOut + 4 * i), i % 5 == 0 ? row.want[i / 5] : 0.0f) << adjugate(row.va).name << " " << i;
    }
}

// m out = det(m) I within rounding, and the zero matrix for a singular m (two equal rows).
TEST_F(AdjugateTest, TheProductWithTheMatrixIsTheDeterminantTimesTheIdentity) {
    RandomOperands rnd(0x31140);
    for (const Adjugate& a : kAdjugates) {
        const unsigned n = a.block ? 3 : 4;
        for (int i = 0; i < 50; ++i) {
            double m[4][4];
            for (unsigned r = 0; r < 4; ++r)
                for (unsigned c = 0; c < 4; ++c) m[r][c] = std::ldexp(double(int(rnd.value() % 2001) - 1000), -8);
            if (a.va == gva::Mat4AffineAdjugate) m[3][0] = m[3][1] = m[3][2] = 0, m[3][3] = 1;
            const bool singular = i % 5 == 0;
            if (singular)
                for (unsigned c = 0; c < 4; ++c) m[1][c] = m[0][c];
            for (unsigned r = 0; r < 4; ++r)
                for (unsigned c = 0; c < 4; ++c) guest_store<float>(kRecA + 16 * r + 4 * c, float(m[r][c]));
            call_guest_v(a.va, {kRecOut, kRecA});
            double det = 0;  // by the product itself: (m out)[0][0]
            for (unsigned k = 0; k < n; ++k) det += m[0][k] * f(kRecOut + 16 * k);
            for (unsigned r = 0; r < n; ++r) {
                for (unsigned c = 0; c < n; ++c) {
                    double p = 0, scale = 0;
                    for (unsigned k = 0; k < n; ++k) {
                        p += m[r][k] * f(kRecOut + 16 * k + 4 * c);
                        scale += std::fabs(m[r][k] * f(kRecOut + 16 * k + 4 * c));
                    }
                    const double want = r == c && !singular ? det : 0.0;
                    EXPECT_NEAR(p, want, 1e-5 * scale + 1e-30) << a.name << " " << r << "," << c << ", matrix " << i;
                }
            }
        }
    }
}

// The 3x3 form reads and writes only the nine floats of the blocks.
TEST_F(AdjugateTest, TheBlockFormLeavesTheBorderAlone) {
    RandomOperands rnd(0x3140);
    for (uint16_t control : {kPcSingle, kPcDouble}) {
        cpu.x87_control = control;
        rnd.fill(kRecA, Form::kRotation);  // NaN and infinities outside the block
        for (unsigned i = 0; i < 16; ++i) store32(kRecB + 4 * i, i % 4 < 3 && i < 12 ? load32(kRecA + 4 * i) : 0);
        for (unsigned i = 0; i < 16; ++i) store32(kRecOut + 4 * i, kMarker + i), store32(kRecOut2 + 4 * i, 0);
        call_guest_v(gva::Mat3Adjugate, {kRecOut, kRecA});
        call_guest_v(gva::Mat3Adjugate, {kRecOut2, kRecB});
        for (unsigned i = 0; i < 16; ++i) {
            if (i % 4 < 3 && i < 12)
                EXPECT_EQ(bits(kRecOut + 4 * i), bits(kRecOut2 + 4 * i)) << "word " << i;
            else
                EXPECT_EQ(bits(kRecOut + 4 * i), kMarker + i) << "word " << i;
        }
    }
}

// The affine form: row 3 of m never read; rows [I | t] give [I | -t] with 1.0 at (3, 3); a
// singular 3x3 part gives a zero at (3, 3) and nothing else happens; out(0, 0) and out(0, 2)
// are the words of the held minors L1 (ebp - 0xC) and L3 (ebp - 0x8), left in the dead frame.
TEST_F(AdjugateTest, TheAffineForm) {
    const uint32_t translation[16] = {kOneBits, 0, 0, fw(2.5f), 0, kOneBits, 0, fw(-4), 0, 0, kOneBits, fw(0.125f),
                                      kQuietNaN, kInf, kSignallingNaN, kQuietNaN};
    for (uint16_t control : {kPcSingle, kPcDouble}) {
        cpu.x87_control = control;
        put(kRecA, translation);
        const uint32_t entry_esp = cpu.esp - 12;
        call_guest_v(gva::Mat4AffineAdjugate, {kRecOut, kRecA});
        EXPECT_EQ(cpu.eax, kRecOut);
        EXPECT_EQ(cpu.ecx, kRecOut);
        EXPECT_EQ(cpu.edx, kRecOut);
        const float want[16] = {1, 0, 0, -2.5f, 0, 1, 0, 4, 0, 0, 1, -0.125f, 0, 0, 0, 1};
        for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(f(kRecOut + 4 * i), want[i]) << "word " << i;
        const GuestVa ebp = entry_esp - 4;
        EXPECT_EQ(bits(kRecOut + 0), load32(ebp - 0xC)) << "L1";
        EXPECT_EQ(bits(kRecOut + 8), load32(ebp - 0x8)) << "L3";

        // rows 0 and 1 alike: singular, (3, 3) a zero of either sign
        const uint32_t singular[16] = {fw(1), fw(2), fw(3), fw(4), fw(1), fw(2), fw(3), fw(5), fw(7), fw(-1), fw(0.5f),
                                       fw(9), kQuietNaN, kQuietNaN, kQuietNaN, kQuietNaN};
        put(kRecA, singular);
        call_guest_v(gva::Mat4AffineAdjugate, {kRecOut, kRecA});
        EXPECT_EQ(bits(kRecOut + 60) & 0x7FFFFFFFu, 0u);
    }
}

// ---------------------------------------------------------------------------------------
// Scalings, one table: the range scaled in row order, what stays, row 3 of the affine form, and
// eax, ecx, edx at return ('o' out, 'i' in, 's' the bits of s).
struct Scaling {
    const char* name;
    GuestVa va;
    unsigned rows, columns;  // the scaled range
    bool affine_row3;        // row 3 set to (0, 0, 0, s)
    char eax, ecx, edx;
};
const Scaling kScalings[] = {
    {"Mat4MulScalar3x3", 0x05DE63, 3, 3, false, 'o', 'i', 'o'},
    {"Mat4MulScalar", 0x05DEED, 4, 4, false, 'i', 'o', 'o'},
    {"Mat4MulScalarAffine", 0x05DFE0, 3, 4, true, 'o', 's', 'o'},
};

TEST_F(AdjugateTest, Scalings) {
    RandomOperands rnd(0x34104);
    for (const Scaling& sc : kScalings) {
        const auto scaled = [&](unsigned i) { return i / 4 < sc.rows && i % 4 < sc.columns; };
        const auto reg = [&](char which, GuestVa out, GuestVa in, uint32_t s) {
            return which == 'o' ? out : which == 'i' ? in : s;
        };
        for (uint16_t control : {kPcSingle, kPcDouble}) {
            SCOPED_TRACE(std::string(sc.name) + (control == kPcSingle ? ", single" : ", double"));
            cpu.x87_control = control;
            for (const uint32_t s : {fw(-1.75f), fw(3e-20f), fw(1.0f), fw(0.0f), fw(-0.0f)}) {
                // in: values where scaled, garbage elsewhere; out: markers
                for (unsigned i = 0; i < 16; ++i) {
                    store32(kRecA + 4 * i, scaled(i) ? rnd.value() : rnd.not_a_value());
                    store32(kRecOut + 4 * i, kMarker + i);
                }
                store32(kRecA + 4, 0x80000000u);
                store32(kRecA + 16, kInf);
                const uint32_t ebx = cpu.ebx;
                call_guest_v(sc.va, {kRecOut, kRecA, s});
                EXPECT_EQ(cpu.eax, reg(sc.eax, kRecOut, kRecA, s));
                EXPECT_EQ(cpu.ecx, reg(sc.ecx, kRecOut, kRecA, s));
                EXPECT_EQ(cpu.edx, reg(sc.edx, kRecOut, kRecA, s));
                EXPECT_EQ(cpu.ebx, ebx);
                for (unsigned i = 0; i < 16; ++i) {
                    const uint32_t got = bits(kRecOut + 4 * i);
                    if (scaled(i)) {
                        const float want = f(kRecA + 4 * i) * f32_from_bits(s);
                        if (std::isnan(want))
                            EXPECT_TRUE(std::isnan(f32_from_bits(got))) << "element " << i;
                        else
                            EXPECT_EQ(got, f32_bits(want)) << "element " << i;
                    } else if (sc.affine_row3 && i >= 12) {
                        EXPECT_EQ(got, i == 15 ? s : 0u) << "element " << i;
                    } else {
                        EXPECT_EQ(got, kMarker + i) << "element " << i << " left alone";
                    }
                }
                if (s == fw(1.0f)) {
                    EXPECT_EQ(bits(kRecOut + 4), 0x80000000u) << "-0.0 kept";
                    EXPECT_EQ(bits(kRecOut + 16), kInf) << "infinity kept";
                }
                if (s == fw(0.0f)) {
                    EXPECT_TRUE(std::isnan(f(kRecOut + 16))) << "0 times infinity";
                }

                // in place: the same words
                for (unsigned i = 0; i < 16; ++i) store32(kRecOut2 + 4 * i, bits(kRecOut + 4 * i));
                for (unsigned i = 0; i < 16; ++i)
                    if (!scaled(i) && !(sc.affine_row3 && i >= 12)) store32(kRecA + 4 * i, kMarker + i);
                call_guest_v(sc.va, {kRecA, kRecA, s});
                for (unsigned i = 0; i < 16; ++i)
                    EXPECT_EQ(bits(kRecA + 4 * i), bits(kRecOut2 + 4 * i)) << "in place, element " << i;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// The inversions end to end on the real determinant, adjugate and scaling.
class InversionTest : public AdjugateTest {
protected:
    // A rotation (a unit quaternion's matrix) with no zero element, rows at +0, +16, +32.
    static void rotation(double q0, double q1, double q2, double q3, double (&r)[3][3]) {
        const double n = std::sqrt(q0 * q0 + q1 * q1 + q2 * q2 + q3 * q3);
        const double w = q0 / n, x = q1 / n, y = q2 / n, z = q3 / n;
        const double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                                {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                                {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
        std::memcpy(r, m, sizeof m);
    }
};

TEST_F(InversionTest, Mat4InverseTimesTheMatrixIsTheIdentity) {
    RandomOperands rnd(0x32103);
    for (uint16_t control : {kPcSingle, kPcDouble}) {
        cpu.x87_control = control;
        for (int i = 0; i < 100; ++i) {
            // diagonally dominant: well conditioned
            for (unsigned e = 0; e < 16; ++e)
                guest_store<float>(kRecA + 4 * e, (e % 5 == 0 ? 4.0f : 0.0f) + float(int(rnd.value() % 2001) - 1000) / 1000);
            EXPECT_EQ(call_guest(gva::Mat4Inverse, {kRecOut, kRecA}), 1u);
            for (unsigned r = 0; r < 4; ++r)
                for (unsigned c = 0; c < 4; ++c) {
                    double p = 0;
                    for (unsigned k = 0; k < 4; ++k) p += double(f(kRecOut + 16 * r + 4 * k)) * f(kRecA + 16 * k + 4 * c);
                    EXPECT_NEAR(p, r == c ? 1.0 : 0.0, 1e-5) << r << "," << c << ", matrix " << i;
                }
            // in place: the same words
            for (unsigned e = 0; e < 16; ++e) store32(kRecB + 4 * e, bits(kRecA + 4 * e));
            EXPECT_EQ(call_guest(gva::Mat4Inverse, {kRecB, kRecB}), 1u);
            for (unsigned e = 0; e < 16; ++e) EXPECT_EQ(bits(kRecB + 4 * e), bits(kRecOut + 4 * e)) << "in place " << e;
        }
    }
}

TEST_F(InversionTest, Mat4AffineInverseOfARotationAndTranslation) {
    RandomOperands rnd(0x32104);
    for (uint16_t control : {kPcSingle, kPcDouble}) {
        cpu.x87_control = control;
        for (int i = 0; i < 50; ++i) {
            double R[3][3], t[3];
            rotation(1 + (rnd.value() % 100) / 50.0, (rnd.value() % 100) / 40.0 - 1, (rnd.value() % 100) / 60.0 + 0.1,
                     (rnd.value() % 100) / 70.0 - 0.5, R);
            for (double& v : t) v = (int(rnd.value() % 2001) - 1000) / 100.0;
            for (unsigned r = 0; r < 3; ++r) {
                for (unsigned c = 0; c < 3; ++c) guest_store<float>(kRecA + 16 * r + 4 * c, float(R[r][c]));
                guest_store<float>(kRecA + 16 * r + 12, float(t[r]));
            }
            for (unsigned c = 0; c < 4; ++c) store32(kRecA + 48 + 4 * c, kQuietNaN);  // never read
            EXPECT_EQ(call_guest(gva::Mat4AffineInverse, {kRecOut, kRecA}), 1u);
            double det = 0;
            for (unsigned c = 0; c < 3; ++c)
                det += R[0][c] * (R[1][(c + 1) % 3] * R[2][(c + 2) % 3] - R[1][(c + 2) % 3] * R[2][(c + 1) % 3]);
            for (unsigned r = 0; r < 3; ++r) {
                double minus_rt = 0;
                for (unsigned c = 0; c < 3; ++c) {
                    EXPECT_NEAR(f(kRecOut + 16 * r + 4 * c), R[c][r], 1e-5) << r << "," << c;
                    minus_rt -= R[c][r] * t[c];
                }
                EXPECT_NEAR(f(kRecOut + 16 * r + 12), minus_rt, 1e-4) << r << ",3";
            }
            for (unsigned c = 0; c < 3; ++c) EXPECT_EQ(bits(kRecOut + 48 + 4 * c), 0u);
            EXPECT_NEAR(f(kRecOut + 60), 1.0 / det, 1e-5);
        }
    }
}

TEST_F(InversionTest, Mat3InverseLeavesTheBorderAndWorksInPlace) {
    const float m[16] = {2, 1, 0, 99, 1, 3, 1, 99, 0, 1, 4, 99, 99, 99, 99, 99};
    guest_write(kRecA, m, 64);
    guest_write(kRecB, m, 64);
    for (unsigned i = 0; i < 16; ++i) store32(kRecOut + 4 * i, kMarker + i);
    EXPECT_EQ(call_guest(gva::Mat3Inverse, {kRecOut, kRecA}), 1u);
    for (unsigned i = 0; i < 16; ++i) {
        if (i % 4 == 3 || i >= 12) {
            EXPECT_EQ(bits(kRecOut + 4 * i), kMarker + i) << "element " << i;
        }
    }
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c) {
            double p = 0;
            for (unsigned k = 0; k < 3; ++k) p += double(m[4 * r + k]) * f(kRecOut + 16 * k + 4 * c);
            EXPECT_NEAR(p, r == c ? 1.0 : 0.0, 1e-6) << r << "," << c;
        }
    EXPECT_EQ(call_guest(gva::Mat3Inverse, {kRecB, kRecB}), 1u);
    for (unsigned i = 0; i < 16; ++i) {
        if (i % 4 < 3 && i < 12) {
            EXPECT_EQ(bits(kRecB + 4 * i), bits(kRecOut + 4 * i)) << "in place " << i;
        } else {
            EXPECT_EQ(f(kRecB + 4 * i), 99.0f) << "in place " << i;
        }
    }
}

// A determinant that is not zero but has no float reciprocal (its float is 0.0, or a denormal
// whose reciprocal overflows) answers as singular: eax = 0, out as it was, neither the adjugate
// nor the scaling called. A NaN determinant still answers 1.
TEST_F(InversionTest, ADeterminantWithoutAFloatReciprocalIsSingular) {
    const struct {
        GuestVa inverse, adjugate, scaling;
    } inversions[] = {{gva::Mat3Inverse, gva::Mat3Adjugate, gva::Mat4MulScalar3x3},
                      {gva::Mat4Inverse, gva::Mat4Adjugate, gva::Mat4MulScalar},
                      {gva::Mat4AffineInverse, gva::Mat4AffineAdjugate, gva::Mat4MulScalarAffine}};
    for (const auto& inv : inversions) {
        const GuestFn real_adjugate = dispatch_lookup(inv.adjugate), real_scaling = dispatch_lookup(inv.scaling);
        ScopedFake adjugate(inv.adjugate, [&] { pass_on(real_adjugate); });
        ScopedFake scaling(inv.scaling, [&] { pass_on(real_scaling); });
        for (uint16_t control : {kPcSingle, kPcDouble}) {
            cpu.x87_control = control;
            // d^3 (3x3) or d^4 (4x4): 1e-13 gives a determinant far below the float range, 1e-10
            // (3x3: 1e-14) a float denormal, 1e-13 in the 3x3 forms 1e-39, also a denormal.
            for (const float d : {1e-13f, 1e-10f, 3e-14f}) {
                char what[64];
                std::snprintf(what, sizeof what, "d = %g, %s", d, control == kPcSingle ? "single" : "double");
                SCOPED_TRACE(what);
                uint32_t m[16] = {};
                for (unsigned i = 0; i < 4; ++i) m[5 * i] = fw(d);
                put(kRecA, m);
                for (unsigned i = 0; i < 16; ++i) store32(kRecOut + 4 * i, kMarker + i);
                const double det = double(d) * d * d * (inv.inverse == gva::Mat4Inverse ? d : 1.0);
                const bool has_reciprocal = std::isfinite(1.0f / float(det));
                const unsigned before = adjugate.calls() + scaling.calls();
                EXPECT_EQ(call_guest(inv.inverse, {kRecOut, kRecA}), has_reciprocal ? 1u : 0u);
                if (has_reciprocal) continue;
                EXPECT_EQ(adjugate.calls() + scaling.calls(), before);
                for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(bits(kRecOut + 4 * i), kMarker + i);
            }
            // a NaN determinant: 1, NaN elements
            uint32_t m[16] = {kQuietNaN, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits};
            put(kRecA, m);
            EXPECT_EQ(call_guest(inv.inverse, {kRecOut, kRecA}), 1u);
            EXPECT_TRUE(std::isnan(f(kRecOut + 20)));
        }
    }
}
}  // namespace
