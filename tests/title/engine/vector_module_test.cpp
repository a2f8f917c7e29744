/*
 * Runs the guest's point and vector transforms, normalisations and lengths and compares them with
 * values worked out on the host, the transforms bit for bit where single precision is tested.
 * Inputs go to kPoints and kM or to kV, and results are read back from the output address passed
 * in. cpu.x87_control sets the guest's precision, and the reference has to round the same way,
 * either by casts in reference_point or on the host's own x87 through X87Single. The remaining
 * tests cover the replaceable transform slots, the errors for zero vectors and the entries that
 * realign the stack.
 */
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/title/engine/matrix_fixture.h"
#include "tests/title/engine/modest_bound_values.h"

using namespace engine_test;
using namespace matrix_test;

GUEST_EXTERN(EngSetTransformFunctions, 0x1AFB60)
GUEST_EXTERN(EngTransformPointsDefault, 0x1AFBA1)
GUEST_EXTERN(EngTransformVectorsDefault, 0x1AFCA1)
GUEST_EXTERN(EngTransformPoints, 0x1B014B)
GUEST_EXTERN(EngTransformVectors, 0x1B016F)
GUEST_EXTERN(EngVec3NormalizeFast, 0x1AFD7D)
GUEST_EXTERN(EngVec3NormalizeFastBody, 0x1AFD87)
GUEST_EXTERN(EngVec3Normalize, 0x1AFE34)
GUEST_EXTERN(EngVec3NormalizeBody, 0x1AFE3E)
GUEST_EXTERN(EngVec3Length, 0x1AFF4C)
GUEST_EXTERN(EngVec3LengthBody, 0x1AFF56)
GUEST_EXTERN(EngVec2Length, 0x1AFFD5)
GUEST_EXTERN(EngVec2LengthBody, 0x1AFFDF)
GUEST_EXTERN(EngVec2Normalize, 0x1B0050)
GUEST_EXTERN(EngVec2NormalizeBody, 0x1B005A)
GUEST_EXTERN(EngVectorModuleClose, 0x1B0193)

