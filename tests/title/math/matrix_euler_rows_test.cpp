// The Euler-angle rotations of rows 0-2 over all four columns, checked against the row formulas
// and coefficient tables the title's code was read from (tests/title/math/euler_fixture.h).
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

GUEST_EXTERN(Mat4EulerRotateX, 0x060090)
GUEST_EXTERN(Mat4EulerRotateXY, 0x0601D6)
GUEST_EXTERN(Mat4EulerRotateXYZ, 0x0606A0)
GUEST_EXTERN(Mat4EulerRotateY, 0x0610BE)
GUEST_EXTERN(Mat4EulerRotateZ, 0x0620F3)

namespace {
constexpr uint32_t kOneBits = 0x3F800000u, kNegZero = 0x80000000u, kInf = 0x7F800000u, kNanPayload = 0x7FC12345u;
constexpr GuestVa kAngles = 0x00400600;

// A routine of the four-column kind: one and two axes by their row formulas (a lone "inK" is
// row K copied), three by their coefficient table. The returns of the three-axis routines are
// entry + 0x19, + 0x30, + 0x47.
struct RowsCase {
    const char* axes;
    GuestVa va;
    const char* rows[3];
    GuestVa returns[3];
};
void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.axes; }
const RowsCase kRowsCases[21] = {
    {"X", 0x060090, {"in0", "c0*in1 - s0*in2", "s0*in1 + c0*in2"}, {0x0600A9}},
    {"XY", 0x0601D6,
     {"(c1*in0 + {s1*s0}*in1) + {s1*c0}*in2", "c0*in1 - s0*in2", "(-s1*in0 + {c1*s0}*in1) + {c1*c0}*in2"},
     {0x0601EF, 0x060206}},
    {"XYX", 0x0603EE, {}, {}},
    {"XYZ", 0x0606A0, {}, {}},
    {"XZ", 0x06094E,
     {"(c1*in0 - {s1*c0}*in1) + {s1*s0}*in2", "(s1*in0 + {c1*c0}*in1) - {c1*s0}*in2", "s0*in1 + c0*in2"},
     {0x060967, 0x06097E}},
    {"XZX", 0x060B5E, {}, {}},
    {"XZY", 0x060E0E, {}, {}},
    {"Y", 0x0610BE, {"c0*in0 + s0*in2", "in1", "-s0*in0 + c0*in2"}, {0x0610D7}},
    {"YX", 0x06120B,
     {"c0*in0 + s0*in2", "({s1*s0}*in0 + c1*in1) - {s1*c0}*in2", "(-{c1*s0}*in0 + s1*in1) + {c1*c0}*in2"},
     {0x061224, 0x06123B}},
    {"YXY", 0x06141C, {}, {}},
    {"YXZ", 0x0616CE, {}, {}},
    {"YZ", 0x06197E,
     {"({c1*c0}*in0 - s1*in1) + {c1*s0}*in2", "({s1*c0}*in0 + c1*in1) + {s1*s0}*in2", "-s0*in0 + c0*in2"},
     {0x061997, 0x0619AE}},
    {"YZX", 0x061B95, {}, {}},
    {"YZY", 0x061E43, {}, {}},
    {"Z", 0x0620F3, {"c0*in0 - s0*in1", "s0*in0 + c0*in1", "in2"}, {0x06210C}},
    {"ZX", 0x062238,
     {"c0*in0 - s0*in1", "({c1*s0}*in0 + {c1*c0}*in1) - s1*in2", "({s1*s0}*in0 + {s1*c0}*in1) + c1*in2"},
     {0x062251, 0x062268}},
    {"ZXY", 0x062447, {}, {}},
    {"ZXZ", 0x0626F5, {}, {}},
    {"ZY", 0x0629A7,
     {"({c1*c0}*in0 - {c1*s0}*in1) + s1*in2", "s0*in0 + c0*in1", "(-{s1*c0}*in0 + {s1*s0}*in1) + c1*in2"},
     {0x0629C0, 0x0629D7}},
    {"ZYX", 0x062BBE, {}, {}},
    {"ZYZ", 0x062E6E, {}, {}},
};
const RowsCase& rows_case(const char* axes) {
    for (const RowsCase& c : kRowsCases)
        if (std::string(c.axes) == axes) return c;
    ADD_FAILURE() << axes;
    return kRowsCases[0];
}
GuestVa call_return(const RowsCase& c, unsigned n) { return euler_call_return(c.axes, c.va, c.returns, n); }

