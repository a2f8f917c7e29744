/*
 * Checks guest routines that build a 4x4 rotation matrix from one to three angles, and their
 * partners that apply the same rotation to an existing matrix. Each row of the order table holds
 * guest addresses and the arithmetic as text; the reference functions evaluate that text on the
 * host, and the main test compares the results with guest memory word by word, so rounding and the
 * sign of zero count. Most tests replace CosSinFast with scripted answers, which makes the passed
 * angle values irrelevant to the result; the script must be alive while the guest call runs. The
 * remaining tests cover call order, stack arguments, known angle relations and the entries that
 * take their angles as an array.
 */
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "host/core/x87.h"
#include "tests/support/guest_window.h"
#include "tests/title/math/cos_sin_script.h"
#include "tests/title/math/formula_reader.h"
#include "tests/title/math/math_fixture.h"
#include "tests/title/math/matrix_product_fixture.h"
#include "title/math/math_names.h"

// These two addresses repeat the builder column of kOrders for XYX and XYZ, so a changed address
// has to be changed in both places.
GUEST_EXTERN(Mat4RotationXYX, 0x057AC5)
GUEST_EXTERN(Mat4RotationXYZ, 0x0580F1)

namespace {
// Plain words rather than floats, because a float comparison would treat -0.0 and +0.0 as equal.
// kMarker fills output memory so that an early store shows up.
constexpr uint32_t kOneBits = 0x3F800000u, kNegZero = 0x80000000u, kMarker = 0xA5A5A5A5u, kInf = 0x7F800000u;

// ---------------------------------------------------------------------------------------
// The reference: the coefficient tables and row forms as text (tests/title/math/formula_reader.h).
// Names are frame floats (ca sa cb sb cc sc, u1-u4), in0-in2 the element of in's row in the
// current column, k0-k2 the row's coefficients as the builder writes them.
class Formula {
public:
    // The lambda keeps a reference to the map, so the map must outlive the Formula. It also means
    // that values changed after construction are seen by the next eval, which reference_rotate
    // relies on when it swaps k0-k2 and in0-in2.
    Formula(std::map<std::string, double>& vars, bool single)
        : reader_(
              [&vars](const std::string& name) {
                  // A name missing from the map fails the test here; the lookup below then inserts
                  // it as 0.0 and evaluation goes on.
                  EXPECT_TRUE(vars.count(name)) << name;
                  return vars[name];
              },
              single) {}
    double eval(const char* text) { return reader_.eval(text); }

private:
    FormulaReader reader_;
};

struct OrderCase {
    const char* name;
    // An entry of 0 means the order has no array-taking entry; the entry test skips such a row.
    GuestVa builder, rotator, builder_entry, rotator_entry;
    // Also the number of valid names: with 2 angles the formulas may not use cc, sc or u1-u4,
    // since frame_vars does not define them.
    unsigned angles;
    const char* r[3][3];  // R as the builder writes it: a lone name is copied, "0" and "1" are words
    const char* rows[3];  // the rotator's rows; a lone name is a copy
    // The first two arrays are indexed by angle and hold the return address expected on the stack
    // at each CosSinFast call. Only the first `angles` elements are read. The last two are the
    // addresses the entries push when they call their worker.
    GuestVa builder_returns[3], rotator_returns[3], builder_entry_return, rotator_entry_return;
};
// GoogleTest finds this by argument lookup and prints the order's name in failure messages instead
// of the raw bytes of the struct.
void PrintTo(const OrderCase& o, std::ostream* os) { *os << o.name; }
constexpr const char* kGeneral = "(in0*k0 + in1*k1) + in2*k2";
// The rotator rows leave out what the table makes zero: XY has row 1 as 0, ca, -sa, so its form is
// in1*ca - in2*sa with no in0 term. Operand order and grouping are part of the expectation,
// because they change rounding. Editing a cell may also change the negative_zeros lists of the
// identity test.
const OrderCase kOrders[] = {
    {"XY", 0x0574D9, 0x0570DB, 0x0574BB, 0x0570B9, 2,
     {{"cb", "sb*sa", "sb*ca"}, {"0", "ca", "-sa"}, {"-sb", "cb*sa", "cb*ca"}},
     {kGeneral, "in1*ca - in2*sa", kGeneral},
     {0x0574F0, 0x057504}, {0x0570F2, 0x057106}, 0x0574D4, 0x0570D6},
    {"XYX", 0x057AC5, 0x0575DB, 0x057AA0, 0x0575B2, 3,
     {{"cb", "sb*sa", "sb*ca"}, {"sb*sc", "u1 - cb*u4", "-u3 - cb*u2"}, {"sb*(-cc)", "u2 + cb*u3", "cb*u1 - u4"}},
     {kGeneral, kGeneral, kGeneral},
     {0x057ADC, 0x057AF0, 0x057B04}, {0x0575F2, 0x057606, 0x05761A}, 0x057AC0, 0x0575D6},
    {"XYZ", 0x0580F1, 0x057C18, 0x0580CC, 0x057BEF, 3,
     {{"cc*cb", "sb*u3 - u2", "u4 + sb*u1"}, {"sc*cb", "u1 + sb*u4", "sb*u2 - u3"}, {"-sb", "cb*sa", "cb*ca"}},
     {kGeneral, kGeneral, kGeneral},
     {0x058108, 0x05811C, 0x058130}, {0x057C2F, 0x057C43, 0x057C57}, 0x0580EC, 0x057C13},
    {"XZ", 0x058627, 0x058239, 0x058609, 0x058217, 2,
     {{"cb", "sb*(-ca)", "sb*sa"}, {"sb", "cb*ca", "cb*(-sa)"}, {"0", "sa", "ca"}},
     {"(in0*cb - in1*{sb*ca}) + in2*{sb*sa}", "(in0*sb + in1*{cb*ca}) - in2*{cb*sa}", "in1*sa + in2*ca"},
     {0x05863E, 0x058652}, {0x058250, 0x058264}, 0x058622, 0x058234},
    {"XZX", 0x058C0D, 0x058729, 0x058BE8, 0x058700, 3,
     {{"cb", "sb*(-ca)", "sb*sa"}, {"sb*cc", "cb*u1 - u4", "cb*(-u3) - u2"}, {"sb*sc", "u3 + cb*u2", "u1 - cb*u4"}},
     {kGeneral, kGeneral, kGeneral},
     {0x058C24, 0x058C38, 0x058C4C}, {0x058740, 0x058754, 0x058768}, 0x058C08, 0x058724},
    {"XZY", 0x05923B, 0x058D5E, 0x059216, 0x058D35, 3,
     {{"cb*cc", "u4 - sb*u1", "u2 + sb*u3"}, {"sb", "cb*ca", "cb*(-sa)"}, {"cb*(-sc)", "u3 + sb*u2", "u1 - sb*u4"}},
     {kGeneral, kGeneral, kGeneral},
     {0x059252, 0x059266, 0x05927A}, {0x058D75, 0x058D89, 0x058D9D}, 0x059236, 0x058D59},
    {"Y", 0x0595A9, 0x059363, 0, 0, 1,
     {{"ca", "0", "sa"}, {"0", "1", "0"}, {"-sa", "0", "ca"}},
     {"in2*sa + in0*ca", "in1", "in2*ca - in0*sa"},
     {0x0595C0}, {0x05937A}, 0, 0},
};

// True only when the text has no operator, space or brace. Among the rotator rows that is "in1" of
// order Y, which is then copied as a word and never goes through floating point.
bool lone_name(const char* f) {
    for (const char* p = f; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p))) return false;
    return true;
}
// An exponent field of all ones marks both infinities and NaNs, so either one counts as not
// finite.
bool finite(uint32_t w) { return (w & 0x7F800000u) != 0x7F800000u; }