namespace {
// The arrays are 4096 bytes apart, well over the 768 bytes that the largest test needs for 64
// records of 12 bytes.
constexpr GuestVa kPoints = kScratch + 0x1000, kOutArray = kScratch + 0x2000, kFake = 0x1C7300;
constexpr EngError kZeroLength{1, 0x19};
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Matrix rows with a NaN in every row's fourth float: the transforms never read it.
void put_transform(const Rows& rows) {
    // A NaN spreads through any sum it enters, so a stray read of a fourth float would show in the
    // results.
    put_matrix(kM, rows, f32_bits(kNaN), f32_bits(kNaN));
}

void put_points(GuestVa va, const std::vector<std::array<float, 3>>& pts) {
    for (size_t i = 0; i < pts.size(); ++i) put_vec(va + 12 * static_cast<uint32_t>(i), pts[i][0], pts[i][1], pts[i][2]);
}

// The default point transform's arithmetic: each partial sum kept as a float.
std::array<float, 3> reference_point(const std::array<float, 3>& p, const Rows& m, bool point, bool single) {
    // Rounds each operation to float when single precision is set. Otherwise it passes the double
    // on: a product of two floats fits exactly into a double, so only the sums are rounded before
    // the store.
    auto r = [single](double v) { return single ? static_cast<double>(static_cast<float>(v)) : v; };
    std::array<float, 3> o{};
    for (unsigned j = 0; j < 3; ++j) {
        float a = static_cast<float>(r(double(p[0]) * m[0][j]));
        a = static_cast<float>(r(r(double(p[1]) * m[1][j]) + a));
        const double s = r(r(double(p[2]) * m[2][j]) + a);
        // A point's sum is cut to float once more before the translation row is added, while a
        // direction ends with that cast and ignores row 3.
        o[j] = point ? static_cast<float>(r(static_cast<float>(s) + double(m[3][j]))) : static_cast<float>(s);
    }
    return o;
}

TEST_F(MatrixTest, TransformsKeepFloatPartialSumsUnderBothPrecisions) {
    const Rows m{{{0.3f, 1.7f, -2.1f}, {1e-3f, 0.77f, 3.3f}, {5.5f, -0.01f, 0.9f}, {100.1f, -7.7f, 0.3f}}};
    const std::vector<std::array<float, 3>> pts{{1.1f, 2.2f, 3.3f}, {-0.7f, 1e5f, 0.25f}, {3e-3f, -9.9f, 7.0f}};
    put_transform(m);
    // The two control words differ in the x87's precision field: 0x027F selects double and 0x007F
    // single.
    for (uint16_t control : {uint16_t{0x027F}, uint16_t{0x007F}}) {
        cpu.x87_control = control;
        for (bool point : {true, false}) {
            // Written anew on each pass, because the in-place call below overwrites them.
            put_points(kPoints, pts);
            const GuestVa fn = point ? gva::EngTransformPointsDefault : gva::EngTransformVectorsDefault;
            EXPECT_EQ(call_guest(fn, {kOutArray, kPoints, 3, kM}), kOutArray);
            for (uint32_t i = 0; i < 3; ++i)
                EXPECT_EQ(get_vec(kOutArray + 12 * i), reference_point(pts[i], m, point, control == 0x007F))
                    << "point " << point << " record " << i << " control " << std::hex << control;
            // In place.
            EXPECT_EQ(call_guest(fn, {kPoints, kPoints, 3, kM}), kPoints);
            // Equal results in place show that a record's three inputs are read before its first
            // output is stored.
            for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(get_vec(kPoints + 12 * i), get_vec(kOutArray + 12 * i));
        }
    }
}

// The transforms' steps on the host's own x87 under single precision, each partial sum kept in
// a float local as the transforms keep it: x m[c] + y m[4 + c], then (points) + z m[8 + c]; a
// point's component is then m[12 + c] + that, a direction's z m[8 + c] + the first.
struct X87Single {
    uint16_t old;
    // Saves the control word before changing it, so that the destructor can put it back. The
    // static helpers round as intended only while such an object is alive.
    X87Single() {
        const uint16_t single = 0x007F;
        asm volatile("fnstcw %0" : "=m"(old));
        asm volatile("fldcw %0" : : "m"(single));
    }
    ~X87Single() { asm volatile("fldcw %0" : : "m"(old)); }
    // The control word narrows the mantissa but not the register's exponent range. A product such
    // as 1e30 times 1e30 therefore stays finite at 1e60 until the store turns the sum into a
    // float, which plain float arithmetic would not reproduce.
    static float times_plus(float a, float b, float c) {  // a b + c
        float r;
        asm volatile("flds %1\n\tfmuls %2\n\tfadds %3\n\tfstps %0" : "=m"(r) : "m"(a), "m"(b), "m"(c));
        return r;
    }
    // Used for the x product, which is stored as a float on its own before the y product is added.
    static float times(float a, float b) {
        float r;
        asm volatile("flds %1\n\tfmuls %2\n\tfstps %0" : "=m"(r) : "m"(a), "m"(b));
        return r;
    }
    static float plus(float a, float b) {
        float r;
        asm volatile("flds %1\n\tfadds %2\n\tfstps %0" : "=m"(r) : "m"(a), "m"(b));
        return r;
    }
};

// Under single precision the transforms' records are the x87's bit for bit, also where products
// or partial sums leave the single range, in place, and where the records written run over the
// matrix (later records then read what earlier ones wrote).
TEST_F(MatrixTest, SinglePrecisionTransformsAreTheX87sAtTheEdgesOfTheRange) {
    // Products of these leave the float range at both ends, 1e-60 and 1e60, and 1e-40 is itself a
    // denormal float.
    const float tiny = 1e-30f, huge = 1e30f, den = 1e-40f;
    const std::vector<std::array<float, 3>> pts{{1.1f, 2.2f, 3.3f}, {0, -0.0f, 0},  {tiny, 1e-20f, -tiny},
                                                {huge, -huge, 1e20f}, {kNaN, 1, 2}, {den, -den, 1},
                                                {2e-23f, 2e-23f, 0},  {-0.7f, 1e5f, 0.25f}};
    const Rows matrices[] = {
        {{{0.3f, 1.7f, -2.1f}, {1e-3f, 0.77f, 3.3f}, {5.5f, -0.01f, 0.9f}, {100.1f, -7.7f, 0.3f}}},
        {{{2e-23f, tiny, 0}, {2e-23f, 1e-20f, 1}, {huge, 0, -0.0f}, {0, -0.0f, den}}},
    };
    cpu.x87_control = 0x007F;
    const uint32_t n = static_cast<uint32_t>(pts.size());
    for (const Rows& m : matrices)
        for (bool point : {true, false})
            for (GuestVa out : {kOutArray, kPoints, kM - 24}) {
                const GuestVa fn = point ? gva::EngTransformPointsDefault : gva::EngTransformVectorsDefault;
                // Both are rewritten for each pass, since an earlier one may have put its output
                // over the points or the matrix.
                put_points(kPoints, pts);
                put_transform(m);
                // The reference on a host copy of [kM - 24, kOutArray + 12 n), record by record.
                const GuestVa lo = kM - 24;
                // The copy starts 24 bytes before the matrix and must reach past the last output
                // record, so it covers every output address tried. This relies on kM lying below
                // kPoints and kOutArray.
                std::vector<float> mem((kOutArray + 12 * n - lo) / 4);
                for (uint32_t w = 0; w < mem.size(); ++w) mem[w] = loadf32(lo + 4 * w);
                // Turns a guest address into a place in the copy; kM itself is word 6.
                auto host = [&](GuestVa va) { return &mem[(va - lo) / 4]; };
                // In the transforms' order: the partial sums from the record and the matrix as
                // they are, then each component stored before the next reads the matrix.
                const X87Single x87;
                for (uint32_t i = 0; i < n; ++i) {
                    // Taken as a copy, because with out equal to kPoints the stores below replace
                    // this very record.
                    const float p[3] = {host(kPoints + 12 * i)[0], host(kPoints + 12 * i)[1], host(kPoints + 12 * i)[2]};
                    // Points into the copy of guest memory instead of saving the matrix, so cells
                    // overwritten by earlier records are seen. With out at kM - 24, records 0 and
                    // 1 end just before the matrix and record 2 replaces its first three cells.
                    const float* mm = host(kM);
                    float a[3];
                    for (unsigned c = 0; c < 3; ++c) a[c] = X87Single::times_plus(p[1], mm[4 + c], X87Single::times(p[0], mm[c]));
                    if (point)
                        for (unsigned c = 0; c < 3; ++c) a[c] = X87Single::times_plus(p[2], mm[8 + c], a[c]);
                    // The matrix is read again for each component, which matters when the output
                    // covers it. With out at kM - 24, record 5 of a direction run stores its first
                    // component in cell 9, and its second component then reads cell 8 + 1.
                    for (unsigned c = 0; c < 3; ++c)
                        host(out + 12 * i)[c] = point ? X87Single::plus(host(kM)[12 + c], a[c])
                                                      : X87Single::times_plus(p[2], host(kM)[8 + c], a[c]);
                }
                EXPECT_EQ(call_guest(fn, {out, kPoints, n, kM}), out);
                // Compares the whole range, so stray writes to the points or the matrix fail too.
                // Bit patterns are used because a NaN never equals itself and 0 equals -0.
                for (uint32_t w = 0; w < mem.size(); ++w)
                    ASSERT_EQ(load32(lo + 4 * w), f32_bits(mem[w]))
                        << "word " << w << " point " << point << " out " << std::hex << out << " m " << m[0][0];
            }
}

// Records and matrices of magnitudes about the bounds within which the transforms skip their
// range tests (2^-40 to 2^40), zeros among them, and some far outside: still the x87's records.
TEST_F(MatrixTest, SinglePrecisionTransformsAreTheX87sAboutTheBoundsOfTheUntestedForm) {
    // A fixed seed gives the same inputs on every run, so a reported round and record can be
    // reproduced.
    std::mt19937 rng(4041);
    auto value = [&] { return value_about_modest_bounds(rng); };
    cpu.x87_control = 0x007F;
    constexpr uint32_t n = 64;
    // Every third round, 20 of the 60, draws its matrix cells as 1.000 to 1.999 times a power from
    // 2^-10 to 2^9, far inside the bounds.
    for (int round = 0; round < 60; ++round) {
        Rows m;
        // Now and then a matrix whose every cell passes, so that only the records decide.
        for (auto& row : m)
            for (float& c : row) c = round % 3 == 0 ? std::ldexp(1.0f + static_cast<float>(rng() % 1000) / 1000, static_cast<int>(rng() % 20) - 10) : value();
        std::vector<std::array<float, 3>> pts(n);
        for (auto& p : pts)
            for (float& c : p) c = value();
        put_transform(m);
        for (bool point : {true, false}) {
            put_points(kPoints, pts);
            const GuestVa fn = point ? gva::EngTransformPointsDefault : gva::EngTransformVectorsDefault;
            EXPECT_EQ(call_guest(fn, {kOutArray, kPoints, n, kM}), kOutArray);
            const X87Single x87;
            for (uint32_t i = 0; i < n; ++i) {
                // The output never overlaps the input here, so the reference can use the host's
                // own points and matrix instead of a copy of guest memory.
                const float* p = pts[i].data();
                for (unsigned c = 0; c < 3; ++c) {
                    float a = X87Single::times_plus(p[1], m[1][c], X87Single::times(p[0], m[0][c]));
                    a = point ? X87Single::plus(m[3][c], X87Single::times_plus(p[2], m[2][c], a))
                              : X87Single::times_plus(p[2], m[2][c], a);
                    ASSERT_EQ(load32(kOutArray + 12 * i + 4 * c), f32_bits(a))
                        << "round " << round << " record " << i << " component " << c << " point " << point;
                }
            }
        }
    }
}

TEST_F(MatrixTest, TransformCountsOfZeroAndBelowTouchNothing) {
    put_transform({{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}}});
    put_points(kPoints, {{1, 1, 1}, {2, 2, 2}});
    // The count is taken as signed: 0xFFFFFFFF is -1 and 0x80000000 the lowest value, and both
    // must end the call before the first record.
    for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        put_vec(kOutArray, 9, 9, 9);
        EXPECT_EQ(call_guest(gva::EngTransformPointsDefault, {kOutArray, kPoints, count, kM}), kOutArray);
        EXPECT_EQ(get_vec(kOutArray), (std::array<float, 3>{9, 9, 9}));
    }
    // Marks the second output record, so that a loop running one record too far would be noticed.
    put_vec(kOutArray + 12, 9, 9, 9);
    call_guest(gva::EngTransformPointsDefault, {kOutArray, kPoints, 1, kM});
    // The matrix is the identity with translation (1, 2, 3), so (1, 1, 1) becomes (2, 3, 4); the
    // direction below stays (1, 1, 1).
    EXPECT_EQ(get_vec(kOutArray), (std::array<float, 3>{2, 3, 4}));
    EXPECT_EQ(get_vec(kOutArray + 12), (std::array<float, 3>{9, 9, 9})) << "one record only";
    call_guest(gva::EngTransformVectorsDefault, {kOutArray, kPoints, 1, kM});
    EXPECT_EQ(get_vec(kOutArray), (std::array<float, 3>{1, 1, 1}));
}

