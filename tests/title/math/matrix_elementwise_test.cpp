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

GUEST_EXTERN(Mat3Add, 0x05035E)
GUEST_EXTERN(Mat4Add, 0x050402)
GUEST_EXTERN(Mat3AddIdentity, 0x050524)
GUEST_EXTERN(Mat4AddIdentity, 0x0505A5)
GUEST_EXTERN(Mat3WeightedSum, 0x050680)
GUEST_EXTERN(Mat4WeightedSum, 0x05076C)
GUEST_EXTERN(Mat4Sub3x3, 0x05EBA7)
GUEST_EXTERN(Mat4DiagonalSubConst3x3, 0x05EC4B)
GUEST_EXTERN(Mat4Sub, 0x05ECCC)
GUEST_EXTERN(Mat4DiagonalSubConst, 0x05EDEE)
GUEST_EXTERN(Mat4Trace3x3, 0x05EEC9)
GUEST_EXTERN(Mat4Trace, 0x05EEDF)
GUEST_EXTERN(Mat4Transpose3x3, 0x05F33D)
GUEST_EXTERN(Mat4Transpose, 0x05F413)

namespace {
constexpr GuestVa kK = 0x2311C8;
constexpr uint32_t kOneBits = 0x3F800000u, kSignallingNaN = 0x7F800001u, kMarker = 0xA5A5A5A5u;
constexpr uint16_t kControls[] = {kPcSingle, kPcDouble, kPcExtended};

bool is_nan(uint32_t word) { return (word & 0x7F800000u) == 0x7F800000u && (word & 0x7FFFFFu) != 0; }
double wide(uint32_t word) { return static_cast<double>(f32_from_bits(word)); }
uint32_t stored(double v) { return f32_bits(static_cast<float>(v)); }

// The element routines by what they compute per element. Arguments: (out, a, b) for the sums
// and differences, (out, m) for the diagonal offsets, (out, s, a, t, b) for the weighted sums.
enum class Op { kAdd, kSub, kAddK, kSubK, kWeighted };
struct ElementRoutine {
    const char* name;
    GuestVa va;
    unsigned n;  // 3: the nine floats of the 3x3 block, 4: all sixteen
    Op op;
};
void PrintTo(const ElementRoutine& r, std::ostream* os) { *os << r.name; }
const ElementRoutine kElementRoutines[] = {
    {"Mat3Add", 0x05035E, 3, Op::kAdd},
    {"Mat4Add", 0x050402, 4, Op::kAdd},
    {"Mat3AddIdentity", 0x050524, 3, Op::kAddK},
    {"Mat4AddIdentity", 0x0505A5, 4, Op::kAddK},
    {"Mat3WeightedSum", 0x050680, 3, Op::kWeighted},
    {"Mat4WeightedSum", 0x05076C, 4, Op::kWeighted},
    {"Mat4Sub3x3", 0x05EBA7, 3, Op::kSub},
    {"Mat4Sub", 0x05ECCC, 4, Op::kSub},
    {"Mat4DiagonalSubConst3x3", 0x05EC4B, 3, Op::kSubK},
    {"Mat4DiagonalSubConst", 0x05EDEE, 4, Op::kSubK},
};
bool two_matrices(Op op) { return op != Op::kAddK && op != Op::kSubK; }

// Runs the routine with out and its one or two input matrices.
void call_element(const ElementRoutine& r, GuestVa out, GuestVa a, GuestVa b, uint32_t s = 0, uint32_t t = 0) {
    if (r.op == Op::kWeighted)
        call_guest_v(r.va, {out, s, a, t, b});
    else if (two_matrices(r.op))
        call_guest_v(r.va, {out, a, b});
    else
        call_guest_v(r.va, {out, a});
}

// What the routine does to the image: the elements in address order, each input element read
// from the image just before out's element is written into it, every addition, subtraction and
// product rounded under single control, the result stored as a float. Elements off the diagonal
// of the diagonal offsets are word copies.
void reference_element(const ElementRoutine& r, WordImage& mem, GuestVa out, GuestVa a, GuestVa b, uint32_t s,
                       uint32_t t, float k, bool single) {
    auto rd = [single](double x) { return single ? round_to_single(x) : x; };
    for (unsigned row = 0; row < r.n; ++row) {
        for (unsigned col = 0; col < r.n; ++col) {
            const uint32_t e = 16 * row + 4 * col;
            const double x = wide(mem.at(a + e));
            uint32_t word = 0;
            switch (r.op) {
                case Op::kAdd: word = stored(rd(x + wide(mem.at(b + e)))); break;
                case Op::kSub: word = stored(rd(x - wide(mem.at(b + e)))); break;
                case Op::kAddK: word = row == col ? stored(rd(x + k)) : mem.at(a + e); break;
                case Op::kSubK: word = row == col ? stored(rd(x - k)) : mem.at(a + e); break;
                case Op::kWeighted: {
                    const double sa = rd(wide(s) * x);
                    word = stored(rd(sa + rd(wide(t) * wide(mem.at(b + e)))));
                    break;
                }
            }
            mem.at(out + e) = word;
        }
    }
}

class MatrixElementwise : public MathTest {
protected:
    static void put_identity(GuestVa va) {
        for (unsigned i = 0; i < 16; ++i) store32(va + 4 * i, i % 5 == 0 ? kOneBits : 0);
    }
};

// Every element against the reference, under each control, out apart from the inputs, equal to
// either, or overlapping the first input one element above or below it (where ascending address
// order decides what is read). The inputs' floats the routine does not read and out's words it
// does not write hold NaN and infinity patterns, so a stray read or write shows.
class ElementReference : public MatrixElementwise, public ::testing::WithParamInterface<ElementRoutine> {};

TEST_P(ElementReference, MatchesTheElementRuleInEveryLayout) {
    const ElementRoutine& r = GetParam();
    constexpr float k = 1.5f;  // not 1.0: the constant is the title's, read from its address
    set_k(kK, k);
    constexpr GuestVa kBase = kRecA - 0x100, kSize = 0x700;
    struct Layout {
        const char* name;
        GuestVa out;
    };
    std::vector<Layout> layouts = {{"apart", kRecOut}, {"out = a", kRecA}, {"out = a + 4", kRecA + 4},
                                   {"out = a - 4", kRecA - 4}};
    if (two_matrices(r.op)) layouts.push_back({"out = b", kRecB});
    RandomOperands rnd(r.va);
    for (const uint16_t control : kControls) {
        for (const Layout& layout : layouts) {
            for (int i = 0; i < 150; ++i) {
                for (GuestVa va = kBase; va < kBase + kSize; va += 64) rnd.fill_garbage(va);
                const Form form = r.n == 3 ? Form::kRotation : Form::kFull;
                rnd.fill(kRecA, form);
                if (two_matrices(r.op)) rnd.fill(kRecB, form);
                const uint32_t s = rnd.value(), t = rnd.value();
                WordImage expected = WordImage::of_guest(kBase, kSize);
                reference_element(r, expected, layout.out, kRecA, kRecB, s, t, k, control == kPcSingle);
                cpu.x87_control = control;
                call_element(r, layout.out, kRecA, kRecB, s, t);
                const WordImage got = WordImage::of_guest(kBase, kSize);
                for (uint32_t w = 0; w < kSize / 4; ++w) {
                    if (got.words[w] == expected.words[w]) continue;
                    ADD_FAILURE() << layout.name << ", control " << std::hex << control << ", word at "
                                  << kBase + 4 * w << ": " << got.words[w] << ", expected " << expected.words[w];
                    return;
                }
            }
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Routines, ElementReference, ::testing::ValuesIn(kElementRoutines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MatrixElementwise, SubtractingAMatrixFromItselfInPlaceLeavesZerosAndNaN) {
    for (const GuestVa va : {gva::Mat4Sub, gva::Mat4Sub3x3}) {
        const std::vector<uint32_t> m = {0x3F800000u, 0x80000000u, 0x00000001u, 0x7F800000u,
                                         0xFF800000u, 0x7F7FFFFFu, 0x7FC12345u, 0xC1200000u,
                                         0x7F800001u, 0x00000000u, 0xFF7FFFFFu, 0x80000001u,
                                         0x42280000u, 0x7F800000u, 0xFFC00000u, 0x3E800000u};
        put_words(kRecA, m);
        call_guest_v(va, {kRecA, kRecA, kRecA});
        const std::vector<uint32_t> got = words(kRecA);
        for (unsigned i = 0; i < 16; ++i) {
            if (va == gva::Mat4Sub3x3 && (i % 4 == 3 || i >= 12))
                EXPECT_EQ(got[i], m[i]) << i;
            else if ((m[i] & 0x7F800000u) == 0x7F800000u)
                EXPECT_TRUE(is_nan(got[i])) << std::hex << i << ": " << got[i];
            else
                EXPECT_EQ(got[i], 0u) << i;
        }
    }
}

// The constant is read for every diagonal element: with out one word below the constant, out's
// element [0][1] is stored over it, and the later diagonal elements add m[0][1].
TEST_F(MatrixElementwise, IdentityAdditionReadsTheConstantForEveryDiagonalElement) {
    set_k(kK, 1.0f);
    put_vec(kRecA, {1, 8, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4});
    call_guest_v(gva::Mat4AddIdentity, {kK - 4, kRecA});
    EXPECT_EQ(f(kK - 4), 2.0f);
    EXPECT_EQ(f(kK - 4 + 20), 10.0f);
    EXPECT_EQ(f(kK - 4 + 40), 11.0f);
    EXPECT_EQ(f(kK - 4 + 60), 12.0f);
}

TEST_F(MatrixElementwise, IdentityAdditionsOfWorkedMatrices) {
    set_k(kK, 1.0f);
    constexpr uint32_t kQuietedSignalling = 0x7FC00001u, kPayload = 0xFFC12345u, kNegZero = 0x80000000u;
    const uint32_t minus_one = fw(-1.0f);
    struct Case {
        const char* name;
        std::vector<uint32_t> m, out;
    };
    const Case cases[] = {
        {"zero gives the identity", std::vector<uint32_t>(16, 0),
         {kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits}},
        {"signed zeros, -1 and NaN",
         {minus_one, kNegZero, kSignallingNaN, kPayload, kSignallingNaN, kNegZero, kNegZero, 0x00000001u,
          kPayload, kNegZero, kSignallingNaN, kSignallingNaN, kNegZero, 0x00000001u, kPayload, minus_one},
         {0, kNegZero, kSignallingNaN, kPayload, kSignallingNaN, kOneBits, kNegZero, 0x00000001u, kPayload,
          kNegZero, kQuietedSignalling, kSignallingNaN, kNegZero, 0x00000001u, kPayload, 0}},
    };
    for (const Case& c : cases) {
        for (const GuestVa va : {gva::Mat3AddIdentity, gva::Mat4AddIdentity}) {
            put_words(kRecA, c.m);
            put_words(kRecOut, std::vector<uint32_t>(16, kMarker));
            call_guest_v(va, {kRecOut, kRecA});
            const std::vector<uint32_t> got = words(kRecOut);
            for (unsigned i = 0; i < 16; ++i) {
                const bool written = va == gva::Mat4AddIdentity || (i % 4 != 3 && i < 12);
                EXPECT_EQ(got[i], written ? c.out[i] : kMarker) << c.name << ", " << std::hex << va << ", word " << i;
            }
        }
    }
}

TEST_F(MatrixElementwise, DiagonalOffsetOfTheIdentityKeepsTheOtherWords) {
    set_k(kK, 0.25f);
    put_identity(kRecA);
    call_guest_v(gva::Mat4DiagonalSubConst, {kRecOut, kRecA});
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(bits(kRecOut + 4 * i), i % 5 == 0 ? fw(0.75f) : 0u) << i;

    // NaN payloads and signed zeros off the diagonal are moved as words, in place too.
    std::vector<uint32_t> m = words(kRecA);
    m[1] = kSignallingNaN, m[4] = 0x80000000u, m[7] = 0xFFC12345u, m[14] = 0x00000001u;
    put_words(kRecA, m);
    call_guest_v(gva::Mat4DiagonalSubConst, {kRecA, kRecA});
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(bits(kRecA + 4 * i), i % 5 == 0 ? fw(0.75f) : m[i]) << i;
}

TEST_F(MatrixElementwise, WeightedSumReadsBEvenWithAZeroWeight) {
    struct Case {
        float s, a;
    };
    for (const Case c : {Case{2.0f, 3.0f}, Case{0.0f, 0.0f}}) {
        for (unsigned i = 0; i < 16; ++i) storef32(kRecA + 4 * i, c.a), storef32(kRecB + 4 * i, 5.0f);
        store32(kRecB + 4, 0x7F800000u);   // b[0][1] infinite
        store32(kRecB + 24, 0xFFC12345u);  // b[1][2] NaN
        call_guest_v(gva::Mat4WeightedSum, {kRecOut, fw(c.s), kRecA, fw(0.0f), kRecB});
        for (unsigned i = 0; i < 16; ++i) {
            if (i == 1 || i == 6)
                EXPECT_TRUE(is_nan(bits(kRecOut + 4 * i))) << c.s << ", " << i;
            else
                EXPECT_EQ(f(kRecOut + 4 * i), c.s * c.a) << c.s << ", " << i;
        }
    }
}

// s a = 1 + 2^-22 + 2^-46 and t b = 2^-24: rounded first, the sum is a tie that stays at
// 1 + 2^-22; left exact, it lies above the tie and the store rounds it up.
TEST_F(MatrixElementwise, WeightedSumRoundsEachProductOnlyUnderSingleControl) {
    const float s = 1.0f + 0x1p-23f, t = 0x1p-24f;
    for (const GuestVa va : {gva::Mat3WeightedSum, gva::Mat4WeightedSum}) {
        for (const uint16_t control : kControls) {
            for (unsigned i = 0; i < 16; ++i) storef32(kRecA + 4 * i, s), storef32(kRecB + 4 * i, 1.0f);
            cpu.x87_control = control;
            call_guest_v(va, {kRecOut, fw(s), kRecA, fw(t), kRecB});
            EXPECT_EQ(f(kRecOut + 20), control == kPcSingle ? 1.0f + 0x1p-22f : 1.0f + 0x3p-23f) << control;
        }
    }
}

// The trace is one value on the x87 stack, each partial sum rounded under single control.
TEST_F(MatrixElementwise, TracesSumTheDiagonalFromTheLeft) {
    struct Case {
        GuestVa va;
        unsigned n;
    };
    RandomOperands rnd(7);
    for (const Case c : {Case{gva::Mat4Trace3x3, 3}, Case{gva::Mat4Trace, 4}}) {
        for (const uint16_t control : kControls) {
            const bool single = control == kPcSingle;
            auto rd = [single](double x) { return single ? round_to_single(x) : x; };
            cpu.x87_control = control;
            put_vec(kRecA, {0x1p24f, 7, 7, 7, 7, 1, 7, 7, 7, 7, -0x1p24f, 7, 7, 7, 7, 0});
            EXPECT_EQ(call_guest_f(c.va, {kRecA}), single ? 0.0 : 1.0) << c.n << ", " << control;
            for (int i = 0; i < 500; ++i) {
                rnd.fill(kRecA, c.n == 3 ? Form::kRotation : Form::kFull);
                double sum = wide(bits(kRecA));
                for (unsigned d = 1; d < c.n; ++d) sum = rd(sum + wide(bits(kRecA + 20 * d)));
                const double got = call_guest_f(c.va, {kRecA});
                ASSERT_TRUE(std::memcmp(&got, &sum, sizeof got) == 0) << c.n << ", " << control << ": " << got
                                                                       << ", expected " << sum;
            }
        }
    }
}

// Transposes move words: any bit pattern passes. In place the pairs are exchanged, the diagonal
// and (3x3) column 3 and row 3 stay; apart, out's transposed words equal the in-place result
// on a copy and the 3x3 form leaves out's column 3 and row 3 as they were.
TEST_F(MatrixElementwise, TransposesInPlaceAndApartAgree) {
    std::mt19937 rng(11);
    struct Case {
        GuestVa va;
        unsigned n;
    };
    for (const Case c : {Case{gva::Mat4Transpose3x3, 3}, Case{gva::Mat4Transpose, 4}}) {
        for (int i = 0; i < 50; ++i) {
            std::vector<uint32_t> m(16);
            for (uint32_t& w : m) w = rng();
            m[1] = kSignallingNaN, m[4] = 0x80000000u, m[5] = 0xFFC12345u;
            if (c.n == 3) m[12] = fw(10.0f), m[13] = fw(-20.0f), m[14] = fw(30.0f), m[15] = kOneBits;  // a translation row
            std::vector<uint32_t> transposed = m;
            for (unsigned r = 0; r < c.n; ++r)
                for (unsigned col = 0; col < c.n; ++col) transposed[4 * r + col] = m[4 * col + r];

            put_words(kRecA, m);
            call_guest_v(c.va, {kRecA, kRecA});
            EXPECT_EQ(words(kRecA), transposed) << c.n;
            call_guest_v(c.va, {kRecA, kRecA});
            EXPECT_EQ(words(kRecA), m) << c.n << ": transposing twice restores every word";

            put_words(kRecOut, std::vector<uint32_t>(16, kMarker));
            call_guest_v(c.va, {kRecOut, kRecA});
            EXPECT_EQ(words(kRecA), m) << c.n << ": in is only read";
            std::vector<uint32_t> apart = transposed;
            if (c.n == 3)
                for (unsigned w = 0; w < 16; ++w)
                    if (w % 4 == 3 || w >= 12) apart[w] = kMarker;
            EXPECT_EQ(words(kRecOut), apart) << c.n;
        }
    }
}

// eax, ecx, edx at return, part of the guest state these routines leave (the sums, identity
// additions and weighted sums leave them unspecified). "in+N" is the word of the input at +N
// before the call; in place the transposes' last exchange is left in eax and ecx, and its first
// word in the frame's one local.
TEST_F(MatrixElementwise, RegistersAtReturn) {
    enum Src { kOut, kIn, kB, kWord };
    struct Reg {
        Src src;
        uint32_t offset = 0;
    };
    struct Row {
        const char* name;
        GuestVa va;
        bool in_place, trace;
        Reg eax, ecx, edx;
    };
    const Row rows[] = {
        {"Mat4Sub", gva::Mat4Sub, false, false, {kIn}, {kB}, {kOut}},
        {"Mat4Sub3x3", gva::Mat4Sub3x3, false, false, {kIn}, {kB}, {kOut}},
        {"Mat4DiagonalSubConst", gva::Mat4DiagonalSubConst, false, false, {kIn}, {kOut}, {kWord, 56}},
        {"Mat4DiagonalSubConst3x3", gva::Mat4DiagonalSubConst3x3, false, false, {kWord, 36}, {kIn}, {kOut}},
        {"Mat4Trace", gva::Mat4Trace, true, true, {kIn}, {kIn}, {kIn}},
        {"Mat4Trace3x3", gva::Mat4Trace3x3, true, true, {kIn}, {kIn}, {kIn}},
        {"Mat4Transpose apart", gva::Mat4Transpose, false, false, {kWord, 60}, {kOut}, {kIn}},
        {"Mat4Transpose in place", gva::Mat4Transpose, true, false, {kWord, 56}, {kWord, 44}, {kIn}},
        {"Mat4Transpose3x3 apart", gva::Mat4Transpose3x3, false, false, {kWord, 40}, {kOut}, {kIn}},
        {"Mat4Transpose3x3 in place", gva::Mat4Transpose3x3, true, false, {kWord, 36}, {kWord, 24}, {kIn}},
    };
    for (const Row& row : rows) {
        for (unsigned i = 0; i < 16; ++i) storef32(kRecA + 4 * i, 1.0f + i), storef32(kRecB + 4 * i, -2.0f * i);
        const GuestVa out = row.in_place ? kRecA : kRecOut;
        auto value = [&](Reg r) {
            switch (r.src) {
                case kOut: return out;
                case kIn: return kRecA;
                case kB: return kRecB;
                case kWord: return bits(kRecA + r.offset);
            }
            return 0u;
        };
        const uint32_t eax = value(row.eax), ecx = value(row.ecx), edx = value(row.edx);
        cpu.eax = cpu.ecx = cpu.edx = kMarker;
        const GuestVa local = cpu.esp - 4 * (row.trace ? 1 : 2) - 4 - 8;  // below the return address and ebp
        const uint32_t transpose_local = row.va == gva::Mat4Transpose ? bits(kRecA + 56) : bits(kRecA + 36);
        if (row.trace)
            call_guest_f(row.va, {kRecA});
        else if (row.va == gva::Mat4Sub || row.va == gva::Mat4Sub3x3)
            call_guest_v(row.va, {out, kRecA, kRecB});
        else
            call_guest_v(row.va, {out, kRecA});
        EXPECT_EQ(cpu.eax, eax) << row.name;
        EXPECT_EQ(cpu.ecx, ecx) << row.name;
        EXPECT_EQ(cpu.edx, edx) << row.name;
        if (row.in_place && !row.trace) {
            EXPECT_EQ(load32(local), transpose_local) << row.name;
        }
    }
}
}  // namespace