// The sixteen words out holds after the call; in place, each row reads the rows written above.
std::vector<uint32_t> reference(const RowsCase& c, const EulerAngles& a, std::vector<uint32_t> in, bool single,
                                bool in_place) {
    const unsigned angles = euler_axes(c.axes);
    std::map<std::string, double> v = euler_frame_vars(angles, a, single);
    EulerFormula f(v, single);
    std::vector<uint32_t> out(16, 0);
    out[15] = kOneBits;
    for (unsigned i = 0; i < 3; ++i) {
        if (angles == 3) euler_row_coefficients(euler_three_axis_table(c.axes), i, v, single);
        const std::string row = angles == 3 ? kEulerThreeTerms : c.rows[i];
        for (unsigned j = 0; j < 4; ++j) {
            for (unsigned k = 0; k < 3; ++k) v["in" + std::to_string(k)] = f32_from_bits(in[4 * k + j]);
            out[4 * i + j] = row.size() == 3 ? in[4 * (row[2] - '0') + j] : f.store(row);
        }
        if (in_place)
            for (unsigned j = 0; j < 4; ++j) in[4 * i + j] = out[4 * i + j];
    }
    return out;
}

class EulerRows : public MathTest {
protected:
    static uint32_t rotate(const RowsCase& c, GuestVa out, GuestVa in, GuestVa angles = kAngles) {
        return call_guest(c.va, {out, in, angles});
    }
    static void script(CosSinScript& s, const EulerAngles& a, unsigned angles) {
        for (unsigned n = 0; n < angles; ++n) s.answer_words(a.cos[n], a.sin[n]);
    }
    static void put_angles(GuestVa va) { put_vec(va, {0.25f, -1.5f, 2.0f}); }
};

class EulerRowsOrder : public EulerRows, public ::testing::WithParamInterface<RowsCase> {};

// Random cosines and sines (not unit pairs, so operand order and rounding points show), random
// in, both controls, apart and in place; the calls, their arguments and the registers.
TEST_P(EulerRowsOrder, MatchesItsFormulas) {
    const RowsCase& c = GetParam();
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
            const std::vector<uint32_t> in = words(kRecA);
            if (!in_place) rnd.fill_garbage(kRecOut);
            put_angles(kAngles);
            CosSinScript s;
            script(s, a, angles);
            ASSERT_EQ(rotate(c, out, kRecA), out);
            EXPECT_EQ(cpu.ecx, out);
            EXPECT_EQ(cpu.edx, out);
            ASSERT_EQ(words(out), reference(c, a, in, single, in_place)) << "control " << std::hex << control
                                                                         << (in_place ? " in place" : "");
            ASSERT_EQ(s.calls().size(), angles);
            for (unsigned n = 0; n < angles; ++n) {
                EXPECT_EQ(s.calls()[n].angle, load32(kAngles + 4 * n));
                EXPECT_EQ(s.calls()[n].return_va, call_return(c, n)) << n;
                EXPECT_NE(s.calls()[n].cos_out, s.calls()[n].sin_out);
            }
        }
    }
}

// The angles are read one by one, each just before its call, and every call comes before out
// is written; an angle array lying in out or in gives the separate-array result.
TEST_P(EulerRowsOrder, ReadsEachAngleJustBeforeItsCall) {
    const RowsCase& c = GetParam();
    const unsigned angles = euler_axes(c.axes);
    RandomOperands rnd(c.va);
    rnd.fill(kRecA, Form::kFull);
    rnd.fill_garbage(kRecOut);
    const std::vector<uint32_t> garbage = words(kRecOut);
    const uint32_t replaced[3] = {fw(0.5f), fw(0.75f), fw(-0.125f)};
    std::vector<uint32_t> seen;
    bool rewrite = true;
    ScopedFake cos_sin(gva::CosSinFast, [&] {
        seen.push_back(load32(cpu.esp + 4));
        if (rewrite) {
            EXPECT_EQ(words(kRecOut), garbage) << "out written before call " << seen.size();
            if (seen.size() < 3) store32(kAngles + 4 * seen.size(), replaced[seen.size()]);
        }
        store32(load32(cpu.esp + 8), fw(0.6f) + static_cast<uint32_t>(seen.size()));
        store32(load32(cpu.esp + 12), fw(0.8f) - static_cast<uint32_t>(seen.size()));
        ret();
    });
    put_angles(kAngles);
    rotate(c, kRecOut, kRecA);
    ASSERT_EQ(seen.size(), angles);
    EXPECT_EQ(seen[0], fw(0.25f));
    for (unsigned n = 1; n < angles; ++n) EXPECT_EQ(seen[n], replaced[n]) << n;

    rewrite = false;
    put_angles(kRecA + 20);  // in's row 1 holds the angles in every run below
    put_angles(kAngles);
    seen.clear();
    rotate(c, kRecOut, kRecA);
    const std::vector<uint32_t> apart = words(kRecOut);
    for (const GuestVa inside : {kRecOut + 8, kRecA + 20}) {
        rnd.fill_garbage(kRecOut);
        put_angles(inside);
        seen.clear();
        rotate(c, kRecOut, kRecA, inside);
        EXPECT_EQ(words(kRecOut), apart) << std::hex << inside;
    }
}