TEST_F(MatrixTest, ReplacedTransformsLastUntilTheNextOpen) {
    uint32_t args[4] = {};
    ScopedFake fake(kFake, [&] {
        for (unsigned i = 0; i < 4; ++i) args[i] = stack_arg32(i);
        // Differs from the output address that the default transforms answer, so getting it back
        // shows that the entry hands on the fake's own result.
        answer_eax(0x1234);
        ret();
    });
    // Two neighbouring words hold the functions in use, first the one for points and then the one
    // for vectors.
    const GuestVa slots = kGlobals + kVectorPart + 8;
    EXPECT_EQ(load32(slots), gva::EngTransformPointsDefault);
    EXPECT_EQ(load32(slots + 4), gva::EngTransformVectorsDefault);
    EXPECT_EQ(call_guest(gva::EngSetTransformFunctions, {kFake, 0}), 1u);
    EXPECT_EQ(load32(slots), kFake);
    EXPECT_EQ(load32(slots + 4), gva::EngTransformVectorsDefault);
    EXPECT_EQ(call_guest(gva::EngTransformPoints, {kOutArray, kPoints, 7, kM}), 0x1234u);
    EXPECT_EQ(args[0], kOutArray);
    EXPECT_EQ(args[1], kPoints);
    EXPECT_EQ(args[2], 7u);
    EXPECT_EQ(args[3], kM);
    call_guest(gva::EngSetTransformFunctions, {0, kFake});
    EXPECT_EQ(call_guest(gva::EngTransformVectors, {kOutArray, kPoints, 7, kM}), 0x1234u);
    EXPECT_EQ(fake.calls(), 2u);

    EXPECT_EQ(call_guest(gva::EngVectorModuleClose, {kGlobals, kVectorPart, 16}), kGlobals);
    EXPECT_EQ(load32(slots + 4), kFake) << "close leaves the part";
    EXPECT_EQ(load32(0x3BD86C), 0u);
    // Opening writes the defaults over the fake that close left in the slot.
    call_guest(gva::EngVectorModuleOpen, {kGlobals, kVectorPart, 16});
    EXPECT_EQ(load32(slots), gva::EngTransformPointsDefault);
    EXPECT_EQ(load32(slots + 4), gva::EngTransformVectorsDefault);
}