// The cosine and sine words CosSinFast answers for each angle.
struct Angles {
    uint32_t cos[3], sin[3];
};

// Gives the formulas their variables for one set of cosine and sine words. The argument `single`
// must match the x87 precision the guest runs with, or the products differ in their last bits.
std::map<std::string, double> frame_vars(const OrderCase& o, const Angles& a, bool single) {
    std::map<std::string, double> v;
    const char* names[3][2] = {{"ca", "sa"}, {"cb", "sb"}, {"cc", "sc"}};
    for (unsigned n = 0; n < o.angles; ++n) {
        v[names[n][0]] = f32_from_bits(a.cos[n]);
        v[names[n][1]] = f32_from_bits(a.sin[n]);
    }
    if (o.angles == 3) {
        Formula f(v, single);
        // The four products are evaluated before they are stored under their names; the table
        // cells of the three-angle orders then use them as ready values.
        const double u1 = f.eval("{cc*ca}"), u2 = f.eval("{sc*ca}"), u3 = f.eval("{cc*sa}"), u4 = f.eval("{sc*sa}");
        v["u1"] = u1, v["u2"] = u2, v["u3"] = u3, v["u4"] = u4;
    }
    return v;
}
// The builder's sixteen words.
std::vector<uint32_t> reference_build(const OrderCase& o, const Angles& a, bool single) {
    std::map<std::string, double> v = frame_vars(o, a, single);
    Formula f(v, single);
    std::vector<uint32_t> out(16, 0);
    // Word 15 is the corner 1.0. Column 3 of rows 0-2 and the rest of row 3 stay at the +0.0 the
    // vector starts with.
    out[15] = kOneBits;
    for (unsigned r = 0; r < 3; ++r) {
        for (unsigned c = 0; c < 3; ++c) {
            const std::string cell = o.r[r][c];
            // "0" and "1" bypass the evaluator and give exact words. Other cells are evaluated and
            // then narrowed to float: with sb = +0.0 the cell "-sb" gives the word 0x80000000, not
            // 0.
            out[4 * r + c] = cell == "0" ? 0u : cell == "1" ? kOneBits : f32_bits(static_cast<float>(f.eval(cell.c_str())));
        }
    }
    return out;
}
// The rotator's rows 0-2 for in's words.
std::vector<uint32_t> reference_rotate(const OrderCase& o, const Angles& a, const std::vector<uint32_t>& in,
                                       bool single) {
    // The coefficients come from the finished builder words, so k0-k2 have already been rounded to
    // float once before the row sum uses them.
    const std::vector<uint32_t> built = reference_build(o, a, single);
    std::map<std::string, double> v = frame_vars(o, a, single);
    Formula f(v, single);
    std::vector<uint32_t> out(12);
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned c = 0; c < 3; ++c) v["k" + std::to_string(c)] = f32_from_bits(built[4 * i + c]);
        for (unsigned j = 0; j < 4; ++j) {
            for (unsigned q = 0; q < 3; ++q) v["in" + std::to_string(q)] = f32_from_bits(in[4 * q + j]);
            // For a copied row the digit at index 2 of the name picks the source row: "in1" gives
            // 1, so column j reads in[4 + j]. A lone name in the table must therefore have the
            // form of in plus a digit.
            out[4 * i + j] = lone_name(o.rows[i]) ? in[4 * (o.rows[i][2] - '0') + j]
                                                  : f32_bits(static_cast<float>(f.eval(o.rows[i])));
        }
    }
    return out;
}

