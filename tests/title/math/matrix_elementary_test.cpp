#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/core/x87.h"
#include "tests/support/guest_window.h"
#include "tests/title/math/math_fixture.h"
#include "tests/title/math/matrix_product_fixture.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Mat4AddScaled3x3, 0x05E0BE)
GUEST_EXTERN(Mat4AddScaled, 0x05E17D)
GUEST_EXTERN(Mat4ScaleVA, 0x05E2CF)
GUEST_EXTERN(Mat4ScaleVB, 0x05E2F8)
GUEST_EXTERN(Mat4Scale, 0x05E321)
GUEST_EXTERN(Mat4ScalingVA, 0x05E408)
GUEST_EXTERN(Mat4ScalingVB, 0x05E42D)
GUEST_EXTERN(Mat4Scaling, 0x05E452)
GUEST_EXTERN(Mat4SetTranslationColumnV, 0x05E4F3)
GUEST_EXTERN(Mat4SetTranslationColumn, 0x05E51C)
GUEST_EXTERN(Mat4ShearXV, 0x05E5E2)
GUEST_EXTERN(Mat4ShearX, 0x05E604)
GUEST_EXTERN(Mat4ShearingXV, 0x05E70D)
GUEST_EXTERN(Mat4ShearingX, 0x05E72B)
GUEST_EXTERN(Mat4ShearYV, 0x05E7CD)
GUEST_EXTERN(Mat4ShearY, 0x05E7EF)
GUEST_EXTERN(Mat4ShearingYV, 0x05E8FA)
GUEST_EXTERN(Mat4ShearingY, 0x05E918)
GUEST_EXTERN(Mat4ShearZV, 0x05E9BA)
GUEST_EXTERN(Mat4ShearZ, 0x05E9DC)
GUEST_EXTERN(Mat4ShearingZV, 0x05EAE7)
GUEST_EXTERN(Mat4ShearingZ, 0x05EB05)
GUEST_EXTERN(Mat4TranslateColumnV, 0x05EEFB)
GUEST_EXTERN(Mat4TranslationColumnV, 0x05F053)
GUEST_EXTERN(Mat4TranslationColumn, 0x05F078)
GUEST_EXTERN(Mat4TranslateColumnNegV, 0x05F119)
GUEST_EXTERN(Mat4TranslateColumnNeg, 0x05F142)
GUEST_EXTERN(Mat4TranslationColumnNegV, 0x05F271)
GUEST_EXTERN(Mat4TranslationColumnNeg, 0x05F296)