TEST_F(MatrixTest, NormalizeReturnsTheExactLengthAndScalesByTheEstimate) {
    put_vec(kV, 3, 4, 0);
    // The length of (3, 4, 0) must be exactly 5, while the components, 0.6 and 0.8 in theory, come
    // from an estimated reciprocal and are only held to a relative error of kEstimate.
    EXPECT_EQ(call_guest_f(gva::EngVec3Normalize, {kW, kV}), 5.0);
    const auto n = get_vec(kW);
    EXPECT_NEAR(n[0] / 0.6, 1.0, kEstimate);
    EXPECT_NEAR(n[1] / 0.8, 1.0, kEstimate);
    EXPECT_EQ(n[2], 0.0f);
    EXPECT_EQ(pending_error(), kNoError);
    EXPECT_EQ(call_guest_f(gva::EngVec3Length, {kV}), 5.0);
    EXPECT_EQ(call_guest_f(gva::EngVec2Length, {kV}), 5.0);
    EXPECT_EQ(call_guest_f(gva::EngVec2Normalize, {kX, kV}), 5.0);
    EXPECT_NEAR(guest_load<float>(kX + 4) / 0.8, 1.0, kEstimate);
    // The fast form returns the reciprocal of the length, about 0.2, so the product with 5 is near
    // 1. It runs last because it overwrites kV, which the calls above still need.
    const double r = call_guest_f(gva::EngVec3NormalizeFast, {kV, kV});
    EXPECT_NEAR(r * 5, 1.0, kEstimate);
    EXPECT_EQ(get_vec(kV), n) << "in place, the same estimate";
}