class MatrixRotationsX : public MathTest {
protected:
    static std::vector<uint32_t> angle_args(const OrderCase& o) {
        const uint32_t words[3] = {fw(0.25f), fw(-1.5f), fw(2.0f)};
        return std::vector<uint32_t>(words, words + o.angles);
    }
    // The angles are taken by value, so putting the output address in front does not change the
    // caller's vector.
    static void build(const OrderCase& o, GuestVa out, std::vector<uint32_t> angles) {
        angles.insert(angles.begin(), out);
        call_v(o.builder, angles);
    }
    static void rotate(const OrderCase& o, GuestVa out, GuestVa in, std::vector<uint32_t> angles) {
        angles.insert(angles.begin(), {out, in});
        call_v(o.rotator, angles);
    }
    // Spreads the vector into a braced list, whose length has to be fixed at compile time. The
    // size must be 2 to 5: a one-angle builder passes 2 words, a three-angle rotator 5.
    static void call_v(GuestVa va, const std::vector<uint32_t>& a) {
        switch (a.size()) {
            case 2: call_guest_v(va, {a[0], a[1]}); break;
            case 3: call_guest_v(va, {a[0], a[1], a[2]}); break;
            case 4: call_guest_v(va, {a[0], a[1], a[2], a[3]}); break;
            default: call_guest_v(va, {a[0], a[1], a[2], a[3], a[4]}); break;
        }
    }
    // Queues one cosine and sine pair per angle, in the order a, b, c in which the guest asks for
    // them.
    static void script(CosSinScript& s, const OrderCase& o, const Angles& a) {
        for (unsigned n = 0; n < o.angles; ++n) s.answer_words(a.cos[n], a.sin[n]);
    }
};