namespace {
constexpr uint32_t kOneBits = 0x3F800000u, kSignallingNaN = 0x7F800001u, kPayload = 0xFFC12345u,
                   kNegZero = 0x80000000u, kInf = 0x7F800000u, kMarker = 0xA5A5A5A5u;
constexpr uint16_t kControls[] = {kPcSingle, kPcDouble, kPcExtended};

bool is_nan(uint32_t word) { return (word & 0x7F800000u) == 0x7F800000u && (word & 0x7FFFFFu) != 0; }
double wide(uint32_t word) { return static_cast<double>(f32_from_bits(word)); }
uint32_t stored(double v) { return f32_bits(static_cast<float>(v)); }

class MatrixElementary : public MathTest {
protected:
    static std::vector<uint32_t> identity() {
        std::vector<uint32_t> w(16, 0);
        for (unsigned i = 0; i < 16; i += 5) w[i] = kOneBits;
        return w;
    }
};

// ---------------------------------------------------------------------------------------
// The products by what they compute per element of out, (out, in, factors...): a shear about
// axis k (rows r1 and r2 = in's row + a or b times in's row k, the product first); a scaled sum
// over n rows and columns (acc = s m + acc, the product first); a scaling (rows 0-2 times x, y,
// z, row 3 copied); a column translation (rows 0-2 = in's row +- row 3 times x, y, z, the
// product first, row 3 copied).
enum class Kind { kShear, kAddScaled, kScale, kTranslate, kTranslateNeg };
struct Product {
    const char* name;
    GuestVa va;
    Kind kind;
    unsigned k;  // the shear's axis, the scaled sum's extent
    unsigned factors;
};
void PrintTo(const Product& p, std::ostream* os) { *os << p.name; }
const Product kProducts[] = {
    {"Mat4ShearX", 0x05E604, Kind::kShear, 0, 2},
    {"Mat4ShearY", 0x05E7EF, Kind::kShear, 1, 2},
    {"Mat4ShearZ", 0x05E9DC, Kind::kShear, 2, 2},
    {"Mat4AddScaled3x3", 0x05E0BE, Kind::kAddScaled, 3, 1},
    {"Mat4AddScaled", 0x05E17D, Kind::kAddScaled, 4, 1},
    {"Mat4Scale", 0x05E321, Kind::kScale, 0, 3},
    {"Mat4TranslateColumn", 0x05EF24, Kind::kTranslate, 0, 3},
    {"Mat4TranslateColumnNeg", 0x05F142, Kind::kTranslateNeg, 0, 3},
};

// What the product does to the image, element by element in address order, each element of in
// read from the image just before out's element is written into it.
void reference_product(const Product& p, WordImage& mem, GuestVa out, GuestVa in, const std::vector<uint32_t>& f,
                       bool single) {
    auto rd = [single](double x) { return single ? round_to_single(x) : x; };
    auto el = [&](unsigned r, unsigned j) { return wide(mem.at(in + 16 * r + 4 * j)); };
    for (unsigned r = 0; r < 4; ++r) {
        for (unsigned j = 0; j < 4; ++j) {
            const GuestVa e = 16 * r + 4 * j;
            switch (p.kind) {
                case Kind::kShear: {
                    const unsigned r1 = p.k == 0 ? 1 : 0, r2 = p.k == 2 ? 1 : 2;
                    if (r == r1 || r == r2)
                        mem.at(out + e) = stored(rd(rd(wide(f[r == r1 ? 0 : 1]) * el(p.k, j)) + el(r, j)));
                    else
                        mem.at(out + e) = mem.at(in + e);
                    break;
                }
                case Kind::kAddScaled:
                    if (r < p.k && j < p.k) mem.at(out + e) = stored(rd(rd(wide(f[0]) * el(r, j)) + wide(mem.at(out + e))));
                    break;
                case Kind::kScale:
                    mem.at(out + e) = r < 3 ? stored(rd(wide(f[r]) * el(r, j))) : mem.at(in + e);
                    break;
                case Kind::kTranslate:
                case Kind::kTranslateNeg:
                    if (r == 3) {
                        mem.at(out + e) = mem.at(in + e);
                    } else {
                        const double t = rd(el(3, j) * wide(f[r]));
                        mem.at(out + e) = stored(rd(p.kind == Kind::kTranslate ? el(r, j) + t : el(r, j) - t));
                    }
                    break;
            }
        }
    }
}

void call_product(const Product& p, GuestVa out, GuestVa in, const std::vector<uint32_t>& f) {
    if (p.kind == Kind::kAddScaled)
        call_guest_v(p.va, {out, in, f[0]});
    else if (p.factors == 2)
        call_guest_v(p.va, {out, in, f[0], f[1]});
    else
        call_guest_v(p.va, {out, in, f[0], f[1], f[2]});
}

// Every element against the reference under each control, out apart (holding NaN and infinity
// patterns, or the accumulator's values) and out == in, which must give the result apart.
class ProductReference : public MatrixElementary, public ::testing::WithParamInterface<Product> {};

TEST_P(ProductReference, MatchesTheElementRuleApartAndInPlace) {
    const Product& p = GetParam();
    constexpr GuestVa kBase = kRecA, kSize = 0x500;
    RandomOperands rnd(p.va);
    for (const uint16_t control : kControls) {
        for (int i = 0; i < 300; ++i) {
            for (GuestVa va = kBase; va < kBase + kSize; va += 64) rnd.fill_garbage(va);
            rnd.fill(kRecA, Form::kFull);
            if (p.kind == Kind::kAddScaled) rnd.fill(kRecOut, p.k == 3 ? Form::kRotation : Form::kFull);
            std::vector<uint32_t> f(p.factors);
            for (uint32_t& w : f) w = rnd.value();
            WordImage expected = WordImage::of_guest(kBase, kSize);
            reference_product(p, expected, kRecOut, kRecA, f, control == kPcSingle);
            cpu.x87_control = control;
            call_product(p, kRecOut, kRecA, f);
            const WordImage got = WordImage::of_guest(kBase, kSize);
            for (uint32_t w = 0; w < kSize / 4; ++w) {
                ASSERT_EQ(got.words[w], expected.words[w])
                    << std::hex << "control " << control << ", word at " << kBase + 4 * w;
            }
            // In place: the accumulator's own values scaled and added, the others as apart.
            if (p.kind == Kind::kAddScaled) {
                WordImage self = WordImage::of_guest(kBase, kSize);
                reference_product(p, self, kRecA, kRecA, f, control == kPcSingle);
                call_product(p, kRecA, kRecA, f);
                ASSERT_EQ(words(kRecA), std::vector<uint32_t>(self.words.begin(), self.words.begin() + 16));
            } else {
                call_product(p, kRecA, kRecA, f);
                ASSERT_EQ(words(kRecA), words(kRecOut)) << "out == in differs from apart";
            }
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Routines, ProductReference, ::testing::ValuesIn(kProducts),
                         [](const auto& info) { return std::string(info.param.name); });

// a = b = +0.0: a -0.0 in rows r1 and r2 becomes +0.0 where row k holds +0.0 or a positive value
// and stays where it is negative; an infinity or NaN in row k puts NaN in its column of r1 and
// r2. Rows k and 3 are copied bit for bit.
TEST_F(MatrixElementary, ZeroShearsOfSignedZerosAndInfinities) {
    struct Axis {
        GuestVa va;
        unsigned k, r1, r2;
    };
    for (const Axis ax : {Axis{gva::Mat4ShearX, 0, 1, 2}, Axis{gva::Mat4ShearY, 1, 0, 2}, Axis{gva::Mat4ShearZ, 2, 0, 1}}) {
        for (const uint32_t odd : {kInf, kPayload}) {
            std::vector<uint32_t> in(16, kNegZero);
            const uint32_t row_k[4] = {0, fw(2.0f), fw(-3.0f), odd};
            for (unsigned j = 0; j < 4; ++j) in[4 * ax.k + j] = row_k[j], in[12 + j] = j == 1 ? kSignallingNaN : kPayload;
            put_words(kRecA, in);
            call_guest_v(ax.va, {kRecOut, kRecA, 0, 0});
            const std::vector<uint32_t> out = words(kRecOut);
            for (const unsigned r : {ax.r1, ax.r2}) {
                EXPECT_EQ(out[4 * r + 0], 0u) << ax.k;
                EXPECT_EQ(out[4 * r + 1], 0u) << ax.k;
                EXPECT_EQ(out[4 * r + 2], kNegZero) << ax.k;
                EXPECT_TRUE(is_nan(out[4 * r + 3])) << ax.k;
            }
            for (const unsigned r : {ax.k, 3u})
                for (unsigned j = 0; j < 4; ++j) EXPECT_EQ(out[4 * r + j], in[4 * r + j]) << ax.k << ", " << r;
        }
    }
}

TEST_F(MatrixElementary, BuildersWriteTheirArgumentWordsIntoTheIdentity) {
    struct Builder {
        const char* name;
        GuestVa va;
        std::vector<unsigned> places;  // where each argument word goes, by word index
    };
    const Builder builders[] = {
        {"Mat4ShearingX", gva::Mat4ShearingX, {4, 8}},
        {"Mat4ShearingY", gva::Mat4ShearingY, {1, 9}},
        {"Mat4ShearingZ", gva::Mat4ShearingZ, {2, 6}},
        {"Mat4Scaling", gva::Mat4Scaling, {0, 5, 10}},
        {"Mat4TranslationColumn", gva::Mat4TranslationColumn, {3, 7, 11}},
    };
    const uint32_t args[3] = {kSignallingNaN, kPayload, kNegZero};
    for (const Builder& b : builders) {
        put_words(kRecOut, std::vector<uint32_t>(16, kMarker));
        std::vector<uint32_t> expected = identity();
        for (unsigned i = 0; i < b.places.size(); ++i) expected[b.places[i]] = args[i];
        if (b.places.size() == 2)
            call_guest_v(b.va, {kRecOut, args[0], args[1]});
        else
            call_guest_v(b.va, {kRecOut, args[0], args[1], args[2]});
        EXPECT_EQ(words(kRecOut), expected) << b.name;
    }
    // With zeros or ones the builders give the identity.
    for (const GuestVa va : {gva::Mat4ShearingX, gva::Mat4ShearingY, gva::Mat4ShearingZ}) {
        call_guest_v(va, {kRecOut, 0, 0});
        EXPECT_EQ(words(kRecOut), identity());
    }
    call_guest_v(gva::Mat4Scaling, {kRecOut, kOneBits, kOneBits, kOneBits});
    EXPECT_EQ(words(kRecOut), identity());

    // The negated offsets go through the x87: a signalling NaN comes out quiet with its sign
    // changed, the rest negated exactly.
    call_guest_v(gva::Mat4TranslationColumnNeg, {kRecOut, kSignallingNaN, kNegZero, fw(-2.5f)});
    std::vector<uint32_t> expected = identity();
    expected[3] = 0xFFC00001u, expected[7] = 0, expected[11] = fw(2.5f);
    EXPECT_EQ(words(kRecOut), expected);
}

TEST_F(MatrixElementary, ScalingsKeepRowThreeAndSignedZeros) {
    RandomOperands rnd(3);
    rnd.fill(kRecA, Form::kFull);
    std::vector<uint32_t> in = words(kRecA);
    for (unsigned j = 0; j < 4; ++j) in[4 + j] = 0, in[12 + j] = j == 0 ? kSignallingNaN : kPayload;
    put_words(kRecA, in);
    for (const uint16_t control : kControls) {
        cpu.x87_control = control;
        call_guest_v(gva::Mat4Scale, {kRecOut, kRecA, kOneBits, kOneBits, kOneBits});
        EXPECT_EQ(words(kRecOut), in) << "factors 1 reproduce finite entries, row 3 copied";
        call_guest_v(gva::Mat4Scale, {kRecOut, kRecA, kOneBits, fw(-2.0f), kOneBits});
        for (unsigned j = 0; j < 4; ++j) EXPECT_EQ(bits(kRecOut + 16 + 4 * j), kNegZero) << j;
    }
}

TEST_F(MatrixElementary, SettingTheTranslationColumn) {
    RandomOperands rnd(5);
    rnd.fill(kRecA, Form::kFull);
    storef32(kRecA + 60, 5.0f);
    const std::vector<uint32_t> in = words(kRecA);
    std::vector<uint32_t> expected = in;
    expected[3] = kSignallingNaN, expected[7] = kPayload, expected[11] = kNegZero;

    put_words(kRecOut, std::vector<uint32_t>(16, kMarker));
    call_guest_v(gva::Mat4SetTranslationColumn, {kRecOut, kRecA, kSignallingNaN, kPayload, kNegZero});
    EXPECT_EQ(words(kRecOut), expected) << "apart every word written, [3][3] kept at 5";
    EXPECT_EQ(words(kRecA), in);
    call_guest_v(gva::Mat4SetTranslationColumn, {kRecA, kRecA, kSignallingNaN, kPayload, kNegZero});
    EXPECT_EQ(words(kRecA), expected);
}

// s = +0.0: acc keeps its values, a -0.0 turning into +0.0 where m's entry is +0.0 or
// positive; an infinite or NaN entry of m makes acc's entry NaN.
TEST_F(MatrixElementary, ScaledSumsWithZeroAndMinusOne) {
    const std::vector<uint32_t> m = {0,    fw(2.0f), fw(-3.0f), kInf, kPayload, 0, 0, 0,
                                     0,    0,        0,         0,    0,        0, 0, fw(-1.0f)};
    std::vector<uint32_t> acc(16, kNegZero);
    acc[5] = fw(7.0f);
    const std::vector<uint32_t> expected = {0, 0, kNegZero, 0x7FFFFFFFu, kPayload | 0x00400000u, fw(7.0f), 0, 0,
                                            0, 0, 0,        0,           0,                        0,        0, kNegZero};
    put_words(kRecA, m);
    put_words(kRecOut, acc);
    call_guest_v(gva::Mat4AddScaled, {kRecOut, kRecA, 0});
    const std::vector<uint32_t> got = words(kRecOut);
    for (unsigned i = 0; i < 16; ++i) {
        if (is_nan(expected[i]))
            EXPECT_TRUE(is_nan(got[i])) << i;
        else
            EXPECT_EQ(got[i], expected[i]) << i;
    }

    // acc == m and s = -1: every finite entry becomes +0.0.
    RandomOperands rnd(9);
    rnd.fill(kRecA, Form::kFull);
    call_guest_v(gva::Mat4AddScaled, {kRecA, kRecA, fw(-1.0f)});
    EXPECT_EQ(words(kRecA), std::vector<uint32_t>(16, 0));
}

// The orthonormalisation's series: from the identity, -0.5, 0.375 and -0.3125 times the first
// three powers of a diagonal matrix (0.5, 1, -1, 2), each sum exact.
TEST_F(MatrixElementary, ScaledSumsOfTheOrthonormalisationSeries) {
    const float d[4] = {0.5f, 1.0f, -1.0f, 2.0f};
    const uint32_t factors[3] = {0xBF000000u, 0x3EC00000u, 0xBEA00000u};
    put_words(kRecOut, identity());
    for (unsigned power = 1; power <= 3; ++power) {
        std::vector<uint32_t> m(16, 0);
        for (unsigned i = 0; i < 4; ++i) m[5 * i] = fw(power == 1 ? d[i] : power == 2 ? d[i] * d[i] : d[i] * d[i] * d[i]);
        put_words(kRecA, m);
        call_guest_v(gva::Mat4AddScaled, {kRecOut, kRecA, factors[power - 1]});
    }
    const float diagonal[4] = {0.8046875f, 0.5625f, 2.1875f, -1.0f};
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(bits(kRecOut + 4 * i), i % 5 == 0 ? fw(diagonal[i / 5]) : 0u) << i;
}

TEST_F(MatrixElementary, ColumnTranslations) {
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> dist(-100.0f, 100.0f);
    for (const uint16_t control : kControls) {
        cpu.x87_control = control;
        for (int i = 0; i < 100; ++i) {
            const float u[3] = {dist(rng), dist(rng), dist(rng)}, v[3] = {dist(rng), dist(rng), dist(rng)};
            // T(u) translated by v: the identity with u + v in column 3.
            call_guest_v(gva::Mat4TranslationColumn, {kRecA, fw(u[0]), fw(u[1]), fw(u[2])});
            call_guest_v(gva::Mat4TranslateColumn, {kRecA, kRecA, fw(v[0]), fw(v[1]), fw(v[2])});
            std::vector<uint32_t> expected = identity();
            for (unsigned r = 0; r < 3; ++r) expected[4 * r + 3] = fw(u[r] + v[r]);
            ASSERT_EQ(words(kRecA), expected);

            // The negative form equals the positive one of the negated offsets.
            RandomOperands rnd(i);
            rnd.fill(kRecA, Form::kFull);
            call_guest_v(gva::Mat4TranslateColumnNeg, {kRecOut, kRecA, fw(u[0]), fw(u[1]), fw(u[2])});
            const std::vector<uint32_t> neg = words(kRecOut);
            call_guest_v(gva::Mat4TranslateColumn, {kRecOut, kRecA, fw(-u[0]), fw(-u[1]), fw(-u[2])});
            ASSERT_EQ(words(kRecOut), neg);
        }
    }
    // Zero offsets: an infinity or NaN in row 3 makes its column NaN in rows 0-2.
    for (const GuestVa va : {gva::Mat4TranslateColumn, gva::Mat4TranslateColumnNeg}) {
        std::vector<uint32_t> in = identity();
        in[12] = kInf, in[14] = kSignallingNaN;
        put_words(kRecA, in);
        call_guest_v(va, {kRecOut, kRecA, 0, 0, 0});
        const std::vector<uint32_t> out = words(kRecOut);
        for (unsigned r = 0; r < 3; ++r) {
            EXPECT_TRUE(is_nan(out[4 * r])) << r;
            EXPECT_EQ(out[4 * r + 1], in[4 * r + 1]) << r;
            EXPECT_TRUE(is_nan(out[4 * r + 2])) << r;
            EXPECT_EQ(out[4 * r + 3], in[4 * r + 3]) << r;
        }
        for (unsigned j = 0; j < 4; ++j) EXPECT_EQ(out[12 + j], in[12 + j]) << "row 3 copied bit for bit";
    }
}

// ---------------------------------------------------------------------------------------
// Every routine with its arguments as the worker sees them (matrices, then factor words), and
// eax, ecx, edx at return: a worker argument or the word of in at +60 before the call. An entry
// takes the factors through a pointer, calls its worker with the return address of the table
// and leaves the worker's registers.
enum Src { kArg, kInWord60 };
struct Reg {
    Src src;
    unsigned arg;
};
struct MatrixRoutine {
    const char* name;
    GuestVa va;
    unsigned matrices, factors;
    Reg eax, ecx, edx;
    GuestVa worker = 0, return_va = 0;  // entries only
};
constexpr Reg A0{kArg, 0}, A1{kArg, 1}, A3{kArg, 3}, A4{kArg, 4}, W60{kInWord60, 0};
const MatrixRoutine kRoutines[] = {
    {"Mat4AddScaled3x3", 0x05E0BE, 2, 1, A1, A0, A0},
    {"Mat4AddScaled", 0x05E17D, 2, 1, A1, A0, A0},
    {"Mat4Scale", 0x05E321, 2, 3, A0, A1, W60},
    {"Mat4ScaleVA", 0x05E2CF, 2, 3, A0, A1, W60, 0x05E321, 0x05E2F3},
    {"Mat4ScaleVB", 0x05E2F8, 2, 3, A0, A1, W60, 0x05E321, 0x05E31C},
    {"Mat4Scaling", 0x05E452, 1, 3, A0, A0, A0},
    {"Mat4ScalingVA", 0x05E408, 1, 3, A0, A0, A0, 0x05E452, 0x05E428},
    {"Mat4ScalingVB", 0x05E42D, 1, 3, A0, A0, A0, 0x05E452, 0x05E44D},
    {"Mat4SetTranslationColumn", 0x05E51C, 2, 3, A4, A3, A0},
    {"Mat4SetTranslationColumnV", 0x05E4F3, 2, 3, A4, A3, A0, 0x05E51C, 0x05E517},
    {"Mat4ShearX", 0x05E604, 2, 2, A0, A1, W60},
    {"Mat4ShearXV", 0x05E5E2, 2, 2, A0, A1, W60, 0x05E604, 0x05E5FF},
    {"Mat4ShearingX", 0x05E72B, 1, 2, A0, A0, A0},
    {"Mat4ShearingXV", 0x05E70D, 1, 2, A0, A0, A0, 0x05E72B, 0x05E726},
    {"Mat4ShearY", 0x05E7EF, 2, 2, A0, A1, W60},
    {"Mat4ShearYV", 0x05E7CD, 2, 2, A0, A1, W60, 0x05E7EF, 0x05E7EA},
    {"Mat4ShearingY", 0x05E918, 1, 2, A0, A0, A0},
    {"Mat4ShearingYV", 0x05E8FA, 1, 2, A0, A0, A0, 0x05E918, 0x05E913},
    {"Mat4ShearZ", 0x05E9DC, 2, 2, A0, A1, W60},
    {"Mat4ShearZV", 0x05E9BA, 2, 2, A0, A1, W60, 0x05E9DC, 0x05E9D7},
    {"Mat4ShearingZ", 0x05EB05, 1, 2, A0, A0, A0},
    {"Mat4ShearingZV", 0x05EAE7, 1, 2, A0, A0, A0, 0x05EB05, 0x05EB00},
    {"Mat4TranslateColumn", 0x05EF24, 2, 3, A0, A1, W60},
    {"Mat4TranslateColumnV", 0x05EEFB, 2, 3, A0, A1, W60, 0x05EF24, 0x05EF1F},
    {"Mat4TranslationColumn", 0x05F078, 1, 3, A0, A0, A0},
    {"Mat4TranslationColumnV", 0x05F053, 1, 3, A0, A0, A0, 0x05F078, 0x05F073},
    {"Mat4TranslateColumnNeg", 0x05F142, 2, 3, A0, A1, W60},
    {"Mat4TranslateColumnNegV", 0x05F119, 2, 3, A0, A1, W60, 0x05F142, 0x05F13D},
    {"Mat4TranslationColumnNeg", 0x05F296, 1, 3, A0, A0, A0},
    {"Mat4TranslationColumnNegV", 0x05F271, 1, 3, A0, A0, A0, 0x05F296, 0x05F291},
};

constexpr GuestVa kFactors = kRecC;

// The worker's arguments: out (acc, m), in (m) where there is one, then the factor words.
std::vector<uint32_t> worker_args(const MatrixRoutine& r) {
    std::vector<uint32_t> args = {kRecOut};
    if (r.matrices == 2) args.push_back(kRecA);
    for (unsigned i = 0; i < r.factors; ++i) args.push_back(load32(kFactors + 4 * i));
    return args;
}
// Calls the routine: an entry with the pointer to the factors, a worker with the words.
void call_routine(const MatrixRoutine& r) {
    if (!r.worker) {
        const std::vector<uint32_t> args = worker_args(r);
        switch (args.size()) {
            case 3: call_guest_v(r.va, {args[0], args[1], args[2]}); break;
            case 4: call_guest_v(r.va, {args[0], args[1], args[2], args[3]}); break;
            default: call_guest_v(r.va, {args[0], args[1], args[2], args[3], args[4]}); break;
        }
    } else if (r.matrices == 2) {
        call_guest_v(r.va, {kRecOut, kRecA, kFactors});
    } else {
        call_guest_v(r.va, {kRecOut, kFactors});
    }
}
void put_factors(std::initializer_list<uint32_t> w) {
    unsigned i = 0;
    for (const uint32_t v : w) store32(kFactors + 4 * i++, v);
}

TEST_F(MatrixElementary, RegistersAtReturn) {
    for (const MatrixRoutine& r : kRoutines) {
        RandomOperands rnd(r.va);
        rnd.fill(kRecA, Form::kFull);
        rnd.fill(kRecOut, Form::kFull);
        put_factors({fw(1.5f), fw(-0.25f), fw(3.0f)});
        const std::vector<uint32_t> args = worker_args(r);
        auto value = [&](Reg reg) { return reg.src == kArg ? args[reg.arg] : bits(kRecA + 60); };
        const uint32_t eax = value(r.eax), ecx = value(r.ecx), edx = value(r.edx);
        cpu.eax = cpu.ecx = cpu.edx = kMarker;
        call_routine(r);
        EXPECT_EQ(cpu.eax, eax) << r.name;
        EXPECT_EQ(cpu.ecx, ecx) << r.name;
        EXPECT_EQ(cpu.edx, edx) << r.name;
    }
}

TEST_F(MatrixElementary, EntriesPassTheirFactorWordsToTheirWorker) {
    for (const MatrixRoutine& r : kRoutines) {
        if (!r.worker) continue;
        put_factors({kSignallingNaN, kPayload, kNegZero});
        std::vector<uint32_t> seen;
        uint32_t seen_return = 0;
        {
            ScopedFake worker(r.worker, [&] {
                seen_return = load32(cpu.esp);
                for (unsigned i = 0; i < r.matrices + r.factors; ++i) seen.push_back(load32(cpu.esp + 4 + 4 * i));
                ret();
            });
            call_routine(r);  // esp checked: the entry removed what it pushed
            EXPECT_EQ(worker.calls(), 1u) << r.name;
        }
        EXPECT_EQ(seen_return, r.return_va) << r.name;
        EXPECT_EQ(seen, worker_args(r)) << r.name;
    }
}

TEST_F(MatrixElementary, EntriesGiveWhatTheirWorkerGives) {
    for (const MatrixRoutine& r : kRoutines) {
        if (!r.worker) continue;
        for (const uint16_t control : {kPcSingle, kPcDouble}) {
            cpu.x87_control = control;
            RandomOperands rnd(r.va + control);
            rnd.fill(kRecA, Form::kFull);
            rnd.fill(kRecOut, Form::kFull);
            put_factors({rnd.value(), kPayload, rnd.value()});
            const std::vector<uint32_t> out0 = words(kRecOut);
            const MatrixRoutine worker{r.name, r.worker, r.matrices, r.factors, r.eax, r.ecx, r.edx};
            call_routine(worker);
            const std::vector<uint32_t> by_worker = words(kRecOut);
            put_words(kRecOut, out0);
            call_routine(r);
            EXPECT_EQ(words(kRecOut), by_worker) << r.name << ", control " << control;
        }
    }
}
}  // namespace