TEST_F(MatrixTest, ZeroVectorsNormaliseToZero) {
    const struct {
        GuestVa fn;
        unsigned dims;
        bool reports;
    } cases[] = {
        {gva::EngVec3Normalize, 3, true},
        {gva::EngVec2Normalize, 2, true},
        {gva::EngVec3NormalizeFast, 3, false},
    };
    for (const auto& c : cases) {
        put_vec(kV, 0, -0.0f, 0);
        // The nines show how far a routine writes: the two-component form must leave the third
        // float at 9.
        put_vec(kW, 9, 9, 9);
        const double result = call_guest_f(c.fn, {kW, kV});
        const auto n = get_vec(kW);
        for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(n[i], i < c.dims ? 0.0f : 9.0f) << i;
        // As it returns a reciprocal, the fast form answers infinity for length zero, where the
        // others answer 0.
        if (c.fn == gva::EngVec3NormalizeFast)
            EXPECT_TRUE(std::isinf(result));
        else
            EXPECT_EQ(result, 0.0);
        // Taking the error also clears it, so one case cannot pass its error on to the next.
        EXPECT_EQ(take_error(), c.reports ? kZeroLength : kNoError);
    }
    // The error is kept once.
    put_vec(kV, 0, 0, 0);
    call_guest_f(gva::EngVec3Normalize, {kW, kV});
    call_guest_f(gva::EngVec3Normalize, {kW, kV});
    EXPECT_EQ(take_error(), kZeroLength);
    EXPECT_EQ(take_error(), kNoError);
}