class OrderTest : public MatrixRotationsX, public ::testing::WithParamInterface<OrderCase> {};

// Random cosines and sines (not unit pairs, so that order and rounding show), random matrices.
TEST_P(OrderTest, BuilderAndRotatorMatchTheTables) {
    const OrderCase& o = GetParam();
    // Seeding with the guest addresses gives every order its own operands and makes a failure
    // repeatable.
    std::mt19937 rng(o.builder);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    RandomOperands rnd(o.rotator);
    for (const uint16_t control : {kPcSingle, kPcDouble}) {
        const bool single = control == kPcSingle;
        for (int i = 0; i < 150; ++i) {
            Angles a{};
            for (unsigned n = 0; n < o.angles; ++n) a.cos[n] = fw(unit(rng)), a.sin[n] = fw(unit(rng));
            // Every tenth round turns one angle into a zero rotation, moving through the angles:
            // with three angles, round 0 takes a, round 10 b, round 20 c and round 30 a again.
            // This brings signed zeros into the products.
            if (i % 10 == 0) a.sin[i / 10 % o.angles] = 0, a.cos[i / 10 % o.angles] = kOneBits;
            cpu.x87_control = control;

            CosSinScript s1;
            script(s1, o, a);
            // All sixteen words are compared below, so a word the builder failed to write would
            // keep its garbage and be noticed.
            rnd.fill_garbage(kRecOut);
            build(o, kRecOut, angle_args(o));
            const std::vector<uint32_t> built = words(kRecOut);
            ASSERT_EQ(built, reference_build(o, a, single)) << "builder, control " << std::hex << control;

            CosSinScript s2;
            script(s2, o, a);
            rnd.fill(kRecA, Form::kFull);
            const std::vector<uint32_t> in = words(kRecA);
            rnd.fill_garbage(kRecOut);
            rotate(o, kRecOut, kRecA, angle_args(o));
            const std::vector<uint32_t> apart = words(kRecOut);
            const std::vector<uint32_t> expected = reference_rotate(o, a, in, single);
            ASSERT_EQ(std::vector<uint32_t>(apart.begin(), apart.begin() + 12), expected) << "rotator";
            // With separate matrices the rotator also has to copy row 3 of in unchanged, as out
            // held garbage before the call.
            ASSERT_EQ(std::vector<uint32_t>(apart.begin() + 12, apart.end()), std::vector<uint32_t>(in.begin() + 12, in.end()));
            ASSERT_EQ(words(kRecA), in) << "in is only read";

            CosSinScript s3;
            script(s3, o, a);
            put_words(kRecB, in);
            // Here the source is overwritten while it is in use. A rotator that stored row 0 of a
            // column before reading that element for rows 1 and 2 would fail the comparison.
            rotate(o, kRecB, kRecB, angle_args(o));
            std::vector<uint32_t> in_place = apart;
            for (unsigned w = 12; w < 16; ++w) in_place[w] = in[w];
            ASSERT_EQ(words(kRecB), in_place) << "out == in gives the rows apart, row 3 untouched";

            // A separate identity rotated gives the builder's non-zero elements of rows 0-2.
            CosSinScript s4;
            script(s4, o, a);
            put_words(kRecA, {kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits});
            rotate(o, kRecOut, kRecA, angle_args(o));
            for (unsigned w = 0; w < 12; ++w) {
                // The sign bit is masked off because zeros may differ in sign. For XY with sb =
                // +0.0 the builder writes -0.0 at word 8, while the rotator adds further zero
                // products to it, and -0.0 + +0.0 rounds to +0.0.
                if ((built[w] & 0x7FFFFFFFu) != 0) {
                    ASSERT_EQ(bits(kRecOut + 4 * w), built[w]) << w;
                }
            }
        }
    }
}

