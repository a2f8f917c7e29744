// The Euler-angle rotations of the 3x3 part, checked against the coefficient matrices the
// title's code was read from (tests/title/math/euler_fixture.h) and against the four-column
// routines with the same axes.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/math/cos_sin_script.h"
#include "tests/title/math/euler_fixture.h"
#include "tests/title/math/math_fixture.h"
#include "tests/title/math/matrix_product_fixture.h"

namespace {
constexpr uint32_t kOneBits = 0x3F800000u, kNegZero = 0x80000000u, kInf = 0x7F800000u, kNanPayload = 0x7FC12345u;
constexpr GuestVa kAngles = 0x00400600;

// A routine of the 3x3 kind: one and two axes by their coefficient matrix ("0" an entry that
// forms no term, "copy" a unit row), three by the shared tables; `rows_va` is the four-column
// routine with the same axes.
struct Case3x3 {
    const char* axes;
    GuestVa va, rows_va;
    const char* r[3][3];
    GuestVa returns[3];
};
void PrintTo(const Case3x3& c, std::ostream* os) { *os << c.axes; }
const Case3x3 kCases[21] = {
    {"X", 0x063B2E, 0x060090, {{"copy"}, {"0", "c0", "-s0"}, {"0", "s0", "c0"}}, {0x063B47}},
    {"XY", 0x063C52, 0x0601D6,
     {{"c1", "{s1*s0}", "{s1*c0}"}, {"0", "c0", "-s0"}, {"-s1", "{c1*s0}", "{c1*c0}"}}, {0x063C6B, 0x063C82}},
    {"XYX", 0x063E22, 0x0603EE, {}, {}},
    {"XYZ", 0x064083, 0x0606A0, {}, {}},
    {"XZ", 0x0642E0, 0x06094E,
     {{"c1", "-{s1*c0}", "{s1*s0}"}, {"s1", "{c1*c0}", "-{c1*s0}"}, {"0", "s0", "c0"}}, {0x0642F9, 0x064310}},
    {"XZX", 0x0644AA, 0x060B5E, {}, {}},
    {"XZY", 0x064709, 0x060E0E, {}, {}},
    {"Y", 0x064968, 0x0610BE, {{"c0", "0", "s0"}, {"copy"}, {"-s0", "0", "c0"}}, {0x064981}},
    {"YX", 0x064A91, 0x06120B,
     {{"c0", "0", "s0"}, {"{s1*s0}", "c1", "-{s1*c0}"}, {"{s0*(-c1)}", "s1", "{c1*c0}"}}, {0x064AAA, 0x064AC1}},
    {"YXY", 0x064C5C, 0x06141C, {}, {}},
    {"YXZ", 0x064EBD, 0x0616CE, {}, {}},
    {"YZ", 0x06511C, 0x06197E,
     {{"{c1*c0}", "-s1", "{c1*s0}"}, {"{s1*c0}", "c1", "{s1*s0}"}, {"-s0", "0", "c0"}}, {0x065135, 0x06514C}},
    {"YZX", 0x0652EB, 0x061B95, {}, {}},
    {"YZY", 0x065548, 0x061E43, {}, {}},
    {"Z", 0x0657A7, 0x0620F3, {{"c0", "-s0", "0"}, {"s0", "c0", "0"}, {"copy"}}, {0x0657C0}},
    {"ZX", 0x0658CA, 0x062238,
     {{"c0", "-s0", "0"}, {"{c1*s0}", "{c1*c0}", "-s1"}, {"{s1*s0}", "{s1*c0}", "c1"}}, {0x0658E3, 0x0658FA}},
    {"ZXY", 0x065A93, 0x062447, {}, {}},
    {"ZXZ", 0x065CF0, 0x0626F5, {}, {}},
    {"ZY", 0x065F51, 0x0629A7,
     {{"{c1*c0}", "-{c1*s0}", "s1"}, {"s0", "c0", "0"}, {"-{s1*c0}", "{s1*s0}", "c1"}}, {0x065F6A, 0x065F81}},
    {"ZYX", 0x066120, 0x062BBE, {}, {}},
    {"ZYZ", 0x06637F, 0x062E6E, {}, {}},
};
const Case3x3& case_of(const char* axes) {
    for (const Case3x3& c : kCases)
        if (std::string(c.axes) == axes) return c;
    ADD_FAILURE() << axes;
    return kCases[0];
}
GuestVa call_return(const Case3x3& c, unsigned n) { return euler_call_return(c.axes, c.va, c.returns, n); }

// out's sixteen words after the call; in place, each row reads the rows written above.
std::vector<uint32_t> reference(const Case3x3& c, const EulerAngles& a, std::vector<uint32_t> in, bool single,
                                bool in_place) {
    const unsigned angles = euler_axes(c.axes);
    std::map<std::string, double> v = euler_frame_vars(angles, a, single);
    EulerFormula f(v, single);
    std::vector<uint32_t> out(16, 0);
    out[15] = kOneBits;
    for (unsigned i = 0; i < 3; ++i) {
        std::string row;
        if (angles == 3) {
            euler_row_coefficients(euler_three_axis_table(c.axes), i, v, single);
            row = kEulerThreeTerms;
        } else {
            for (unsigned k = 0; k < 3 && c.r[i][k]; ++k) {
                const std::string e = c.r[i][k];
                if (e == "0" || e == "copy" || e.empty()) continue;
                row = row.empty() ? "in" + std::to_string(k) + "*(" + e + ")"
                                  : "(" + row + ") + in" + std::to_string(k) + "*(" + e + ")";
            }
        }
        const bool copy = angles < 3 && std::string(c.r[i][0]) == "copy";
        for (unsigned j = 0; j < 3; ++j) {
            for (unsigned k = 0; k < 3; ++k) v["in" + std::to_string(k)] = f32_from_bits(in[4 * k + j]);
            out[4 * i + j] = copy ? in[4 * i + j] : f.store(row);
        }
        if (in_place)
            for (unsigned j = 0; j < 4; ++j) in[4 * i + j] = out[4 * i + j];
    }
    return out;
}

class Euler3x3 : public MathTest {
protected:
    static uint32_t rotate(GuestVa va, GuestVa out, GuestVa in, GuestVa angles = kAngles) {
        return call_guest(va, {out, in, angles});
    }
    static void put_angles(GuestVa va) { put_vec(va, {0.25f, -1.5f, 2.0f}); }
    static std::vector<uint32_t> random_in(uint32_t seed, float range = 4.0f) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> unit(-range, range);
        std::vector<uint32_t> in(16);
        for (auto& w : in) w = fw(unit(rng));
        return in;
    }
};