TEST_F(MatrixTest, NaNVectorsRecordNothing) {
    put_vec(kV, kNaN, 1, 2);
    // A NaN length does not compare equal to zero, so no zero-length error is raised and the NaN
    // reaches both the answer and the output.
    EXPECT_TRUE(std::isnan(call_guest_f(gva::EngVec3Normalize, {kW, kV})));
    EXPECT_TRUE(std::isnan(guest_load<float>(kW)));
    EXPECT_TRUE(std::isnan(call_guest_f(gva::EngVec2Normalize, {kW, kV})));
    EXPECT_EQ(pending_error(), kNoError);
}

TEST_F(MatrixTest, AlignedEntriesContinueIntoTheirBodies) {
    // The two tables must keep the same order, as index i pairs an entry with its body. Each body
    // begins 10 bytes after its entry.
    const GuestVa bodies[] = {gva::EngVec3NormalizeFastBody, gva::EngVec3NormalizeBody, gva::EngVec3LengthBody,
                              gva::EngVec2LengthBody, gva::EngVec2NormalizeBody};
    const GuestVa entries[] = {gva::EngVec3NormalizeFast, gva::EngVec3Normalize, gva::EngVec3Length,
                               gva::EngVec2Length, gva::EngVec2Normalize};
    put_vec(kV, 1, 2, 2);
    for (unsigned i = 0; i < 5; ++i) {
        uint32_t esp_mod = 0;
        GuestVa first = 0;
        ScopedFake body(bodies[i], [&] {
            // Noted before frame_enter changes the stack pointer.
            esp_mod = cpu.esp % 16;
            first = aligned_arg32(0);
            frame_enter();
            // The answer travels on the x87 stack, so the 7 must still be there once the aligned
            // frame has been undone and control is back at the caller.
            fld(7.0);
            aligned_frame_leave();
        });
        EXPECT_EQ(call_guest_f(entries[i], {kV, kW}), 7.0) << i;
        // With a remainder of 4, one more 4-byte push brings the stack to a 16-byte boundary.
        EXPECT_EQ(esp_mod, 4u) << i;
        EXPECT_EQ(first, kV) << i;
    }
}
}  // namespace