// An infinity in row q of in reaches row i of out exactly where row i's form has a term of row q.
TEST_P(OrderTest, RowsDependOnTheRowsOfTheirForm) {
    const OrderCase& o = GetParam();
    for (unsigned q = 0; q < 3; ++q) {
        CosSinScript s;
        s.answer(0.6f, 0.8f);
        std::vector<uint32_t> in(16);
        for (unsigned w = 0; w < 16; ++w) in[w] = fw(1.0f + w);
        // Only column 1 is poisoned and only column 1 is checked below. A term with a zero
        // coefficient would still show, since infinity times zero is NaN. For XY and q = 0, rows 0
        // and 2 become non-finite and row 1 must stay finite.
        in[4 * q + 1] = kInf;
        put_words(kRecA, in);
        rotate(o, kRecOut, kRecA, angle_args(o));
        for (unsigned i = 0; i < 3; ++i) {
            std::string form = o.rows[i];
            if (form == kGeneral) form = "in0 in1 in2";
            const bool depends = form.find("in" + std::to_string(q)) != std::string::npos;
            EXPECT_EQ(!finite(bits(kRecOut + 16 * i + 4)), depends) << "row " << i << " from row " << q;
        }
    }
}

// One CosSinFast per angle, in the order a, b, c, before anything is written: the sine's
// address, the cosine's, the angle's word, the return address of the table, 12 bytes removed
// after each (every call at the same esp). The addresses are two floats of the worker's frame.
TEST_P(OrderTest, CallsCosSinFastOncePerAngleBeforeWriting) {
    const OrderCase& o = GetParam();
    // The second word is a NaN pattern and the third -0.0; both are compared as words, so a change
    // that a float comparison would hide is caught.
    const uint32_t angles[3] = {fw(0.5f), 0x7FC12345u, kNegZero};
    for (const bool rotator : {false, true}) {
        put_words(kRecOut, std::vector<uint32_t>(16, kMarker));
        put_words(kRecA, std::vector<uint32_t>(16, kOneBits));
        std::vector<CosSinScript::Call> calls;
        bool untouched = true;
        {
            CosSinScript s;
            std::vector<uint32_t> args(angles, angles + o.angles);
            const uint32_t esp0 = cpu.esp;
            // Installed over the script so that each call can be recorded. On arrival esp points
            // at the return address, followed by the angle, the cosine's address and the sine's,
            // the reverse of the order in which they were pushed.
            ScopedFake check(gva::CosSinFast, [&] {
                untouched = untouched && words(kRecOut) == std::vector<uint32_t>(16, kMarker);
                calls.push_back({load32(cpu.esp + 4), load32(cpu.esp + 8), load32(cpu.esp + 12), load32(cpu.esp), cpu.esp});
                // The fake still has to store a cosine and a sine, because the worker goes on to
                // compute with them after the last call.
                store32(load32(cpu.esp + 8), kOneBits);
                store32(load32(cpu.esp + 12), 0);
                ret();
            });
            if (rotator)
                rotate(o, kRecOut, kRecA, args);
            else
                build(o, kRecOut, args);
            ASSERT_EQ(calls.size(), o.angles) << rotator;
            for (unsigned n = 0; n < o.angles; ++n) {
                EXPECT_EQ(calls[n].angle, angles[n]) << n;
                EXPECT_EQ(calls[n].return_va, (rotator ? o.rotator_returns : o.builder_returns)[n]) << n;
                // If the 12 argument bytes stayed on the stack after a call, the next one would
                // arrive with esp 12 lower.
                EXPECT_EQ(calls[n].esp, calls[0].esp) << n;
                EXPECT_NE(calls[n].cos_out, calls[n].sin_out);
                for (const GuestVa p : {calls[n].cos_out, calls[n].sin_out}) {
                    // Below the esp from before the call and above the three argument words of the
                    // CosSinFast call, which leaves the worker's own stack area.
                    EXPECT_LT(p, esp0) << "in the worker's frame";
                    EXPECT_GT(p, calls[n].esp + 12);
                }
            }
        }
        EXPECT_TRUE(untouched) << rotator;
    }
}
// The order name becomes part of the test name, so names in kOrders must be unique and made of
// characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Orders, OrderTest, ::testing::ValuesIn(kOrders),
                         [](const auto& info) { return std::string(info.param.name); });