class Euler3x3Order : public Euler3x3, public ::testing::WithParamInterface<Case3x3> {};

// Random cosines and sines, random in with NaN and infinity words in column 3 and row 3 (never
// read), both controls, apart and in place; calls, their return addresses and the registers.
TEST_P(Euler3x3Order, MatchesItsCoefficientMatrix) {
    const Case3x3& c = GetParam();
    const unsigned angles = euler_axes(c.axes);
    std::mt19937 rng(c.va);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    RandomOperands rnd(c.va + 1);
    for (const uint16_t control : {kPcSingle, kPcDouble}) {
        const bool single = control == kPcSingle;
        for (int it = 0; it < 120; ++it) {
            EulerAngles a{};
            for (unsigned n = 0; n < angles; ++n) a.cos[n] = fw(unit(rng)), a.sin[n] = fw(unit(rng));
            cpu.x87_control = control;
            const bool in_place = it % 4 == 3;
            const GuestVa out = in_place ? kRecA : kRecOut;
            rnd.fill(kRecA, Form::kFull);
            for (const unsigned e : {3u, 7u, 11u, 12u, 13u, 14u, 15u}) store32(kRecA + 4 * e, rnd.not_a_value());
            const std::vector<uint32_t> in = words(kRecA);
            if (!in_place) rnd.fill_garbage(kRecOut);
            put_angles(kAngles);
            CosSinScript s;
            for (unsigned n = 0; n < angles; ++n) s.answer_words(a.cos[n], a.sin[n]);
            ASSERT_EQ(rotate(c.va, out, kRecA), out);
            EXPECT_EQ(cpu.ecx, out);
            EXPECT_EQ(cpu.edx, out);
            ASSERT_EQ(words(out), reference(c, a, in, single, in_place)) << "control " << std::hex << control
                                                                         << (in_place ? " in place" : "");
            ASSERT_EQ(s.calls().size(), angles);
            for (unsigned n = 0; n < angles; ++n) {
                EXPECT_EQ(s.calls()[n].angle, load32(kAngles + 4 * n));
                EXPECT_EQ(s.calls()[n].return_va, call_return(c, n)) << n;
            }
        }
    }
}