// With the landed CosSinFast every order is the rotation its letters name, within the
// polynomials' accuracy: a check of the tables apart from their transcription.
TEST_P(EulerRowsOrder, IsTheRotationItsAxesName) {
    const RowsCase& c = GetParam();
    const float ang[3] = {0.4f, -1.1f, 0.7f};
    put_vec(kAngles, {ang[0], ang[1], ang[2]});
    std::mt19937 rng(c.va);
    std::uniform_real_distribution<float> unit(-2.0f, 2.0f);
    std::vector<uint32_t> in(16);
    for (auto& w : in) w = fw(unit(rng));
    put_words(kRecA, in);
    rotate(c, kRecOut, kRecA);
    double r[3][3];
    euler_rotation_of(c.axes, ang, kRecD, r);
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 4; ++j) {
            double e = 0;
            for (unsigned k = 0; k < 3; ++k) e += r[i][k] * f32_from_bits(in[4 * k + j]);
            EXPECT_NEAR(f(kRecOut + 16 * i + 4 * j), e, 1e-5) << i << "," << j;
        }
}

INSTANTIATE_TEST_SUITE_P(AllOrders, EulerRowsOrder, ::testing::ValuesIn(kRowsCases),
                         [](const auto& info) { return std::string(info.param.axes); });

// The worked member: out[0][j] of XY under single control is
// rs(rs(rs(c1 in0) + rs({s1 s0} in1)) + rs({s1 c0} in2)), which grouping the last two terms first
// changes; under double control the product coefficient is still the float f32(s1 s0).
TEST_F(EulerRows, WorkedMemberTrace) {
    const float c0 = 0.3f, s0 = -0.7f, c1 = 0.9f, s1 = 0.41f;
    const float in0 = 1.0f, in1 = 3.0f, in2 = 1.0f;
    put_angles(kAngles);
    put_words(kRecA, std::vector<uint32_t>(16, 0));
    put_vec(kRecA, {in0});
    put_vec(kRecA + 16, {in1});
    put_vec(kRecA + 32, {in2});

    cpu.x87_control = kPcSingle;
    {
        CosSinScript s;
        s.answer(c0, s0);
        s.answer(c1, s1);
        rotate(rows_case("XY"), kRecOut, kRecA);
    }
    const auto rs = [](double x) { return round_to_single(x); };
    const double p1 = static_cast<float>(double(s1) * s0), p2 = static_cast<float>(double(s1) * c0);
    const float traced = static_cast<float>(rs(rs(rs(double(c1) * in0) + rs(p1 * in1)) + rs(p2 * in2)));
    const float regrouped = static_cast<float>(rs(rs(double(c1) * in0) + rs(rs(p1 * in1) + rs(p2 * in2))));
    EXPECT_EQ(f(kRecOut), traced);
    EXPECT_NE(traced, regrouped);

    cpu.x87_control = kPcDouble;
    {
        CosSinScript s;
        s.answer(c0, s0);
        s.answer(c1, s1);
        rotate(rows_case("XY"), kRecOut, kRecA);
    }
    const double exact = double(s1) * s0;
    ASSERT_NE(exact, p1);
    EXPECT_EQ(f(kRecOut), static_cast<float>((double(c1) * in0 + p1 * in1) + p2 * in2));
    EXPECT_NE(f(kRecOut), static_cast<float>((double(c1) * in0 + exact * in1) + p2 * in2));
}

