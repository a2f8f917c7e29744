#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/core/x87.h"
#include "tests/support/guest_window.h"
#include "tests/title/math/math_fixture.h"
#include "tests/title/math/matrix_product_fixture.h"

GUEST_EXTERN(Mat4MulVec4KeepW, 0x04DC74)
GUEST_EXTERN(Mat4TransformVectorKeepW, 0x04E31A)
GUEST_EXTERN(Mat4GetColumn0, 0x04E4D4)
GUEST_EXTERN(Mat4GetColumn3, 0x04E2F2)
GUEST_EXTERN(Mat4MulUnitX, 0x04DEA3)
GUEST_EXTERN(Mat4MulUnitY, 0x04DEDC)
GUEST_EXTERN(Mat4TransformVec4, 0x04F3DE)
GUEST_EXTERN(Mat4TransformPointNoZ, 0x04F8E0)
GUEST_EXTERN(Mat4TransformPoint, 0x04FA2B)
GUEST_EXTERN(Mat4GetRow3, 0x04FB76)
GUEST_EXTERN(MatMulVecNoZ, 0x0500A0)

namespace {
constexpr uint32_t kOneBits = 0x3F800000u, kSignallingNaN = 0x7F800001u,
                   kInf = 0x7F800000u, kMarker = 0xA5A5A5A5u;

// A transform described by what it does: output i reads row i of m (column convention) or
// column i (row convention), three products of x, y, z, then the fourth term; what out.w gets;
// whether out.z is written; the vector by address or by value.
enum class Conv { kColumn, kRow };
enum class Term { kNone, kTranslation, kWTimes };
enum class W { kUntouched, kOne, kKept, kM33, kFormed };
struct VectorRoutine {
    const char* name;
    GuestVa va;
    Conv conv;
    Term fourth;
    W w;
    bool writes_z;
    bool by_value;
};
void PrintTo(const VectorRoutine& r, std::ostream* os) { *os << r.name; }

constexpr Conv kCol = Conv::kColumn, kRow = Conv::kRow;
constexpr Term kNone = Term::kNone, kTrans = Term::kTranslation, kWTimes = Term::kWTimes;
const VectorRoutine kRoutines[] = {
    {"MatMulVec", 0x04E1A7, kCol, kTrans, W::kUntouched, true, false},
    {"MatMulVec_0501EB", 0x0501EB, kCol, kTrans, W::kUntouched, true, false},
    {"MatMulVecW1", 0x04DF50, kCol, kTrans, W::kOne, true, false},
    {"MatMulVecNoZW1", 0x04E0B0, kCol, kTrans, W::kOne, false, false},
    {"Mat4MulVec4KeepW", 0x04DC74, kCol, kWTimes, W::kKept, true, false},
    {"Mat4MulVec4KeepWXYZW", 0x04DE07, kCol, kWTimes, W::kKept, true, true},
    {"Mat4TransformVectorKeepW", 0x04E31A, kRow, kNone, W::kKept, true, false},
    {"Mat4TransformVectorKeepW_04E8AE", 0x04E8AE, kRow, kNone, W::kKept, true, false},
    {"Mat4TransformVectorKeepWXYZW", 0x04E459, kRow, kNone, W::kKept, true, true},
    {"Mat4TransformVectorKeepWXYZW_04E9ED", 0x04E9ED, kRow, kNone, W::kKept, true, true},
    {"Mat4TransformVectorW1", 0x04E54B, kRow, kNone, W::kOne, true, false},
    {"Mat4TransformVectorNoZW1", 0x04E686, kRow, kNone, W::kOne, false, false},
    // a fourth output
    {"Mat4TransformVectorW33", 0x04EADF, kRow, kNone, W::kM33, true, false},
    {"Mat4TransformVectorNoZW33", 0x04EC1E, kRow, kNone, W::kM33, false, false},
    {"Mat4MulVectorKeepW", 0x04EE4A, kCol, kNone, W::kKept, true, false},
    {"Mat4MulVectorKeepWXYZW", 0x04EF89, kCol, kNone, W::kKept, true, true},
    {"Mat4MulVectorW1", 0x04F07B, kCol, kNone, W::kOne, true, false},
    {"Mat4MulVectorNoZW1", 0x04F1B6, kCol, kNone, W::kOne, false, false},
    {"Mat4TransformVec4", 0x04F3DE, kRow, kWTimes, W::kFormed, true, false},
    {"Mat4TransformVec4XYZW", 0x04F5C7, kRow, kWTimes, W::kFormed, true, true},
    {"Mat4TransformPointW", 0x04F737, kRow, kTrans, W::kFormed, true, false},
    {"Mat4TransformPointNoZ", 0x04F8E0, kRow, kTrans, W::kFormed, false, false},
    {"Mat4TransformPoint", 0x04FA2B, kRow, kTrans, W::kUntouched, true, false},
    {"Mat4MulVec4", 0x04FB9E, kCol, kWTimes, W::kFormed, true, false},
    {"Mat4MulVec4XYZW", 0x04FD87, kCol, kWTimes, W::kFormed, true, true},
    {"MatMulVecW", 0x04FEF7, kCol, kTrans, W::kFormed, true, false},
    {"MatMulVecNoZ", 0x0500A0, kCol, kTrans, W::kFormed, false, false},
};

// Matrix word index of element k of output i.
unsigned element(const VectorRoutine& r, unsigned i, unsigned k) { return r.conv == kCol ? 4 * i + k : 4 * k + i; }
unsigned outputs_formed(const VectorRoutine& r) { return r.w == W::kFormed ? 4 : 3; }
bool writes_output(const VectorRoutine& r, unsigned i) { return i < 2 || (i == 2 && r.writes_z) || i == 3; }

// The words the routine reads: of m (16) and of v (4).
void reads(const VectorRoutine& r, bool (&m)[16], bool (&v)[4]) {
    for (bool& b : m) b = false;
    for (unsigned k = 0; k < 4; ++k) v[k] = k < 3 || r.fourth == kWTimes || r.w == W::kKept;
    for (unsigned i = 0; i < outputs_formed(r); ++i) {
        if (!writes_output(r, i)) continue;
        for (unsigned k = 0; k < (r.fourth == kNone ? 3u : 4u); ++k) m[element(r, i, k)] = true;
    }
    if (r.w == W::kM33) m[15] = true;
}

// What the routine leaves in out's four words: ((p0 + p1) + p2) then the fourth term, every
// product and sum rounded under single control.
void reference(const VectorRoutine& r, const uint32_t (&m)[16], const uint32_t (&v)[4], uint32_t (&out)[4],
               bool single) {
    const auto rnd = [single](double x) { return single ? round_to_single(x) : x; };
    const auto e = [&](unsigned w) { return double(f32_from_bits(m[w])); };
    const auto f = [&](unsigned k) { return double(f32_from_bits(v[k])); };
    for (unsigned i = 0; i < outputs_formed(r); ++i) {
        if (!writes_output(r, i)) continue;
        double sum = rnd(rnd(f(0) * e(element(r, i, 0))) + rnd(f(1) * e(element(r, i, 1))));
        sum = rnd(sum + rnd(f(2) * e(element(r, i, 2))));
        if (r.fourth == kTrans) sum = rnd(sum + e(element(r, i, 3)));
        if (r.fourth == kWTimes) sum = rnd(sum + rnd(f(3) * e(element(r, i, 3))));
        out[i] = f32_bits(static_cast<float>(sum));
    }
    if (r.w == W::kOne) out[3] = kOneBits;
    if (r.w == W::kKept) out[3] = v[3];
    if (r.w == W::kM33) out[3] = m[15];
}

class VectorTransformTest : public MathTest {
protected:
    // The call with v at v_va (its four words by value where the routine takes them so).
    static void transform(const VectorRoutine& r, GuestVa out, GuestVa m, GuestVa v) {
        if (r.by_value)
            call_guest_v(r.va, {out, m, load32(v), load32(v + 4), load32(v + 8), load32(v + 12)});
        else
            call_guest_v(r.va, {out, m, v});
    }
};

class EveryVectorRoutine : public VectorTransformTest, public ::testing::WithParamInterface<VectorRoutine> {};

// Random m and v (NaN and infinity patterns in every word the routine does not read, markers
// in out) against the reference under both controls: out apart, out = v (by address), out = m.
TEST_P(EveryVectorRoutine, MatchesTheReferenceInEveryLayout) {
    const VectorRoutine& r = GetParam();
    RandomOperands rnd(r.va);
    bool m_read[16], v_read[4];
    reads(r, m_read, v_read);
    for (uint16_t control : {kPcSingle, kPcDouble}) {
        cpu.x87_control = control;
        for (int n = 0; n < 1000; ++n) {
            uint32_t m[16], v[4];
            for (unsigned w = 0; w < 16; ++w) m[w] = m_read[w] ? rnd.value() : rnd.not_a_value();
            for (unsigned w = 0; w < 4; ++w) v[w] = v_read[w] ? rnd.value() : rnd.not_a_value();
            const struct {
                const char* what;
                GuestVa out;
            } layouts[] = {{"apart", kRecOut}, {"out = v", kRecB}, {"out = m", kRecA}};
            for (const auto& l : layouts) {
                if (r.by_value && l.out == kRecB) continue;
                guest_write(kRecA, m, 64);
                guest_write(kRecB, v, 16);
                for (unsigned w = 0; w < 4; ++w) store32(kRecOut + 4 * w, kMarker + w);
                uint32_t want[4];
                for (unsigned w = 0; w < 4; ++w) want[w] = load32(l.out + 4 * w);
                reference(r, m, v, want, control == kPcSingle);
                transform(r, l.out, kRecA, kRecB);
                for (unsigned w = 0; w < 4; ++w)
                    ASSERT_EQ(bits(l.out + 4 * w), want[w]) << l.what << ", word " << w << ", case " << n;
                if (l.out != kRecA) {
                    for (unsigned w = 0; w < 16; ++w) ASSERT_EQ(bits(kRecA + 4 * w), m[w]) << "m is not written";
                }
            }
        }
    }
}

// Inputs where every output differs between single and double control: ((1 + 2^-23) + 2^-25)
// + 2^-25 stays 1 + 2^-23 when each sum is rounded and ties to 1 + 2^-22 when only the store is.
TEST_P(EveryVectorRoutine, SingleAndDoubleControlStoreDifferentFloats) {
    const VectorRoutine& r = GetParam();
    const uint32_t a = 0x3F800001u, b = f32_bits(std::ldexp(1.0f, -25));
    uint32_t m[16], v[4] = {kOneBits, kOneBits, kOneBits, kOneBits};
    for (unsigned w = 0; w < 16; ++w) {
        const unsigned k = r.conv == kCol ? w % 4 : w / 4;  // the term this element serves
        m[w] = k == 0 ? a : k == 3 ? 0 : b;
    }
    guest_write(kRecA, m, 64);
    guest_write(kRecB, v, 16);
    for (uint16_t control : {kPcSingle, kPcDouble}) {
        cpu.x87_control = control;
        uint32_t want[4] = {kMarker, kMarker, kMarker, kMarker};
        for (unsigned w = 0; w < 4; ++w) store32(kRecOut + 4 * w, kMarker);
        reference(r, m, v, want, control == kPcSingle);
        EXPECT_EQ(want[0], control == kPcSingle ? a : 0x3F800002u);
        transform(r, kRecOut, kRecA, kRecB);
        for (unsigned w = 0; w < 4; ++w) EXPECT_EQ(bits(kRecOut + 4 * w), want[w]) << "word " << w;
    }
}

// v.w (or the argument w) or m[3][3] reaches out.w as a word; a signalling NaN in v.x reaches
// out.x quiet.
TEST_P(EveryVectorRoutine, WordsPassAndSignallingNaNsThroughArithmeticComeOutQuiet) {
    const VectorRoutine& r = GetParam();
    const float identity[16] = {1, 0, 0, 2, 0, 1, 0, 3, 0, 0, 1, 4, 5, 6, 7, 1};
    for (const uint32_t odd : {kSignallingNaN, 0xFFC01234u, 0x80000000u}) {
        guest_write(kRecA, identity, 64);
        store32(kRecA + 60, odd);
        const uint32_t v[4] = {kSignallingNaN, fw(1), fw(2), odd};
        guest_write(kRecB, v, 16);
        transform(r, kRecOut, kRecA, kRecB);
        EXPECT_TRUE(std::isnan(f(kRecOut)));
        EXPECT_TRUE(bits(kRecOut) & 0x00400000u) << "quiet";
        if (r.w == W::kKept || r.w == W::kM33) {
            EXPECT_EQ(bits(kRecOut + 12), odd);
        }
    }
}

// The two registers above TOP afterwards hold what the steps of the last output formed left
// there, as on the x87: its sum, and above it its last product (popped, kept in its register).
// Random operands take single control's float path and its results outside the single range.
TEST_P(EveryVectorRoutine, LeavesTheLastSumAndProductInTheRegistersAboveTop) {
    const VectorRoutine& r = GetParam();
    RandomOperands rnd(r.va + 1);
    bool m_read[16], v_read[4];
    reads(r, m_read, v_read);
    unsigned last = 0;
    for (unsigned i = 0; i < outputs_formed(r); ++i)
        if (writes_output(r, i)) last = i;
    for (uint16_t control : {kPcSingle, kPcDouble}) {
        cpu.x87_control = control;
        const auto round = [&](double x) { return control == kPcSingle ? round_to_single(x) : x; };
        for (int n = 0; n < 300; ++n) {
            uint32_t m[16], v[4];
            for (unsigned w = 0; w < 16; ++w) m[w] = m_read[w] ? rnd.value() : rnd.not_a_value();
            for (unsigned w = 0; w < 4; ++w) v[w] = v_read[w] ? rnd.value() : rnd.not_a_value();
            guest_write(kRecA, m, 64);
            guest_write(kRecB, v, 16);
            const auto e = [&](unsigned k) { return double(f32_from_bits(m[element(r, last, k)])); };
            const auto x = [&](unsigned k) { return double(f32_from_bits(v[k])); };
            double product = round(x(0) * e(0));
            double sum = product;
            for (unsigned k = 1; k < (r.fourth == kWTimes ? 4u : 3u); ++k) {
                product = round(x(k) * e(k));
                sum = round(sum + product);
            }
            if (r.fourth == kTrans) sum = round(sum + e(3));
            transform(r, kRecOut, kRecA, kRecB);
            const double above[2] = {cpu.x87_regs[(cpu.x87_top - 1) & 7], cpu.x87_regs[(cpu.x87_top - 2) & 7]};
            const double want[2] = {sum, product};
            for (int j = 0; j < 2; ++j) {
                if (std::isnan(want[j])) {
                    EXPECT_TRUE(std::isnan(above[j])) << "register " << j << ", case " << n;
                } else {
                    uint64_t a, w;
                    std::memcpy(&a, &above[j], 8);
                    std::memcpy(&w, &want[j], 8);
                    ASSERT_EQ(a, w) << "register " << j << ", case " << n << ", control " << control;
                }
            }
        }
    }
}

// Under single control, operands whose every float a sum reads is zero or of a magnitude from
// 2^-40 to 2^40 take the vector form of the outputs; a float just outside sends the call to the
// scalar steps. Both against the reference, and the vector form against the scalar steps on the
// same operands, registers above TOP included: an out just above the callee's arguments (the
// caller's stack, which nothing reads) takes the scalar steps and gives the same stores.
TEST_P(EveryVectorRoutine, ModestOperandsFormTheOutputsInLanesAsTheStepsDo) {
    const VectorRoutine& r = GetParam();
    std::mt19937 rng(r.va * 5u + 3);
    constexpr uint32_t kEnds[] = {0x53800000u, 0xD3800000u, 0x2B800000u, 0xAB800000u, 0x80000000u, 0u};
    constexpr uint32_t kPast[] = {0x53800001u, 0xAB7FFFFFu, 0x00000001u, kInf, 0x7FC00000u};
    const auto modest = [&]() -> uint32_t {
        const uint32_t x = rng();
        if (x % 16 == 0) return kEnds[(x >> 4) % 6];
        return (x & 0x80000000u) | ((87 + (x >> 8) % 80) << 23) | (uint32_t(rng()) & 0x7FFFFFu);
    };
    bool m_read[16], v_read[4];
    reads(r, m_read, v_read);
    cpu.x87_control = kPcSingle;
    const auto above_top = [] {
        return std::vector<double>{cpu.x87_regs[(cpu.x87_top - 1) & 7], cpu.x87_regs[(cpu.x87_top - 2) & 7]};
    };
    for (int n = 0; n < 300; ++n) {
        uint32_t m[16], v[4];
        const int odd = n % 4 == 3 ? int(rng() % 20) : -1;  // one word in 20: m's 16, then v's 4
        for (unsigned w = 0; w < 16; ++w) m[w] = !m_read[w] ? 0x7FC00000u : int(w) == odd ? kPast[rng() % 5] : modest();
        for (unsigned w = 0; w < 4; ++w) v[w] = !v_read[w] ? 0x7FC00000u : int(w) + 16 == odd ? kPast[rng() % 5] : modest();
        for (const GuestVa out : {kRecOut, kRecB}) {
            if (r.by_value && out == kRecB) continue;
            guest_write(kRecA, m, 64);
            guest_write(kRecB, v, 16);
            for (unsigned w = 0; w < 4; ++w) store32(kRecOut + 4 * w, kMarker + w);
            uint32_t want[4];
            for (unsigned w = 0; w < 4; ++w) want[w] = load32(out + 4 * w);
            reference(r, m, v, want, true);
            transform(r, out, kRecA, kRecB);
            for (unsigned w = 0; w < 4; ++w) ASSERT_EQ(bits(out + 4 * w), want[w]) << "word " << w << ", case " << n;
        }
        guest_write(kRecB, v, 16);
        for (unsigned w = 0; w < 4; ++w) store32(kRecOut + 4 * w, kMarker + w);
        transform(r, kRecOut, kRecA, kRecB);
        const std::vector<double> lanes = above_top();
        const GuestVa stack_out = cpu.esp;
        for (unsigned w = 0; w < 4; ++w) store32(stack_out + 4 * w, kMarker + w);
        transform(r, stack_out, kRecA, kRecB);
        for (unsigned w = 0; w < 4; ++w) ASSERT_EQ(bits(stack_out + 4 * w), bits(kRecOut + 4 * w)) << "word " << w;
        EXPECT_EQ(std::memcmp(above_top().data(), lanes.data(), 16), 0) << "the registers above TOP, case " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(VectorTransforms, EveryVectorRoutine, ::testing::ValuesIn(kRoutines),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Read-outs and unit images, one table over both addresses of each.
struct ColumnRoutine {
    const char* name;
    GuestVa va[2];
    unsigned column;
    bool image;  // the column plus column 3, else the column's words
};
const ColumnRoutine kColumnRoutines[] = {
    {"Mat4GetColumn0", {0x04E4D4, 0x04F004}, 0, false}, {"Mat4GetColumn1", {0x04E4FB, 0x04F02B}, 1, false},
    {"Mat4GetColumn2", {0x04E523, 0x04F053}, 2, false}, {"Mat4GetColumn3", {0x04E2F2, 0x050336}, 3, false},
    {"Mat4MulUnitX", {0x04DEA3, 0x04FE4A}, 0, true},    {"Mat4MulUnitY", {0x04DEDC, 0x04FE83}, 1, true},
    {"Mat4MulUnitZ", {0x04DF16, 0x04FEBD}, 2, true},
};

TEST_F(VectorTransformTest, ColumnReadOutsAndUnitImages) {
    RandomOperands rnd(0x31112);
    for (const ColumnRoutine& cr : kColumnRoutines) {
        for (const GuestVa va : cr.va) {
            for (uint16_t control : {kPcSingle, kPcDouble}) {
                SCOPED_TRACE(std::string(cr.name) + " at " + std::to_string(va) +
                             (control == kPcSingle ? ", single" : ", double"));
                cpu.x87_control = control;
                for (int n = 0; n < 200; ++n) {
                    uint32_t m[16];
                    for (unsigned w = 0; w < 16; ++w) {
                        const bool read = w < 12 && (w % 4 == cr.column || (cr.image && w % 4 == 3));
                        m[w] = read ? rnd.value() : rnd.not_a_value();
                    }
                    if (!cr.image && n == 0) m[4 + cr.column] = kSignallingNaN;  // moved, not computed
                    guest_write(kRecA, m, 64);
                    for (unsigned w = 0; w < 4; ++w) store32(kRecOut + 4 * w, kMarker + w);
                    call_guest_v(va, {kRecOut, kRecA});
                    for (unsigned r = 0; r < 3; ++r) {
                        uint32_t want = m[4 * r + cr.column];
                        if (cr.image) {
                            const double s = double(f32_from_bits(m[4 * r + cr.column])) + f32_from_bits(m[4 * r + 3]);
                            want = f32_bits(float(control == kPcSingle ? round_to_single(s) : s));
                        }
                        ASSERT_EQ(bits(kRecOut + 4 * r), want) << "component " << r << ", case " << n;
                    }
                    ASSERT_EQ(bits(kRecOut + 12), kMarker + 3);
                }
            }
        }
    }
    // a signalling NaN through a unit image's sum comes out quiet
    const uint32_t m[16] = {kSignallingNaN, 0, 0, 0};
    guest_write(kRecA, m, 64);
    call_guest_v(gva::Mat4MulUnitX, {kRecOut, kRecA});
    EXPECT_TRUE(std::isnan(f(kRecOut)) && (bits(kRecOut) & 0x00400000u));
}

// ---------------------------------------------------------------------------------------
// The worked cases of the Parts.
TEST_F(VectorTransformTest, RowsOfTheIdentityWithATranslationColumn) {
    const float m[16] = {1, 0, 0, 10, 0, 1, 0, -20, 0, 0, 1, 0.5f, 7, 7, 7, 7};  // row 3 never read
    guest_write(kRecA, m, 64);
    put_vec(kRecB, {1.5f, -2, 3, 0});
    store32(kRecOut + 12, kMarker);
    call_guest_v(gva::MatMulVec, {kRecOut, kRecA, kRecB});
    EXPECT_EQ(f(kRecOut), 11.5f);
    EXPECT_EQ(f(kRecOut + 4), -22.0f);
    EXPECT_EQ(f(kRecOut + 8), 3.5f);
    EXPECT_EQ(bits(kRecOut + 12), kMarker);

    for (const float w : {0.0f, 2.0f}) {  // w = 0: a vector, not translated
        put_vec(kRecB, {1.5f, -2, 3, w});
        call_guest_v(gva::Mat4MulVec4KeepW, {kRecOut, kRecA, kRecB});
        EXPECT_EQ(f(kRecOut), 1.5f + w * 10);
        EXPECT_EQ(f(kRecOut + 4), -2 - w * 20);
        EXPECT_EQ(f(kRecOut + 8), 3 + w * 0.5f);
        EXPECT_EQ(f(kRecOut + 12), w);
    }

    call_guest_v(gva::Mat4GetColumn3, {kRecOut, kRecA});
    EXPECT_EQ(f(kRecOut), 10.0f);
    EXPECT_EQ(f(kRecOut + 4), -20.0f);
    EXPECT_EQ(f(kRecOut + 8), 0.5f);
    call_guest_v(gva::Mat4GetColumn0, {kRecOut, kRecA});
    EXPECT_EQ(f(kRecOut), 1.0f);
    EXPECT_EQ(f(kRecOut + 4), 0.0f);
    EXPECT_EQ(f(kRecOut + 8), 0.0f);
    call_guest_v(gva::Mat4MulUnitX, {kRecOut, kRecA});
    EXPECT_EQ(f(kRecOut), 11.0f);
    EXPECT_EQ(f(kRecOut + 4), -20.0f);
    EXPECT_EQ(f(kRecOut + 8), 0.5f);

    // the row-vector transform by the block ignores any translation: out = v
    put_vec(kRecB, {1.5f, -2, 3, 9});
    call_guest_v(gva::Mat4TransformVectorKeepW, {kRecOut, kRecA, kRecB});
    EXPECT_EQ(f(kRecOut), 1.5f);
    EXPECT_EQ(f(kRecOut + 4), -2.0f);
    EXPECT_EQ(f(kRecOut + 8), 3.0f);
}

// The image of (0, 1, 0) without multiplications equals MatMulVec of it for finite m (a zero's
// sign apart); an infinity in m[r][0] or m[r][2] makes only MatMulVec NaN.
TEST_F(VectorTransformTest, TheUnitImageIsTheTransformOfTheUnitPoint) {
    RandomOperands rnd(0x4DEDC);
    put_vec(kRecB, {0, 1, 0});
    for (uint16_t control : {kPcSingle, kPcDouble, kPcExtended}) {
        cpu.x87_control = control;
        for (int n = 0; n < 200; ++n) {
            rnd.fill(kRecA, Form::kAffine);
            call_guest_v(gva::Mat4MulUnitY, {kRecOut, kRecA});
            call_guest_v(gva::MatMulVec, {kRecOut2, kRecA, kRecB});
            for (unsigned r = 0; r < 3; ++r) EXPECT_EQ(f(kRecOut + 4 * r), f(kRecOut2 + 4 * r)) << r << ", case " << n;
        }
    }
    store32(kRecA + 16, kInf);  // m[1][0]
    store32(kRecA + 40, kInf);  // m[2][2]
    call_guest_v(gva::Mat4MulUnitY, {kRecOut, kRecA});
    call_guest_v(gva::MatMulVec, {kRecOut2, kRecA, kRecB});
    EXPECT_FALSE(std::isnan(f(kRecOut + 4)) || std::isnan(f(kRecOut + 8)));
    EXPECT_TRUE(std::isnan(f(kRecOut2 + 4)) && std::isnan(f(kRecOut2 + 8)));
}

// v x m undoes m x v for an orthonormal block and no translation.
TEST_F(VectorTransformTest, TheRowTransformUndoesTheColumnTransformOfARotation) {
    const float c = 0.6f, s = 0.8f;  // a rotation about z, then about x by the same angle
    const float m[16] = {c, -s, 0, 0, s * c, c * c, -s, 0, s * s, c * s, c, 0, 9, 9, 9, 9};
    guest_write(kRecA, m, 64);
    for (uint16_t control : {kPcSingle, kPcDouble}) {
        cpu.x87_control = control;
        put_vec(kRecB, {3, -4, 12, 1});
        call_guest_v(gva::MatMulVec, {kRecOut, kRecA, kRecB});
        store32(kRecOut + 12, fw(1));
        call_guest_v(gva::Mat4TransformVectorKeepW, {kRecOut2, kRecA, kRecOut});
        EXPECT_NEAR(f(kRecOut2), 3, 1e-5);
        EXPECT_NEAR(f(kRecOut2 + 4), -4, 1e-5);
        EXPECT_NEAR(f(kRecOut2 + 8), 12, 1e-5);
    }
}
// The fourth product is formed also for w = 0: an infinite m[3][0] makes out.x NaN.
TEST_F(VectorTransformTest, TheFourthProductIsFormedForAZeroW) {
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    guest_write(kRecA, m, 64);
    store32(kRecA + 48, kInf);
    put_vec(kRecB, {1, 2, 3, 0});
    call_guest_v(gva::Mat4TransformVec4, {kRecOut, kRecA, kRecB});
    EXPECT_TRUE(std::isnan(f(kRecOut)));
    EXPECT_EQ(f(kRecOut + 4), 2.0f);
}

// Under single control, sums of zero products keep the sign the x87 gives them, and a
// difference of products below the single normal range is exact: out.x and the sum left above
// TOP are the x87's (MatMulVec, row 0 of m).
TEST_F(VectorTransformTest, ZeroProductsAndTinyDifferencesUnderSingleControl) {
    const VectorRoutine& r = kRoutines[0];
    const uint32_t kNegZero = 0x80000000u, kTiny = 0x01000000u;  // 2^-125
    const struct {
        const char* what;
        uint32_t row[4], v[3];
    } cases[] = {
        {"zero factors", {0, 0, 0, kNegZero}, {fw(-1), fw(2), fw(-3)}},
        {"negative zeros", {kNegZero, kNegZero, kNegZero, kNegZero}, {fw(1), fw(1), fw(1)}},
        {"tiny difference", {kTiny, kTiny | kNegZero, 0, 0}, {0x3F800001u, kOneBits, fw(1)}},
    };
    cpu.x87_control = kPcSingle;
    for (const auto& c : cases) {
        uint32_t m[16] = {}, v[4] = {c.v[0], c.v[1], c.v[2], kOneBits}, want[4] = {};
        for (unsigned k = 0; k < 4; ++k) m[k] = c.row[k];
        guest_write(kRecA, m, 64);
        guest_write(kRecB, v, 16);
        reference(r, m, v, want, true);
        transform(r, kRecOut, kRecA, kRecB);
        EXPECT_EQ(bits(kRecOut), want[0]) << c.what;
    }
    // The last case's sum is 2^-148, a single denormal, in the register the sum was formed in.
    const uint32_t row2[16] = {0, 0, 0, 0, 0, 0, 0, 0, kTiny, kTiny | kNegZero, 0, 0};
    const uint32_t v[4] = {0x3F800001u, kOneBits, fw(1), kOneBits};
    guest_write(kRecA, row2, 64);
    guest_write(kRecB, v, 16);
    transform(r, kRecOut, kRecA, kRecB);
    EXPECT_EQ(bits(kRecOut + 8), 0x00000002u);
    EXPECT_EQ(cpu.x87_regs[(cpu.x87_top - 1) & 7], std::ldexp(1.0, -148));
}

// The point (0, 0, 0): the translation row (row convention) or column (column convention) with
// m[3][3] as w; an infinite m[0][0] makes the x output NaN (0 times infinity).
TEST_F(VectorTransformTest, TheOriginGoesToTheTranslation) {
    RandomOperands rnd(0x4F8E0);
    put_vec(kRecB, {0, 0, 0});
    for (int n = 0; n < 50; ++n) {
        rnd.fill(kRecA, Form::kFull);
        store32(kRecOut + 8, kMarker);
        call_guest_v(gva::Mat4TransformPointNoZ, {kRecOut, kRecA, kRecB});
        EXPECT_EQ(f(kRecOut), f(kRecA + 48));
        EXPECT_EQ(f(kRecOut + 4), f(kRecA + 52));
        EXPECT_EQ(bits(kRecOut + 8), kMarker);
        EXPECT_EQ(f(kRecOut + 12), f(kRecA + 60));
        call_guest_v(gva::MatMulVecNoZ, {kRecOut, kRecA, kRecB});
        EXPECT_EQ(f(kRecOut), f(kRecA + 12));
        EXPECT_EQ(f(kRecOut + 4), f(kRecA + 28));
        EXPECT_EQ(bits(kRecOut + 8), kMarker);
        EXPECT_EQ(f(kRecOut + 12), f(kRecA + 60));
    }
    store32(kRecA, kInf);
    call_guest_v(gva::Mat4TransformPointNoZ, {kRecOut, kRecA, kRecB});
    EXPECT_TRUE(std::isnan(f(kRecOut)));
    call_guest_v(gva::MatMulVecNoZ, {kRecOut, kRecA, kRecB});
    EXPECT_TRUE(std::isnan(f(kRecOut)));

    // a signalling NaN in row 3: moved by the read-out, quiet through the point transform
    store32(kRecA, fw(1));
    store32(kRecA + 48, kSignallingNaN);
    store32(kRecOut + 12, kMarker);
    call_guest_v(gva::Mat4GetRow3, {kRecOut, kRecA});
    EXPECT_EQ(bits(kRecOut), kSignallingNaN);
    EXPECT_EQ(bits(kRecOut + 4), bits(kRecA + 52));
    EXPECT_EQ(bits(kRecOut + 8), bits(kRecA + 56));
    EXPECT_EQ(bits(kRecOut + 12), kMarker);
    call_guest_v(gva::Mat4TransformPoint, {kRecOut, kRecA, kRecB});
    EXPECT_TRUE(std::isnan(f(kRecOut)) && (bits(kRecOut) & 0x00400000u));
    EXPECT_EQ(bits(kRecOut + 12), kMarker);
}

// The corners (x, y, 0, 1) of a rectangle through a translation-and-scale matrix, as the menu
// code maps an on-screen element.
TEST_F(VectorTransformTest, TheCornersOfARectangle) {
    const float m[16] = {2, 0, 0, 100, 0, -3, 0, 50, 0, 0, 1, 0, 0, 0, 0, 1};
    guest_write(kRecA, m, 64);
    const float corners[4][2] = {{0, 0}, {10, 0}, {10, 4}, {0, 4}};
    for (const auto& c : corners) {
        put_vec(kRecB, {c[0], c[1], 0, 1});
        call_guest_v(gva::Mat4MulVec4, {kRecOut, kRecA, kRecB});
        EXPECT_EQ(f(kRecOut), 2 * c[0] + 100);
        EXPECT_EQ(f(kRecOut + 4), -3 * c[1] + 50);
        EXPECT_EQ(f(kRecOut + 12), 1.0f);
    }
}
}  // namespace
