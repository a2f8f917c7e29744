#include <cmath>
#include <cstdint>
#include <string>

#include "tests/support/guest_window.h"
#include "tests/title/math/math_fixture.h"
#include "tests/title/math/matrix_product_fixture.h"

namespace {
// A wrapper, the product it calls and the return address it pushes for that call.
struct Wrapper {
    const char* name;
    GuestVa va, product, product_return;
};
const Wrapper kWrappers[] = {
    {"Mat4MulCopyB", 0x04C63C, 0x04A23A, 0x04C6E2},
    {"Mat4MulAffineBCopyB", 0x04C6E9, 0x04A9AC, 0x04C78F},
    {"Mat4MulLinearBCopyB", 0x04C796, 0x04B582, 0x04C83C},
    {"Mat4MulAffineACopyB", 0x04C843, 0x040F8C, 0x04C8E9},
    {"Mat4MulAffineABCopyB", 0x04C8F0, 0x041580, 0x04C996},
    {"Mat4MulAffineALinearBCopyB", 0x04C99D, 0x041F0A, 0x04CA43},
    {"Mat4MulAffineATransposeACopyB", 0x04CA4A, 0x042C92, 0x04CAF0},
    {"Mat4MulAffineALinearBTransposeACopyB", 0x04CAF7, 0x043CEA, 0x04CB9D},
    {"Mat4MulAffineABTransposeACopyB", 0x04CBA4, 0x043274, 0x04CC4A},
    {"Mat4Mul3x4KeepRow3CopyB", 0x04CC51, 0x046516, 0x04CCF7},
    {"Mat4Mul3x4ClearRow3CopyB", 0x04CCFE, 0x0469BA, 0x04CDA4},
    {"Mat4Mul3x3CopyB", 0x04CDAB, 0x047218, 0x04CE51},
    {"Mat4Mul3x4KeepRow3TransposeACopyB", 0x04CE58, 0x044BF4, 0x04CEFE},
    {"Mat4Mul3x3TransposeACopyB", 0x04CF05, 0x0458F6, 0x04CFAB},
    {"Mat4Mul3x4ClearRow3TransposeACopyB", 0x04CFB2, 0x045098, 0x04D058},
    {"Mat4MulTransposeACopyB", 0x04D05F, 0x047E38, 0x04D105},
    {"Mat4MulLinearBTransposeACopyB", 0x04D10C, 0x049180, 0x04D1B2},
    {"Mat4MulAffineBTransposeACopyB", 0x04D1B9, 0x0485AA, 0x04D25F},
    {"Mat3MulCopyB", 0x04D266, 0x0408FE, 0x04D30C},
};
void PrintTo(const Wrapper& w, std::ostream* os) { *os << w.name; }

constexpr uint32_t kSignallingNaN = 0x7F800001u, kQuietNaN = 0x7FC00000u, kInf = 0x7F800000u;
constexpr uint32_t kEbx = 0xB0B0B0B0u, kEsi = 0x51515151u, kEdi = 0xD1D1D1D1u;

class MatrixProductWrapperTest : public MathTest {
protected:
    // A NaN-free matrix of the products' random operands.
    void fill_values(GuestVa va) { rnd_.fill(va, Form::kFull); }
    static void copy_matrix(GuestVa to, GuestVa from) {
        for (unsigned i = 0; i < 16; ++i) store32(to + 4 * i, load32(from + 4 * i));
    }
    static ::testing::AssertionResult same_matrix(GuestVa x, GuestVa y) {
        for (unsigned i = 0; i < 16; ++i)
            if (load32(x + 4 * i) != load32(y + 4 * i))
                return ::testing::AssertionFailure() << "word " << i << ": 0x" << std::hex << load32(x + 4 * i)
                                                     << " against 0x" << load32(y + 4 * i);
        return ::testing::AssertionSuccess();
    }
    static void call(GuestVa fn, GuestVa out, GuestVa a, GuestVa b) {
        cpu.ebx = kEbx;
        cpu.esi = kEsi;
        cpu.edi = kEdi;
        const uint32_t ebp = cpu.ebp;
        call_guest_v(fn, {out, a, b});  // esp = entry + 4, ebp and the x87 stack checked there
        EXPECT_EQ(cpu.ebp_frame, ebp);
        EXPECT_EQ(cpu.ebx, kEbx);
        EXPECT_EQ(cpu.esi, kEsi);
        EXPECT_EQ(cpu.edi, kEdi);
    }