// Row 3 is (0, 0, 0, 1) whatever in's row 3 holds; a kept row is copied as words; column 3 is
// rotated like the others, -0.0 where every entry of the row is negative.
TEST_F(EulerRows, WritesRowThreeAndCopiesTheKeptRow) {
    std::vector<uint32_t> in(16, fw(1.5f));
    in[1] = kNegZero, in[2] = kNanPayload, in[3] = 0x00000123u;  // row 0: -0.0, a NaN, a denormal
    for (unsigned j = 0; j < 4; ++j) in[12 + j] = kNanPayload;
    in[7] = 0, in[11] = 0;  // column 3 of rows 1 and 2: +0.0
    put_words(kRecA, in);
    put_angles(kAngles);
    CosSinScript s;
    s.answer(-0.6f, 0.8f);
    rotate(rows_case("X"), kRecOut, kRecA);
    const std::vector<uint32_t> out = words(kRecOut);
    EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.begin() + 4), std::vector<uint32_t>(in.begin(), in.begin() + 4));
    EXPECT_EQ(out[7], kNegZero) << "out[1][3] = c0 (+0) - s0 (+0) with c0 < 0, s0 > 0";
    EXPECT_EQ(out[11], 0u);
    EXPECT_EQ(std::vector<uint32_t>(out.begin() + 12, out.end()), (std::vector<uint32_t>{0, 0, 0, kOneBits}));
}

// An infinity under an entry of R that is 0 reaches nothing; under a coefficient whose value is
// 0 it gives NaN. Angle 1 at cosine 1, sine 0 turns a two-axis order into its first axis's
// one-axis routine by value, with the formerly kept row computed.
TEST_F(EulerRows, StructuralZerosAndZeroCoefficients) {
    struct Case {
        const char* axes;
        unsigned inf_row;
        unsigned clean_row;  // out's row the infinity must not reach
    };
    const Case cases[] = {{"X", 0, 1}, {"X", 0, 2}, {"XY", 0, 1}, {"Y", 1, 0}, {"Z", 2, 1}, {"ZY", 2, 1}, {"YZ", 1, 2}};
    for (const Case& k : cases) {
        std::vector<uint32_t> in(16, fw(0.5f));
        in[4 * k.inf_row + 1] = kInf;
        put_words(kRecA, in);
        put_angles(kAngles);
        CosSinScript s;
        s.answer(0.6f, 0.8f);
        s.answer(0.28f, 0.96f);
        rotate(rows_case(k.axes), kRecOut, kRecA);
        EXPECT_TRUE(std::isfinite(f(kRecOut + 16 * k.clean_row + 4))) << k.axes << " row " << k.clean_row;
    }
    // X with sine 0: the infinity in row 2 times s0 = 0 gives NaN in row 1.
    std::vector<uint32_t> in(16, fw(0.5f));
    in[9] = kInf;
    put_words(kRecA, in);
    {
        CosSinScript s;
        s.answer(1.0f, 0.0f);
        rotate(rows_case("X"), kRecOut, kRecA);
    }
    EXPECT_TRUE(std::isnan(f(kRecOut + 20)));

    // Two axes with angle 1 the identity: the first axis's one-axis result by value.
    RandomOperands rnd(7);
    for (const char* two : {"XY", "XZ", "YX", "YZ", "ZX", "ZY"}) {
        const char first[2] = {two[0], 0};
        for (int it = 0; it < 20; ++it) {
            std::mt19937 rng(it);
            std::uniform_real_distribution<float> unit(-4.0f, 4.0f);
            std::vector<uint32_t> in(16);
            for (auto& w : in) w = fw(unit(rng));
            put_words(kRecA, in);
            const float c0 = unit(rng) / 4, s0 = unit(rng) / 4;
            {
                CosSinScript s;
                s.answer(c0, s0);
                s.answer(1.0f, 0.0f);
                rotate(rows_case(two), kRecOut, kRecA);
            }
            {
                CosSinScript s;
                s.answer(c0, s0);
                rotate(rows_case(first), kRecOut2, kRecA);
            }
            for (unsigned e = 0; e < 16; ++e) EXPECT_EQ(f(kRecOut + 4 * e), f(kRecOut2 + 4 * e)) << two << " " << e;
        }
        // The row the one-axis routine keeps is computed: an infinity in another row reaches it.
        const unsigned kept = first[0] == 'X' ? 0 : first[0] == 'Y' ? 1 : 2;
        std::vector<uint32_t> in(16, fw(0.5f));
        in[4 * ((kept + 1) % 3)] = kInf;
        put_words(kRecA, in);
        CosSinScript s;
        s.answer(0.6f, 0.8f);
        s.answer(1.0f, 0.0f);
        rotate(rows_case(two), kRecOut, kRecA);
        EXPECT_FALSE(std::isfinite(f(kRecOut + 16 * kept))) << two;
    }
}

