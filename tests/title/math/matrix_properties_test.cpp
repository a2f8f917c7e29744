/*
 * Checks guest functions that answer 1 or 0 to a question about a matrix (zero, identity,
 * diagonal, symmetric, triangular, orthonormal and the like), and a classifier that calls one of
 * them. A table spells each function as an ordered string of element checks. parse turns that
 * string into byte offsets, from which expected_calls predicts the predicate calls for a nonzero
 * tolerance and exact_answer predicts the result for a zero one. The parameterised tests hold
 * every table row to both predictions; the later tests use named matrices with known answers. The
 * guest records and cpu.x87_control, on which the Gram sums depend, are shared state.
 */
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/title/math/call_trace.h"
#include "tests/title/math/math_fixture.h"

GUEST_EXTERN(Mat3IsSkewSymmetric, 0x0530BA)
GUEST_EXTERN(Mat4IsSkewSymmetric, 0x05322B)
GUEST_EXTERN(Mat3IsDiagonal, 0x05348E)
GUEST_EXTERN(Mat4IsDiagonal, 0x053663)
GUEST_EXTERN(Mat3PackedNearlyEqual, 0x053996)
GUEST_EXTERN(Mat4NearlyEqual, 0x053BB0)
GUEST_EXTERN(Mat3IsIdentity, 0x053F59)
GUEST_EXTERN(Mat4IsIdentity, 0x05412E)
GUEST_EXTERN(Mat3IsLowerTriangular, 0x054461)
GUEST_EXTERN(Mat4IsLowerTriangular, 0x054521)
GUEST_EXTERN(Mat3IsZero, 0x054666)
GUEST_EXTERN(Mat4IsZero, 0x05483B)
GUEST_EXTERN(Mat3IsOrthonormal, 0x054B6E)
GUEST_EXTERN(Mat4IsOrthonormal, 0x054FD8)
GUEST_EXTERN(Mat3PackedIsUniformDiagonal, 0x055951)
GUEST_EXTERN(Mat4IsUniformDiagonal, 0x055B06)
GUEST_EXTERN(Mat3IsSymmetric, 0x055E20)
GUEST_EXTERN(Mat4IsSymmetric, 0x055EF5)
GUEST_EXTERN(Mat3IsUpperTriangular, 0x05606C)
GUEST_EXTERN(Mat4IsUpperTriangular, 0x05612C)
GUEST_EXTERN(Mat4Classify, 0x052C26)
GUEST_EXTERN(NearlyEqual, 0x068A71)
GUEST_EXTERN(IsNotNearZero, 0x068AB3)
GUEST_EXTERN(IsNearOne, 0x068AEA)
GUEST_EXTERN(IsNearZero, 0x068B2F)