// Cosine 1.0 and sine +0.0 for every angle: the identity, -0.0 where a negated factor or
// negated lead meets a zero.
TEST_F(MatrixRotationsX, BuildersOfZeroAnglesGiveTheIdentityWithTheirNegativeZeros) {
    struct Case {
        const char* name;
        // Index is 4 * row + column. For XY, "-sa" sits in row 1, column 2, giving 6, and "-sb" in
        // row 2, column 0, giving 8. In XYX the 6 comes from -u3 - cb*u2, which is -0.0 - 0.0.
        std::vector<unsigned> negative_zeros;  // word indices
    };
    const Case cases[] = {{"XY", {6, 8}}, {"XYX", {6, 8}}, {"XYZ", {8}}, {"XZ", {1, 6}},
                          {"XZX", {1, 6}}, {"XZY", {6, 8}}, {"Y", {8}}};
    for (const Case& c : cases) {
        const OrderCase* o = nullptr;
        for (const OrderCase& oc : kOrders)
            if (std::string(oc.name) == c.name) o = &oc;
        CosSinScript s;
        put_words(kRecOut, std::vector<uint32_t>(16, kMarker));
        build(*o, kRecOut, angle_args(*o));
        std::vector<uint32_t> expected = {kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits};
        for (const unsigned w : c.negative_zeros) expected[w] = kNegZero;
        EXPECT_EQ(words(kRecOut), expected) << c.name;
    }
}

TEST_F(MatrixRotationsX, AngleRelations) {
    const float a = 0.3f, c = 0.9f;
    {  // XYX with b = 0: Rx(a + c) within the rounding of u1 to u4
        CosSinScript s;
        s.answer(std::cos(a), std::sin(a));
        s.answer(1.0f, 0.0f);
        s.answer(std::cos(c), std::sin(c));
        // The angle words are zeros because the scripted answers above decide the result, in the
        // order a, b, c.
        call_guest_v(gva::Mat4RotationXYX, {kRecOut, 0, 0, 0});
    }
    const float rx[3][3] = {{1, 0, 0}, {0, std::cos(a + c), -std::sin(a + c)}, {0, std::sin(a + c), std::cos(a + c)}};
    // With cb = 1 and sb = 0 the middle cell is cc*ca - sc*sa, which equals cos(a + c) only up to
    // rounding, hence the tolerance.
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned j = 0; j < 3; ++j) EXPECT_NEAR(f(kRecOut + 16 * r + 4 * j), rx[r][j], 1e-6) << r << j;
    {  // XYZ with a = b = 0: the rotation about z by c
        CosSinScript s;
        s.answer(1.0f, 0.0f);
        s.answer(1.0f, 0.0f);
        s.answer(std::cos(c), std::sin(c));
        call_guest_v(gva::Mat4RotationXYZ, {kRecOut, 0, 0, 0});
    }
    const float rz[3][3] = {{std::cos(c), -std::sin(c), 0}, {std::sin(c), std::cos(c), 0}, {0, 0, 1}};
    // Exact equality works here: with a = b = 0 the cells reduce to cc, sc or -sc combined with
    // zeros and ones, which adds no rounding. Comparing as floats also lets -0.0 equal 0.
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned j = 0; j < 3; ++j) EXPECT_EQ(f(kRecOut + 16 * r + 4 * j), rz[r][j]) << r << j;
}

