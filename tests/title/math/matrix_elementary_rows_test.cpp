// Scale, shears and translation from the left on rows of four columns and on the 3x3 part, the
// perspective pair, the copy through a temporary and the quarter turn about x. The reference runs
// each routine's steps on a copy of guest memory in the order they are made, so a factor vector
// inside out and out == in are checked as the title computes them.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/x87.h"
#include "tests/support/scoped_fake.h"
#include "tests/title/math/formula_reader.h"
#include "tests/title/math/math_fixture.h"
#include "tests/title/math/matrix_product_fixture.h"

GUEST_EXTERN(Mat4Copy, 0x051F5B)
GUEST_EXTERN(Mat4ScaleRows, 0x06311E)
GUEST_EXTERN(Mat4MulShearXByYZ, 0x06321C)
GUEST_EXTERN(Mat4TranslateRows, 0x063565)
GUEST_EXTERN(Mat4MulPerspective, 0x063631)
GUEST_EXTERN(Mat4Perspective, 0x063727)
GUEST_EXTERN(Mat4Translate3x3, 0x0669CE)
GUEST_EXTERN(Mat4CopyViaTemp, 0x066A88)
GUEST_EXTERN(Mat4RotateX90, 0x066C9E)
GUEST_EXTERN(Mat4RotationX90, 0x066DFF)

