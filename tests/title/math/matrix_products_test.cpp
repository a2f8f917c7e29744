#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/math/math_fixture.h"
#include "tests/title/math/matrix_product_fixture.h"

GUEST_EXTERN(Mat3BlockMulTA, 0x040270)
GUEST_EXTERN(Mat3BlockMul, 0x0408FE)
GUEST_EXTERN(Mat4MulAffineFull, 0x040F8C)
GUEST_EXTERN(Mat4MulAffine, 0x041580)
GUEST_EXTERN(Mat4MulAffineRot, 0x041F0A)
GUEST_EXTERN(Mat4MulTAffine, 0x043274)

namespace {
constexpr GuestVa kTitleOne = 0x2311C8;
constexpr uint32_t kOneBits = 0x3F800000u, kSignallingNaN = 0x7F800001u, kQuietNaN = 0x7FC00000u,
                   kInf = 0x7F800000u, kMinusInf = 0xFF800000u;
// Words the members must leave alone: general registers and a value on the caller's x87 stack.
constexpr uint32_t kEbx = 0xB0B0B0B0u, kEsi = 0x51515151u, kEdi = 0xD1D1D1D1u;
constexpr double kCallerSt0 = -12345.5;
// The records the calls use; the reference works on a copy of this range.
constexpr GuestVa kImageBase = kRecA, kImageSize = 0x600;

using Matrix = uint32_t[16];

class MatrixProductTest : public MathTest {
protected:
    static void put_matrix(GuestVa va, const Matrix& m) { guest_write(va, m, sizeof(Matrix)); }
    static uint32_t element(GuestVa m, unsigned r, unsigned c) { return bits(m + 16 * r + 4 * c); }

    // The call as title code makes it, with the checks of what every member owes its caller
    // (esp, ebp and the x87 stack by call_guest_v; ebx, esi, edi, the control word and the
    // value the caller had in st(0) here).
    static void run(const ProductMember& m, GuestVa out, GuestVa a, GuestVa b, uint16_t control) {
        cpu.ebx = kEbx;
        cpu.esi = kEsi;
        cpu.edi = kEdi;
        cpu.x87_control = control;
        fld(kCallerSt0);
        call_guest_v(m.va, {out, a, b});
        EXPECT_EQ(cpu.ebx, kEbx);
        EXPECT_EQ(cpu.esi, kEsi);
        EXPECT_EQ(cpu.edi, kEdi);
        EXPECT_EQ(cpu.x87_control, control);
        EXPECT_EQ(st(0), kCallerSt0) << "the caller's st(0) was popped or overwritten";
        fpop();
    }

    // The call against the reference: every word of the records compared.
    static ::testing::AssertionResult matches_reference(const ProductMember& m, GuestVa out, GuestVa a, GuestVa b,
                                                        uint16_t control) {
        WordImage expected = WordImage::of_guest(kImageBase, kImageSize);
        reference_product(m, expected, out, a, b, control);
        run(m, out, a, b, control);
        for (uint32_t i = 0; i < kImageSize / 4; ++i) {
            const GuestVa va = kImageBase + 4 * i;
            if (bits(va) != expected.words[i]) {
                char msg[160];
                std::snprintf(msg, sizeof msg, "word at 0x%X (out+%d) is 0x%08X, expected 0x%08X (cw 0x%04X)", va,
                              int(va - out), bits(va), expected.words[i], control);
                return ::testing::AssertionFailure() << msg;
            }
        }
        return ::testing::AssertionSuccess();
    }
};

// Random operands: floats of random sign and significand, mostly within a few powers of two of
// each other so that sums cancel and every rounding step shows, some far apart. The floats the
// member's forms do not read hold NaN and infinity patterns; so does out before the call.
class RandomOperands {
public:
    explicit RandomOperands(uint32_t seed) : rng_(seed) {}