// With the title's own CosSinFast: the builder about y holds the cosine and sine it writes.
TEST_F(MatrixRotationsX, RotationAboutYWithTheLandedCosSin) {
    for (const float angle : {0.0f, 0.5f, -2.0f}) {
        // No script is in scope, so the real routine runs. Its own output words serve as the
        // expectation, which avoids depending on how closely it agrees with std::cos and std::sin.
        call_guest_v(gva::CosSinFast, {fw(angle), kRecC, kRecC + 4});
        const uint32_t c = bits(kRecC), s = bits(kRecC + 4);
        call_guest_v(gva::Mat4RotationY, {kRecOut, fw(angle)});
        // The sine appears at word 2 as it is and at word 8 with its sign flipped, so a sine of
        // +0.0 is expected there as -0.0.
        const std::vector<uint32_t> expected = {c, 0, s, 0, 0, kOneBits, 0, 0, fw(-f32_from_bits(s)), 0, c, 0, 0, 0, 0, kOneBits};
        EXPECT_EQ(words(kRecOut), expected) << angle;
    }
}

// The entries: the angle words passed bit for bit (a NaN pattern among them), the array left
// alone, the worker's return address, the bytes removed (esp checked by the call); with the
// real worker the same matrix as the worker gives.
TEST_F(MatrixRotationsX, EntriesPassTheAnglesToTheirWorker) {
    constexpr GuestVa kAngles = kRecC;
    const uint32_t angles[3] = {0x7FC12345u, fw(-0.75f), kNegZero};
    for (const OrderCase& o : kOrders) {
        if (!o.builder_entry) continue;
        for (const bool rotator : {false, true}) {
            const GuestVa entry = rotator ? o.rotator_entry : o.builder_entry, worker = rotator ? o.rotator : o.builder;
            const unsigned matrices = rotator ? 2 : 1;
            // Three words are stored even for two-angle orders, where the third must not be passed
            // on.
            for (unsigned n = 0; n < 3; ++n) store32(kAngles + 4 * n, angles[n]);
            std::vector<uint32_t> seen;
            uint32_t seen_return = 0;
            {
                // The worker is replaced only within this block, to record the stack it is given;
                // the calls further down reach the real one.
                ScopedFake fake(worker, [&] {
                    seen_return = load32(cpu.esp);
                    // Skips the return address and reads the matrix addresses first, then the
                    // angles as values. The entry itself received a pointer to the array, so this
                    // shows that it loaded the words.
                    for (unsigned i = 0; i < matrices + o.angles; ++i) seen.push_back(load32(cpu.esp + 4 + 4 * i));
                    ret();
                });
                call_v(entry, rotator ? std::vector<uint32_t>{kRecOut, kRecA, kAngles} : std::vector<uint32_t>{kRecOut, kAngles});
            }
            std::vector<uint32_t> expected = {kRecOut};
            if (rotator) expected.push_back(kRecA);
            expected.insert(expected.end(), angles, angles + o.angles);
            EXPECT_EQ(seen, expected) << o.name << rotator;
            EXPECT_EQ(seen_return, rotator ? o.rotator_entry_return : o.builder_entry_return) << o.name << rotator;
            for (unsigned n = 0; n < 3; ++n) EXPECT_EQ(bits(kAngles + 4 * n), angles[n]);

            RandomOperands rnd(entry);
            rnd.fill(kRecA, Form::kFull);
            std::vector<uint32_t> by_worker;
            {
                CosSinScript s;
                s.answer(0.6f, -0.8f);
                std::vector<uint32_t> args = {kRecOut};
                if (rotator) args.push_back(kRecA);
                args.insert(args.end(), angles, angles + o.angles);
                call_v(worker, args);
                by_worker = words(kRecOut);
            }
            // Wipes the worker's result, so that the comparison below can succeed only if the
            // entry call writes the matrix again. kRecA keeps the same input for both calls.
            rnd.fill_garbage(kRecOut);
            CosSinScript s;
            s.answer(0.6f, -0.8f);
            call_v(entry, rotator ? std::vector<uint32_t>{kRecOut, kRecA, kAngles} : std::vector<uint32_t>{kRecOut, kAngles});
            EXPECT_EQ(words(kRecOut), by_worker) << o.name << rotator;
        }
    }
}
}  // namespace