// Columns 0-2 are what the four-column routine with the same axes writes there.
TEST_P(Euler3x3Order, EqualsTheFourColumnRoutineOnColumnsZeroToTwo) {
    const Case3x3& c = GetParam();
    const unsigned angles = euler_axes(c.axes);
    std::mt19937 rng(c.va);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    RandomOperands rnd(c.va + 2);
    for (const uint16_t control : {kPcSingle, kPcDouble}) {
        cpu.x87_control = control;
        for (int it = 0; it < 40; ++it) {
            EulerAngles a{};
            for (unsigned n = 0; n < angles; ++n) a.cos[n] = fw(unit(rng)), a.sin[n] = fw(unit(rng));
            rnd.fill(kRecA, Form::kFull);
            put_angles(kAngles);
            for (const auto& [va, out] : {std::pair{c.va, kRecOut}, std::pair{c.rows_va, kRecOut2}}) {
                CosSinScript s;
                for (unsigned n = 0; n < angles; ++n) s.answer_words(a.cos[n], a.sin[n]);
                rotate(va, out, kRecA);
            }
            for (unsigned i = 0; i < 3; ++i)
                for (unsigned j = 0; j < 3; ++j)
                    ASSERT_EQ(bits(kRecOut + 16 * i + 4 * j), bits(kRecOut2 + 16 * i + 4 * j)) << i << "," << j;
        }
    }
}

// With the landed CosSinFast every order is the rotation its letters name, the middle angle at
// a quarter turn (gimbal lock) included.
TEST_P(Euler3x3Order, IsTheRotationItsAxesName) {
    const Case3x3& c = GetParam();
    const float sets[2][3] = {{0.4f, -1.1f, 0.7f}, {0.4f, 1.5707964f, 0.7f}};
    for (const auto& ang : sets) {
        put_vec(kAngles, {ang[0], ang[1], ang[2]});
        const std::vector<uint32_t> in = random_in(c.va, 2.0f);
        put_words(kRecA, in);
        rotate(c.va, kRecOut, kRecA);
        double r[3][3];
        euler_rotation_of(c.axes, ang, kRecD, r);
        for (unsigned i = 0; i < 3; ++i) {
            for (unsigned j = 0; j < 3; ++j) {
                double e = 0;
                for (unsigned k = 0; k < 3; ++k) e += r[i][k] * f32_from_bits(in[4 * k + j]);
                EXPECT_NEAR(f(kRecOut + 16 * i + 4 * j), e, 1e-5) << i << "," << j;
            }
            EXPECT_EQ(bits(kRecOut + 16 * i + 12), 0u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllOrders, Euler3x3Order, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.axes); });

// With in the identity out's 3x3 part is R; XYZ with angles 0 and 2 the identity is E2 alone;
// all angles the identity give in's 3x3 part by value.
TEST_F(Euler3x3, WorkedCases) {
    std::vector<uint32_t> id(16, 0);
    id[0] = id[5] = id[10] = id[15] = kOneBits;
    put_words(kRecA, id);
    put_angles(kAngles);
    const float c0 = 0.6f, s0 = 0.8f, c1 = -0.28f, s1 = 0.96f;
    {
        CosSinScript s;
        s.answer(c0, s0);
        s.answer(c1, s1);
        rotate(case_of("XY").va, kRecOut, kRecA);
    }
    const float p = [](double x) { return static_cast<float>(x); }(double(s1) * s0);
    const std::vector<float> xy = {c1,  p, static_cast<float>(double(s1) * c0), 0,
                                   0,   c0, -s0, 0,
                                   -s1, static_cast<float>(double(c1) * s0), static_cast<float>(double(c1) * c0), 0,
                                   0,   0,  0,   1};
    for (unsigned e = 0; e < 16; ++e) EXPECT_EQ(f(kRecOut + 4 * e), xy[e]) << e;

    {
        CosSinScript s;
        s.answer(1.0f, 0.0f);
        s.answer(c1, s1);
        s.answer(1.0f, 0.0f);
        rotate(case_of("XYZ").va, kRecOut, kRecA);
    }
    const std::vector<float> e2 = {c1, 0, s1, 0, 0, 1, 0, 0, -s1, 0, c1, 0, 0, 0, 0, 1};
    for (unsigned e = 0; e < 16; ++e) EXPECT_EQ(f(kRecOut + 4 * e), e2[e]) << e;

    const std::vector<uint32_t> in = random_in(5);
    put_words(kRecA, in);
    for (const Case3x3& c : kCases) {
        CosSinScript s;  // cosine 1, sine 0 for every angle
        rotate(c.va, kRecOut, kRecA);
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned j = 0; j < 3; ++j)
                EXPECT_EQ(f(kRecOut + 16 * i + 4 * j), f32_from_bits(in[4 * i + j])) << c.axes << " " << i << "," << j;
    }
}