namespace {
// Words rather than floats, because a float compare cannot tell -0.0 from 0.0 and finds a NaN
// equal to nothing; the tests have to place these exact bits in guest memory.
constexpr uint32_t kOneBits = 0x3F800000u, kNegZero = 0x80000000u, kNaN = 0x7FC00000u;

// ---------------------------------------------------------------------------------------
// The members as the tables give them: each check a kind letter and its operands, z zero, o one,
// n nonzero, e equal(x, y), p opposite(x, y), g the Gram pair (i, j); an operand "rc" is m[r][c]
// of a Mat4, "#k" float k of a packed matrix or of the second matrix.
struct MemberCase {
    const char* name;
    GuestVa va;
    // The order matters: check n is expected to be the nth predicate call, and a failing check
    // ends the list.
    std::string checks;
    // Runs parallel to checks: returns[n] is the return address the nth predicate call must push,
    // which ties each check to one call site.
    std::vector<GuestVa> returns;
    // True when the guest function takes (a, b, tol) instead of (a, tol); the second operand of a
    // check is then read from b.
    bool two_matrices = false;
    // How many rows a Gram sum runs over, 3 or 4. It stays 0 for members without g checks, where
    // nothing reads it.
    unsigned gram_rows = 0;
};
// GoogleTest finds this overload by argument lookup and prints the name instead of the raw bytes
// of the struct when a parameterised test fails.
void PrintTo(const MemberCase& m, std::ostream* os) { *os << m.name; }

// Walks the matrix row by row and gives the diagonal its own kind. Size 3 with 'o' yields "o00 z01
// z02 z10 o11 z12 z20 z21 o22 ", nine checks in the order the return addresses are listed.
std::string diagonal_checks(unsigned size, char diagonal) {
    std::string s;
    for (unsigned r = 0; r < size; ++r)
        for (unsigned c = 0; c < size; ++c) s += std::string(1, r == c ? diagonal : 'z') + char('0' + r) + char('0' + c) + " ";
    return s;
}
// Repeats a form with every 'k' replaced by the index, so "e#k:#k" with count 9 runs from "e#0:#0"
// to "e#8:#8". The inner loop ends because the digits put in contain no 'k'; that also lets
// two-digit indices such as 15 work.
std::string counted(const char* form, unsigned count) {
    std::string s;
    for (unsigned k = 0; k < count; ++k) {
        std::string t = form;
        for (size_t p; (p = t.find('k')) != std::string::npos;) t.replace(p, 1, std::to_string(k));
        s += t + " ";
    }
    return s;
}
// Lists the full square, (i, j) as well as (j, i), although the sums are symmetric: the members
// make 9 or 16 calls, not just those of the upper half.
std::string gram_checks(unsigned size) {
    std::string s;
    for (unsigned i = 0; i < size; ++i)
        for (unsigned j = 0; j < size; ++j) s += "g" + std::to_string(i) + std::to_string(j) + " ";
    return s;
}

const std::vector<MemberCase>& members() {
    // Built on the first call and kept for the whole run, so references to its rows, such as those
    // member hands out, stay valid. The parameterised suite also reads it while tests are being
    // registered.
    static const std::vector<MemberCase> kMembers = {
        {"Mat3IsZero", gva::Mat3IsZero, diagonal_checks(3, 'z'),
         {0x054759, 0x054774, 0x05478F, 0x0547AA, 0x0547C1, 0x0547D8, 0x0547EF, 0x054806, 0x05481D}},
        {"Mat4IsZero", gva::Mat4IsZero, diagonal_checks(4, 'z'),
         {0x0549CF, 0x0549EA, 0x054A05, 0x054A20, 0x054A3B, 0x054A56, 0x054A71, 0x054A8C, 0x054AA7, 0x054AC2, 0x054ADD,
          0x054AF4, 0x054B0B, 0x054B22, 0x054B39, 0x054B50}},
        {"Mat3IsIdentity", gva::Mat3IsIdentity, diagonal_checks(3, 'o'),
         {0x05404C, 0x054067, 0x054082, 0x05409D, 0x0540B4, 0x0540CB, 0x0540E2, 0x0540F9, 0x054110}},
        {"Mat4IsIdentity", gva::Mat4IsIdentity, diagonal_checks(4, 'o'),
         {0x0542C2, 0x0542DD, 0x0542F8, 0x054313, 0x05432E, 0x054349, 0x054364, 0x05437F, 0x05439A, 0x0543B5, 0x0543D0,
          0x0543E7, 0x0543FE, 0x054415, 0x05442C, 0x054443}},
        {"Mat3IsDiagonal", gva::Mat3IsDiagonal, diagonal_checks(3, 'n'),
         {0x053581, 0x05359C, 0x0535B7, 0x0535D2, 0x0535E9, 0x053600, 0x053617, 0x05362E, 0x053645}},
        {"Mat4IsDiagonal", gva::Mat4IsDiagonal, diagonal_checks(4, 'n'),
         {0x0537F7, 0x053812, 0x05382D, 0x053848, 0x053863, 0x05387E, 0x053899, 0x0538B4, 0x0538CF, 0x0538EA, 0x053905,
          0x05391C, 0x053933, 0x05394A, 0x053961, 0x053978}},
        {"Mat3PackedIsUniformDiagonal", gva::Mat3PackedIsUniformDiagonal, "e#0:#4 z#1 z#2 z#3 e#4:#8 z#5 z#6 z#7",
         {0x055A34, 0x055A4F, 0x055A6A, 0x055A85, 0x055AA3, 0x055ABA, 0x055AD1, 0x055AE8}},
        {"Mat4IsUniformDiagonal", gva::Mat4IsUniformDiagonal,
         "e00:11 z01 z02 z03 z10 e11:22 z12 z13 z20 z21 e22:33 z23 z30 z31 z32",
         {0x055C8A, 0x055CA5, 0x055CC0, 0x055CDB, 0x055CF6, 0x055D18, 0x055D33, 0x055D4E, 0x055D69, 0x055D84, 0x055DA6,
          0x055DBD, 0x055DD4, 0x055DEB, 0x055E02}},
        {"Mat3IsSymmetric", gva::Mat3IsSymmetric, "e01:10 e02:20 e12:21", {0x055E9B, 0x055EB9, 0x055ED7}},
        {"Mat4IsSymmetric", gva::Mat4IsSymmetric, "e01:10 e02:20 e03:30 e12:21 e13:31 e23:32",
         {0x055FB0, 0x055FD2, 0x055FF4, 0x056012, 0x056030, 0x05604E}},
        {"Mat3IsSkewSymmetric", gva::Mat3IsSkewSymmetric, "z00 p01:10 p02:20 z11 p12:21 z22",
         {0x053172, 0x053199, 0x0531BC, 0x0531D3, 0x0531F6, 0x05320D}},
        {"Mat4IsSkewSymmetric", gva::Mat4IsSkewSymmetric, "z00 p01:10 p02:20 p03:30 z11 p12:21 p13:31 z22 p23:32 z33",
         {0x053345, 0x05336C, 0x053393, 0x0533BA, 0x0533D5, 0x0533FC, 0x05341F, 0x053436, 0x053459, 0x053470}},
        {"Mat3IsLowerTriangular", gva::Mat3IsLowerTriangular, "z01 z02 z12", {0x0544D5, 0x0544EC, 0x054503}},
        {"Mat4IsLowerTriangular", gva::Mat4IsLowerTriangular, "z01 z02 z03 z12 z13 z23",
         {0x0545D5, 0x0545EC, 0x054603, 0x05461A, 0x054631, 0x054648}},
        {"Mat3IsUpperTriangular", gva::Mat3IsUpperTriangular, "z10 z20 z21", {0x0560E0, 0x0560F7, 0x05610E}},
        {"Mat4IsUpperTriangular", gva::Mat4IsUpperTriangular, "z10 z20 z21 z30 z31 z32",
         {0x0561E0, 0x0561F7, 0x05620E, 0x056225, 0x05623C, 0x056253}},
        {"Mat3PackedNearlyEqual", gva::Mat3PackedNearlyEqual, counted("e#k:#k", 9),
         {0x053A8E, 0x053AB0, 0x053AD2, 0x053AF4, 0x053B16, 0x053B38, 0x053B56, 0x053B74, 0x053B92}, true},
        {"Mat4NearlyEqual", gva::Mat4NearlyEqual, counted("e#k:#k", 16),
         {0x053D49, 0x053D6B, 0x053D8D, 0x053DAF, 0x053DD1, 0x053DF3, 0x053E15, 0x053E37, 0x053E59, 0x053E7B, 0x053E9D,
          0x053EBF, 0x053EE1, 0x053EFF, 0x053F1D, 0x053F3B},
         true},
        {"Mat3IsOrthonormal", gva::Mat3IsOrthonormal, gram_checks(3),
         {0x054DC2, 0x054E01, 0x054E40, 0x054E7F, 0x054EBF, 0x054EFF, 0x054F3E, 0x054F7E, 0x054FBA}, false, 3},
        {"Mat4IsOrthonormal", gva::Mat4IsOrthonormal, gram_checks(4),
         {0x0554AB, 0x0554F8, 0x055545, 0x055592, 0x0555DF, 0x05562D, 0x05567B, 0x0556C9, 0x055716, 0x055764, 0x0557B2,
          0x055800, 0x05584D, 0x05589B, 0x0558E9, 0x055933},
         false, 4},
    };
    return kMembers;
}
const MemberCase& member(const std::string& name) {
    for (const MemberCase& m : members())
        if (name == m.name) return m;
    // An unknown name fails the running test without stopping it; the first row is returned only
    // so that the reference is valid.
    ADD_FAILURE() << name;
    return members()[0];
}

struct ParsedCheck {
    char kind;
    unsigned x, y;  // byte offsets (Gram: column indices)
};
// Turns the check string into kinds and byte offsets. "e01:10" becomes kind e with x = 0*16 + 1*4
// = 4 and y = 1*16 + 0*4 = 16.
std::vector<ParsedCheck> parse(const MemberCase& m) {
    std::vector<ParsedCheck> out;
    std::istringstream in(m.checks);
    std::string t;
    auto operand = [](const std::string& s) {
        // The "rc" form uses a 16-byte row stride for the 3x3 members too, so m11 is at byte 20;
        // only "#k" addresses a packed matrix, where float 4 is at byte 16.
        return s[0] == '#' ? 4u * unsigned(std::stoul(s.substr(1))) : 16u * unsigned(s[0] - '0') + 4u * unsigned(s[1] - '0');
    };
    while (in >> t) {
        if (t[0] == 'g') {
            out.push_back({'g', unsigned(t[1] - '0'), unsigned(t[2] - '0')});
            continue;
        }
        // Without a colon, find gives npos and the count colon - 1 is still huge, so substr takes
        // the rest of the token. y is then 0 and unused, as the one-operand kinds read x only.
        const size_t colon = t.find(':');
        out.push_back({t[0], operand(t.substr(1, colon - 1)), colon == std::string::npos ? 0u : operand(t.substr(colon + 1))});
    }
    // expected_calls indexes returns by check number, so a table row whose two lists differ in
    // length is reported here.
    EXPECT_EQ(out.size(), m.returns.size()) << m.name;
    return out;
}

using Call = TracedCall;

// Fakes at the four predicates: each records its call and answers `answer(call index)`, or
// passes the call on to the landed predicate when no answer is given.
class Predicates : public CallTrace {
public:
    explicit Predicates(std::function<uint32_t(size_t)> answer = nullptr) {
        if (answer) answer_with(std::move(answer));
        // The second argument is the number of argument words recorded per call: x, y and tol
        // here, x and tol for the other three. It has to agree with the argument lists
        // expected_calls builds.
        watch(gva::NearlyEqual, 3);
        watch(gva::IsNotNearZero, 2);
        watch(gva::IsNearOne, 2);
        watch(gva::IsNearZero, 2);
    }
};

class MatrixProperties : public MathTest {
protected:
    // Hides the two signatures from the tests. b is dropped for members that take one matrix, so a
    // test can call each member in the same way.
    static uint32_t run(const MemberCase& m, GuestVa a, uint32_t tol, GuestVa b = kRecB) {
        return m.two_matrices ? call_guest(m.va, {a, b, tol}) : call_guest(m.va, {a, tol});
    }
    // Writes just the floats given, from va upward; whatever follows in the record keeps its
    // earlier content. Short lists are therefore enough only for functions that do not read beyond
    // them.
    static void put_floats(GuestVa va, std::initializer_list<float> v) {
        unsigned i = 0;
        for (float x : v) store32(va + 4 * i++, f32_bits(x));
    }
};

// The Gram element (i, j) of m over `rows` rows, each product and sum rounded under single control.
double gram(GuestVa m, unsigned rows, unsigned i, unsigned j, bool single) {
    // A product of two floats needs at most 48 significant bits and is exact in a double, so
    // without single control only the additions can round.
    auto op = [single](double x) { return single ? round_to_single(x) : x; };
    double sum = 0;
    for (unsigned k = 0; k < rows; ++k) {
        // Both factors come from row k, at columns i and j: this is the dot product of two
        // columns, and with rows = 3 the fourth row stays out of it.
        const double p = op(double(guest_load<float>(m + 16 * k + 4 * i)) * guest_load<float>(m + 16 * k + 4 * j));
        // The first product is taken as it is. Adding it to 0.0 would turn -0.0 into +0.0, and the
        // result is later compared as a bit pattern.
        sum = k == 0 ? p : op(sum + p);
    }
    return sum;
}

// The calls the tolerance variant makes for the checks of m on a and b, tol as its word.
std::vector<Call> expected_calls(const MemberCase& m, GuestVa a, GuestVa b, uint32_t tol, bool single) {
    std::vector<Call> out;
    const std::vector<ParsedCheck> checks = parse(m);
    // With one matrix both operands of a check come from it, as in m01 against m10 for symmetry.
    const GuestVa second = m.two_matrices ? b : a;
    for (size_t n = 0; n < checks.size(); ++n) {
        const ParsedCheck& c = checks[n];
        const GuestVa r = m.returns[n];
        switch (c.kind) {
            case 'z': out.push_back({gva::IsNearZero, r, {load32(a + c.x), tol}}); break;
            case 'o': out.push_back({gva::IsNearOne, r, {load32(a + c.x), tol}}); break;
            case 'n': out.push_back({gva::IsNotNearZero, r, {load32(a + c.x), tol}}); break;
            case 'e': out.push_back({gva::NearlyEqual, r, {load32(a + c.x), load32(second + c.y), tol}}); break;
            // Skew symmetry is tested as NearlyEqual(x, -y, tol): flipping the sign bit of y is
            // the negation, also for zeros and NaNs. With m01 = 2 and m10 = -2 both words are
            // those of 2.0.
            case 'p': out.push_back({gva::NearlyEqual, r, {load32(a + c.x), load32(second + c.y) ^ 0x80000000u, tol}}); break;
            case 'g': {
                // The sum is narrowed to float because it travels as an argument word. The exact
                // variant compares it before any narrowing, so the two can disagree on the same
                // matrix.
                const float sum = static_cast<float>(gram(a, m.gram_rows, c.x, c.y, single));
                // Equal indices are a column with itself, whose squared length should be 1; two
                // different columns should give 0.
                out.push_back({c.x == c.y ? gva::IsNearOne : gva::IsNearZero, r, {f32_bits(sum), tol}});
                break;
            }
        }
    }
    return out;
}

// The exact variant's answer: a compare counts only when ordered and equal; nonzero fails only on
// an equal compare; the Gram sums unrounded.
uint32_t exact_answer(const MemberCase& m, GuestVa a, GuestVa b, bool single) {
    const GuestVa second = m.two_matrices ? b : a;
    auto v = [](GuestVa va) { return double(guest_load<float>(va)); };
    for (const ParsedCheck& c : parse(m)) {
        bool pass = false;
        switch (c.kind) {
            // -0.0 passes here and a NaN fails, as the equality operator has it.
            case 'z': pass = v(a + c.x) == 0.0; break;
            case 'o': pass = v(a + c.x) == 1.0; break;
            // Written as a negated equality so that a NaN counts as nonzero; only 0.0 and -0.0
            // fail.
            case 'n': pass = !(v(a + c.x) == 0.0); break;
            case 'e': pass = v(a + c.x) == v(second + c.y); break;
            case 'p': pass = v(a + c.x) == -v(second + c.y); break;
            case 'g': pass = gram(a, m.gram_rows, c.x, c.y, single) == (c.x == c.y ? 1.0 : 0.0); break;
        }
        // One failing check decides the answer, so the order of the checks has no influence here,
        // unlike in the tolerance variant, where it shows in the calls.
        if (!pass) return 0;
    }
    return 1;
}

// Joins the fixture's helpers with the table row that GetParam returns; each TEST_P below runs
// once per row.
class MemberTest : public MatrixProperties, public ::testing::WithParamInterface<MemberCase> {};

// With fakes answering 1: every check's call in order, its argument words and return address;
// a fake answering 0 at call k ends the member there with 0.
TEST_P(MemberTest, TheToleranceVariantCallsItsPredicatesInOrder) {
    const MemberCase& m = GetParam();
    const uint32_t tol = fw(0.25f);
    // No two words of the records are alike: kRecA climbs from 0.5 to 4.25 and kRecB falls from
    // -3.0 to -4.875. A swapped operand or a wrong offset therefore changes the recorded
    // arguments.
    for (unsigned w = 0; w < 16; ++w) {
        store32(kRecA + 4 * w, fw(0.5f + 0.25f * w));
        store32(kRecB + 4 * w, fw(-3.0f - 0.125f * w));
    }
    // These values are multiples of 1/4, so their products are small multiples of 1/16 and every
    // sum fits a float exactly. Both controls must then give the same words; rounding differences
    // are left to the orthonormality test.
    for (const uint16_t control : {kPcDouble, kPcSingle}) {
        cpu.x87_control = control;
        const std::vector<Call> expected = expected_calls(m, kRecA, kRecB, tol, control == kPcSingle);
        {
            // The fake answers 1 whatever the arguments are, so the member has to run through its
            // whole list and return 1, although the matrix has none of the properties.
            Predicates yes([](size_t) { return 1u; });
            EXPECT_EQ(run(m, kRecA, tol), 1u);
            EXPECT_EQ(yes.calls(), expected) << std::hex << control;
        }
        for (size_t k = 0; k < expected.size(); ++k) {
            // Fails call k alone. The trace must be the first k + 1 expected calls: for k = 0 a
            // single call, for the last k the full list.
            Predicates until([k](size_t n) { return n == k ? 0u : 1u; });
            EXPECT_EQ(run(m, kRecA, tol), 0u) << k;
            EXPECT_EQ(until.calls(), std::vector<Call>(expected.begin(), expected.begin() + k + 1)) << k;
        }
    }
}

// tol 0.0 and -0.0 select the exact variant (no call); a NaN tol gives 0 at the first call, a
// negative one too, but for the diagonal tests whose first IsNotNearZero passes.
TEST_P(MemberTest, TheToleranceChoosesTheVariant) {
    const MemberCase& m = GetParam();
    put_words(kRecA, {kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits});
    // The second matrix equals the first, so the two-matrix members would pass any sensible
    // tolerance, and a 0 below is due to the tolerance word.
    put_words(kRecB, words(kRecA));
    for (const uint32_t zero : {0u, kNegZero}) {
        Predicates none([](size_t) { return 1u; });
        run(m, kRecA, zero);
        EXPECT_TRUE(none.calls().empty()) << std::hex << zero;
    }
    // Matches Mat3IsDiagonal and Mat4IsDiagonal but not the uniform ones, whose names have
    // "Uniform" between "Is" and "Diagonal".
    const bool diagonal = std::string(m.name).find("IsDiagonal") != std::string::npos;
    for (const uint32_t odd : {kNaN, fw(-0.5f)}) {
        // No answer function is given, so the real predicates decide while their calls are still
        // counted.
        Predicates landed;
        EXPECT_EQ(run(m, kRecA, odd), 0u) << std::hex << odd;
        // With -0.5 a diagonal test gets past m00 = 1, since IsNotNearZero accepts it, and stops
        // at IsNearZero for m01: two calls. The other members stop at their first.
        EXPECT_EQ(landed.calls().size(), odd == kNaN || !diagonal ? 1u : 2u) << std::hex << odd;
    }
}

// The exact variant on the zero and identity matrices and on each with one element replaced by a
// NaN, -0.0, 1.0 or -1.0: the answer of its checks, no predicate called.
TEST_P(MemberTest, TheExactVariantComparesOrderedAndEqual) {
    const MemberCase& m = GetParam();
    const std::vector<uint32_t> bases[] = {
        std::vector<uint32_t>(16, 0), {kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits}};
    // Lives through all the loops, so one check at the end covers every run; had a predicate been
    // called anywhere, its record would still be there.
    Predicates none([](size_t) { return 1u; });
    for (const uint16_t control : {kPcDouble, kPcSingle}) {
        cpu.x87_control = control;
        for (const std::vector<uint32_t>& base : bases) {
            // All sixteen words are tried even for members that read fewer. A change in an element
            // that a 3x3 or packed member does not look at must leave its answer as it was.
            for (unsigned w = 0; w < 16; ++w) {
                for (const uint32_t v : {kNaN, kNegZero, kOneBits, 0xBF800000u}) {
                    std::vector<uint32_t> a = base;
                    a[w] = v;
                    put_words(kRecA, a);
                    // kRecB keeps the unchanged base, so the two-matrix members see a difference
                    // in word w at most. A -0.0 over a 0.0 still compares equal there.
                    put_words(kRecB, base);
                    ASSERT_EQ(run(m, kRecA, 0), exact_answer(m, kRecA, kRecB, control == kPcSingle))
                        << w << " " << std::hex << v;
                }
            }
        }
    }
    EXPECT_TRUE(none.calls().empty());
}
// The member name becomes the test's suffix, so it must be unique and made of characters
// GoogleTest allows in a name.
INSTANTIATE_TEST_SUITE_P(Members, MemberTest, ::testing::ValuesIn(members()),
                         [](const auto& info) { return std::string(info.param.name); });

// The matrices of the Parts and their answers with tol 0 and 0.25 (the landed predicates).
TEST_F(MatrixProperties, AnswersForTheNamedMatrices) {
    // The position in this list is the position of the digit in each answers string; an entry
    // moved here means moving the digit in every case.
    const char* order[] = {"Mat3IsZero",          "Mat4IsZero",          "Mat3IsIdentity",       "Mat4IsIdentity",
                           "Mat3IsDiagonal",      "Mat4IsDiagonal",      "Mat4IsUniformDiagonal", "Mat3IsSymmetric",
                           "Mat4IsSymmetric",     "Mat3IsSkewSymmetric", "Mat4IsSkewSymmetric",  "Mat3IsLowerTriangular",
                           "Mat4IsLowerTriangular", "Mat3IsUpperTriangular", "Mat4IsUpperTriangular"};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> m;
        const char* answers;  // in the order above
    };
    // Reading "identity, m30 = 1": the 3x3 members do not see row 3 and answer as for the
    // identity, while the 4x4 identity, diagonal, uniform and symmetry digits are 0.
    // Mat4IsLowerTriangular still gives 1, as m30 is below the diagonal, and Mat4IsUpperTriangular
    // gives 0.
    const Case cases[] = {
        {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "001111111001111"},
        {"zero", std::vector<float>(16, 0.0f), "110000111111111"},
        {"diag(2, 3, 4, 5)", {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5}, "000011011001111"},
        {"diag(2, 2, 2, 2)", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2}, "000011111001111"},
        {"identity, m30 = 1", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1}, "001010010001110"},
        {"3x3 identity, NaN row 3 and column 3", {1, 0, 0, nan, 0, 1, 0, nan, 0, 0, 1, nan, nan, nan, nan, nan},
         "001010010001010"},
        {"skew m01 = 2, m10 = -2", {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "000000000110000"},
        {"m01 = m10 = 2", {0, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "000000011000000"},
    };
    for (const Case& c : cases) {
        for (unsigned w = 0; w < 16; ++w) store32(kRecA + 4 * w, f32_bits(c.m[w]));
        // The elements are whole numbers or NaNs, so a tolerance of 0.25 cannot bring a wrong one
        // close enough, and both variants must give the same digit.
        for (const float tol : {0.0f, 0.25f}) {
            for (unsigned k = 0; k < 15; ++k)
                EXPECT_EQ(run(member(order[k]), kRecA, fw(tol)), uint32_t(c.answers[k] - '0'))
                    << c.name << ", " << order[k] << ", tol " << tol;
        }
    }
    // NearlyEqual(2, -2, tol) passes from 4 on.
    put_floats(kRecA, {0, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0});
    // m00 = 0 passes first; then m01 = 2 is compared with -m10 = -2, a distance of 4, which 3.9
    // does not cover and 4.0 just does.
    EXPECT_EQ(run(member("Mat3IsSkewSymmetric"), kRecA, fw(3.9f)), 0u);
    EXPECT_EQ(run(member("Mat3IsSkewSymmetric"), kRecA, fw(4.0f)), 1u);
    // Mat4IsZero with m12 the first non-zero element: seven calls.
    put_floats(kRecA, {0, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    {
        Predicates landed;
        EXPECT_EQ(run(member("Mat4IsZero"), kRecA, fw(0.01f)), 0u);
        EXPECT_EQ(landed.calls().size(), 7u);
    }
    // The packed forms: nine floats only.
    put_floats(kRecA, {2, 0, 0, 0, 2, 0, 0, 0, 2});
    // The ones are floats 0 and 5, where a 16-byte row stride would have m00 and m11. A packed
    // read compares float 0 with float 4, 1 against 0, and fails on that first check.
    put_floats(kRecC, {1, 0, 0, 0, 0, 1, 0, 0, 0});
    for (const float tol : {0.0f, 0.25f}) {
        EXPECT_EQ(run(member("Mat3PackedIsUniformDiagonal"), kRecA, fw(tol)), 1u) << tol;
        Predicates landed;
        EXPECT_EQ(run(member("Mat3PackedIsUniformDiagonal"), kRecC, fw(tol)), 0u) << tol;
        EXPECT_EQ(landed.calls().size(), tol == 0 ? 0u : 1u);
    }
    // The two records differ only from the tenth float on, 10 against -10 and 11 against a NaN, so
    // an answer of 1 shows that nothing past the ninth is compared.
    put_floats(kRecA, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    put_floats(kRecB, {1, 2, 3, 4, 5, 6, 7, 8, 9, -10, nan});
    for (const float tol : {0.0f, 0.25f}) EXPECT_EQ(run(member("Mat3PackedNearlyEqual"), kRecA, fw(tol)), 1u) << tol;
}

TEST_F(MatrixProperties, OrthonormalityCases) {
    const MemberCase& m3 = member("Mat3IsOrthonormal");
    const MemberCase& m4 = member("Mat4IsOrthonormal");
    const float c = std::cos(static_cast<float>(M_PI / 6)), s = std::sin(static_cast<float>(M_PI / 6));
    // 30 degrees about the third axis: exact only under single control; 1e-30 passes every call.
    put_floats(kRecA, {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    for (const MemberCase* m : {&m3, &m4}) {
        // Under double control c*c + s*s keeps digits beyond a float and misses 1.0, so the exact
        // compare fails; rounding each step to single lands on 1.0.
        cpu.x87_control = kPcDouble;
        EXPECT_EQ(run(*m, kRecA, 0), 0u) << m->name;
        cpu.x87_control = kPcSingle;
        EXPECT_EQ(run(*m, kRecA, 0), 1u) << m->name;
        cpu.x87_control = kPcDouble;
        Predicates landed;
        // Double control again, yet a tiny tolerance passes: the predicates receive the sum
        // narrowed to float, where the excess digits are gone.
        EXPECT_EQ(run(*m, kRecA, fw(1e-30f)), 1u) << m->name;
        EXPECT_EQ(landed.calls().size(), m->returns.size()) << m->name;
    }
    // A uniform scale by 2: the first call fails below 3.
    put_floats(kRecA, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2});
    for (const MemberCase* m : {&m3, &m4}) {
        Predicates landed;
        // Each column has squared length 4, a distance of 3 from 1, so 2.9 fails at Gram pair (0,
        // 0) and 3.0 is enough.
        EXPECT_EQ(run(*m, kRecA, fw(2.9f)), 0u) << m->name;
        EXPECT_EQ(landed.calls().size(), 1u) << m->name;
        EXPECT_EQ(run(*m, kRecA, fw(3.0f)), 1u) << m->name;
    }
    // A reflection and the permutation of the four unit vectors pass exactly.
    put_floats(kRecA, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1});
    EXPECT_EQ(run(m3, kRecA, 0), 1u);
    EXPECT_EQ(run(m4, kRecA, 0), 1u);
    // Only the 4x4 member is asked. Its 3x3 part has a first column of zeros, since the one of
    // that column stands in row 3.
    put_floats(kRecA, {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0});
    EXPECT_EQ(run(m4, kRecA, 0), 1u);
    // A translation of 5: one call at 0.001, all sixteen at 25; m03 = 0.5 fails at the fourth.
    put_floats(kRecA, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1});
    {
        Predicates landed;
        EXPECT_EQ(run(m4, kRecA, fw(0.001f)), 0u);
        EXPECT_EQ(landed.calls().size(), 1u);
        EXPECT_EQ(run(m4, kRecA, fw(25.0f)), 1u);
        EXPECT_EQ(landed.calls().size(), 17u);
    }
    // Gram pairs (0, 0), (0, 1) and (0, 2) are 1, 0 and 0 and pass; (0, 3) is 1 * 0.5 = 0.5 and
    // ends the test.
    put_floats(kRecA, {1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    {
        Predicates landed;
        EXPECT_EQ(run(m4, kRecA, fw(0.001f)), 0u);
        EXPECT_EQ(landed.calls().size(), 4u);
    }
}

TEST_F(MatrixProperties, ClassifyCodes) {
    // The two result words are neighbours, so words(kColumn, 2) reads both codes at once.
    constexpr GuestVa kColumn = kRecC, kOrtho = kRecC + 4;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float c = std::cos(static_cast<float>(M_PI / 6)), s = std::sin(static_cast<float>(M_PI / 6));
    struct Case {
        const char* name;
        std::vector<float> m;
        float tol;
        // In the cases below column is 2 where row 3 is not 0 0 0 1, 1 where the fourth column has
        // a nonzero or NaN element above row 3, else 0. ortho repeats the 2, and otherwise is 0
        // for an orthonormal matrix and 1 for one that is not.
        uint32_t column, ortho;
        // Whether Mat4IsOrthonormal is reached; a column code of 2 settles both results without
        // it.
        bool calls;
    };
    const Case cases[] = {
        {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0, 0, 0, true},
        {"30 degrees, tol 0", {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0, 0, 1, true},
        {"30 degrees, tol 1e-6", {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1e-6f, 0, 0, true},
        {"m03 = 0.5", {1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0.001f, 1, 1, true},
        {"m13 NaN", {1, 0, 0, 0, 0, 1, 0, nan, 0, 0, 1, 0, 0, 0, 0, 1}, 0.001f, 1, 1, true},
        {"m32 = -0.0", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -0.0f, 1}, 0, 0, 0, true},
        {"m30 = 5", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1}, 0, 2, 2, false},
        {"m33 = -1", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1}, 0, 2, 2, false},
        {"m32 NaN", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, nan, 1}, 0, 2, 2, false},
        {"permutation", {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0}, 0, 2, 2, false},
    };
    GuestFn landed = nullptr;
    std::vector<std::pair<uint32_t, uint32_t>> seen;  // (return address, tol word)
    // Listens in on the call and then runs the real function. landed is captured by reference
    // because the previous function is known only once the fake is in place; it must be set before
    // the first classify call.
    ScopedFake ortho(gva::Mat4IsOrthonormal, [&] {
        seen.push_back({load32(cpu.esp), load32(cpu.esp + 8)});
        EXPECT_EQ(load32(cpu.esp + 4), kRecA);
        landed();
    });
    landed = ortho.previous();
    for (const Case& k : cases) {
        for (unsigned w = 0; w < 16; ++w) store32(kRecA + 4 * w, f32_bits(k.m[w]));
        // Needed for the "30 degrees, tol 0" case: under single control that matrix would test as
        // exactly orthonormal and the code would be 0.
        cpu.x87_control = kPcDouble;
        // 7 is none of the codes, so a result word that was not written stands out.
        put_words(kColumn, {7, 7});
        seen.clear();
        call_guest_v(gva::Mat4Classify, {kRecA, fw(k.tol), kColumn, kOrtho});
        EXPECT_EQ(words(kColumn, 2), std::vector<uint32_t>({k.column, k.ortho})) << k.name;
        EXPECT_EQ(seen.size(), k.calls ? 1u : 0u) << k.name;
        if (k.calls) {
            EXPECT_EQ(seen[0], std::make_pair(0x052CECu, fw(k.tol))) << k.name;
            EXPECT_EQ(cpu.eax, k.ortho) << k.name;
        }
        // Null pointers suppress their code; without the second no call is made.
        put_words(kColumn, {7, 7});
        seen.clear();
        call_guest_v(gva::Mat4Classify, {kRecA, fw(k.tol), 0, 0});
        call_guest_v(gva::Mat4Classify, {kRecA, fw(k.tol), kColumn, 0});
        EXPECT_EQ(words(kColumn, 2), std::vector<uint32_t>({k.column, 7})) << k.name;
        EXPECT_TRUE(seen.empty()) << k.name;
        // The first word still holds the column code from the call before, as this one passes no
        // column pointer; only the second word is new.
        call_guest_v(gva::Mat4Classify, {kRecA, fw(k.tol), 0, kOrtho});
        EXPECT_EQ(words(kColumn, 2), std::vector<uint32_t>({k.column, k.ortho})) << k.name;
        EXPECT_EQ(seen.size(), k.calls ? 1u : 0u) << k.name;
    }
    // The column code is stored before the orthonormality test: written over m00 of the
    // identity it makes the test fail.
    put_floats(kRecA, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // The first result pointer is the matrix itself. Code 0 replaces the 1.0 of m00, column 0
    // becomes all zeros, and the orthonormality code comes out as 1.
    call_guest_v(gva::Mat4Classify, {kRecA, 0, kRecA, kOrtho});
    EXPECT_EQ(bits(kRecA), 0u);
    EXPECT_EQ(bits(kOrtho), 1u);
}
}  // namespace
