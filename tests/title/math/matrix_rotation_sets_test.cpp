/*
 * Tests guest functions that build a rotation matrix from one to three axis angles (builders) or
 * apply such a rotation to another matrix (rotators), for 21 axis orders. kOrders holds each
 * order's addresses, call sites and formulas as text; frame_vars supplies the named values, and
 * reference_build and reference_rotate evaluate the text into the expected words. Most tests
 * replace CosSinFast by a script, so the cosines and sines are chosen freely and the angle
 * arguments are mere tokens. A script has to be in place before the guest call it serves.
 * Comparisons are mostly bit for bit, which makes evaluation order, rounding and signed zeros part
 * of what is checked.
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

// The same addresses stand in the rows XYX, XYZ, ZXZ and ZXY of kOrders; these names serve the
// tests that deal with one particular order.
GUEST_EXTERN(Mat4RotationXYX, 0x057AC5)
GUEST_EXTERN(Mat4RotationXYZ, 0x0580F1)
GUEST_EXTERN(Mat4RotationZXZ, 0x05CBEC)
GUEST_EXTERN(Mat4RotateZXY, 0x05C0E7)

namespace {
// kMarker fills output memory in advance, so that a word the guest function did not write, or
// wrote too early, can be recognised.
constexpr uint32_t kOneBits = 0x3F800000u, kNegZero = 0x80000000u, kMarker = 0xA5A5A5A5u, kInf = 0x7F800000u;

// ---------------------------------------------------------------------------------------
// The reference: the coefficient tables and row forms as text (tests/title/math/formula_reader.h).
// Names are frame floats, in0-in2 the element of in's row in the current column, k0-k2 the
// row's coefficients as the builder writes them. The first set names the cosines and sines of
// its angles a, b, c ca sa cb sb cc sc and its products u1-u4; the second and third name them
// c1 s1 c2 s2 c3 s3 and cc cs sc ss, each set by its own definitions.
class Formula {
public:
    // Holds the map by reference: values changed after construction are seen by the next eval,
    // which reference_rotate relies on. The map must outlive the Formula.
    Formula(std::map<std::string, double>& vars, bool single)
        : reader_(
              [&vars](const std::string& name) {
                  // operator[] would quietly add a missing name as 0.0, so a misspelt name in a
                  // table formula is reported first.
                  EXPECT_TRUE(vars.count(name)) << name;
                  return vars[name];
              },
              single) {}
    double eval(const char* text) { return reader_.eval(text); }

private:
    FormulaReader reader_;
};

// What a rotator leaves in eax with separate matrices (in place: out); kScratch where the Part
// leaves it open.
enum class Eax { kScratch, kLastWord, kOut, kIn };

// One row describes the two workers of an order and their two entries. The workers take the angles
// as separate words, the entries a pointer to an array of them.
struct OrderCase {
    const char* name;  // the axis letters of the angles
    // 1, 2 or 3: selects the names of the cosines and sines and the definitions of the shared
    // products in frame_vars.
    unsigned set;
    // The entry addresses are 0 for the orders with a single angle, and the entry test skips those
    // rows.
    GuestVa builder, rotator, builder_entry, rotator_entry;
    unsigned angles;
    // Kept as text so that grouping and operand order are part of the table: "cc - ss*c2" and a
    // regrouped equivalent may round differently.
    const char* r[3][3];  // R as the builder writes it: a lone name is copied, "0" and "1" are words
    // A lone name must be "in0", "in1" or "in2", because reference_rotate takes the row number
    // from its third character.
    const char* rows[3];  // the rotator's rows; a lone name is a copy
    // One address per CosSinFast call, in angle order; orders with fewer than three angles leave
    // the rest 0. The last two are the calls from the entries to their workers.
    GuestVa builder_returns[3], rotator_returns[3], builder_entry_return, rotator_entry_return;
    // Rows that leave this at the default are passed over by the test of the registers at return.
    Eax eax = Eax::kScratch;
};
void PrintTo(const OrderCase& o, std::ostream* os) { *os << o.name; }
// The form with all three terms. It works on the float coefficients k0 to k2, whereas the shorter
// forms below name cosines and sines directly and leave out terms that are known to be zero.
constexpr const char* kGeneral = "(in0*k0 + in1*k1) + in2*k2";
// The first letter is the rotation applied first to a column vector. XY, for instance, is Ry(b)
// times Rx(a): row 0 of Ry, {cb, 0, sb}, times Rx gives {cb, sb*sa, sb*ca}, which is the first row
// listed.
const OrderCase kOrders[] = {
    {"XY", 1, 0x0574D9, 0x0570DB, 0x0574BB, 0x0570B9, 2,
     {{"cb", "sb*sa", "sb*ca"}, {"0", "ca", "-sa"}, {"-sb", "cb*sa", "cb*ca"}},
     {kGeneral, "in1*ca - in2*sa", kGeneral},
     {0x0574F0, 0x057504}, {0x0570F2, 0x057106}, 0x0574D4, 0x0570D6},
    {"XYX", 1, 0x057AC5, 0x0575DB, 0x057AA0, 0x0575B2, 3,
     {{"cb", "sb*sa", "sb*ca"}, {"sb*sc", "u1 - cb*u4", "-u3 - cb*u2"}, {"sb*(-cc)", "u2 + cb*u3", "cb*u1 - u4"}},
     {kGeneral, kGeneral, kGeneral},
     {0x057ADC, 0x057AF0, 0x057B04}, {0x0575F2, 0x057606, 0x05761A}, 0x057AC0, 0x0575D6},
    {"XYZ", 1, 0x0580F1, 0x057C18, 0x0580CC, 0x057BEF, 3,
     {{"cc*cb", "sb*u3 - u2", "u4 + sb*u1"}, {"sc*cb", "u1 + sb*u4", "sb*u2 - u3"}, {"-sb", "cb*sa", "cb*ca"}},
     {kGeneral, kGeneral, kGeneral},
     {0x058108, 0x05811C, 0x058130}, {0x057C2F, 0x057C43, 0x057C57}, 0x0580EC, 0x057C13},
    {"XZ", 1, 0x058627, 0x058239, 0x058609, 0x058217, 2,
     {{"cb", "sb*(-ca)", "sb*sa"}, {"sb", "cb*ca", "cb*(-sa)"}, {"0", "sa", "ca"}},
     {"(in0*cb - in1*{sb*ca}) + in2*{sb*sa}", "(in0*sb + in1*{cb*ca}) - in2*{cb*sa}", "in1*sa + in2*ca"},
     {0x05863E, 0x058652}, {0x058250, 0x058264}, 0x058622, 0x058234},
    {"XZX", 1, 0x058C0D, 0x058729, 0x058BE8, 0x058700, 3,
     {{"cb", "sb*(-ca)", "sb*sa"}, {"sb*cc", "cb*u1 - u4", "cb*(-u3) - u2"}, {"sb*sc", "u3 + cb*u2", "u1 - cb*u4"}},
     {kGeneral, kGeneral, kGeneral},
     {0x058C24, 0x058C38, 0x058C4C}, {0x058740, 0x058754, 0x058768}, 0x058C08, 0x058724},
    {"XZY", 1, 0x05923B, 0x058D5E, 0x059216, 0x058D35, 3,
     {{"cb*cc", "u4 - sb*u1", "u2 + sb*u3"}, {"sb", "cb*ca", "cb*(-sa)"}, {"cb*(-sc)", "u3 + sb*u2", "u1 - sb*u4"}},
     {kGeneral, kGeneral, kGeneral},
     {0x059252, 0x059266, 0x05927A}, {0x058D75, 0x058D89, 0x058D9D}, 0x059236, 0x058D59},
    {"Y", 1, 0x0595A9, 0x059363, 0, 0, 1,
     {{"ca", "0", "sa"}, {"0", "1", "0"}, {"-sa", "0", "ca"}},
     {"in2*sa + in0*ca", "in1", "in2*ca - in0*sa"},
     {0x0595C0}, {0x05937A}, 0, 0},
    // The rotation about x, on the same bodies.
    {"X", 1, 0x056FFE, 0x056DC5, 0, 0, 1,
     {{"1", "0", "0"}, {"0", "ca", "-sa"}, {"0", "sa", "ca"}},
     {"in0", "in1*ca - in2*sa", "in2*ca + in1*sa"},
     {0x057015}, {0x056DDC}, 0, 0, Eax::kLastWord},
    // The second set: the first angle about y; and the rotation about z.
    {"YX", 2, 0x059A74, 0x059686, 0x059A56, 0x059664, 2,
     {{"c1", "0", "s1"}, {"s2*s1", "c2", "(-s2)*c1"}, {"(-c2)*s1", "s2", "c2*c1"}},
     {"in0*c1 + in2*s1", "(in0*{s1*s2} + in1*c2) - in2*{c1*s2}", "(in0*{s1*(-c2)} + in1*s2) + in2*{c1*c2}"},
     {0x059A8B, 0x059A9F}, {0x05969D, 0x0596B1}, 0x059A6F, 0x059681, Eax::kLastWord},
    {"YXY", 2, 0x05A057, 0x059B76, 0x05A032, 0x059B4D, 3,
     {{"cc - c2*ss", "s2*s3", "sc + c2*cs"}, {"s1*s2", "c2", "(-s2)*c1"}, {"(-cs) - c2*sc", "s2*c3", "c2*cc - ss"}},
     {kGeneral, kGeneral, kGeneral},
     {0x05A06E, 0x05A082, 0x05A096}, {0x059B8D, 0x059BA1, 0x059BB5}, 0x05A052, 0x059B71, Eax::kLastWord},
    {"YXZ", 2, 0x05A685, 0x05A1AA, 0x05A660, 0x05A181, 3,
     {{"cc - s2*ss", "(-c2)*s3", "sc + s2*cs"}, {"cs + s2*sc", "c2*c3", "ss - s2*cc"}, {"(-c2)*s1", "s2", "c2*c1"}},
     {kGeneral, kGeneral, kGeneral},
     {0x05A69C, 0x05A6B0, 0x05A6C4}, {0x05A1C1, 0x05A1D5, 0x05A1E9}, 0x05A680, 0x05A1A5, Eax::kLastWord},
    {"YZ", 2, 0x05ABC0, 0x05A7CF, 0x05ABA2, 0x05A7AD, 2,
     {{"c1*c2", "-s2", "s1*c2"}, {"c1*s2", "c2", "s1*s2"}, {"-s1", "0", "c1"}},
     {"(in0*{c2*c1} - in1*s2) + in2*{c2*s1}", "(in0*{s2*c1} + in1*c2) + in2*{s2*s1}", "in0*(-s1) + in2*c1"},
     {0x05ABD7, 0x05ABEB}, {0x05A7E6, 0x05A7FA}, 0x05ABBB, 0x05A7CA, Eax::kLastWord},
    {"YZX", 2, 0x05B1A2, 0x05ACC2, 0x05B17D, 0x05AC99, 3,
     {{"c2*c1", "-s2", "c2*s1"}, {"ss + s2*cc", "c2*c3", "s2*sc - cs"}, {"s2*cs - sc", "c2*s3", "cc + s2*ss"}},
     {kGeneral, kGeneral, kGeneral},
     {0x05B1B9, 0x05B1CD, 0x05B1E1}, {0x05ACD9, 0x05ACED, 0x05AD01}, 0x05B19D, 0x05ACBD, Eax::kIn},
    {"YZY", 2, 0x05B7CC, 0x05B2F1, 0x05B7A7, 0x05B2C8, 3,
     {{"c2*cc - ss", "(-c3)*s2", "cs + c2*sc"}, {"s2*c1", "c2", "s2*s1"}, {"c2*(-cs) - sc", "s2*s3", "cc - c2*ss"}},
     {kGeneral, kGeneral, kGeneral},
     {0x05B7E3, 0x05B7F7, 0x05B80B}, {0x05B308, 0x05B31C, 0x05B330}, 0x05B7C7, 0x05B2EC, Eax::kLastWord},
    {"Z", 2, 0x05BB2A, 0x05B8F4, 0, 0, 1,
     {{"c1", "-s1", "0"}, {"s1", "c1", "0"}, {"0", "0", "1"}},
     {"c1*in0 - s1*in1", "s1*in0 + c1*in1", "in2"},
     {0x05BB41}, {0x05B90B}, 0, 0, Eax::kLastWord},
    // The third set: the first angle about z.
    {"ZX", 3, 0x05BFE5, 0x05BC07, 0x05BFC7, 0x05BBE5, 2,
     {{"c1", "-s1", "0"}, {"c2*s1", "c2*c1", "-s2"}, {"s2*s1", "s2*c1", "c2"}},
     {"in0*c1 - in1*s1", "(in0*{s1*c2} + in1*{c1*c2}) - in2*s2", "(in0*{s1*s2} + in1*{c1*s2}) + in2*c2"},
     {0x05BFFC, 0x05C010}, {0x05BC1E, 0x05BC32}, 0x05BFE0, 0x05BC02, Eax::kOut},
    {"ZXY", 3, 0x05C5C0, 0x05C0E7, 0x05C59B, 0x05C0BE, 3,
     {{"cc + ss*s2", "sc*s2 - cs", "s3*c2"}, {"s1*c2", "c1*c2", "-s2"}, {"cs*s2 - sc", "ss + cc*s2", "c3*c2"}},
     {kGeneral, kGeneral, kGeneral},
     {0x05C5D7, 0x05C5EB, 0x05C5FF}, {0x05C0FE, 0x05C112, 0x05C126}, 0x05C5BB, 0x05C0E2, Eax::kIn},
    {"ZXZ", 3, 0x05CBEC, 0x05C70F, 0x05CBC7, 0x05C6E6, 3,
     {{"cc - ss*c2", "(-cs) - sc*c2", "s3*s2"}, {"sc + cs*c2", "cc*c2 - ss", "c3*(-s2)"}, {"s1*s2", "c1*s2", "c2"}},
     {kGeneral, kGeneral, kGeneral},
     {0x05CC03, 0x05CC17, 0x05CC2B}, {0x05C726, 0x05C73A, 0x05C74E}, 0x05CBE7, 0x05C70A, Eax::kLastWord},
    {"ZY", 3, 0x05D129, 0x05CD38, 0x05D10B, 0x05CD16, 2,
     {{"c2*c1", "(-c2)*s1", "s2"}, {"s1", "c1", "0"}, {"(-s2)*c1", "s2*s1", "c2"}},
     {"(in0*{c1*c2} - in1*{s1*c2}) + in2*s2", "in0*s1 + in1*c1", "(in0*(-{c1*s2}) + in1*{s1*s2}) + in2*c2"},
     {0x05D140, 0x05D154}, {0x05CD4F, 0x05CD63}, 0x05D124, 0x05CD33, Eax::kOut},
    {"ZYX", 3, 0x05D70F, 0x05D22B, 0x05D6EA, 0x05D202, 3,
     {{"c2*c1", "(-c2)*s1", "s2"}, {"cs + s2*sc", "cc - s2*ss", "(-s3)*c2"}, {"ss - s2*cc", "sc + s2*cs", "c3*c2"}},
     {kGeneral, kGeneral, kGeneral},
     {0x05D726, 0x05D73A, 0x05D74E}, {0x05D242, 0x05D256, 0x05D26A}, 0x05D70A, 0x05D226, Eax::kOut},
    {"ZYZ", 3, 0x05DD3B, 0x05D860, 0x05DD16, 0x05D837, 3,
     {{"cc*c2 - ss", "cs*(-c2) - sc", "c3*s2"}, {"cs + sc*c2", "cc - ss*c2", "s3*s2"}, {"c1*(-s2)", "s1*s2", "c2"}},
     {kGeneral, kGeneral, kGeneral},
     {0x05DD52, 0x05DD66, 0x05DD7A}, {0x05D877, 0x05D88B, 0x05D89F}, 0x05DD36, 0x05D85B, Eax::kLastWord},
};
// As with any lookup by a typed name, a miss must be visible: it fails the test and yields the
// first row just to have a valid reference.
const OrderCase& order(const std::string& name) {
    for (const OrderCase& o : kOrders)
        if (name == o.name) return o;
    ADD_FAILURE() << name;
    return kOrders[0];
}

// True when no operator, bracket or space occurs: "in1" is a plain copy, "in1*ca - in2*sa" has to
// be evaluated.
bool lone_name(const char* f) {
    for (const char* p = f; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p))) return false;
    return true;
}
// An exponent field of all ones means an infinity or a NaN, so this is false for both, whatever
// the sign.
bool finite(uint32_t w) { return (w & 0x7F800000u) != 0x7F800000u; }

// The cosine and sine words CosSinFast answers for each angle.
struct Angles {
    // Indexed by the position of the angle in the order, not by axis. They are float bit patterns,
    // and nothing requires a pair to satisfy c*c + s*s = 1.
    uint32_t cos[3], sin[3];
};

// Gives the formulas their variables. The same name can mean different things: "cc" is the cosine
// of the third angle in set 1 but a product of two cosines in sets 2 and 3.
std::map<std::string, double> frame_vars(const OrderCase& o, const Angles& a, bool single) {
    std::map<std::string, double> v;
    const char* first[3][2] = {{"ca", "sa"}, {"cb", "sb"}, {"cc", "sc"}};
    const char* later[3][2] = {{"c1", "s1"}, {"c2", "s2"}, {"c3", "s3"}};
    for (unsigned n = 0; n < o.angles; ++n) {
        v[(o.set == 1 ? first : later)[n][0]] = f32_from_bits(a.cos[n]);
        v[(o.set == 1 ? first : later)[n][1]] = f32_from_bits(a.sin[n]);
    }
    // The shared products combine the first and third angles, so they exist for three-angle orders
    // only; the shorter orders do not name them.
    if (o.angles < 3) return v;
    Formula f(v, single);
    if (o.set == 1) {
        // All four are evaluated before any is stored, though they read only cosines and sines.
        // Here cc is still the cosine of angle c.
        const double u1 = f.eval("{cc*ca}"), u2 = f.eval("{sc*ca}"), u3 = f.eval("{cc*sa}"), u4 = f.eval("{sc*sa}");
        v["u1"] = u1, v["u2"] = u2, v["u3"] = u3, v["u4"] = u4;
    } else if (o.set == 2) {
        // In this set cs is c1*s3 and sc is s1*c3; in the third set the digits are the other way
        // round, cs being c3*s1. A formula moved between the sets would need its names swapped.
        const double cc = f.eval("{c1*c3}"), cs = f.eval("{c1*s3}"), sc = f.eval("{s1*c3}"), ss = f.eval("{s1*s3}");
        v["cc"] = cc, v["cs"] = cs, v["sc"] = sc, v["ss"] = ss;
    } else {
        const double cc = f.eval("{c3*c1}"), cs = f.eval("{c3*s1}"), sc = f.eval("{s3*c1}"), ss = f.eval("{s3*s1}");
        v["cc"] = cc, v["cs"] = cs, v["sc"] = sc, v["ss"] = ss;
    }
    return v;
}
// The builder's sixteen words.
std::vector<uint32_t> reference_build(const OrderCase& o, const Angles& a, bool single) {
    std::map<std::string, double> v = frame_vars(o, a, single);
    Formula f(v, single);
    // The zero fill already supplies row 3 and the fourth column as +0.0; only the corner has to
    // be set to 1.0.
    std::vector<uint32_t> out(16, 0);
    out[15] = kOneBits;
    for (unsigned r = 0; r < 3; ++r) {
        for (unsigned c = 0; c < 3; ++c) {
            const std::string cell = o.r[r][c];
            // "0" and "1" become fixed words without arithmetic, so their zero is +0.0 whatever
            // the angles are. A computed cell may come out as -0.0, and the comparison sees that.
            out[4 * r + c] = cell == "0" ? 0u : cell == "1" ? kOneBits : f32_bits(static_cast<float>(f.eval(cell.c_str())));
        }
    }
    return out;
}
// The rotator's rows 0-2 for in's words.
std::vector<uint32_t> reference_rotate(const OrderCase& o, const Angles& a, const std::vector<uint32_t>& in,
                                       bool single) {
    // The general form multiplies by the coefficients after they were rounded to float, so they
    // are taken from the built matrix and not evaluated afresh.
    const std::vector<uint32_t> built = reference_build(o, a, single);
    std::map<std::string, double> v = frame_vars(o, a, single);
    Formula f(v, single);
    // Only rows 0 to 2. Row 3 passes through unchanged, which the tests check against the input.
    std::vector<uint32_t> out(12);
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned c = 0; c < 3; ++c) v["k" + std::to_string(c)] = f32_from_bits(built[4 * i + c]);
        for (unsigned j = 0; j < 4; ++j) {
            for (unsigned q = 0; q < 3; ++q) v["in" + std::to_string(q)] = f32_from_bits(in[4 * q + j]);
            // A lone row is copied as a word, so NaN patterns keep every bit; for "in1" the
            // character '1' selects row 1. Other rows are evaluated and rounded to float once, at
            // the end.
            out[4 * i + j] = lone_name(o.rows[i]) ? in[4 * (o.rows[i][2] - '0') + j]
                                                  : f32_bits(static_cast<float>(f.eval(o.rows[i])));
        }
    }
    return out;
}

class MatrixRotationSets : public MathTest {
protected:
    static std::vector<uint32_t> angle_args(const OrderCase& o) {
        // With a scripted CosSinFast the values have no effect on the result; they only fill the
        // argument words, one per angle of the order.
        const uint32_t words[3] = {fw(0.25f), fw(-1.5f), fw(2.0f)};
        return std::vector<uint32_t>(words, words + o.angles);
    }
    // Puts the matrix pointer in front of the angles, the argument order of a builder. angles is
    // taken by value, so the caller's list is not changed.
    static void build(const OrderCase& o, GuestVa out, std::vector<uint32_t> angles) {
        angles.insert(angles.begin(), out);
        call_v(o.builder, angles);
    }
    // A rotator takes out, then in, then the angles; out and in may be the same record.
    static void rotate(const OrderCase& o, GuestVa out, GuestVa in, std::vector<uint32_t> angles) {
        angles.insert(angles.begin(), {out, in});
        call_v(o.rotator, angles);
    }
    // call_guest_v is given a braced list, whose length is fixed at compile time, so the run-time
    // size is sorted out here. The lists have 2 words (a one-angle builder) to 5 (a three-angle
    // rotator); a shorter one would be read past its end by the default branch.
    static void call_v(GuestVa va, const std::vector<uint32_t>& a) {
        switch (a.size()) {
            case 2: call_guest_v(va, {a[0], a[1]}); break;
            case 3: call_guest_v(va, {a[0], a[1], a[2]}); break;
            case 4: call_guest_v(va, {a[0], a[1], a[2], a[3]}); break;
            default: call_guest_v(va, {a[0], a[1], a[2], a[3], a[4]}); break;
        }
    }
    // Queues one answer per angle, in the order the worker asks for them.
    static void script(CosSinScript& s, const OrderCase& o, const Angles& a) {
        for (unsigned n = 0; n < o.angles; ++n) s.answer_words(a.cos[n], a.sin[n]);
    }
};

// Gives each TEST_P one row of kOrders together with the build, rotate and script helpers.
class OrderTest : public MatrixRotationSets, public ::testing::WithParamInterface<OrderCase> {};

// Random cosines and sines (not unit pairs, so that order and rounding show), random matrices.
TEST_P(OrderTest, BuilderAndRotatorMatchTheTables) {
    const OrderCase& o = GetParam();
    // Seeded from the row's own addresses: each order gets its own sequence, and a failing pass
    // comes back in the next run.
    std::mt19937 rng(o.builder);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    RandomOperands rnd(o.rotator);
    for (const uint16_t control : {kPcSingle, kPcDouble}) {
        const bool single = control == kPcSingle;
        for (int i = 0; i < 150; ++i) {
            Angles a{};
            for (unsigned n = 0; n < o.angles; ++n) a.cos[n] = fw(unit(rng)), a.sin[n] = fw(unit(rng));
            // Every tenth pass gives one angle the exact pair 1 and 0, taking turns: pass 0 the
            // first angle, pass 10 the second where there is one, and so on. This brings zero
            // coefficients and signed zeros into the random data.
            if (i % 10 == 0) a.sin[i / 10 % o.angles] = 0, a.cos[i / 10 % o.angles] = kOneBits;
            cpu.x87_control = control;

            CosSinScript s1;
            script(s1, o, a);
            // The output starts as garbage, so all sixteen words must be written, the constant row
            // 3 and fourth column included.
            rnd.fill_garbage(kRecOut);
            build(o, kRecOut, angle_args(o));
            const std::vector<uint32_t> built = words(kRecOut);
            ASSERT_EQ(built, reference_build(o, a, single)) << "builder, control " << std::hex << control;

            CosSinScript s2;
            script(s2, o, a);
            rnd.fill(kRecA, Form::kFull);
            // Copying such rows through a floating-point load and store could change a pattern, so
            // they show that the words are moved as they are. Testing r == 3 first also keeps
            // rows[3], which does not exist, from being read.
            if (i % 4 == 1) {  // the rows the rotation keeps hold non-number patterns
                for (unsigned r = 0; r < 4; ++r)
                    if (r == 3 || lone_name(o.rows[r]))
                        for (unsigned j = 0; j < 4; ++j) store32(kRecA + 16 * r + 4 * j, rnd.not_a_value());
            }
            const std::vector<uint32_t> in = words(kRecA);
            rnd.fill_garbage(kRecOut);
            rotate(o, kRecOut, kRecA, angle_args(o));
            const std::vector<uint32_t> apart = words(kRecOut);
            const std::vector<uint32_t> expected = reference_rotate(o, a, in, single);
            ASSERT_EQ(std::vector<uint32_t>(apart.begin(), apart.begin() + 12), expected) << "rotator";
            ASSERT_EQ(std::vector<uint32_t>(apart.begin() + 12, apart.end()), std::vector<uint32_t>(in.begin() + 12, in.end()));
            ASSERT_EQ(words(kRecA), in) << "in is only read";

            CosSinScript s3;
            script(s3, o, a);
            put_words(kRecB, in);
            // Each column of in must be read completely before its elements are overwritten;
            // otherwise the in-place result would differ from the one with separate matrices.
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
                // Signs of zeros are left out: against the identity a coefficient is summed with
                // products that are zero, and such a sum can turn a -0.0 into +0.0. Nonzero
                // elements have to survive to the bit.
                if ((built[w] & 0x7FFFFFFFu) != 0) {
                    ASSERT_EQ(bits(kRecOut + 4 * w), built[w]) << w;
                }
            }
        }
    }
}

// An infinity in row q of in reaches row i of out exactly where row i's form has a term of row q;
// at zero angles too, where zero coefficients are multiplied (giving NaN), not skipped.
TEST_P(OrderTest, RowsDependOnTheRowsOfTheirForm) {
    const OrderCase& o = GetParam();
    for (unsigned q = 0; q < 6; ++q) {
        // A new script for each q: 0 to 2 use the cosine 0.6 and the sine 0.8, 3 to 5 repeat the
        // same three rows with nothing queued, which stands for zero angles.
        CosSinScript s;
        if (q < 3) s.answer(0.6f, 0.8f);
        std::vector<uint32_t> in(16);
        for (unsigned w = 0; w < 16; ++w) in[w] = fw(1.0f + w);
        // The infinity is in column 1, so only column 1 of the output can show it; all other
        // elements are finite, 1 to 16.
        in[4 * (q % 3) + 1] = kInf;
        put_words(kRecA, in);
        rotate(o, kRecOut, kRecA, angle_args(o));
        for (unsigned i = 0; i < 3; ++i) {
            std::string form = o.rows[i];
            if (form == kGeneral) form = "in0 in1 in2";
            // For X the form of row 0 is "in0", so an infinity in row 1 or 2 must not reach it. A
            // row with the general form depends on all three.
            const bool depends = form.find("in" + std::to_string(q % 3)) != std::string::npos;
            // Infinity times a zero coefficient is a NaN, which is not finite either, so the same
            // test serves for the zero angles.
            EXPECT_EQ(!finite(bits(kRecOut + 16 * i + 4)), depends) << "row " << i << " from row " << q % 3 << (q < 3 ? "" : ", zero angles");
        }
    }
}

// One CosSinFast per angle, in the order a, b, c, before anything is written: the sine's
// address, the cosine's, the angle's word, the return address of the table, 12 bytes removed
// after each (every call at the same esp). The addresses are two floats of the worker's frame.
TEST_P(OrderTest, CallsCosSinFastOncePerAngleBeforeWriting) {
    const OrderCase& o = GetParam();
    // A NaN with a payload and a -0.0 are among the angles, because their words would show if an
    // angle were altered on its way to CosSinFast.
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
            // Placed after the script, so this fake is the one that answers; it looks at the
            // output and the stack at the moment of each call.
            ScopedFake check(gva::CosSinFast, [&] {
                // The && makes a failure stick: once a call finds a changed word, later calls
                // cannot reset the flag.
                untouched = untouched && words(kRecOut) == std::vector<uint32_t>(16, kMarker);
                // At entry esp points at the return address; the angle is at +4, the address for
                // the cosine at +8 and that for the sine at +12, the reverse of the order in which
                // they are pushed.
                calls.push_back({load32(cpu.esp + 4), load32(cpu.esp + 8), load32(cpu.esp + 12), load32(cpu.esp), cpu.esp});
                // Answers as for a zero angle, cosine 1.0 and sine 0.0, so the worker goes on with
                // defined values.
                store32(load32(cpu.esp + 8), kOneBits);
                store32(load32(cpu.esp + 12), 0);
                ret();
            });
            if (rotator)
                rotate(o, kRecOut, kRecA, args);
            else
                build(o, kRecOut, args);
            // Must stop the test on a mismatch, since the loop below indexes calls by angle
            // number.
            ASSERT_EQ(calls.size(), o.angles) << rotator;
            for (unsigned n = 0; n < o.angles; ++n) {
                EXPECT_EQ(calls[n].angle, angles[n]) << n;
                EXPECT_EQ(calls[n].return_va, (rotator ? o.rotator_returns : o.builder_returns)[n]) << n;
                EXPECT_EQ(calls[n].esp, calls[0].esp) << n;
                EXPECT_NE(calls[n].cos_out, calls[n].sin_out);
                for (const GuestVa p : {calls[n].cos_out, calls[n].sin_out}) {
                    EXPECT_LT(p, esp0) << "in the worker's frame";
                    // Above the last argument word at esp + 12 and below the caller's esp, which
                    // leaves only the frame of the worker.
                    EXPECT_GT(p, calls[n].esp + 12);
                }
            }
        }
        EXPECT_TRUE(untouched) << rotator;
    }
}
// The axis letters are unique in the table and serve as the test suffix, so one order can be
// selected by name.
INSTANTIATE_TEST_SUITE_P(Orders, OrderTest, ::testing::ValuesIn(kOrders),
                         [](const auto& info) { return std::string(info.param.name); });

// Cosine 1.0 and sine +0.0 for every angle: the identity, -0.0 where a negated factor or
// negated lead meets a zero.
TEST_F(MatrixRotationSets, BuildersOfZeroAnglesGiveTheIdentityWithTheirNegativeZeros) {
    struct Case {
        const char* name;
        std::vector<unsigned> negative_zeros;  // word indices
    };
    // For XY, word 6 is the cell "-sa" and word 8 is "-sb", each the negative of +0.0. For XYX,
    // word 6 is "-u3 - cb*u2", that is -0.0 - 0.0 = -0.0, and word 8 is sb*(-cc), +0.0 times -1.
    const Case cases[] = {{"XY", {6, 8}},  {"XYX", {6, 8}}, {"XYZ", {8}},    {"XZ", {1, 6}},  {"XZX", {1, 6}},
                          {"XZY", {6, 8}}, {"Y", {8}}, {"X", {6}},      {"YX", {6, 8}},  {"YXY", {6, 8}}, {"YXZ", {1, 8}},
                          {"YZ", {1, 8}},  {"YZX", {1}},    {"YZY", {1, 8}}, {"Z", {1}},      {"ZX", {1, 6}},
                          {"ZXY", {6}},    {"ZXZ", {1, 6}}, {"ZY", {1, 8}},  {"ZYX", {1, 6}}, {"ZYZ", {1, 8}}};
    for (const Case& c : cases) {
        const OrderCase* o = &order(c.name);
        CosSinScript s;
        // The marker makes sure the zeros found afterwards were written by the builder.
        put_words(kRecOut, std::vector<uint32_t>(16, kMarker));
        build(*o, kRecOut, angle_args(*o));
        std::vector<uint32_t> expected = {kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits};
        for (const unsigned w : c.negative_zeros) expected[w] = kNegZero;
        EXPECT_EQ(words(kRecOut), expected) << c.name;
    }
}

TEST_F(MatrixRotationSets, AngleRelations) {
    const float a = 0.3f, c = 0.9f;
    {  // XYX with b = 0: Rx(a + c) within the rounding of u1 to u4
        // With cb = 1 the inner cells reduce to u1 - u4 and u3 + u2, the addition formulas for
        // cos(a + c) and sin(a + c). The angle arguments are plain zeros, as the script supplies
        // the values.
        CosSinScript s;
        s.answer(std::cos(a), std::sin(a));
        s.answer(1.0f, 0.0f);
        s.answer(std::cos(c), std::sin(c));
        call_guest_v(gva::Mat4RotationXYX, {kRecOut, 0, 0, 0});
    }
    const float rx[3][3] = {{1, 0, 0}, {0, std::cos(a + c), -std::sin(a + c)}, {0, std::sin(a + c), std::cos(a + c)}};
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned j = 0; j < 3; ++j) EXPECT_NEAR(f(kRecOut + 16 * r + 4 * j), rx[r][j], 1e-6) << r << j;
    {  // XYZ with a = b = 0: the rotation about z by c
        // Here the factors are all 1 or 0, so no rounding occurs and the elements must be equal,
        // not just near. A float compare still accepts -0.0 for 0.0.
        CosSinScript s;
        s.answer(1.0f, 0.0f);
        s.answer(1.0f, 0.0f);
        s.answer(std::cos(c), std::sin(c));
        call_guest_v(gva::Mat4RotationXYZ, {kRecOut, 0, 0, 0});
    }
    const float rz[3][3] = {{std::cos(c), -std::sin(c), 0}, {std::sin(c), std::cos(c), 0}, {0, 0, 1}};
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned j = 0; j < 3; ++j) EXPECT_EQ(f(kRecOut + 16 * r + 4 * j), rz[r][j]) << r << j;
}

// With the title's own CosSinFast: the builder about y holds the cosine and sine it writes.
TEST_F(MatrixRotationSets, RotationAboutYWithTheLandedCosSin) {
    for (const float angle : {0.0f, 0.5f, -2.0f}) {
        // Asks for the cosine and sine directly first; the builder must then store these very
        // words in its cosine and sine cells.
        call_guest_v(gva::CosSinFast, {fw(angle), kRecC, kRecC + 4});
        const uint32_t c = bits(kRecC), s = bits(kRecC + 4);
        call_guest_v(gva::Mat4RotationY, {kRecOut, fw(angle)});
        // Word 8 is the negated sine, so for the angle 0.0 the sign of its zero is checked as
        // well.
        const std::vector<uint32_t> expected = {c, 0, s, 0, 0, kOneBits, 0, 0, fw(-f32_from_bits(s)), 0, c, 0, 0, 0, 0, kOneBits};
        EXPECT_EQ(words(kRecOut), expected) << angle;
    }
}

// The entries: the angle words passed bit for bit (a NaN pattern among them), the array left
// alone, the worker's return address, the bytes removed (esp checked by the call); with the
// real worker the same matrix as the worker gives.
TEST_F(MatrixRotationSets, EntriesPassTheAnglesToTheirWorker) {
    constexpr GuestVa kAngles = kRecC;
    const uint32_t angles[3] = {0x7FC12345u, fw(-0.75f), kNegZero};
    for (const OrderCase& o : kOrders) {
        // The one-angle orders have no array entry.
        if (!o.builder_entry) continue;
        for (const bool rotator : {false, true}) {
            const GuestVa entry = rotator ? o.rotator_entry : o.builder_entry, worker = rotator ? o.rotator : o.builder;
            const unsigned matrices = rotator ? 2 : 1;
            for (unsigned n = 0; n < 3; ++n) store32(kAngles + 4 * n, angles[n]);
            std::vector<uint32_t> seen;
            uint32_t seen_return = 0;
            {
                // Replaces the worker, so only the passing of arguments is seen: the words above
                // the return address are the matrix pointers and then one word per angle.
                ScopedFake fake(worker, [&] {
                    seen_return = load32(cpu.esp);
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

            // Second half: the real worker runs twice, first called directly and then through the
            // entry, and both must give the same sixteen words.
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
            // The angles lying inside out: read whole before anything is written.
            rnd.fill_garbage(kRecOut);
            // The array lies over words 5 to 7 of out, which the worker overwrites. The result can
            // match only if the entry has read all the angles beforehand.
            constexpr GuestVa kInOut = kRecOut + 20;
            for (unsigned n = 0; n < 3; ++n) store32(kInOut + 4 * n, angles[n]);
            CosSinScript s;
            s.answer(0.6f, -0.8f);
            call_v(entry, rotator ? std::vector<uint32_t>{kRecOut, kRecA, kInOut} : std::vector<uint32_t>{kRecOut, kInOut});
            EXPECT_EQ(words(kRecOut), by_worker) << o.name << rotator;
            // The script's record confirms that the angles reached CosSinFast unchanged, and the
            // count is checked first because the loop indexes by it.
            ASSERT_EQ(s.calls().size(), o.angles);
            for (unsigned n = 0; n < o.angles; ++n) EXPECT_EQ(s.calls()[n].angle, angles[n]);
        }
    }
}

// The elementary rotation of the angle left when the others are zero, exact in every
// non-zero element, for every order: the order's letters name the axes of its angles.
TEST_F(MatrixRotationSets, TheOtherAnglesZeroGiveTheElementaryRotation) {
    const float c = 0.8f, s = -0.6f;
    for (const OrderCase& o : kOrders) {
        for (unsigned n = 0; n < o.angles; ++n) {
            CosSinScript script;
            // Angle n alone gets the pair 0.8 and -0.6; the others count as zero angles. The
            // negative sine makes a wrong sign in the matrix show.
            for (unsigned m = 0; m < o.angles; ++m) m == n ? script.answer(c, s) : script.answer(1.0f, 0.0f);
            build(o, kRecOut, angle_args(o));
            float e[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            // The two remaining axes follow cyclically. For 'Y', axis = 1, p = 2 and q = 0, so
            // e[2][0] = -s and e[0][2] = s, the signs of the Y row in kOrders.
            const unsigned axis = o.name[n] - 'X', p = (axis + 1) % 3, q = (axis + 2) % 3;
            e[p][p] = c, e[p][q] = -s, e[q][p] = s, e[q][q] = c;
            for (unsigned r = 0; r < 3; ++r)
                for (unsigned j = 0; j < 3; ++j) EXPECT_EQ(f(kRecOut + 16 * r + 4 * j), e[r][j]) << o.name << n << r << j;
        }
    }
}

TEST_F(MatrixRotationSets, ZxzWithTheMiddleAngleZeroTurnsAboutZByTheSum) {
    const float a1 = 0.4f, a3 = 2.5f;  // s3 > 0, c3 < 0
    for (const float sign : {1.0f, -1.0f}) {
        CosSinScript s;
        s.answer(std::cos(a1), std::sin(a1));
        s.answer(1.0f, 0.0f);
        s.answer(std::cos(sign * a3), std::sin(sign * a3));
        call_guest_v(gva::Mat4RotationZXZ, {kRecOut, 0, 0, 0});
        // The sum is 2.9 in one pass and -2.1 in the other. The elements come from rounded
        // products, hence the small allowance below.
        const float t = a1 + sign * a3;
        const float rz[3][3] = {{std::cos(t), -std::sin(t), 0}, {std::sin(t), std::cos(t), 0}, {0, 0, 1}};
        for (unsigned r = 0; r < 3; ++r)
            for (unsigned j = 0; j < 3; ++j) EXPECT_NEAR(f(kRecOut + 16 * r + 4 * j), rz[r][j], 1e-6) << r << j;
        // m[0][2] = s3 (+0.0), m[1][2] = c3 (-0.0): c3 is negative for both signs of a3.
        EXPECT_EQ(bits(kRecOut + 8), sign < 0 ? kNegZero : 0u) << sign;
        // The cell is c3*(-s2): a negative cosine times -0.0 gives +0.0, and the cosine is the
        // same for 2.5 and -2.5, so the sign of the angle does not matter.
        EXPECT_EQ(bits(kRecOut + 24), 0u) << sign;
    }
}

// What each worker leaves in eax, ecx and edx: builders the matrix; rotators out in place,
// apart the word or pointer of their order with ecx = out and edx = in.
TEST_F(MatrixRotationSets, RegistersAtReturn) {
    for (const OrderCase& o : kOrders) {
        // The table makes no statement about the registers for these rows, so nothing is compared.
        if (o.eax == Eax::kScratch) continue;
        CosSinScript s;
        s.answer(0.6f, 0.8f);
        build(o, kRecOut, angle_args(o));
        EXPECT_EQ(std::vector<uint32_t>({cpu.eax, cpu.ecx, cpu.edx}), std::vector<uint32_t>(3, kRecOut)) << o.name;
        put_words(kRecA, std::vector<uint32_t>(16, kOneBits));
        // Gives the last word of in a pattern of its own. If eax holds it at return, it is the
        // word copied last and not one of the pointers.
        store32(kRecA + 60, 0x7FC0BEEFu);
        rotate(o, kRecOut, kRecA, angle_args(o));
        const uint32_t eax = o.eax == Eax::kLastWord ? 0x7FC0BEEFu : o.eax == Eax::kOut ? kRecOut : kRecA;
        EXPECT_EQ(std::vector<uint32_t>({cpu.eax, cpu.ecx, cpu.edx}), std::vector<uint32_t>({eax, kRecOut, kRecA})) << o.name;
        // In place, out and in are one address, so the orders that return a pointer and those that
        // return a word apart must all leave the matrix in eax.
        rotate(o, kRecA, kRecA, angle_args(o));
        EXPECT_EQ(cpu.eax, kRecA) << o.name;
    }
}

// out one row past in, not equal to it: each element of in read when the order reaches it,
// after the writes before it.
TEST_F(MatrixRotationSets, OverlapThatIsNotEqualityReadsInAsItGoes) {
    const OrderCase& o = order("ZXY");
    const Angles a = {{fw(0.6f), fw(-0.28f), fw(0.96f)}, {fw(0.8f), fw(0.96f), fw(-0.28f)}};
    RandomOperands rnd(7);
    rnd.fill(kRecA, Form::kFull);
    rnd.fill(kRecA + 64, Form::kFull);
    constexpr GuestVa kOut = kRecA + 16;
    // Twenty words cover both overlapping matrices: in is words 0 to 15 and out is words 4 to 19.
    // The expected result is worked out in this copy.
    std::vector<uint32_t> mem = words(kRecA, 20);
    const std::vector<uint32_t> built = reference_build(o, a, false);
    std::map<std::string, double> v = frame_vars(o, a, false);
    Formula formula(v, false);
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned c = 0; c < 3; ++c) v["k" + std::to_string(c)] = f32_from_bits(built[4 * i + c]);
        for (unsigned j = 0; j < 4; ++j) {
            // Reads the copy as it stands now. Row 0 of out is row 1 of in, so from i = 1 on in1
            // is already the new value, and for i = 2 both in1 and in2 are.
            for (unsigned q = 0; q < 3; ++q) v["in" + std::to_string(q)] = f32_from_bits(mem[4 * q + j]);
            mem[4 + 4 * i + j] = f32_bits(static_cast<float>(formula.eval(kGeneral)));
        }
    }
    // The last row is copied at the end. Words 12 to 15, row 3 of in, are also row 2 of out and
    // have been rewritten by now, so out ends with two equal rows.
    for (unsigned j = 0; j < 4; ++j) mem[16 + j] = mem[12 + j];
    CosSinScript s;
    for (unsigned n = 0; n < 3; ++n) s.answer_words(a.cos[n], a.sin[n]);
    // The reference was evaluated with single = false, so the guest has to run under double
    // control to round alike.
    cpu.x87_control = kPcDouble;
    call_guest_v(gva::Mat4RotateZXY, {kOut, kRecA, 0, 0, 0});
    EXPECT_EQ(words(kRecA, 20), mem);
}

// The title's CosSinFast takes a NaN, an infinite angle and one beyond its bounds as 0: every
// builder and rotator of the second and third sets then gives its zero-angle result.
TEST_F(MatrixRotationSets, AnglesTakenAsZeroWithTheLandedCosSin) {
    const uint32_t odd[3] = {0x7FC00001u, kInf, fw(-3.0e5f)};
    RandomOperands rnd(11);
    rnd.fill(kRecA, Form::kFull);
    for (const OrderCase& o : kOrders) {
        if (o.set == 1) continue;
        for (const bool rotator : {false, true}) {
            // The zero angles come first because their result is the yardstick for the odd ones.
            for (const std::vector<uint32_t>& angles : {std::vector<uint32_t>(3, 0), std::vector<uint32_t>(odd, odd + 3)}) {
                std::vector<uint32_t> args(angles.begin(), angles.begin() + o.angles);
                if (rotator)
                    rotate(o, kRecOut, kRecA, args);
                else
                    build(o, kRecOut, args);
                // Keeps the zero-angle result. The first odd word is not 0, so the second pass
                // does not overwrite it, and the comparison below sees the odd result against the
                // kept one.
                if (angles[0] == 0) put_words(kRecOut2, words(kRecOut));
            }
            EXPECT_EQ(words(kRecOut), words(kRecOut2)) << o.name << rotator;
        }
    }
}
}  // namespace