// A unit row is copied as words; column 3 is +0.0 and row 3 (0, 0, 0, 1) whatever in holds.
TEST_F(Euler3x3, CopiesTheUnitRowAndResetsColumnThreeAndRowThree) {
    std::vector<uint32_t> in(16, kNanPayload);
    in[4] = kNegZero, in[5] = kNanPayload + 1, in[6] = 0x00000042u;  // Y keeps row 1
    in[0] = in[2] = in[8] = in[10] = fw(0.5f);
    put_words(kRecA, in);
    put_angles(kAngles);
    CosSinScript s;
    s.answer(0.6f, 0.8f);
    rotate(case_of("Y").va, kRecOut, kRecA);
    const std::vector<uint32_t> out = words(kRecOut);
    EXPECT_EQ(std::vector<uint32_t>(out.begin() + 4, out.begin() + 7), std::vector<uint32_t>(in.begin() + 4, in.begin() + 7));
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(out[4 * i + 3], 0u) << i;
    EXPECT_EQ(std::vector<uint32_t>(out.begin() + 12, out.end()), (std::vector<uint32_t>{0, 0, 0, kOneBits}));
    EXPECT_TRUE(std::isfinite(f(kRecOut)));  // in[0][1], a NaN, lies under an entry 0
}

// An infinity under an entry 0 reaches nothing, under a zero sine it gives NaN; angle 1 the
// identity turns a two-axis order into its first axis's one-axis routine by value, with the
// formerly copied row computed.
TEST_F(Euler3x3, StructuralZerosAndTheIdentityAsSecondAngle) {
    std::vector<uint32_t> in(16, fw(0.5f));
    in[1] = kInf;  // in[0][1]: X3x3 rows 1 and 2 have entry 0 for row 0
    put_words(kRecA, in);
    put_angles(kAngles);
    {
        CosSinScript s;
        s.answer(1.0f, 0.0f);
        rotate(case_of("X").va, kRecOut, kRecA);
    }
    EXPECT_EQ(f(kRecOut + 20), 0.5f);
    EXPECT_EQ(f(kRecOut + 36), 0.5f);
    in[1] = fw(0.5f), in[9] = kInf;  // in[2][1] under s0 = 0 in row 1
    put_words(kRecA, in);
    {
        CosSinScript s;
        s.answer(1.0f, 0.0f);
        rotate(case_of("X").va, kRecOut, kRecA);
    }
    EXPECT_TRUE(std::isnan(f(kRecOut + 20)));

    for (const char* two : {"XY", "XZ", "YX", "YZ", "ZX", "ZY"}) {
        const char first[2] = {two[0], 0};
        const std::vector<uint32_t> fin = random_in(two[1]);
        put_words(kRecA, fin);
        {
            CosSinScript s;
            s.answer(0.6f, -0.8f);
            s.answer(1.0f, 0.0f);
            rotate(case_of(two).va, kRecOut, kRecA);
        }
        {
            CosSinScript s;
            s.answer(0.6f, -0.8f);
            rotate(case_of(first).va, kRecOut2, kRecA);
        }
        for (unsigned e = 0; e < 16; ++e) EXPECT_EQ(f(kRecOut + 4 * e), f(kRecOut2 + 4 * e)) << two << " " << e;
        const unsigned kept = first[0] == 'X' ? 0 : first[0] == 'Y' ? 1 : 2;
        std::vector<uint32_t> inf_in = fin;
        inf_in[4 * ((kept + 1) % 3)] = kInf;
        put_words(kRecA, inf_in);
        CosSinScript s;
        s.answer(0.6f, -0.8f);
        s.answer(1.0f, 0.0f);
        rotate(case_of(two).va, kRecOut, kRecA);
        EXPECT_FALSE(std::isfinite(f(kRecOut + 16 * kept))) << two;
    }
}