    uint32_t value() {
        const int spread = rng_() % 8 == 0 ? 60 : 6;
        const int exponent = 127 + static_cast<int>(rng_() % (2 * spread + 1)) - spread;
        return (rng_() & 0x80000000u) | (uint32_t(exponent) << 23) | (rng_() & 0x7FFFFFu);
    }
    uint32_t not_a_value() {
        static constexpr uint32_t kPatterns[] = {kQuietNaN, kSignallingNaN, 0xFFFFFFFFu, 0x7FBFFFFFu, kInf, kMinusInf};
        return kPatterns[rng_() % 6];
    }
    void fill(GuestVa va, Form form) {
        for (unsigned i = 0; i < 16; ++i) store32(va + 4 * i, form_reads(form, i / 4, i % 4) ? value() : not_a_value());
    }
    void fill_garbage(GuestVa va) {
        for (unsigned i = 0; i < 16; ++i) store32(va + 4 * i, not_a_value());
    }

private:
    std::mt19937 rng_;
};

// Where out, a and b lie: apart, equal in the ways that take the temporary path, equal where
// only the direct path is taken, and overlapping without being equal.
struct Layout {
    const char* what;
    GuestVa out, a, b;
    bool temporary;
};
constexpr Layout kLayouts[] = {
    {"apart", kRecOut, kRecA, kRecB, false},
    {"out = a", kRecA, kRecA, kRecB, true},
    {"out = b", kRecB, kRecA, kRecB, true},
    {"out = a = b", kRecA, kRecA, kRecA, true},
    {"a = b, out apart", kRecOut, kRecA, kRecA, false},
    {"out = a + 16", kRecA + 16, kRecA, kRecB, false},
};

// NaN patterns only where neither operand's form reads: sums of NaNs carry no defined payload.
void fill_operands(RandomOperands& rnd, const ProductMember& m, const Layout& l) {
    rnd.fill_garbage(l.out);
    rnd.fill(l.b, m.b_form);
    if (l.a == l.b) return rnd.fill(l.a, std::min(m.a_form, m.b_form));  // forms nest: full reads most
    rnd.fill(l.a, m.a_form);
}

class EveryProduct : public MatrixProductTest, public ::testing::WithParamInterface<ProductMember> {};

TEST_P(EveryProduct, MatchesTheReferenceBitForBitInEveryLayoutAndPrecision) {
    const ProductMember& m = GetParam();
    RandomOperands rnd(m.va);
    for (uint16_t control : {kPcSingle, kPcDouble}) {
        for (int i = 0; i < 3000; ++i) {
            const Layout& l = kLayouts[i % 4];
            fill_operands(rnd, m, l);
            ASSERT_TRUE(matches_reference(m, l.out, l.a, l.b, control)) << l.what << ", matrix " << i;
        }
    }
}

TEST_P(EveryProduct, OnlyAnOutEqualToAnOperandTakesTheTemporaryAndOneCopy) {
    const ProductMember& m = GetParam();
    const GuestFn copy_routine = dispatch_lookup(m.copy_routine);
    ASSERT_NE(copy_routine, nullptr);
    struct Seen {
        GuestVa return_va, dst, src, ebp;
    } seen{};
    ScopedFake counting(m.copy_routine, [&] {
        seen = {load32(cpu.esp), load32(cpu.esp + 4), load32(cpu.esp + 8), cpu.ebp};
        copy_routine();
    });
    RandomOperands rnd(~m.va);
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.what);
        for (uint16_t control : {kPcSingle, kPcDouble}) {
            fill_operands(rnd, m, l);
            const unsigned before = counting.calls();
            const GuestVa entry_esp = cpu.esp - 16;  // three arguments and the return address
            EXPECT_TRUE(matches_reference(m, l.out, l.a, l.b, control));
            ASSERT_EQ(counting.calls() - before, l.temporary ? 1u : 0u);
            if (!l.temporary) continue;
            EXPECT_EQ(seen.return_va, m.copy_return);
            EXPECT_EQ(seen.dst, l.out);
            EXPECT_EQ(seen.ebp, entry_esp - 4);
            EXPECT_EQ(seen.src, seen.ebp - 64) << "the temporary is the 64 bytes below the saved ebp";
        }
    }
}