namespace {
constexpr uint32_t kOneBits = 0x3F800000u, kNegZero = 0x80000000u, kNan = 0x7FC00123u, kInf = 0x7F800000u;
constexpr GuestVa kFactors = 0x00400600, kK = 0x231228;

// A routine by its rows 0-2: "copy", or a formula over in0-in2 (in's rows in the current
// column) and k, the factor the row reads at its start. A translation copies columns 0-2 and
// evaluates its formula in column 3 ("=" the factor's word stored there).
struct Elementary {
    const char* name;
    GuestVa va;
    unsigned columns;
    bool translation;
    const char* rows[3];
    unsigned factor[3];
};
void PrintTo(const Elementary& e, std::ostream* os) { *os << e.name; }
const Elementary kElementary[] = {
    {"Mat4ScaleRows", 0x06311E, 4, false, {"in0*k", "in1*k", "in2*k"}, {0, 1, 2}},
    {"Mat4MulShearXByYZ", 0x06321C, 4, false, {"copy", "in1 + in0*k", "in2 + in0*k"}, {0, 0, 1}},
    {"Mat4MulShearYByXZ", 0x063333, 4, false, {"in0 + in1*k", "copy", "in2 + in1*k"}, {0, 0, 1}},
    {"Mat4MulShearZByXY", 0x06344C, 4, false, {"in0 + in2*k", "in1 + in2*k", "copy"}, {0, 1, 1}},
    {"Mat4TranslateRows", 0x063565, 4, true, {"k + in0", "k + in1", "k + in2"}, {0, 1, 2}},
    {"Mat4ScaleRows3x3", 0x0665DE, 3, false, {"in0*k", "in1*k", "in2*k"}, {0, 1, 2}},
    {"Mat4MulShearXByYZ3x3", 0x0666CD, 3, false, {"copy", "in1 + in0*k", "in2 + in0*k"}, {0, 0, 1}},
    {"Mat4MulShearYByXZ3x3", 0x0667CC, 3, false, {"in0 + in1*k", "copy", "in2 + in1*k"}, {0, 0, 1}},
    {"Mat4MulShearZByXY3x3", 0x0668CD, 3, false, {"in0 + in2*k", "in1 + in2*k", "copy"}, {0, 1, 1}},
    {"Mat4Translate3x3", 0x0669CE, 3, true, {"=", "=", "="}, {0, 1, 2}},
};

// The routine's stores in order on the image (out, in, k as guest addresses).
void reference(const Elementary& e, WordImage& mem, GuestVa out, GuestVa in, GuestVa k, bool single) {
    std::map<std::string, double> v;
    FormulaReader f([&v](const std::string& name) { return v.at(name); }, single);
    const auto at = [](GuestVa m, unsigned r, unsigned c) { return m + 16 * r + 4 * c; };
    for (unsigned r = 0; r < 3; ++r) {
        const std::string row = e.rows[r];
        const auto copy = [&](unsigned c) { mem.at(at(out, r, c)) = mem.at(at(in, r, c)); };
        if (row == "copy") {
            for (unsigned c = 0; c < e.columns; ++c) copy(c);
        } else if (e.translation) {
            for (unsigned c = 0; c < 3; ++c) copy(c);
            const uint32_t factor = mem.at(k + 4 * e.factor[r]);
            if (row == "=") {
                mem.at(at(out, r, 3)) = factor;
            } else {
                v["k"] = f32_from_bits(factor);
                v["in" + std::to_string(r)] = f32_from_bits(mem.at(at(in, r, 3)));
                mem.at(at(out, r, 3)) = f32_bits(static_cast<float>(f.eval(row.c_str())));
            }
        } else {
            v["k"] = f32_from_bits(mem.at(k + 4 * e.factor[r]));
            for (unsigned c = 0; c < e.columns; ++c) {
                for (unsigned q = 0; q < 3; ++q) v["in" + std::to_string(q)] = f32_from_bits(mem.at(at(in, q, c)));
                mem.at(at(out, r, c)) = f32_bits(static_cast<float>(f.eval(row.c_str())));
            }
        }
        if (e.columns == 3 && !e.translation) mem.at(at(out, r, 3)) = 0;
    }
    for (unsigned c = 0; c < 3; ++c) mem.at(at(out, 3, c)) = 0;
    mem.at(at(out, 3, 3)) = kOneBits;
}

class ElementaryRows : public MathTest, public ::testing::WithParamInterface<Elementary> {};

// Random in and factors under both controls: apart, in place (the separate-buffer result), and
// with the factor vector in out's row 0 (each factor read at its row's start); the registers.
TEST_P(ElementaryRows, MatchesItsStepsInStoreOrder) {
    const Elementary& e = GetParam();
    RandomOperands rnd(e.va);
    for (const uint16_t control : {kPcSingle, kPcDouble}) {
        cpu.x87_control = control;
        for (int it = 0; it < 150; ++it) {
            rnd.fill(kRecA, Form::kFull);
            if (e.columns == 3)
                for (const unsigned w : {3u, 7u, 11u, 12u, 13u, 14u, 15u}) store32(kRecA + 4 * w, rnd.not_a_value());
            rnd.fill_garbage(kRecOut);
            for (unsigned n = 0; n < 3; ++n) store32(kFactors + 4 * n, rnd.value());
            const int kind = it % 3;  // apart, in place, factors in out's row 0
            const GuestVa out = kind == 1 ? kRecA : kRecOut;
            const GuestVa k = kind == 2 ? kRecOut + 4 : kFactors;
            if (kind == 2)
                for (unsigned n = 0; n < 3; ++n) store32(k + 4 * n, rnd.value());
            const std::vector<uint32_t> in = words(kRecA);
            WordImage mem = WordImage::of_guest(kRecA, 0x800);
            reference(e, mem, out, kRecA, k, control == kPcSingle);
            ASSERT_EQ(call_guest(e.va, {out, kRecA, k}), out);
            EXPECT_EQ(cpu.ecx, out);
            EXPECT_EQ(cpu.edx, out);
            for (GuestVa va = kRecA; va < kRecA + 0x800; va += 4)
                ASSERT_EQ(load32(va), mem.at(va)) << std::hex << va << " kind " << kind << " control " << control;
            if (kind == 1) {  // in place equals apart
                const std::vector<uint32_t> in_place = words(kRecA);
                put_words(kRecA, in);
                call_guest(e.va, {kRecOut2, kRecA, kFactors});
                EXPECT_EQ(words(kRecOut2), in_place);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Routines, ElementaryRows, ::testing::ValuesIn(kElementary),
                         [](const auto& info) { return std::string(info.param.name); });

// k = (1, 1, 1) gives in's rows; a shear by (0, 0) copies its copied row as words and may turn
// -0.0 into +0.0 in the computed rows; a translation by 0 keeps columns 0-2 as words and
// recomputes column 3; Mat4Translate3x3 stores t's words.
TEST_F(MathTest, ElementaryNeutralFactors) {
    std::vector<uint32_t> in(16, fw(3.0f));
    in[0] = kNegZero, in[1] = kNan, in[2] = 0x00000077u, in[3] = kNegZero;  // row 0
    in[6] = kNegZero, in[7] = 0x00000011u;
    put_words(kRecA, in);

    put_vec(kFactors, {1.0f, 1.0f, 1.0f});
    call_guest(gva::Mat4ScaleRows, {kRecOut, kRecA, kFactors});
    for (unsigned e = 4; e < 12; ++e) EXPECT_EQ(bits(kRecOut + 4 * e), in[e]) << e;

    put_vec(kFactors, {0.0f, 0.0f});
    call_guest(gva::Mat4MulShearXByYZ, {kRecOut, kRecA, kFactors});
    for (unsigned e = 0; e < 4; ++e) EXPECT_EQ(bits(kRecOut + 4 * e), in[e]) << e;
    EXPECT_EQ(bits(kRecOut + 24), 0u) << "-0.0 + (denormal * 0) is +0.0";
    EXPECT_EQ(f(kRecOut + 16), 3.0f);

    put_vec(kFactors, {0.0f, 0.0f, 0.0f});
    call_guest(gva::Mat4TranslateRows, {kRecOut, kRecA, kFactors});
    for (unsigned e = 0; e < 12; ++e)
        if (e % 4 != 3) {
            EXPECT_EQ(bits(kRecOut + 4 * e), in[e]) << e;
        }
    EXPECT_EQ(bits(kRecOut + 12), 0u) << "column 3 recomputed: +0.0 + -0.0";
    EXPECT_EQ(bits(kRecOut + 28), in[7]);

    store32(kFactors, kNegZero), store32(kFactors + 4, kNan), store32(kFactors + 8, fw(1.5f));
    call_guest(gva::Mat4Translate3x3, {kRecOut, kRecA, kFactors});
    EXPECT_EQ(bits(kRecOut + 12), kNegZero);
    EXPECT_EQ(bits(kRecOut + 28), kNan);
    EXPECT_EQ(bits(kRecOut + 44), fw(1.5f));
}

// K / d is formed first and held as a float: rows 0-2 copied, row 3 = in row 3 + q in row 2;
// the builder writes the same float at +56, so the product form equals the product with it.
TEST_F(MathTest, PerspectivePair) {
    set_k(kK, 0.7f);
    const float d = 3.0f;
    std::vector<uint32_t> in(16);
    for (unsigned e = 0; e < 12; ++e) in[e] = fw(0.25f * static_cast<float>(e) - 1.0f);
    in[1] = kNan, in[2] = kNegZero;
    in[12] = 0, in[13] = 0, in[14] = 0, in[15] = kOneBits;
    put_words(kRecA, in);
    for (const uint16_t control : {kPcSingle, kPcDouble}) {
        cpu.x87_control = control;
        const float q = static_cast<float>(0.7f / static_cast<double>(d));
        EXPECT_EQ(call_guest(gva::Mat4MulPerspective, {kRecOut, kRecA, fw(d)}), kRecA);
        EXPECT_EQ(cpu.ecx, kRecA);
        EXPECT_EQ(cpu.edx, kRecOut);
        const std::vector<uint32_t> out = words(kRecOut);
        EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.begin() + 12), std::vector<uint32_t>(in.begin(), in.begin() + 12));
        for (unsigned j = 0; j < 3; ++j)
            EXPECT_EQ(f32_from_bits(out[12 + j]), static_cast<float>(double(q) * f32_from_bits(in[8 + j]))) << j;
        const double p = double(q) * f32_from_bits(in[11]);
        EXPECT_EQ(f32_from_bits(out[15]),
                  static_cast<float>(control == kPcSingle ? round_to_single(1.0 + round_to_single(p)) : 1.0 + p));

        EXPECT_EQ(call_guest(gva::Mat4Perspective, {kRecOut2, fw(d)}), kRecOut2);
        std::vector<uint32_t> expected(16, 0);
        expected[0] = expected[5] = expected[10] = expected[15] = kOneBits;
        expected[14] = fw(q);
        EXPECT_EQ(words(kRecOut2), expected);
    }
    // d = 0: one infinite element, nothing else changes.
    call_guest(gva::Mat4Perspective, {kRecOut2, 0u});
    EXPECT_EQ(bits(kRecOut2 + 56), kInf);
    EXPECT_EQ(bits(kRecOut2 + 60), kOneBits);
    call_guest(gva::Mat4MulPerspective, {kRecOut, kRecA, 0u});
    EXPECT_TRUE(std::isinf(f(kRecOut + 48)));
    EXPECT_EQ(words(kRecOut, 12), std::vector<uint32_t>(in.begin(), in.begin() + 12));
}

// The frame copy, then Mat4Copy(out, temporary): out overlapping in by a word still gets the old in.
TEST_F(MathTest, CopyViaTempCallsMat4CopyWithItsFrameCopy) {
    std::vector<uint32_t> in(16);
    for (unsigned e = 0; e < 16; ++e) in[e] = fw(static_cast<float>(e) + 0.5f);
    in[3] = kNan, in[4] = kNegZero;
    put_words(kRecA, in);
    {
        GuestVa out = 0, temp = 0, ret_va = 0, esp = 0, ebp = 0;
        std::vector<uint32_t> at_call;
        ScopedFake copy(gva::Mat4Copy, [&] {
            ret_va = load32(cpu.esp), out = load32(cpu.esp + 4), temp = load32(cpu.esp + 8);
            esp = cpu.esp, ebp = cpu.ebp;
            at_call = words(temp);
            answer_eax(0x5A5A5A5Au);
            ret();
        });
        EXPECT_EQ(call_guest(gva::Mat4CopyViaTemp, {kRecOut, kRecA}), 0x5A5A5A5Au);
        EXPECT_EQ(out, kRecOut);
        EXPECT_EQ(at_call, in);
        EXPECT_GE(temp, esp + 12) << "the temporary lies in the routine's frame";
        EXPECT_LE(temp + 64, ebp);
        EXPECT_EQ(ret_va, gva::Mat4CopyViaTemp);
    }
    EXPECT_EQ(call_guest(gva::Mat4CopyViaTemp, {kRecA + 4, kRecA}), kRecA + 4);
    EXPECT_EQ(words(kRecA + 4), in);
}

// The quarter turn: builder words; row 1 = -(row 2) through the sign change, row 2 = row 1 as
// words; in place the same matrix; four turns give the start back; the registers of both paths.
TEST_F(MathTest, QuarterTurnAboutX) {
    EXPECT_EQ(call_guest(gva::Mat4RotationX90, {kRecOut}), kRecOut);
    EXPECT_EQ(cpu.ecx, kRecOut);
    EXPECT_EQ(cpu.edx, kRecOut);
    std::vector<uint32_t> x90(16, 0);
    x90[0] = x90[9] = x90[15] = kOneBits, x90[6] = 0xBF800000u;
    EXPECT_EQ(words(kRecOut), x90);

    std::vector<uint32_t> in(16);
    for (unsigned e = 0; e < 16; ++e) in[e] = fw(static_cast<float>(e) - 7.5f);
    in[8] = 0, in[9] = kInf, in[5] = kNan, in[6] = kNegZero, in[0] = kNan + 1, in[15] = 0x00000005u;
    put_words(kRecA, in);
    EXPECT_EQ(call_guest(gva::Mat4RotateX90, {kRecOut, kRecA}), kRecOut);
    EXPECT_EQ(cpu.ecx, kRecA);
    EXPECT_EQ(cpu.edx, in[15]);
    const std::vector<uint32_t> apart = words(kRecOut);
    for (unsigned j = 0; j < 4; ++j) {
        EXPECT_EQ(apart[j], in[j]);
        EXPECT_EQ(apart[4 + j], in[8 + j] ^ 0x80000000u) << j;
        EXPECT_EQ(apart[8 + j], in[4 + j]) << j;
        EXPECT_EQ(apart[12 + j], in[12 + j]);
    }
    EXPECT_EQ(apart[4], kNegZero);

    EXPECT_EQ(call_guest(gva::Mat4RotateX90, {kRecA, kRecA}), in[7]);
    EXPECT_EQ(cpu.ecx, in[6]);
    EXPECT_EQ(cpu.edx, kRecA);
    EXPECT_EQ(words(kRecA), apart);

    std::vector<uint32_t> finite = in;
    finite[5] = fw(2.0f), finite[0] = kNegZero;
    put_words(kRecA, finite);
    for (int n = 0; n < 4; ++n) call_guest(gva::Mat4RotateX90, {n % 2 ? kRecA : kRecOut, n % 2 ? kRecOut : kRecA});
    EXPECT_EQ(words(kRecA), finite);
}
}  // namespace
