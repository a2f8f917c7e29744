// The products that compute rows 0, 1 and 3 of a x b only, against a reference that runs their
// chains on a copy of guest memory, element by element in the order they are stored.
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/core/x87.h"
#include "tests/title/math/math_fixture.h"
#include "tests/title/math/matrix_product_fixture.h"

GUEST_EXTERN(Mat4Mul3x4Rows013, 0x05F634)
GUEST_EXTERN(Mat4Mul3x3Rows013, 0x05F86B)
GUEST_EXTERN(Mat4MulRows013, 0x05FA2B)

namespace {
constexpr uint32_t kOneBits = 0x3F800000u, kNegZero = 0x80000000u, kNan = 0x7FC00001u;

enum class Part { kWhole, k3x4, k3x3 };
struct Rows013 {
    const char* name;
    GuestVa va;
    Part part;
};
void PrintTo(const Rows013& m, std::ostream* os) { *os << m.name; }
const Rows013 kMembers[] = {
    {"Mat4MulRows013", 0x05FA2B, Part::kWhole},
    {"Mat4Mul3x4Rows013", 0x05F634, Part::k3x4},
    {"Mat4Mul3x3Rows013", 0x05F86B, Part::k3x3},
};

// The member's stores in order on the image: p_k = a[i][k] b[k][j] added from the left; in
// column 3 a[i][3] added (3x4) or copied (3x3).
void reference(const Rows013& m, WordImage& mem, GuestVa out, GuestVa a, GuestVa b, bool single) {
    const auto r = [single](double x) { return single ? round_to_single(x) : x; };
    const auto fl = [&mem](GuestVa va) { return static_cast<double>(f32_from_bits(mem.at(va))); };
    for (const unsigned i : {0u, 1u, 3u}) {
        for (unsigned j = 0; j < 4; ++j) {
            if (m.part == Part::k3x3 && j == 3) {
                mem.at(out + 16 * i + 12) = mem.at(a + 16 * i + 12);
                continue;
            }
            double sum = 0;
            for (unsigned k = 0; k < (m.part == Part::kWhole ? 4u : 3u); ++k) {
                const double p = r(fl(a + 16 * i + 4 * k) * fl(b + 16 * k + 4 * j));
                sum = k == 0 ? p : r(sum + p);
            }
            if (m.part == Part::k3x4 && j == 3) sum = r(sum + fl(a + 16 * i + 12));
            mem.at(out + 16 * i + 4 * j) = f32_bits(static_cast<float>(sum));
        }
    }
}

class Rows013Test : public MathTest, public ::testing::WithParamInterface<Rows013> {
protected:
    static uint32_t mul(const Rows013& m, GuestVa out, GuestVa a, GuestVa b) { return call_guest(m.va, {out, a, b}); }
};

// Random operands under both controls, with out apart and out equal to a or b (the title's
// result: the chains read what was stored before them); row 2 of out keeps its words.
TEST_P(Rows013Test, MatchesTheChainsInStoreOrder) {
    const Rows013& m = GetParam();
    RandomOperands rnd(m.va);
    for (const uint16_t control : {kPcSingle, kPcDouble}) {
        cpu.x87_control = control;
        for (int it = 0; it < 200; ++it) {
            rnd.fill(kRecA, Form::kFull);
            rnd.fill(kRecB, Form::kFull);
            rnd.fill_garbage(kRecOut);
            const GuestVa out = it % 10 == 8 ? kRecA : it % 10 == 9 ? kRecB : kRecOut;
            WordImage mem = WordImage::of_guest(kRecA, 0x500);
            reference(m, mem, out, kRecA, kRecB, control == kPcSingle);
            mul(m, out, kRecA, kRecB);
            for (GuestVa va = kRecA; va < kRecA + 0x500; va += 4)
                ASSERT_EQ(load32(va), mem.at(va)) << std::hex << "at " << va << " out " << out << " control " << control;
        }
    }
}

// Row 2 of out keeps 7.0; NaN in a's row 2, in b's row 3 (3x4, 3x3) and b's column 3 (3x3)
// reaches nothing.
TEST_P(Rows013Test, ReadsOnlyItsPart) {
    const Rows013& m = GetParam();
    RandomOperands rnd(m.va + 1);
    rnd.fill(kRecA, Form::kFull);
    rnd.fill(kRecB, Form::kFull);
    put_words(kRecOut, std::vector<uint32_t>(16, fw(7.0f)));
    mul(m, kRecOut, kRecA, kRecB);
    const std::vector<uint32_t> clean = words(kRecOut);
    for (unsigned e = 8; e < 12; ++e) EXPECT_EQ(clean[e], fw(7.0f));
    for (unsigned j = 0; j < 4; ++j) store32(kRecA + 32 + 4 * j, kNan);
    if (m.part != Part::kWhole)
        for (unsigned j = 0; j < 4; ++j) store32(kRecB + 48 + 4 * j, kNan);
    if (m.part == Part::k3x3)
        for (unsigned i = 0; i < 3; ++i) store32(kRecB + 16 * i + 12, kNan);
    mul(m, kRecOut, kRecA, kRecB);
    EXPECT_EQ(words(kRecOut), clean);
}

INSTANTIATE_TEST_SUITE_P(Members, Rows013Test, ::testing::ValuesIn(kMembers),
                         [](const auto& info) { return std::string(info.param.name); });

// a the identity, b a translation row: row 3 is (tx, ty, tz, 1) from the whole product and
// (0, 0, 0, 1) from the others; b the identity gives a's rows by value, the 3x3 form copying
// a[i][3] as words.
TEST_F(MathTest, Rows013IdentitiesAndTranslation) {
    std::vector<uint32_t> id(16, 0);
    id[0] = id[5] = id[10] = id[15] = kOneBits;
    std::vector<uint32_t> t = id;
    t[12] = fw(2.5f), t[13] = fw(-3.0f), t[14] = fw(0.125f);
    put_words(kRecA, id);
    put_words(kRecB, t);
    for (const Rows013& m : kMembers) {
        call_guest(m.va, {kRecOut, kRecA, kRecB});
        const std::vector<uint32_t> out = words(kRecOut);
        for (unsigned e = 0; e < 8; ++e) EXPECT_EQ(f32_from_bits(out[e]), f32_from_bits(id[e])) << m.name << " " << e;
        const std::vector<float> row3 = m.part == Part::kWhole ? std::vector<float>{2.5f, -3.0f, 0.125f, 1}
                                                               : std::vector<float>{0, 0, 0, 1};
        for (unsigned j = 0; j < 4; ++j) EXPECT_EQ(f32_from_bits(out[12 + j]), row3[j]) << m.name << " " << j;
    }

    std::vector<uint32_t> a(16);
    for (unsigned e = 0; e < 16; ++e) a[e] = fw(0.5f + static_cast<float>(e));
    a[3] = kNegZero, a[7] = kNan;
    put_words(kRecA, a);
    put_words(kRecB, id);
    call_guest(gva::Mat4Mul3x3Rows013, {kRecOut, kRecA, kRecB});
    EXPECT_EQ(bits(kRecOut + 12), kNegZero);
    EXPECT_EQ(bits(kRecOut + 28), kNan);
    a[3] = fw(-2.0f), a[7] = fw(6.0f);
    put_words(kRecA, a);
    for (const Rows013& m : kMembers) {
        call_guest(m.va, {kRecOut, kRecA, kRecB});
        for (const unsigned i : {0u, 1u, 3u})
            for (unsigned j = 0; j < 4; ++j)
                EXPECT_EQ(f(kRecOut + 16 * i + 4 * j), f32_from_bits(a[4 * i + j])) << m.name << " " << i << "," << j;
    }
}

// (2^24 + 1) - 2^24: 1.0 at double precision, 0.0 when single control rounds the first sum.
TEST_F(MathTest, Rows013RoundEachSumUnderSingleControl) {
    put_words(kRecA, std::vector<uint32_t>(16, 0));
    put_words(kRecB, std::vector<uint32_t>(16, 0));
    put_vec(kRecA, {16777216.0f, 1.0f, -16777216.0f, 0.0f});
    for (unsigned k = 0; k < 3; ++k) put_vec(kRecB + 16 * k, {1.0f});
    for (const Rows013& m : kMembers) {
        cpu.x87_control = kPcDouble;
        call_guest(m.va, {kRecOut, kRecA, kRecB});
        EXPECT_EQ(f(kRecOut), 1.0f) << m.name;
        cpu.x87_control = kPcSingle;
        call_guest(m.va, {kRecOut, kRecA, kRecB});
        EXPECT_EQ(f(kRecOut), 0.0f) << m.name;
    }
}

// eax, ecx, edx at return: the whole product a, b, out; 3x4 b, a, out; 3x3 out, a, a's word at +60.
TEST_F(MathTest, Rows013Registers) {
    put_words(kRecA, std::vector<uint32_t>(16, fw(1.25f)));
    store32(kRecA + 60, 0x12345678u);
    put_words(kRecB, std::vector<uint32_t>(16, fw(2.0f)));
    struct Expect {
        GuestVa va;
        uint32_t eax, ecx, edx;
    };
    const Expect cases[] = {{gva::Mat4MulRows013, kRecA, kRecB, kRecOut},
                            {gva::Mat4Mul3x4Rows013, kRecB, kRecA, kRecOut},
                            {gva::Mat4Mul3x3Rows013, kRecOut, kRecA, 0x12345678u}};
    for (const Expect& e : cases) {
        EXPECT_EQ(call_guest(e.va, {kRecOut, kRecA, kRecB}), e.eax);
        EXPECT_EQ(cpu.ecx, e.ecx);
        EXPECT_EQ(cpu.edx, e.edx);
    }
}
}  // namespace