    RandomOperands rnd_{0x30202};
};

class EveryWrapper : public MatrixProductWrapperTest, public ::testing::WithParamInterface<Wrapper> {};

// With a recording fake at the product: one call with (out, a, the copy 68 bytes below the
// wrapper's entry esp) and the wrapper's return address; the copy holds every word of b, also
// those the product never reads.
TEST_P(EveryWrapper, CallsItsProductOnceWithACopyOfB) {
    const Wrapper& w = GetParam();
    struct Seen {
        GuestVa return_va, out, a, b;
        uint32_t esp;
    } seen{};
    ScopedFake product(w.product, [&] {
        seen = {load32(cpu.esp), load32(cpu.esp + 4), load32(cpu.esp + 8), load32(cpu.esp + 12), cpu.esp};
        ret();
    });
    const uint32_t odd[] = {kSignallingNaN, 0xFFBFFFFFu, 0x80000000u, 0x00000001u, kInf, kQuietNaN};
    for (unsigned i = 0; i < 16; ++i) store32(kRecB + 4 * i, odd[i % 6] ^ (i << 4));
    const uint32_t entry_esp = cpu.esp - 16;  // three arguments and the return address
    call(w.va, kRecOut, kRecA, kRecB);
    ASSERT_EQ(product.calls(), 1u);
    EXPECT_EQ(seen.return_va, w.product_return);
    EXPECT_EQ(seen.return_va, w.va + 0xA6);
    EXPECT_EQ(seen.out, kRecOut);
    EXPECT_EQ(seen.a, kRecA);
    EXPECT_EQ(seen.b, entry_esp - 68);
    EXPECT_EQ(seen.esp, entry_esp - 84);
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(load32(seen.b + 4 * i), load32(kRecB + 4 * i)) << "word " << i << " of the copy";
}

// With the real products: out = b, out = a and out = a = b give what the product gives on
// separate matrices of the same values (which take its direct path); out = b needs no copy-back.
TEST_P(EveryWrapper, GivesWhatTheProductGivesOnSeparateMatrices) {
    const Wrapper& w = GetParam();
    const GuestVa copy_va = product_member(w.product).copy_routine;
    const GuestFn copy_routine = dispatch_lookup(copy_va);
    ScopedFake counting(copy_va, [&] { pass_on(copy_routine); });
    constexpr GuestVa m = kRecA, other = kRecB, sep_out = kRecC, sep_a = kRecD, sep_b = kRecOut2;
    const struct {
        const char* what;
        bool out_is_a, out_is_b;
    } layouts[] = {{"(m, a, m)", false, true}, {"(m, m, b)", true, false}, {"(m, m, m)", true, true}};
    for (uint16_t control : {kPcSingle, kPcDouble}) {
        for (const auto& l : layouts) {
            SCOPED_TRACE(std::string(l.what) + (control == kPcSingle ? ", single" : ", double"));
            for (int i = 0; i < 20; ++i) {
                fill_values(m);
                fill_values(other);
                const GuestVa a = l.out_is_a ? m : other, b = l.out_is_b ? m : other;
                copy_matrix(sep_out, m);  // the floats a product leaves keep m's words
                copy_matrix(sep_a, a);
                copy_matrix(sep_b, b);
                cpu.x87_control = control;
                call(w.product, sep_out, sep_a, sep_b);
                const unsigned copies = counting.calls();
                call(w.va, m, a, b);
                ASSERT_TRUE(same_matrix(m, sep_out)) << "matrix " << i;
                EXPECT_EQ(counting.calls() - copies, l.out_is_a ? 1u : 0u)
                    << "the product's own temporary only for out = a";
            }
        }
    }
}

// Whatever b holds where the product's form of b reads nothing (NaN, infinity) never reaches
// out: the copy carries it, the product ignores it.
TEST_P(EveryWrapper, WordsOfBTheProductDoesNotReadChangeNothing) {
    const Wrapper& w = GetParam();
    const Form form = product_member(w.product).b_form;
    for (uint16_t control : {kPcSingle, kPcDouble}) {
        cpu.x87_control = control;
        fill_values(kRecA);
        fill_values(kRecB);
        fill_values(kRecOut);
        copy_matrix(kRecOut2, kRecOut);
        for (unsigned i = 0; i < 16; ++i)
            if (!form_reads(form, i / 4, i % 4)) store32(kRecB + 4 * i, 0);
        call(w.va, kRecOut2, kRecA, kRecB);
        for (unsigned i = 0; i < 16; ++i)
            if (!form_reads(form, i / 4, i % 4)) store32(kRecB + 4 * i, i % 2 ? kQuietNaN : kInf);
        call(w.va, kRecOut, kRecA, kRecB);
        EXPECT_TRUE(same_matrix(kRecOut, kRecOut2));
    }
}

INSTANTIATE_TEST_SUITE_P(MatrixProductWrappers, EveryWrapper, ::testing::ValuesIn(kWrappers),
                         [](const auto& info) { return std::string(info.param.name); });

// A signalling NaN in b's row 3 reaches out's row 3 through the copy and the product's word
// moves, bit for bit.
TEST_F(MatrixProductWrapperTest, TheKeepRow3ProductCopiesASignallingNaNOfBsRow3) {
    fill_values(kRecA);
    fill_values(kRecB);
    store32(kRecB + 48, kSignallingNaN);
    store32(kRecB + 56, 0xFFBFFFFFu);
    call(0x04CC51, kRecOut, kRecA, kRecB);  // Mat4Mul3x4KeepRow3CopyB
    EXPECT_EQ(bits(kRecOut + 48), kSignallingNaN);
    EXPECT_EQ(bits(kRecOut + 56), 0xFFBFFFFFu);
}

// The 3x3 block product through its wrapper with out = b: the nine floats of the block replaced,
// the other seven words of b as they were.
TEST_F(MatrixProductWrapperTest, TheBlockProductReplacesOnlyTheBlockOfB) {
    for (unsigned i = 0; i < 16; ++i) store32(kRecA + 4 * i, i % 5 == 0 ? fw(1) : 0);  // the identity
    fill_values(kRecB);
    store32(kRecB + 12, kSignallingNaN);
    copy_matrix(kRecOut2, kRecB);
    call(0x04D266, kRecB, kRecA, kRecB);  // Mat3MulCopyB
    for (unsigned i = 0; i < 16; ++i) {
        const GuestVa va = kRecB + 4 * i;
        if (i % 4 == 3 || i >= 12)
            EXPECT_EQ(bits(va), bits(kRecOut2 + 4 * i)) << "word " << i << " kept";
        else
            EXPECT_EQ(f(va), f(kRecOut2 + 4 * i)) << "word " << i << " is I . b";
    }
}
}  // namespace