// Single control rounds after each product and sum (regrouping would differ); double control
// still takes the product coefficient as the float f32(s1 s0).
TEST_F(Euler3x3, RoundingPoints) {
    const float c0 = 0.3f, s0 = -0.7f, c1 = 0.9f, s1 = 0.41f;
    std::vector<uint32_t> in(16, 0);
    in[0] = fw(1.0f), in[4] = fw(3.0f), in[8] = fw(1.0f);
    put_words(kRecA, in);
    put_angles(kAngles);
    const double p1 = static_cast<float>(double(s1) * s0), p2 = static_cast<float>(double(s1) * c0);
    const auto rs = [](double x) { return round_to_single(x); };
    for (const uint16_t control : {kPcSingle, kPcDouble}) {
        cpu.x87_control = control;
        CosSinScript s;
        s.answer(c0, s0);
        s.answer(c1, s1);
        rotate(case_of("XY").va, kRecOut, kRecA);
        if (control == kPcSingle) {
            const float traced = static_cast<float>(rs(rs(rs(1.0 * c1) + rs(3.0 * p1)) + rs(1.0 * p2)));
            EXPECT_EQ(f(kRecOut), traced);
            EXPECT_NE(traced, static_cast<float>(rs(rs(1.0 * c1) + rs(rs(3.0 * p1) + rs(1.0 * p2)))));
        } else {
            EXPECT_EQ(f(kRecOut), static_cast<float>((1.0 * c1 + 3.0 * p1) + 1.0 * p2));
            EXPECT_NE(f(kRecOut), static_cast<float>((1.0 * c1 + 3.0 * (double(s1) * s0)) + 1.0 * p2));
        }
    }
}

// In place: X3x3 forms row 2 from the new row 1; XY3x3 gives a correct row 1 and forms row 2
// from the new rows 0 and 1. Angles inside out are read before out is written.
TEST_F(Euler3x3, InPlaceAndAnglesInsideOut) {
    const std::vector<uint32_t> in = {fw(1), fw(2), fw(3), 0, fw(5), fw(6), fw(7), 0,
                                      fw(9), fw(10), fw(11), 0, 0, 0, 0, kOneBits};
    const double c = 0.6, s = 0.8;
    put_words(kRecA, in);
    put_angles(kAngles);
    {
        CosSinScript script;
        script.answer(0.6f, 0.8f);
        rotate(case_of("X").va, kRecA, kRecA);
    }
    for (unsigned j = 0; j < 3; ++j) {
        const double in1 = f32_from_bits(in[4 + j]), in2 = f32_from_bits(in[8 + j]);
        const float new1 = static_cast<float>(in1 * float(c) - in2 * float(s));
        EXPECT_EQ(f(kRecA + 16 + 4 * j), new1);
        EXPECT_EQ(f(kRecA + 32 + 4 * j), static_cast<float>(double(new1) * float(s) + in2 * float(c)));
    }
    put_words(kRecA, in);
    {
        CosSinScript script;
        script.answer(0.6f, 0.8f);
        script.answer(1.0f, 0.0f);
        rotate(case_of("XY").va, kRecA, kRecA);
    }
    for (unsigned j = 0; j < 3; ++j) {
        const double in1 = f32_from_bits(in[4 + j]), in2 = f32_from_bits(in[8 + j]);
        const float row1 = static_cast<float>(in1 * float(c) - in2 * float(s));
        EXPECT_EQ(f(kRecA + 16 + 4 * j), row1);
        // row 2 = (new0 (-0) + new1 s0) + in2 c0
        EXPECT_EQ(f(kRecA + 32 + 4 * j), static_cast<float>(double(row1) * float(s) + in2 * float(c)));
    }

    // Angles in out's row 0: the same result as a separate array.
    const std::vector<uint32_t> src = random_in(9);
    put_words(kRecA, src);
    rotate(case_of("XYZ").va, kRecOut2, kRecA);  // the landed CosSinFast
    put_angles(kRecOut);
    rotate(case_of("XYZ").va, kRecOut, kRecA, kRecOut);
    EXPECT_EQ(words(kRecOut), words(kRecOut2));
}
}  // namespace
