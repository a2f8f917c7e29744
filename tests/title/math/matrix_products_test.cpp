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
GUEST_EXTERN(Mat4Mul4x3By3x3TransAB, 0x04417E)
GUEST_EXTERN(Mat4Mul4x3By4x4TransAB, 0x044612)
GUEST_EXTERN(Mat4Mul3x4KeepRow3TransA, 0x044BF4)
GUEST_EXTERN(Mat4Mul3x4ClearRow3TransA, 0x045098)
GUEST_EXTERN(Mat4Mul3x3KeepTranslationTransAB, 0x04552C)
GUEST_EXTERN(Mat4Mul3x3TransA, 0x0458F6)
GUEST_EXTERN(Mat4Mul3x3TransAB, 0x045CB4)
GUEST_EXTERN(Mat4Mul3x4KeepRow3TransAB, 0x046072)
GUEST_EXTERN(Mat4Mul3x4KeepRow3, 0x046516)
GUEST_EXTERN(Mat4Mul3x4ClearRow3, 0x0469BA)
GUEST_EXTERN(Mat4Mul3x3KeepTranslationTransB, 0x046E4E)
GUEST_EXTERN(Mat4Mul3x3, 0x047218)
GUEST_EXTERN(Mat4Mul3x3TransB, 0x0475D6)
GUEST_EXTERN(Mat4Mul3x4KeepRow3TransB, 0x047994)
GUEST_EXTERN(Mat4MulTransA, 0x047E38)
GUEST_EXTERN(Mat4MulBy3x4TransA, 0x0485AA)
GUEST_EXTERN(Mat4MulBy4x3TransAB, 0x048B8C)
GUEST_EXTERN(Mat4MulBy3x3TransA, 0x049180)
GUEST_EXTERN(Mat4MulBy3x3TransAB, 0x049624)
GUEST_EXTERN(Mat4MulTransAB, 0x049AC8)
GUEST_EXTERN(Mat4Mul, 0x04A23A)
GUEST_EXTERN(Mat4MulAffineB, 0x04A9AC)
GUEST_EXTERN(Mat4MulAffineBTransposeB, 0x04AF8E)
GUEST_EXTERN(Mat4MulLinearB, 0x04B582)
GUEST_EXTERN(Mat4MulLinearBTransposeB, 0x04BA26)
GUEST_EXTERN(Mat4MulTransposeB, 0x04BECA)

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
    for (uint16_t control : {kPcSingle, kPcDouble, kPcExtended}) {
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
        bool out_untouched;
    } seen{};
    WordImage entry{0, {}};  // the records as the member found them
    ScopedFake counting(m.copy_routine, [&] {
        const GuestVa dst = load32(cpu.esp + 4);
        bool untouched = true;
        for (GuestVa va = dst; va < dst + 64; va += 4) untouched = untouched && load32(va) == entry.at(va);
        seen = {load32(cpu.esp), dst, load32(cpu.esp + 8), cpu.ebp, untouched};
        pass_on(copy_routine);
    });
    RandomOperands rnd(~m.va);
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.what);
        for (uint16_t control : {kPcSingle, kPcDouble}) {
            fill_operands(rnd, m, l);
            entry = WordImage::of_guest(kImageBase, kImageSize);
            const unsigned before = counting.calls();
            const GuestVa entry_esp = cpu.esp - 16;  // three arguments and the return address
            EXPECT_TRUE(matches_reference(m, l.out, l.a, l.b, control));
            ASSERT_EQ(counting.calls() - before, l.temporary ? 1u : 0u);
            if (!l.temporary) continue;
            EXPECT_EQ(seen.return_va, m.copy_return);
            EXPECT_EQ(seen.dst, l.out);
            EXPECT_EQ(seen.ebp, entry_esp - 4);
            EXPECT_EQ(seen.src, seen.ebp - 64) << "the temporary is the 64 bytes below the saved ebp";
            EXPECT_TRUE(seen.out_untouched) << "out is written by the copy alone";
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

// Whatever TOP the caller left, a member works in the two registers below it and leaves TOP, the
// six other registers, the status word and the callee-saved registers as they were, on both
// paths.
TEST_P(EveryProduct, KeepsTopAndTheRegistersItDoesNotUse) {
    const ProductMember& m = GetParam();
    RandomOperands rnd(m.va ^ 0x5A5A5A5Au);
    const auto marker = [](unsigned reg) { return -1000.25 - reg; };
    for (const Layout& l : {kLayouts[0], kLayouts[1]}) {
        for (uint32_t top = 0; top < 8; ++top) {
            SCOPED_TRACE(std::string(l.what) + ", TOP " + std::to_string(top));
            fill_operands(rnd, m, l);
            for (unsigned reg = 0; reg < 8; ++reg) cpu.x87_regs[reg] = marker(reg);
            cpu.x87_top = top;
            cpu.x87_status = 0x0100;  // a compare's C0, which nothing here may change
            cpu.x87_control = kPcSingle;
            cpu.ebx = kEbx;
            cpu.esi = kEsi;
            cpu.edi = kEdi;
            const uint32_t ebp = cpu.ebp;
            call_guest_v(m.va, {l.out, l.a, l.b});  // TOP, esp = entry + 4 and ebp checked there
            EXPECT_EQ(cpu.ebp_frame, ebp);
            EXPECT_EQ(cpu.ebx, kEbx);
            EXPECT_EQ(cpu.esi, kEsi);
            EXPECT_EQ(cpu.edi, kEdi);
            EXPECT_EQ(cpu.x87_status, 0x0100);
            for (unsigned reg = 0; reg < 8; ++reg) {
                if (reg == ((top - 1) & 7) || reg == ((top - 2) & 7)) continue;
                EXPECT_EQ(cpu.x87_regs[reg], marker(reg)) << "register " << reg;
            }
        }
    }
}

// Under single control, operands whose every float a sum reads is zero or of a magnitude from
// 2^-40 to 2^40 take the vector form of the rows; a float just outside (or any other odd float)
// sends the call to the scalar steps. Both against the reference, and the vector form against the
// scalar steps on the same operands, registers above TOP included: an out that overlaps the
// words just above the callee's arguments (the caller's stack, which nothing reads) takes the
// scalar steps and gives the same stores.
TEST_P(EveryProduct, ModestOperandsFormTheRowsInLanesAsTheStepsDo) {
    const ProductMember& m = GetParam();
    std::mt19937 rng(m.va * 7u + 1);
    // At either end of the span and just past it, and zeros; the rest random within it.
    constexpr uint32_t kEnds[] = {0x53800000u, 0xD3800000u, 0x2B800000u, 0xAB800000u, 0x80000000u, 0u};
    constexpr uint32_t kPast[] = {0x53800001u, 0xAB7FFFFFu, 0x00000001u, kInf, kQuietNaN};
    const auto modest = [&]() -> uint32_t {
        const uint32_t r = rng();
        if (r % 16 == 0) return kEnds[(r >> 4) % 6];
        return (r & 0x80000000u) | ((87 + (r >> 8) % 80) << 23) | (uint32_t(rng()) & 0x7FFFFFu);
    };
    const auto fill = [&](GuestVa va, Form form, int odd_word) {
        for (unsigned i = 0; i < 16; ++i)
            store32(va + 4 * i, !form_reads(form, i / 4, i % 4) ? kQuietNaN
                                : int(i) == odd_word             ? kPast[rng() % 5]
                                                                 : modest());
    };
    // (The member ran one below the caller's st(0), popped since.)
    const auto above_top = [] {
        return std::vector<double>{cpu.x87_regs[(cpu.x87_top - 2) & 7], cpu.x87_regs[(cpu.x87_top - 3) & 7]};
    };
    const auto same_bits = [](const std::vector<double>& x, const std::vector<double>& y) {
        return std::memcmp(x.data(), y.data(), 16) == 0;
    };
    for (int n = 0; n < 400; ++n) {
        const Layout& l = kLayouts[n % 3];  // apart, out = a, out = b
        SCOPED_TRACE(std::string(l.what) + ", case " + std::to_string(n));
        // One case in four has a float past the span where a sum may read it.
        const int odd = n % 4 == 3 ? int(rng() % 16) : -1;
        fill(l.b, m.b_form, odd);
        fill(l.a, m.a_form, -1);
        for (unsigned i = 0; i < 16; ++i) store32(kRecOut + 4 * i, 0xA5A5A5A5u);
        ASSERT_TRUE(matches_reference(m, l.out, l.a, l.b, kPcSingle));
        if (l.out != kRecOut) continue;
        const std::vector<double> lanes = above_top();
        uint32_t stored[16];
        for (unsigned i = 0; i < 16; ++i) stored[i] = bits(kRecOut + 4 * i);
        const GuestVa stack_out = cpu.esp;
        for (unsigned i = 0; i < 16; ++i) store32(stack_out + 4 * i, 0xA5A5A5A5u);
        run(m, stack_out, l.a, l.b, kPcSingle);
        for (unsigned i = 0; i < 16; ++i) ASSERT_EQ(bits(stack_out + 4 * i), stored[i]) << "element " << i;
        EXPECT_TRUE(same_bits(above_top(), lanes)) << "the registers above TOP";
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

// a == b with out apart takes the direct path. A matrix times its own transpose, either way
// round, sums the same products in the same order for out[i][j] and out[j][i]: in the 3x3 block,
// or in all of out where both operands are whole.
TEST_F(MatrixProductTest, AMatrixTimesItsOwnTransposeIsSymmetricBitForBit) {
    const struct {
        GuestVa va;
        unsigned size;
    } members[] = {{gva::Mat4Mul3x4KeepRow3TransA, 3}, {gva::Mat4Mul3x4ClearRow3TransA, 3},
                   {gva::Mat4Mul3x3TransA, 3},         {gva::Mat4Mul3x3TransB, 3},
                   {gva::Mat4Mul3x3KeepTranslationTransB, 3}, {gva::Mat4Mul3x4KeepRow3TransB, 3},
                   {gva::Mat4MulTransA, 4},            {gva::Mat4MulTransposeB, 4}};
    RandomOperands rnd(0x10F);
    for (const auto [va, size] : members) {
        const ProductMember& m = product_member(va);
        for (uint16_t control : {kPcSingle, kPcDouble}) {
            SCOPED_TRACE(std::string(m.name) + (control == kPcSingle ? ", single" : ", double"));
            for (int i = 0; i < 200; ++i) {
                rnd.fill(kRecA, Form::kFull);
                rnd.fill_garbage(kRecOut);
                run(m, kRecOut, kRecA, kRecA, control);
                for (unsigned r = 0; r < size; ++r)
                    for (unsigned c = 0; c < r; ++c)
                        ASSERT_EQ(element(kRecOut, r, c), element(kRecOut, c, r)) << r << "," << c << ", matrix " << i;
            }
        }
    }
}

// For NaN-free inputs the four 3x3-block products agree bit for bit once the transposes are
// formed beforehand, and exchanging the operands transposes the result.
TEST_F(MatrixProductTest, TheBlockProductsAreOneProductUnderTransposes) {
    const auto product = [](GuestVa va, const Matrix& a, const Matrix& b, uint16_t control, Matrix& out) {
        put_matrix(kRecA, a);
        put_matrix(kRecB, b);
        run(product_member(va), kRecOut, kRecA, kRecB, control);
        guest_read(kRecOut, out, sizeof(Matrix));
    };
    const auto transpose_block = [](const Matrix& m, Matrix& t) {
        std::memcpy(t, m, sizeof(Matrix));
        for (unsigned r = 0; r < 3; ++r)
            for (unsigned c = 0; c < 3; ++c) t[4 * r + c] = m[4 * c + r];
    };
    const auto same_block = [](const Matrix& x, const Matrix& y) {
        for (unsigned r = 0; r < 3; ++r)
            for (unsigned c = 0; c < 3; ++c)
                if (x[4 * r + c] != y[4 * r + c])
                    return ::testing::AssertionFailure() << "element " << r << "," << c;
        return ::testing::AssertionSuccess();
    };
    // lhs(a, b) against rhs(x, y), transposed where the relation says so.
    enum Operand { kA, kB, kAT, kBT };
    struct Relation {
        const char* what;
        GuestVa lhs, rhs;
        Operand x, y;
        bool transposed;
    };
    const Relation relations[] = {
        {"TransA(a, b) = (a^T) b", gva::Mat4Mul3x3TransA, gva::Mat4Mul3x3, kAT, kB, false},
        {"TransA(a, b) = TransA(b, a)^T", gva::Mat4Mul3x3TransA, gva::Mat4Mul3x3TransA, kB, kA, true},
        {"TransB(a, b) = a (b^T)", gva::Mat4Mul3x3TransB, gva::Mat4Mul3x3, kA, kBT, false},
        {"TransB(a, b) = TransB(b, a)^T", gva::Mat4Mul3x3TransB, gva::Mat4Mul3x3TransB, kB, kA, true},
        {"TransAB(a, b) = (a^T) (b^T)", gva::Mat4Mul3x3TransAB, gva::Mat4Mul3x3, kAT, kBT, false},
        {"TransAB(a, b) = (b a)^T", gva::Mat4Mul3x3TransAB, gva::Mat4Mul3x3, kB, kA, true},
    };
    RandomOperands rnd(0x107);
    for (uint16_t control : {kPcSingle, kPcDouble}) {
        for (int i = 0; i < 300; ++i) {
            SCOPED_TRACE("matrix " + std::to_string(i) + (control == kPcSingle ? ", single" : ", double"));
            Matrix operands[4];
            for (unsigned e = 0; e < 16; ++e) operands[kA][e] = rnd.value(), operands[kB][e] = rnd.value();
            transpose_block(operands[kA], operands[kAT]);
            transpose_block(operands[kB], operands[kBT]);
            for (const Relation& rel : relations) {
                Matrix lhs, rhs, rhs_t;
                product(rel.lhs, operands[kA], operands[kB], control, lhs);
                product(rel.rhs, operands[rel.x], operands[rel.y], control, rhs);
                transpose_block(rhs, rhs_t);
                EXPECT_TRUE(same_block(lhs, rel.transposed ? rhs_t : rhs)) << rel.what;
            }
        }
    }
}

// b the identity gives op(a)'s block by value (a's block, or its transpose where a is read
// transposed), with column 3 zero and row 3 (0, 0, 0, 1.0), for every member of a's block.
TEST_F(MatrixProductTest, TheIdentityAsBGivesTheBlockOfA) {
    const Matrix identity = {kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits};
    RandomOperands rnd(0x103);
    for (const ProductMember& m : kProductMembers) {
        if (m.a_form != Form::kRotation || !m.whole) continue;
        for (uint16_t control : {kPcSingle, kPcDouble}) {
            SCOPED_TRACE(std::string(m.name) + (control == kPcSingle ? ", single" : ", double"));
            for (int i = 0; i < 20; ++i) {
                rnd.fill(kRecA, Form::kRotation);
                put_matrix(kRecB, identity);
                rnd.fill_garbage(kRecOut);
                run(m, kRecOut, kRecA, kRecB, control);
                for (unsigned r = 0; r < 3; ++r) {
                    for (unsigned c = 0; c < 3; ++c)
                        EXPECT_EQ(f(kRecOut + 16 * r + 4 * c), m.a_transposed ? f(kRecA + 16 * c + 4 * r)
                                                                              : f(kRecA + 16 * r + 4 * c))
                            << r << "," << c;
                    EXPECT_EQ(f(kRecOut + 16 * r + 12), 0.0f) << r << ",3";
                }
                for (unsigned c = 0; c < 4; ++c) EXPECT_EQ(element(kRecOut, 3, c), c == 3 ? kOneBits : 0u) << "3," << c;
            }
        }
    }
}

// With a the identity, transpose(a) . b is b and transpose(a) . transpose(b) is b^T; with b the
// identity both are a^T. Values only: a -0.0 can come out +0.0.
TEST_F(MatrixProductTest, IdentitiesAroundTheTransposedWholeProducts) {
    const Matrix identity = {kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits};
    RandomOperands rnd(0x301);
    for (uint16_t control : {kPcSingle, kPcDouble}) {
        for (int i = 0; i < 50; ++i) {
            SCOPED_TRACE("matrix " + std::to_string(i) + (control == kPcSingle ? ", single" : ", double"));
            Matrix m;
            for (uint32_t& e : m) e = rnd.value();
            const auto expect = [&](GuestVa va, bool identity_first, bool transposed) {
                put_matrix(kRecA, identity_first ? identity : m);
                put_matrix(kRecB, identity_first ? m : identity);
                run(product_member(va), kRecOut, kRecA, kRecB, control);
                for (unsigned r = 0; r < 4; ++r)
                    for (unsigned c = 0; c < 4; ++c)
                        EXPECT_EQ(f(kRecOut + 16 * r + 4 * c), f32_from_bits(transposed ? m[4 * c + r] : m[4 * r + c]))
                            << product_member(va).name << " " << r << "," << c;
            };
            expect(gva::Mat4MulTransA, true, false);
            expect(gva::Mat4MulTransAB, true, true);
            expect(gva::Mat4MulTransA, false, true);
            expect(gva::Mat4MulTransAB, false, true);
        }
    }
}

// Edge cases as rows: floats set in a and b (all others 0), the member, and the words expected
// in out under every precision control (or under single control, with those under double and
// extended control apart).
constexpr uint32_t kAnyNaN = 0xFFFFFFFEu;  // some quiet NaN: arithmetic gives no signalling one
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
    std::vector<Want> wants_double = {};  // empty: the same as under single control
};
uint32_t w(float v) { return f32_bits(v); }
const uint32_t kP100 = w(std::ldexp(1.0f, 100)), kM100 = w(-std::ldexp(1.0f, 100));

std::vector<Put> identity_block(char matrix) {
    return {{matrix, 0, 0, kOneBits}, {matrix, 1, 1, kOneBits}, {matrix, 2, 2, kOneBits}};
}
template <class T>
std::vector<T> operator+(std::vector<T> x, const std::vector<T>& y) {
    x.insert(x.end(), y.begin(), y.end());
    return x;
}
// All sixteen floats of a matrix, element (r, c) of a matrix of the row's own making.
using Elements = uint32_t (*)(unsigned r, unsigned c);
std::vector<Put> every(char matrix, Elements e) {
    std::vector<Put> puts;
    for (unsigned i = 0; i < 16; ++i) puts.push_back({matrix, i / 4, i % 4, e(i / 4, i % 4)});
    return puts;
}
std::vector<Want> every(Elements e) {
    std::vector<Want> wants;
    for (unsigned i = 0; i < 16; ++i) wants.push_back({i / 4, i % 4, e(i / 4, i % 4)});
    return wants;
}
// Floats that no arithmetic leaves as they are: a signalling NaN, a NaN payload, a negative zero,
// a denormal.
constexpr uint32_t kOddWords[4] = {kSignallingNaN, 0xFFBFFFFFu, 0x80000000u, 0x00000001u};
// A b of small integers, b[r][c] = 10 r + c + 1, all its products exact, with NaN at one place.
template <unsigned nan_r, unsigned nan_c>
uint32_t small_b(unsigned r, unsigned c) {
    return r == nan_r && c == nan_c ? kQuietNaN : w(float(10 * r + c + 1));
}
// That b transposed, with NaN in row nan_r and column nan_c (-1: all of them).
template <int nan_r, int nan_c>
uint32_t small_b_transposed(unsigned r, unsigned c) {
    if ((nan_r < 0 || int(r) == nan_r) && (nan_c < 0 || int(c) == nan_c)) return kAnyNaN;
    return w(float(10 * c + r + 1));
}
// A b of small integers in rows 0-2 and the odd words in row 3; out is that b when a's block is
// the identity.
uint32_t b_with_odd_row3(unsigned r, unsigned c) { return r == 3 ? kOddWords[c] : w(float(10 * r + c + 1)); }
// The same odd words in column 3 of b (rows 0-2, and in row 3 too where a member copies b[3][3]).
uint32_t b_with_odd_column3(unsigned r, unsigned c) { return c == 3 ? kOddWords[r] : w(float(10 * r + c + 1)); }
// a's block the identity, NaN and infinity in its row 3 and column 3, which no member of the
// block reads.
std::vector<Put> identity_block_in_garbage(char matrix) {
    return identity_block(matrix) + std::vector<Put>{{matrix, 0, 3, kQuietNaN}, {matrix, 1, 3, kInf},
                                                     {matrix, 2, 3, kSignallingNaN}, {matrix, 3, 0, kMinusInf},
                                                     {matrix, 3, 2, kQuietNaN}, {matrix, 3, 3, kSignallingNaN}};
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
    // With a the identity the transposed-affine product by the whole b^T is b^T: out[3][j] is the
    // single-factor b[j][3], so a NaN there reaches row 3 alone, and one in b's row 3 column 3
    // alone (out[3][3] multiplies it by a zero).
    {"a the identity: out is b transposed, a NaN in b's column 3 in out's row 3 alone",
     gva::Mat4Mul4x3By4x4TransAB,
     identity_block('a') + std::vector<Put>{{'a', 3, 0, kQuietNaN}, {'a', 3, 3, kInf}} + every('b', small_b<1, 3>),
     every(small_b_transposed<3, 1>)},
    {"a the identity: a NaN in b's row 3 reaches out's column 3 alone",
     gva::Mat4Mul4x3By4x4TransAB,
     identity_block('a') + every('b', small_b<3, 1>),
     every(small_b_transposed<-1, 3>)},
    {"b's row 3 and column 3 are not read by the transposed-affine product by b's block",
     gva::Mat4Mul4x3By3x3TransAB,
     identity_block('a') + every('b', b_with_odd_row3) +
         std::vector<Put>{{'b', 0, 3, kQuietNaN}, {'b', 2, 3, kInf}, {'a', 3, 1, kQuietNaN}},
     {{0, 0, kOneBits}, {0, 1, w(11)}, {1, 0, w(2)}, {2, 2, w(23)}, {3, 0, 0}, {3, 2, 0}, {0, 3, 0}, {3, 3, kOneBits}}},
    // a's block the identity: rows 0-2 of b by value, row 3 of b word for word, whatever a holds
    // outside its block.
    {"a's block the identity: out is b, its row 3 word for word",
     gva::Mat4Mul3x4KeepRow3,
     identity_block_in_garbage('a') + every('b', b_with_odd_row3),
     every(b_with_odd_row3)},
    {"a's block the identity, transposed: out is b, its row 3 word for word",
     gva::Mat4Mul3x4KeepRow3TransA,
     identity_block_in_garbage('a') + every('b', b_with_odd_row3),
     every(b_with_odd_row3)},
    {"a signalling NaN copied stays signalling, through a product it comes out quiet",
     gva::Mat4Mul3x4KeepRow3,
     identity_block('a') + std::vector<Put>{{'b', 1, 1, kSignallingNaN}, {'b', 3, 1, kSignallingNaN}},
     {{0, 1, kAnyNaN}, {1, 1, kAnyNaN}, {2, 1, kAnyNaN}, {3, 1, kSignallingNaN}, {0, 0, 0}}},
    {"b's column 3 becomes out's row 3 word for word; b's row 3 is not read",
     gva::Mat4Mul3x3KeepTranslationTransB,
     identity_block_in_garbage('a') + every('b', b_with_odd_column3) +
         std::vector<Put>{{'b', 3, 0, kQuietNaN}, {'b', 3, 1, kInf}, {'b', 3, 2, kMinusInf}, {'b', 3, 3, kQuietNaN}},
     {{0, 0, kOneBits}, {0, 1, w(11)}, {1, 0, w(2)}, {0, 3, 0}, {1, 3, 0}, {2, 3, 0},
      {3, 0, kOddWords[0]}, {3, 1, kOddWords[1]}, {3, 2, kOddWords[2]}, {3, 3, kOneBits}}},
    {"b's column 3 becomes out's row 3 word for word (transposed a)",
     gva::Mat4Mul3x3KeepTranslationTransAB,
     identity_block_in_garbage('a') + every('b', b_with_odd_column3) + std::vector<Put>{{'b', 3, 3, kQuietNaN}},
     {{0, 1, w(11)}, {0, 3, 0}, {3, 0, kOddWords[0]}, {3, 1, kOddWords[1]}, {3, 2, kOddWords[2]}, {3, 3, kOneBits}}},
    {"b's column 3 with its corner becomes out's row 3 word for word",
     gva::Mat4Mul3x4KeepRow3TransB,
     identity_block_in_garbage('a') + every('b', b_with_odd_column3),
     {{0, 1, w(11)}, {1, 0, w(2)}, {0, 3, w(31)}, {2, 3, w(33)},
      {3, 0, kOddWords[0]}, {3, 1, kOddWords[1]}, {3, 2, kOddWords[2]}, {3, 3, kOddWords[3]}}},
    {"b's column 3 with its corner becomes out's row 3 word for word (transposed a)",
     gva::Mat4Mul3x4KeepRow3TransAB,
     identity_block_in_garbage('a') + every('b', b_with_odd_column3),
     {{0, 1, w(11)}, {1, 3, w(32)}, {3, 0, kOddWords[0]}, {3, 1, kOddWords[1]}, {3, 2, kOddWords[2]},
      {3, 3, kOddWords[3]}}},
    {"the rows 3 that the clearing products write are constants whatever b's row 3 holds",
     gva::Mat4Mul3x4ClearRow3,
     identity_block_in_garbage('a') + every('b', b_with_odd_row3),
     {{0, 3, w(4)}, {2, 3, w(24)}, {3, 0, 0}, {3, 1, 0}, {3, 2, 0}, {3, 3, kOneBits}}},
    {"2^24 + 1 - 2^24: the partial sum is rounded under single control",
     gva::Mat4Mul3x3,
     {{'a', 0, 0, w(16777216.0f)}, {'a', 0, 1, kOneBits}, {'a', 0, 2, w(-16777216.0f)},
      {'b', 0, 0, kOneBits}, {'b', 1, 0, kOneBits}, {'b', 2, 0, kOneBits}},
     {{0, 0, 0x00000000u}},
     1.0f,
     {{0, 0, kOneBits}}},
    {"products beyond the single range cancel to +0.0",
     gva::Mat4Mul3x3,
     {{'a', 1, 0, kP100}, {'b', 0, 2, kP100}, {'a', 1, 1, kM100}, {'b', 1, 2, kP100}},
     {{1, 2, 0x00000000u}}},
    {"a final sum beyond the single range stores an infinity of its sign",
     gva::Mat4Mul3x3,
     {{'a', 2, 0, w(-3e38f)}, {'a', 2, 1, w(-3e38f)}, {'b', 0, 1, kOneBits}, {'b', 1, 1, kOneBits},
      {'a', 0, 0, w(3e38f)}, {'a', 0, 1, w(3e38f)}},
     {{2, 1, kMinusInf}, {0, 1, kInf}}},
    {"sums run from the left: 1 + 2^70 - 2^70 is 0.0 under every control",
     gva::Mat4Mul,
     {{'a', 0, 0, kOneBits}, {'a', 0, 1, w(std::ldexp(1.0f, 70))}, {'a', 0, 2, w(-std::ldexp(1.0f, 70))},
      {'b', 0, 0, kOneBits}, {'b', 1, 0, kOneBits}, {'b', 2, 0, kOneBits}, {'b', 3, 0, kOneBits}},
     {{0, 0, 0x00000000u}}},
    {"a's column 3 added last: -0.0 after products summing to +0.0 gives +0.0",
     gva::Mat4MulAffineB,
     {{'a', 0, 3, 0x80000000u}, {'a', 1, 3, kSignallingNaN}, {'a', 2, 3, w(2.5f)}, {'a', 3, 3, 0x80000000u},
      {'b', 0, 3, w(1)}, {'b', 3, 0, kQuietNaN}, {'b', 3, 3, kInf}},
     {{0, 3, 0x00000000u}, {1, 3, kAnyNaN}, {2, 3, w(2.5f)}, {3, 3, 0x00000000u}, {3, 0, 0x00000000u}}},
    {"a's column 3 copied word for word; b read in its 3x3 block alone",
     gva::Mat4MulLinearB,
     {{'a', 0, 3, 0x80000000u}, {'a', 1, 3, kSignallingNaN}, {'a', 2, 3, 0xFFBFFFFFu}, {'a', 3, 3, 0x00000001u},
      {'a', 0, 0, kOneBits}, {'b', 0, 3, kQuietNaN}, {'b', 3, 0, kInf}, {'b', 3, 3, kQuietNaN}, {'b', 0, 0, w(3)}},
     {{0, 3, 0x80000000u}, {1, 3, kSignallingNaN}, {2, 3, 0xFFBFFFFFu}, {3, 3, 0x00000001u}, {0, 0, w(3)},
      {3, 0, 0x00000000u}}},
    {"a's column 3 copied word for word; b read in its 3x3 block alone (transposed b)",
     gva::Mat4MulLinearBTransposeB,
     {{'a', 0, 3, 0x80000000u}, {'a', 3, 3, kSignallingNaN}, {'a', 0, 0, kOneBits}, {'b', 0, 3, kQuietNaN},
      {'b', 3, 0, kInf}, {'b', 0, 1, w(3)}},
     {{0, 3, 0x80000000u}, {3, 3, kSignallingNaN}, {1, 0, 0x00000000u}, {0, 1, 0x00000000u}, {1, 3, 0},
      {0, 0, 0x00000000u}}},
    {"a's column 3 copied word for word; b's row 3 not read (transposed affine b)",
     gva::Mat4MulAffineBTransposeB,
     {{'a', 0, 3, 0x80000000u}, {'a', 3, 3, kSignallingNaN}, {'a', 1, 0, kOneBits}, {'a', 1, 3, w(2)},
      {'b', 0, 0, kOneBits}, {'b', 0, 3, w(3)}, {'b', 3, 0, kQuietNaN}, {'b', 3, 3, kInf}},
     {{0, 3, 0x80000000u}, {3, 3, kSignallingNaN}, {1, 0, w(7)}, {1, 3, w(2)}, {0, 0, 0x00000000u},
      {2, 0, 0x00000000u}, {3, 0, kAnyNaN}}},
    {"a's row 3 added unmultiplied to column 3",
     gva::Mat4MulBy3x4TransA,
     {{'a', 3, 0, w(0.75f)}, {'a', 3, 1, 0x80000000u}, {'a', 3, 3, kSignallingNaN}, {'a', 0, 0, w(2)},
      {'b', 0, 3, w(3)}, {'b', 3, 0, kQuietNaN}, {'b', 3, 3, kInf}},
     {{0, 3, w(6.75f)}, {1, 3, 0x00000000u}, {3, 3, kAnyNaN}, {0, 0, 0}, {3, 0, 0}}},
    {"a's row 3 copied word for word into column 3 (transposed affine b)",
     gva::Mat4MulBy4x3TransAB,
     {{'a', 3, 0, kSignallingNaN}, {'a', 3, 1, 0x80000000u}, {'a', 3, 2, 0xFFBFFFFFu}, {'a', 3, 3, 0x00000001u},
      {'b', 3, 0, kQuietNaN}, {'b', 3, 3, kInf}},
     {{0, 3, kSignallingNaN}, {1, 3, 0x80000000u}, {2, 3, 0xFFBFFFFFu}, {3, 3, 0x00000001u}, {0, 0, kAnyNaN},
      {0, 1, kAnyNaN}, {1, 0, 0x00000000u}}},
    {"a's row 3 copied word for word into column 3 (b's block)",
     gva::Mat4MulBy3x3TransA,
     {{'a', 3, 0, kSignallingNaN}, {'a', 3, 1, 0x80000000u}, {'a', 3, 2, 0xFFBFFFFFu}, {'a', 3, 3, 0x00000001u},
      {'b', 3, 0, kQuietNaN}, {'b', 0, 3, kInf}, {'b', 3, 3, kQuietNaN}},
     {{0, 3, kSignallingNaN}, {1, 3, 0x80000000u}, {2, 3, 0xFFBFFFFFu}, {3, 3, 0x00000001u}, {0, 0, 0},
      {3, 0, 0}}},
    {"a's row 3 copied word for word into column 3 (b's block, transposed)",
     gva::Mat4MulBy3x3TransAB,
     {{'a', 3, 0, kSignallingNaN}, {'a', 3, 3, 0x00000001u}, {'b', 3, 0, kQuietNaN}, {'b', 0, 3, kInf}},
     {{0, 3, kSignallingNaN}, {3, 3, 0x00000001u}, {0, 0, 0}, {3, 0, 0}, {0, 1, 0}}},
    {"a single-factor term added last can carry a sum beyond the single range",
     gva::Mat4Mul4x3By4x4TransAB,
     {{'a', 0, 3, w(3e38f)}, {'b', 2, 0, kOneBits}, {'b', 2, 3, w(3e38f)}},
     {{3, 2, kInf}, {3, 0, 0}}},
};

TEST_F(MatrixProductTest, EdgeCases) {
    for (const EdgeRow& row : kEdgeRows) {
        for (uint16_t control : {kPcSingle, kPcDouble, kPcExtended}) {
            SCOPED_TRACE(std::string(row.what) + ", control word " + std::to_string(control));
            test_guest_clear(kImageBase, kImageSize);
            set_k(kTitleOne, row.title_one);
            for (const Put& p : row.puts) store32((p.matrix == 'a' ? kRecA : kRecB) + 16 * p.r + 4 * p.c, p.word);
            run(product_member(row.member), kRecOut, kRecA, kRecB, control);
            const auto& wants = control == kPcSingle || row.wants_double.empty() ? row.wants : row.wants_double;
            for (const Want& want : wants) {
                const uint32_t got = element(kRecOut, want.r, want.c);
                if (want.word == kAnyNaN)
                    EXPECT_TRUE(std::isnan(f32_from_bits(got)) && (got & 0x00400000u)) << want.r << "," << want.c;
                else
                    EXPECT_EQ(got, want.word) << want.r << "," << want.c;
            }
        }
    }
}
}  // namespace