// Three axes: all angles the identity give R the identity by value (R[2][0] = -s1 = -0.0 in
// XYZ); angles 1 and 2 the identity give exactly E1; first and last axes alike act as one
// rotation by angle 0 + angle 2 when angle 1 is zero.
TEST_F(EulerRows, ThreeAxesReduceToFewer) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> unit(-4.0f, 4.0f);
    std::vector<uint32_t> in(16);
    for (auto& w : in) w = fw(unit(rng));
    put_words(kRecA, in);
    put_angles(kAngles);
    for (const EulerTable& t : kEulerThreeAxisTables) {
        const RowsCase& c = rows_case(t.axes);
        {
            CosSinScript s;  // every answer cos 1, sin 0
            rotate(c, kRecOut, kRecA);
        }
        for (unsigned e = 0; e < 12; ++e) EXPECT_EQ(f(kRecOut + 4 * e), f32_from_bits(in[e])) << t.axes << " " << e;

        const char first[2] = {t.axes[0], 0};
        {
            CosSinScript s;
            s.answer(0.6f, -0.8f);
            s.answer(1.0f, 0.0f);
            rotate(c, kRecOut, kRecA);
        }
        {
            CosSinScript s;
            s.answer(0.6f, -0.8f);
            rotate(rows_case(first), kRecOut2, kRecA);
        }
        for (unsigned e = 0; e < 16; ++e) EXPECT_EQ(f(kRecOut + 4 * e), f(kRecOut2 + 4 * e)) << t.axes << " " << e;

        if (t.axes[0] != t.axes[2]) continue;
        const double a0 = 0.3, a2 = -1.2;
        {
            CosSinScript s;
            s.answer(static_cast<float>(std::cos(a0)), static_cast<float>(std::sin(a0)));
            s.answer(1.0f, 0.0f);
            s.answer(static_cast<float>(std::cos(a2)), static_cast<float>(std::sin(a2)));
            rotate(c, kRecOut, kRecA);
        }
        {
            CosSinScript s;
            s.answer(static_cast<float>(std::cos(a0 + a2)), static_cast<float>(std::sin(a0 + a2)));
            rotate(rows_case(first), kRecOut2, kRecA);
        }
        for (unsigned e = 0; e < 12; ++e) EXPECT_NEAR(f(kRecOut + 4 * e), f(kRecOut2 + 4 * e), 1e-5) << t.axes << " " << e;
    }
    // R[2][0] of XYZ is -s1 = -0.0: a column (1, -0, -0) of in gives -0.0, where +0.0 would give +0.0.
    std::vector<uint32_t> col(16, 0);
    col[0] = kOneBits, col[4] = kNegZero, col[8] = kNegZero;
    put_words(kRecA, col);
    CosSinScript s;
    rotate(rows_case("XYZ"), kRecOut, kRecA);
    EXPECT_EQ(bits(kRecOut + 32), kNegZero);
}

// In place, a row reads the rows written above it: X forms row 2 from the new row 1, the
// three-axis orders row 1 from the new row 0 (the reference of MatchesItsFormulas covers every
// order; these pin the named cases).
TEST_F(EulerRows, InPlaceReadsTheRewrittenRows) {
    const std::vector<uint32_t> in = {fw(1), fw(2), fw(3), fw(4), fw(5), fw(6), fw(7), fw(8),
                                      fw(9), fw(10), fw(11), fw(12), 0, 0, 0, kOneBits};
    const float c = 0.6f, s = 0.8f;
    put_words(kRecA, in);
    put_angles(kAngles);
    {
        CosSinScript script;
        script.answer(c, s);
        rotate(rows_case("X"), kRecA, kRecA);
    }
    for (unsigned j = 0; j < 4; ++j) {
        const float in1 = f32_from_bits(in[4 + j]), in2 = f32_from_bits(in[8 + j]);
        const float new1 = static_cast<float>(double(c) * in1 - double(s) * in2);
        EXPECT_EQ(f(kRecA + 16 + 4 * j), new1);
        EXPECT_EQ(f(kRecA + 32 + 4 * j), static_cast<float>(double(s) * new1 + double(c) * in2));
    }
    put_words(kRecA, in);
    {
        CosSinScript script;
        script.answer(c, s);
        script.answer(1.0f, 0.0f);
        script.answer(1.0f, 0.0f);
        rotate(rows_case("XYZ"), kRecA, kRecA);  // R = E1 about X, but row 2 sees the new row 1
    }
    EXPECT_EQ(f(kRecA + 32), static_cast<float>(double(s) * f(kRecA + 16) + double(c) * 9));
}
}  // namespace