TEST_P(EveryProduct, IdentityOperandsGiveTheIdentity) {
    const ProductMember& m = GetParam();
    Matrix identity = {kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits};
    for (uint16_t control : {kPcSingle, kPcDouble}) {
        put_matrix(kRecA, identity);
        put_matrix(kRecB, identity);
        for (unsigned i = 0; i < 16; ++i) store32(kRecOut + 4 * i, 0xA5A5A5A5u);
        run(m, kRecOut, kRecA, kRecB, control);
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_EQ(bits(kRecOut + 4 * i), writes(m, i / 4, i % 4) ? identity[i] : 0xA5A5A5A5u) << "element " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(MatrixProducts, EveryProduct, ::testing::ValuesIn(kProductMembers),
                         [](const auto& info) { return std::string(info.param.name); });

// An out that overlaps a without being equal to it takes the direct path, and the elements
// after a store read what it stored.
TEST_F(MatrixProductTest, OverlappingOutReadsTheElementsItHasStored) {
    // transpose(A) . I with out = a + 16: out[0][0] = A[0][0] goes to A[1][0], which out[0][1] reads.
    const Matrix a = {f32_bits(1), f32_bits(2), f32_bits(3), 0, f32_bits(4), f32_bits(5), f32_bits(6), 0,
                      f32_bits(7), f32_bits(8), f32_bits(9), 0};
    const Matrix identity = {kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits};
    put_matrix(kRecA, a);
    put_matrix(kRecB, identity);
    run(product_member(gva::Mat3BlockMulTA), kRecA + 16, kRecA, kRecB, kPcDouble);
    EXPECT_EQ(f(kRecA + 16), 1.0f);
    EXPECT_EQ(f(kRecA + 20), 1.0f) << "formed from the new out[0][0], not the entry A[1][0] = 4";

    // A . diag(2, 2, 2, 1) with out = a + 16: each row of out doubles the row stored before it.
    const Matrix identity_3x4 = {kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits, 0};
    const Matrix doubling = {f32_bits(2), 0, 0, 0, 0, f32_bits(2), 0, 0, 0, 0, f32_bits(2), 0, 0, 0, 0, kOneBits};
    put_matrix(kRecA, identity_3x4);
    put_matrix(kRecB, doubling);
    run(product_member(gva::Mat4MulAffineFull), kRecA + 16, kRecA, kRecB, kPcSingle);
    const float rows[4][4] = {{2, 0, 0, 0}, {4, 0, 0, 0}, {8, 0, 0, 0}, {0, 0, 0, 1}};
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c) EXPECT_EQ(f(kRecA + 16 + 16 * r + 4 * c), rows[r][c]) << r << "," << c;
}

// Edge cases as rows: floats set in a and b (all others 0), the member, and the words expected
// in out under both precision controls.
constexpr uint32_t kAnyNaN = 0xFFFFFFFEu;
struct Put {
    char matrix;  // 'a' or 'b'
    unsigned r, c;
    uint32_t word;
};
struct Want {
    unsigned r, c;
    uint32_t word;  // kAnyNaN: some NaN
};
struct EdgeRow {
    const char* what;
    GuestVa member;
    std::vector<Put> puts;
    std::vector<Want> wants;
    float title_one = 1.0f;
};
uint32_t w(float v) { return f32_bits(v); }
const uint32_t kP100 = w(std::ldexp(1.0f, 100)), kM100 = w(-std::ldexp(1.0f, 100));

std::vector<Put> identity_block(char matrix) {
    return {{matrix, 0, 0, kOneBits}, {matrix, 1, 1, kOneBits}, {matrix, 2, 2, kOneBits}};
}
std::vector<Put> operator+(std::vector<Put> x, const std::vector<Put>& y) {
    x.insert(x.end(), y.begin(), y.end());
    return x;
}

const EdgeRow kEdgeRows[] = {
    {"translations add, whatever rows 3 hold",
     gva::Mat4MulAffine,
     identity_block('a') + identity_block('b') +
         std::vector<Put>{{'a', 0, 3, w(1)}, {'a', 1, 3, w(2)}, {'a', 2, 3, w(3)}, {'b', 0, 3, w(10)},
                          {'b', 1, 3, w(20)}, {'b', 2, 3, w(30)}, {'a', 3, 0, kQuietNaN}, {'a', 3, 1, w(5)},
                          {'a', 3, 3, kInf}, {'b', 3, 0, w(-7)}, {'b', 3, 2, kSignallingNaN}, {'b', 3, 3, w(9)}},
     {{0, 0, kOneBits}, {0, 1, 0}, {1, 1, kOneBits}, {2, 2, kOneBits}, {2, 0, 0},
      {0, 3, w(11)}, {1, 3, w(22)}, {2, 3, w(33)},
      {3, 0, 0}, {3, 1, 0}, {3, 2, 0}, {3, 3, kOneBits}}},
    {"row 3 of b is copied word for word",
     gva::Mat4MulAffineFull,
     {{'b', 3, 1, kSignallingNaN}, {'b', 3, 3, 0x00000001u}},
     {{3, 1, kSignallingNaN}, {3, 3, 0x00000001u}}},
    {"column 3 of a is copied word for word",
     gva::Mat4MulAffineRot,
     {{'a', 1, 3, kSignallingNaN}, {'a', 0, 3, 0x80000000u}},
     {{1, 3, kSignallingNaN}, {0, 3, 0x80000000u}}},
    {"a NaN spreads to the elements whose products use it",
     gva::Mat3BlockMul,
     identity_block('a') + identity_block('b') + std::vector<Put>{{'a', 1, 2, kQuietNaN}},
     {{0, 0, kOneBits}, {0, 1, 0}, {0, 2, 0}, {1, 0, kAnyNaN}, {1, 1, kAnyNaN}, {1, 2, kAnyNaN},
      {2, 0, 0}, {2, 1, 0}, {2, 2, kOneBits}}},
    {"infinity times zero",
     gva::Mat3BlockMul,
     {{'a', 0, 0, kInf}, {'b', 1, 1, kOneBits}},
     {{0, 0, kAnyNaN}, {1, 1, 0}}},
    {"a product beyond single range keeps its exponent",
     gva::Mat3BlockMul,
     {{'a', 0, 0, kP100}, {'b', 0, 0, kP100}, {'a', 0, 1, kM100}, {'b', 1, 0, kP100}},
     {{0, 0, 0x00000000u}}},
    {"sums run from the left",
     gva::Mat4MulAffineFull,
     {{'a', 0, 0, w(1e15f)}, {'a', 0, 1, w(-1e15f)}, {'a', 0, 2, w(1)}, {'b', 0, 0, w(1e15f)},
      {'b', 1, 0, w(1e15f)}, {'b', 2, 0, w(1)}},
     {{0, 0, kOneBits}}},
    {"1 . 1 inside a sum is the title's constant one",
     gva::Mat4MulTAffine,
     {{'a', 0, 0, w(3)}, {'b', 0, 0, w(5)}},
     {{3, 3, w(0.75f)}, {0, 0, w(15)}, {0, 3, 0}, {3, 0, 0}},
     0.75f},
    {"an overflowing sum stores an infinity of its sign",
     gva::Mat3BlockMul,
     {{'a', 0, 0, w(3e38f)}, {'a', 0, 1, w(3e38f)}, {'a', 1, 0, w(-3e38f)}, {'a', 1, 1, w(-3e38f)},
      {'b', 0, 0, kOneBits}, {'b', 1, 0, kOneBits}},
     {{0, 0, kInf}, {1, 0, kMinusInf}}},
};

TEST_F(MatrixProductTest, EdgeCases) {
    for (const EdgeRow& row : kEdgeRows) {
        for (uint16_t control : {kPcSingle, kPcDouble}) {
            SCOPED_TRACE(std::string(row.what) + (control == kPcSingle ? ", single" : ", double"));
            test_guest_clear(kImageBase, kImageSize);
            set_k(kTitleOne, row.title_one);
            for (const Put& p : row.puts) store32((p.matrix == 'a' ? kRecA : kRecB) + 16 * p.r + 4 * p.c, p.word);
            run(product_member(row.member), kRecOut, kRecA, kRecB, control);
            for (const Want& want : row.wants) {
                const uint32_t got = element(kRecOut, want.r, want.c);
                if (want.word == kAnyNaN)
                    EXPECT_TRUE(std::isnan(f32_from_bits(got))) << want.r << "," << want.c;
                else
                    EXPECT_EQ(got, want.word) << want.r << "," << want.c;
            }
        }
    }
}
}  // namespace
