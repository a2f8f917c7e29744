/*
 * Runs guest geometry routines on small point sets and checks what they leave in guest memory:
 * mean, covariance, eigenvectors, oriented box, bounding sphere, capsule and ordered quadratic
 * roots. A test writes points at kPoints, calls a routine by its guest address and reads the
 * result records back as floats or as raw bits. Many tests repeat under both x87 precision
 * settings, because rounding of intermediate values changes the result bits. Two of them replay
 * the arithmetic on the host with the same rounding and demand identical bits. Tests that reach
 * the allocator put a CountingHeap in place first, which also lets them refuse a block.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/title/math/geom_fixture.h"
#include "title/math/geometry.h"

GUEST_EXTERN(Mat3SymEigen, 0x06B09D)
GUEST_EXTERN(PointsBoundingCapsule, 0x0698FC)
GUEST_EXTERN(PointsBoundingSphere, 0x06A745)
GUEST_EXTERN(PointsCovariance, 0x06AD54)
GUEST_EXTERN(PointsMaxDistance, 0x06CB07)
GUEST_EXTERN(PointsMean, 0x06AC94)
GUEST_EXTERN(PointsOrientedBox, 0x0690DE)
GUEST_EXTERN(SolveQuadraticOrdered, 0x06A691)
GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(TitleAlloc, 0x073D96)
GUEST_EXTERN(TitleFree, 0x073E11)

namespace {
constexpr uint16_t kPrecisions[] = {kPcSingle, kPcDouble};
constexpr GuestVa kPoints = 0x00410000, kOut = kRecOut, kValues = kRecA, kVectors = kRecB, kMatrix = kRecC;
// Lies 0x70000 bytes above kPoints, so point sets of up to 28672 slots of 16 bytes stay clear of
// the blocks handed out here.
constexpr GuestVa kHeap = 0x00480000;
// As a float this is a NaN, which compares unequal even to itself, so an untouched word has to be
// checked through its bits and not as a float.
constexpr uint32_t kMark = 0x7FC0BEEFu;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Guest addresses of constants the routines read; SetUp gives each its value. The bit-exact solver
// test passes the values of kNeg and kThr to its host model again as plain numbers, so a change to
// either must be made in both places.
constexpr GuestVa kNeg = 0x23122C, kThr = 0x231398, kSphereWindow = 0x2311E4, kSphereStep = 0x231238,
                  kAxisFactor = 0x231214;

// A title heap at fixed addresses that counts its blocks and can refuse: blocks are handed out
// upwards from kHeap, each call's six argument words kept.
class CountingHeap {
public:
    CountingHeap()
        : alloc_(gva::TitleAlloc,
                 [this] {
                     // At entry to the fake, esp points at the return address, so the first
                     // argument is at esp + 4 and the sixth at esp + 24.
                     std::vector<uint32_t> args;
                     for (unsigned i = 0; i < 6; ++i) args.push_back(load32(cpu.esp + 4 + 4 * i));
                     allocs.push_back(args);
                     // The current call is already in allocs, so its size is the call's index plus
                     // one. With refuse_from = 1 the first call sees 1 > 1 and is served, the
                     // second sees 2 > 1 and is refused. Clearing allocs restarts this count.
                     if (refuse_from >= 0 && allocs.size() > static_cast<size_t>(refuse_from)) {
                         answer_eax(0);
                     } else {
                         answer_eax(next_);
                         given.push_back(next_);
                         // Takes the second argument as the byte size and rounds it up to 16: a
                         // 4-byte request moves next_ by 16. Freed blocks are not handed out
                         // again, so addresses keep rising even after a test clears the logs.
                         next_ += (args[1] + 15) & ~15u;
                     }
                     ret();
                 }),
          free_(gva::TitleFree, [this] {
              frees.push_back(load32(cpu.esp + 4));
              ret();
          }) {}
    std::vector<std::vector<uint32_t>> allocs;
    std::vector<GuestVa> given, frees;
    int refuse_from = -1;  // calls from this index on answer 0

private:
    GuestVa next_ = kHeap;
    // Declared last on purpose: members are built in order and destroyed in reverse, so the fakes
    // go in after the logs they write to exist and come out before those are destroyed. The
    // lambdas hold this, so the object must stay where it was built.
    ScopedFake alloc_, free_;
};

// Fixture that sets the constants and knows the guest layouts: points, vectors and matrix rows
// take 16-byte slots with three floats in use, and the tests also check what happens to the fourth
// word.
class VolumesTest : public GeomTest {
protected:
    void SetUp() override {
        GeomTest::SetUp();
        set_k(kNeg, 100.0f);
        set_k(kThr, 45.0f);
        set_k(kSphereWindow, 0.05f);
        set_k(kSphereStep, 0.1f);
        set_k(kAxisFactor, -2.0f);
    }
    // Points in 16-byte slots; the fourth float of slot i is 1000 + i.
    static void put_points(const std::vector<Vec3f>& p) {
        // The distinct fourth floats show whether a routine that copies or moves points disturbs
        // the word behind x, y and z.
        for (unsigned i = 0; i < p.size(); ++i) {
            put_point(kPoints + 16 * i, p[i]);
            storef32(kPoints + 16 * i + 12, 1000.0f + i);
        }
    }
    static void mark(GuestVa va, unsigned words) {
        for (unsigned i = 0; i < words; ++i) store32(va + 4 * i, kMark);
    }
    static Vec3f vec(GuestVa va) { return {f(va), f(va + 4), f(va + 8)}; }
    // Takes nine floats row by row and spreads them over 16-byte rows: element 5 is row 1, column
    // 2, and lands at kMatrix + 24. The fourth word of each row keeps what it held.
    static void put_matrix(const std::array<float, 9>& m) {
        for (unsigned i = 0; i < 9; ++i) storef32(kMatrix + 16 * (i / 3) + 4 * (i % 3), m[i]);
    }
    static uint32_t count_arg(size_t n) { return static_cast<uint32_t>(n); }
};

// The covariance divides by the count, not by the count less one. For (0, 0, 0) and (2, 2, 0) the
// mean of x is 1 and the mean of its squares is 4 / 2 = 2, so the variance is 2 - 1 = 1; dividing
// by one less would give 2.
TEST_F(VolumesTest, MeanAndCovarianceByTheMomentFormula) {
    const struct {
        std::vector<Vec3f> points;
        Vec3f mean;
        std::array<float, 9> cov;
    } cases[] = {
        {{{1, 0, 0}, {-1, 0, 0}}, {0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{{0, 0, 0}, {2, 2, 0}}, {1, 1, 0}, {1, 1, 0, 1, 1, 0, 0, 0, 0}},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const auto& c : cases) {
            put_points(c.points);
            EXPECT_EQ(call_guest(gva::PointsMean, {kOut, kPoints, count_arg(c.points.size())}), kOut);
            EXPECT_EQ(vec(kOut), c.mean);
            // Fills a whole 4x4 block beforehand, so that the check on words 3, 7, 11 and 12 to 15
            // proves the covariance writes just the 3x3 part.
            mark(kOut, 16);
            call_guest(gva::PointsCovariance, {kOut, kPoints, count_arg(c.points.size())});
            for (unsigned i = 0; i < 9; ++i) EXPECT_EQ(f(kOut + 16 * (i / 3) + 4 * (i % 3)), c.cov[i]) << i;
            for (unsigned w : {3u, 7u, 11u, 12u, 13u, 14u, 15u}) EXPECT_EQ(bits(kOut + 4 * w), kMark) << w;
        }
    }
    // Count 0: NaN everywhere.
    call_guest(gva::PointsMean, {kOut, kPoints, 0});
    for (float x : vec(kOut)) EXPECT_TRUE(std::isnan(x));
    call_guest(gva::PointsCovariance, {kOut, kPoints, 0});
    for (unsigned i = 0; i < 9; ++i) EXPECT_TRUE(std::isnan(f(kOut + 16 * (i / 3) + 4 * (i % 3)))) << i;
}

// Raw moments in singles: a far cluster keeps the cancellation, bit for bit.
TEST_F(VolumesTest, CovarianceOfAFarClusterCarriesTheCancellation) {
    // The mean of the squared x values is near 1001500, where neighbouring singles are 0.0625
    // apart, more than the true variance of 1/24. Subtracting the squared mean therefore leaves
    // mostly rounding error, and any change in the order or precision of the sums shows up in the
    // bits.
    const std::vector<Vec3f> points = {{1000.5f, -2000.25f, 3000}, {1000.75f, -2000, 3000.5f}, {1001, -2000.5f, 2999.75f}};
    put_points(points);
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        call_guest(gva::PointsCovariance, {kOut, kPoints, 3});
        const bool single = pc == kPcSingle;
        // r rounds the result of one operation as the precision control does, s rounds a value
        // stored to memory as a float. Under double precision a product and the addition after it
        // stay unrounded to single until the store, so the two must not be merged.
        auto r = [&](double v) { return single ? round_to_single(v) : v; };
        auto s = [](double v) { return static_cast<float>(v); };
        const float inv = s(r(1.0 / 3));
        float sum[3] = {0, 0, 0}, sq[3] = {0, 0, 0}, cr[3] = {0, 0, 0};
        for (const Vec3f& p : points) {
            for (unsigned k = 0; k < 3; ++k) sum[k] = s(r(double(sum[k]) + p[k]));
            for (unsigned k = 0; k < 3; ++k) sq[k] = s(r(sq[k] + r(double(p[k]) * p[k])));
            cr[0] = s(r(cr[0] + r(double(p[0]) * p[1])));
            cr[1] = s(r(cr[1] + r(double(p[0]) * p[2])));
            cr[2] = s(r(cr[2] + r(double(p[1]) * p[2])));
        }
        float m[3];
        for (unsigned k = 0; k < 3; ++k) m[k] = s(r(double(sum[k]) * inv)), sq[k] = s(r(double(sq[k]) * inv));
        for (unsigned k = 0; k < 3; ++k) cr[k] = s(r(double(cr[k]) * inv));
        // Only the upper triangle is worked out; entries 3, 6 and 7 are not read. The loop below
        // checks each upper entry at its own place and at the mirrored one, so entry 5 is compared
        // at row 1, column 2 and at row 2, column 1.
        const float want[9] = {s(r(sq[0] - r(double(m[0]) * m[0]))), s(r(cr[0] - r(double(m[0]) * m[1]))),
                               s(r(cr[1] - r(double(m[0]) * m[2]))), 0, s(r(sq[1] - r(double(m[1]) * m[1]))),
                               s(r(cr[2] - r(double(m[1]) * m[2]))), 0, 0, s(r(sq[2] - r(double(m[2]) * m[2])))};
        for (unsigned i : {0u, 1u, 2u, 4u, 5u, 8u}) {
            const unsigned row = i / 3, col = i % 3;
            EXPECT_EQ(bits(kOut + 16 * row + 4 * col), f32_bits(want[i])) << i;
            EXPECT_EQ(bits(kOut + 16 * col + 4 * row), f32_bits(want[i])) << i << " mirrored";
        }
        EXPECT_NE(f(kOut), 1.0f / 24) << "a centred sum would give 1/24";
    }
}

TEST_F(VolumesTest, EigenSolverCases) {
    const struct {
        const char* what;
        std::array<float, 9> m;
        Vec3f values;
        // Kept as bits because -0.0f equals 0.0f as a float, and the sign of a zero shows whether
        // column 0 was negated. For diag(1, 2, 3) sorting gives the columns z, y, x; z cross y is
        // -x, so the first column is flipped and its zeros become 0x80000000.
        std::array<uint32_t, 9> rows;  // V as bits, rows 0 to 2
    } exact[] = {
        {"diag(1, 3, 2)", {1, 0, 0, 0, 3, 0, 0, 0, 2}, {3, 2, 1}, {0, 0, 0x3F800000, 0x3F800000, 0, 0, 0, 0x3F800000, 0}},
        {"diag(1, 2, 3)", {1, 0, 0, 0, 2, 0, 0, 0, 3}, {3, 2, 1},
         {0x80000000, 0, 0x3F800000, 0x80000000, 0x3F800000, 0, 0xBF800000, 0, 0}},
        {"2 I", {2, 0, 0, 0, 2, 0, 0, 0, 2}, {2, 2, 2}, {0, 0x3F800000, 0, 0, 0, 0x3F800000, 0x3F800000, 0, 0}},
        {"the lower triangle ignored", {1, 0, 0, 7, 3, 0, -5, 9, 2}, {3, 2, 1},
         {0, 0, 0x3F800000, 0x3F800000, 0, 0, 0, 0x3F800000, 0}},
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const auto& c : exact) {
            put_matrix(c.m);
            mark(kValues, 4);
            mark(kVectors, 16);
            call_guest_v(gva::Mat3SymEigen, {kValues, kVectors, kMatrix});
            EXPECT_EQ(vec(kValues), c.values) << c.what;
            // The values leave their fourth word alone, while the vectors are written as a full
            // 4x4 matrix: zeros in the fourth row and column, and 1 in the last word at offset 60.
            EXPECT_EQ(bits(kValues + 12), kMark) << c.what;
            for (unsigned i = 0; i < 9; ++i) EXPECT_EQ(bits(kVectors + 16 * (i / 3) + 4 * (i % 3)), c.rows[i]) << c.what << " " << i;
            for (unsigned w : {3u, 7u, 11u, 12u, 13u, 14u}) EXPECT_EQ(bits(kVectors + 4 * w), 0u) << c.what;
            EXPECT_EQ(f(kVectors + 60), 1.0f) << c.what;
        }
        // One rotation of the pair (0, 1), then the tie of the two ones moves z to column 1.
        put_matrix({2, 1, 0, 1, 2, 0, 0, 0, 1});
        // With exact roots, equal diagonal entries give theta = 0 and t = 1, so the diagonal (2,
        // 2, 1) becomes (1, 3, 1). Sorting brings 3 to the front, and the tie then puts the z
        // column second. The tolerance of 1e-3 allows for the fast roots.
        call_guest_v(gva::Mat3SymEigen, {kValues, kVectors, kMatrix});
        const Vec3f values = vec(kValues);
        EXPECT_NEAR(values[0], 3, 1e-3);
        EXPECT_NEAR(values[1], 1, 1e-3);
        EXPECT_NEAR(values[2], 1, 1e-3);
        const float r = 0.70710678f;
        const float want[9] = {r, 0, r, r, 0, -r, 0, 1, 0};
        for (unsigned i = 0; i < 9; ++i) EXPECT_NEAR(f(kVectors + 16 * (i / 3) + 4 * (i % 3)), want[i], 1e-3) << i;
        // All NaN: no rotation, the NaN diagonal and the identity.
        put_matrix({kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN});
        call_guest_v(gva::Mat3SymEigen, {kValues, kVectors, kMatrix});
        for (float x : vec(kValues)) EXPECT_TRUE(std::isnan(x));
        for (unsigned i = 0; i < 9; ++i)
            EXPECT_EQ(f(kVectors + 16 * (i / 3) + 4 * (i % 3)), i % 4 == 0 ? 1.0f : 0.0f) << i;
    }
}

// Random covariance matrices: the columns are orthonormal eigenvectors (to the fast roots'
// accuracy), the values decrease and no call runs more than 40 sweeps (at most 120 pair visits
// reach AbsF three times each, plus the sums).
TEST_F(VolumesTest, EigenSolverOnRandomCovariances) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-3, 3);
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (int n = 0; n < 300; ++n) {
            std::vector<Vec3f> pts;
            for (int i = 0; i < 6; ++i) pts.push_back({u(rng), u(rng) * 0.5f, u(rng) * 0.25f});
            put_points(pts);
            call_guest(gva::PointsCovariance, {kMatrix, kPoints, 6});
            // Installed after the covariance call and anew for each matrix, so the count covers a
            // single run of the solver. The limit below works out at 120 + 720 = 840 calls.
            CallRecorder abs(gva::AbsF, 1);
            call_guest_v(gva::Mat3SymEigen, {kValues, kVectors, kMatrix});
            EXPECT_LE(abs.count(), 40u * 3 + 40u * 3 * 6);
            const Vec3f d = vec(kValues);
            EXPECT_GE(d[0], d[1]);
            EXPECT_GE(d[1], d[2]);
            for (unsigned k = 0; k < 3; ++k) {
                // |C v - d v| small against the matrix's size.
                double cv[3] = {0, 0, 0};
                for (unsigned r = 0; r < 3; ++r)
                    for (unsigned c = 0; c < 3; ++c)
                        cv[r] += double(f(kMatrix + 16 * r + 4 * c)) * f(kVectors + 16 * c + 4 * k);
                // The tolerance grows with the largest value, d[0], and the added 1 keeps it from
                // shrinking to nothing for a small matrix.
                for (unsigned r = 0; r < 3; ++r)
                    EXPECT_NEAR(cv[r], double(d[k]) * f(kVectors + 16 * r + 4 * k), 2e-3 * (std::fabs(d[0]) + 1))
                        << n << " column " << k;
            }
        }
    }
}

// The solver's steps written out on host floats, each named value a single and each operation
// rounded as the precision control says; the fast roots are the title's own, called here.
struct EigenModel {
    // Must agree with cpu.x87_control at the time of run: r follows this flag, but the fast roots
    // execute as guest code and follow the control word.
    bool single_pc;
    float kneg, kthr;

    double r(double v) const { return single_pc ? round_to_single(v) : v; }
    static float s(double v) { return static_cast<float>(v); }
    static float fast(GuestVa fn, float x) { return static_cast<float>(call_guest_f(fn, {f32_bits(x)})); }

    // Cyclic Jacobi rotations: each sweep visits the three entries above the diagonal and rotates
    // away those that matter. d receives the values in decreasing order and v the eigenvectors as
    // columns, both arrays row by row. Past the copy, only the diagonal and upper triangle of a
    // take part, which is why the solver ignores the lower triangle.
    void run(const float (&m)[9], float (&d)[3], float (&v)[9]) const {
        float a[9], b[3], z[3] = {0, 0, 0};
        for (unsigned i = 0; i < 9; ++i) a[i] = m[i], v[i] = i % 4 == 0 ? 1.0f : 0.0f;
        // b keeps the diagonal as it was when the sweep began, z gathers the changes made during
        // it, and d is the running copy that the rotations use.
        for (unsigned i = 0; i < 3; ++i) b[i] = d[i] = a[4 * i];
        const unsigned pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (int sweep = 0; sweep < 40; ++sweep) {
            float sm = std::fabs(a[1]);
            sm = s(r(double(sm) + std::fabs(a[2])));
            sm = s(r(double(sm) + std::fabs(a[5])));
            if (sm == 0.0f) break;
            // During the first four sweeps small entries are left for later: with entries 1, 0.01
            // and 0 the sum is 1.01 and the threshold 1.01 / 45, about 0.022, so only the first is
            // rotated. From the fifth sweep on, any nonzero entry passes.
            const float tresh = sweep < 4 ? s(r(double(sm) / kthr)) : 0.0f;
            for (const auto& pq : pairs) {
                const unsigned p = pq[0], q = pq[1];
                float& apq = a[3 * p + q];
                const float g = s(r(double(kneg) * std::fabs(apq)));
                // From the sixth sweep on, an entry so small that a hundred times its size does
                // not change either diagonal value is cleared without a rotation. Beside diagonal
                // values of 1, where half a step between singles is about 6e-8, that means entries
                // below about 6e-10. This is what lets the sum reach exactly zero and end the
                // sweeps.
                if (sweep > 4 && s(r(double(g) + std::fabs(d[p]))) == std::fabs(d[p]) &&
                    s(r(double(g) + std::fabs(d[q]))) == std::fabs(d[q])) {
                    apq = 0;
                    continue;
                }
                // Written as a negated comparison so that a NaN entry is skipped as well. An
                // all-NaN matrix thus goes through every sweep without a rotation and keeps the
                // identity as its vectors.
                if (!(std::fabs(apq) > tresh)) continue;
                float h = s(r(double(d[q]) - d[p])), t;
                // When the diagonal gap h dwarfs the entry, theta squared would swamp the 1 under
                // the root, so the limit 1 / (2 theta) = apq / h is used directly.
                if (s(r(double(g) + std::fabs(h))) == std::fabs(h)) {
                    t = s(r(double(apq) / h));
                } else {
                    // t is the tangent of the rotation angle, taken as the smaller root of t * t +
                    // 2 * theta * t - 1 = 0, so its size stays at or below 1 and the turn within
                    // 45 degrees. The sign of theta is put back afterwards; theta = 0 gives t =
                    // +1.
                    const float theta = s(r(r(0.5 * h) / apq));
                    const float root = fast(gva::SqrtFast, s(r(r(double(theta) * theta) + 1.0)));
                    t = s(r(1.0 / r(double(std::fabs(theta)) + root)));
                    if (theta < 0) t = -t;
                }
                const float c = fast(gva::InvSqrtFast, s(r(r(double(t) * t) + 1.0)));
                const float sn = s(r(double(t) * c)), tau = s(r(double(sn) / r(1.0 + c)));
                // From here h is the amount moved between the two diagonal values, t * apq. What
                // d[p] loses d[q] gains, so their sum is kept up to rounding: 2 and 2 with an
                // entry of 1 become 1 and 3.
                h = s(r(double(t) * apq));
                z[p] = s(r(double(z[p]) - h));
                z[q] = s(r(double(z[q]) + h));
                d[p] = s(r(double(d[p]) - h));
                d[q] = s(r(double(d[q]) + h));
                apq = 0;
                // Turns the pair (g, h) into (c * g - s * h, s * g + c * h), written as
                // corrections to the old values through tau, since 1 - s * tau = c. The form
                // matters for the bits. Both old values are read before either is overwritten.
                auto rot = [&](float* x, unsigned i, unsigned j, unsigned k, unsigned l) {
                    const float gg = x[3 * i + j], hh = x[3 * k + l];
                    x[3 * i + j] = s(r(gg - r(double(sn) * r(hh + r(double(gg) * tau)))));
                    x[3 * k + l] = s(r(hh + r(double(sn) * r(gg - r(double(hh) * tau)))));
                };
                // The three loops reach the other entries of rows and columns p and q without
                // leaving the upper triangle. In a 3x3 matrix just one of them runs, once: for the
                // pair (0, 2) it is the middle one with j = 1, which updates a[1] and a[5].
                for (unsigned j = 0; j < p; ++j) rot(a, j, p, j, q);
                for (unsigned j = p + 1; j < q; ++j) rot(a, p, j, j, q);
                for (unsigned j = q + 1; j < 3; ++j) rot(a, p, j, q, j);
                for (unsigned j = 0; j < 3; ++j) rot(v, j, p, j, q);
            }
            // Rebuilds the diagonal from the sweep's starting values and the summed changes, so
            // the rounding of the separate updates in d does not pile up from sweep to sweep.
            for (unsigned i = 0; i < 3; ++i) b[i] = s(r(double(b[i]) + z[i])), d[i] = b[i], z[i] = 0;
        }
        for (unsigned i = 0; i < 2; ++i) {
            unsigned k = i;
            float pv = d[i];
            for (unsigned j = i + 1; j < 3; ++j)
                if (d[j] >= pv) k = j, pv = d[j];
            if (k == i) continue;
            d[k] = d[i];
            d[i] = pv;
            for (unsigned row = 0; row < 3; ++row) std::swap(v[3 * row + i], v[3 * row + k]);
        }
        const float e0[3] = {v[0], v[3], v[6]}, e1[3] = {v[1], v[4], v[7]}, e2[3] = {v[2], v[5], v[8]};
        const float w[3] = {s(r(r(double(e0[1]) * e1[2]) - r(double(e0[2]) * e1[1]))),
                            s(r(r(double(e0[2]) * e1[0]) - r(double(e0[0]) * e1[2]))),
                            s(r(r(double(e0[0]) * e1[1]) - r(double(e0[1]) * e1[0])))};
        bool right_handed = true;
        // The cross product of the first two columns must match the third within 0.001 in each
        // component. If it does not, negating column 0 makes the set right-handed and leaves it a
        // set of eigenvectors.
        for (unsigned k = 0; k < 3; ++k) right_handed = right_handed && std::fabs(r(double(w[k]) - e2[k])) <= 0.001f;
        if (!right_handed)
            for (unsigned row = 0; row < 3; ++row) v[3 * row] = -v[3 * row];
    }
};

// Bit for bit against the steps written out, over covariances of random point sets.
TEST_F(VolumesTest, EigenSolverMatchesItsStepsBitForBit) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-4, 4);
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        const EigenModel model{pc == kPcSingle, 100.0f, 45.0f};
        for (int n = 0; n < 1500; ++n) {
            std::vector<Vec3f> pts;
            for (int i = 0; i < 5; ++i) pts.push_back({u(rng), u(rng) * 0.6f, u(rng) * 0.3f});
            put_points(pts);
            call_guest(gva::PointsCovariance, {kMatrix, kPoints, 5});
            float m[9], d[3], v[9];
            // The model starts from the matrix as it lies in guest memory, so both sides begin
            // with the same bits and a difference can only come from the solver's steps.
            for (unsigned i = 0; i < 9; ++i) m[i] = f(kMatrix + 16 * (i / 3) + 4 * (i % 3));
            call_guest_v(gva::Mat3SymEigen, {kValues, kVectors, kMatrix});
            model.run(m, d, v);
            for (unsigned i = 0; i < 3; ++i) ASSERT_EQ(bits(kValues + 4 * i), f32_bits(d[i])) << n << " value " << i;
            for (unsigned i = 0; i < 9; ++i)
                ASSERT_EQ(bits(kVectors + 16 * (i / 3) + 4 * (i % 3)), f32_bits(v[i])) << n << " vector " << i;
        }
    }
}

TEST_F(VolumesTest, OrientedBoxAroundTheCentredPoints) {
    CountingHeap heap;
    // Marks 32 words, the eight corners of four floats each, before the call.
    auto box = [&](const std::vector<Vec3f>& pts) {
        put_points(pts);
        mark(kOut, 32);
        call_guest_v(gva::PointsOrientedBox, {kOut, kPoints, count_arg(pts.size())});
    };
    auto corner = [](unsigned k) { return vec(kOut + 16 * k); };
    // One point: a cube of edge 0.002 about it.
    box({{5, -2, 7}});
    for (unsigned k = 0; k < 8; ++k) {
        for (unsigned i = 0; i < 3; ++i) EXPECT_NEAR(std::fabs(corner(k)[i] - Vec3f{5, -2, 7}[i]), 0.001, 1e-6) << k;
        EXPECT_EQ(f(kOut + 16 * k + 12), 0.0f);
    }
    ASSERT_EQ(heap.allocs.size(), 1u);
    // The second word is the size asked for: 16 bytes, one slot for the single point. The block
    // must also be given back, as the next check shows.
    EXPECT_EQ(heap.allocs[0], (std::vector<uint32_t>{0, 16, 4, 0x248F2C, 0x248F04, 474}));
    EXPECT_EQ(heap.frees, (std::vector<GuestVa>{kHeap}));

    // A rod along x: 4 long, 0.002 across; the caller's points, fourth floats too, unchanged.
    const std::vector<Vec3f> rod = {{0, 1, 1}, {1, 1, 1}, {4, 1, 1}, {2, 1, 1}};
    box(rod);
    // Takes the words as the call left them, then writes the same input afresh and compares the
    // two, so any change to the caller's points is seen in the bits.
    const std::vector<uint32_t> after = words(kPoints, 16);
    put_points(rod);
    EXPECT_EQ(words(kPoints, 16), after);
    float lo = 1e9f, hi = -1e9f;
    for (unsigned k = 0; k < 8; ++k) {
        // An axis may point either way, so which corner holds the low end is not fixed; the test
        // gathers the extremes over all corners instead of naming them.
        lo = std::min(lo, corner(k)[0]), hi = std::max(hi, corner(k)[0]);
        EXPECT_NEAR(std::fabs(corner(k)[1] - 1), 0.001, 1e-5) << k;
        EXPECT_NEAR(std::fabs(corner(k)[2] - 1), 0.001, 1e-5) << k;
        // Corner k + 4 is corner k moved along axis 2 only.
        if (k < 4) {
            EXPECT_NEAR(corner(k)[0], corner(k + 4)[0], 1e-5) << k;
        }
    }
    EXPECT_NEAR(lo, 0, 1e-4);
    EXPECT_NEAR(hi, 4, 1e-4);

    // A slab in the plane z = 3 keeps both spreads and gets 0.002 across.
    box({{0, 0, 3}, {2, 0, 3}, {2, 1, 3}, {0, 1, 3}});
    for (unsigned k = 0; k < 8; ++k) EXPECT_NEAR(std::fabs(corner(k)[2] - 3), 0.001, 1e-5) << k;

    heap.allocs.clear();
    heap.frees.clear();

    // Nothing is written for no points, a null pointer or a refused block.
    for (const auto& args : {std::vector<uint32_t>{kOut, kPoints, 0}, std::vector<uint32_t>{kOut, 0, 3},
                             std::vector<uint32_t>{0, kPoints, 3}}) {
        // Marked again for each argument set, so a write by one call cannot hide behind another.
        // The set with a null output checks that the block at kOut is untouched too.
        mark(kOut, 32);
        call_guest_v(gva::PointsOrientedBox, {args[0], args[1], args[2]});
        EXPECT_EQ(words(kOut, 32), std::vector<uint32_t>(32, kMark));
    }
    EXPECT_TRUE(heap.allocs.empty());
    heap.refuse_from = 0;
    mark(kOut, 32);
    call_guest_v(gva::PointsOrientedBox, {kOut, kPoints, 3});
    EXPECT_EQ(words(kOut, 32), std::vector<uint32_t>(32, kMark));
    EXPECT_TRUE(heap.frees.empty());
    // Mend: a count whose scratch size wraps 32 bits asks for nothing.
    heap.allocs.clear();
    // 2^28 points of 16 bytes make 2^32 bytes, which is 0 in 32 bits.
    call_guest_v(gva::PointsOrientedBox, {kOut, kPoints, 1u << 28});
    EXPECT_TRUE(heap.allocs.empty());
    EXPECT_EQ(words(kOut, 32), std::vector<uint32_t>(32, kMark));
}

// The box of (+-2, +-h, 0): a diagonal covariance, so the axes are the world axes exactly and the
// extent along y is 2h: 0.001 is flat (+-0.001), 0.0011 keeps its bounds.
TEST_F(VolumesTest, OrientedBoxFlatAxisBound) {
    CountingHeap heap;
    for (const float h : {0.0005f, 0.00055f}) {
        // The products x * y cancel over the four points, so the off-diagonal sum is zero and the
        // solver stops before any rotation. The variances 4, h * h and 0 are already in decreasing
        // order, so the columns stay the identity.
        put_points({{2, h, 0}, {-2, h, 0}, {2, -h, 0}, {-2, -h, 0}});
        call_guest_v(gva::PointsOrientedBox, {kOut, kPoints, 4});
        float lo = 1e9f, hi = -1e9f;
        for (unsigned k = 0; k < 8; ++k) lo = std::min(lo, f(kOut + 16 * k + 4)), hi = std::max(hi, f(kOut + 16 * k + 4));
        EXPECT_FLOAT_EQ(lo, h == 0.0005f ? -0.001f : -h);
        EXPECT_FLOAT_EQ(hi, h == 0.0005f ? 0.001f : h);
    }
}

TEST_F(VolumesTest, MaxDistanceAndBoundingSphere) {
    put_point(kOut, {1, 1, 1});
    // The distances from (1, 1, 1) are 2, NaN and 1. The NaN point sits between the others so that
    // it meets a running maximum of 2, which must survive it and the nearer point after it.
    put_points({{1, 1, 3}, {kNaN, 0, 0}, {1, 2, 1}});
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        EXPECT_EQ(call_guest_f(gva::PointsMaxDistance, {kOut, kPoints, 0}), 0.0);
        EXPECT_NEAR(call_guest_f(gva::PointsMaxDistance, {kOut, kPoints, 1}), 2.0, 1e-4);
        EXPECT_NEAR(call_guest_f(gva::PointsMaxDistance, {kOut, kPoints, 3}), 2.0, 1e-4) << "the NaN point passed over";
    }

    CountingHeap heap;
    constexpr GuestVa kSphere = kRecD;
    // The corners of a cube: one cycle, no shift, the farthest corner's radius.
    std::vector<Vec3f> cube;
    for (unsigned k = 0; k < 8; ++k) cube.push_back({float(k & 1) * 2, float((k >> 1) & 1) * 2, float(k >> 2) * 2});
    put_points(cube);
    // The record holds the centre in its first three floats and the radius at offset 16. The word
    // between them at offset 12 is given a value here to show that the call leaves it alone.
    storef32(kSphere + 12, 42.0f);
    CallRecorder boxes(gva::PointsOrientedBox, 3);
    call_guest_v(gva::PointsBoundingSphere, {kSphere, kPoints, 8});
    for (unsigned i = 0; i < 3; ++i) EXPECT_NEAR(f(kSphere + 4 * i), 1.0, 1e-5) << i;
    EXPECT_NEAR(f(kSphere + 16), std::sqrt(3.0), 1e-4);
    EXPECT_EQ(f(kSphere + 12), 42.0f);
    EXPECT_EQ(boxes.count(), 1u);

    // Two points: the midpoint and half their distance.
    put_points({{-1, 2, 0}, {3, 2, 0}});
    call_guest_v(gva::PointsBoundingSphere, {kSphere, kPoints, 2});
    EXPECT_NEAR(f(kSphere), 1.0, 1e-3);
    EXPECT_NEAR(f(kSphere + 4), 2.0, 1e-3);
    EXPECT_NEAR(f(kSphere + 8), 0.0, 1e-3);
    EXPECT_NEAR(f(kSphere + 16), 2.0, 1e-3);

    // A set whose box centre is off the best centre: the radius shrinks and never grows.
    put_points({{0, 0, 0}, {10, 0, 0}, {10, 1, 0}, {9, 0, 1}, {1, 0.5f, 0.5f}});
    call_guest_v(gva::PointsBoundingSphere, {kSphere, kPoints, 5});
    const float radius = f(kSphere + 16);
    // Measures the farthest point from the returned centre in doubles, independently of the guest,
    // so a centre that moved without its radius being updated would be caught.
    double farthest = 0;
    for (unsigned i = 0; i < 5; ++i) {
        double d2 = 0;
        for (unsigned k = 0; k < 3; ++k) d2 += std::pow(double(f(kPoints + 16 * i + 4 * k)) - f(kSphere + 4 * k), 2);
        farthest = std::max(farthest, std::sqrt(d2));
    }
    EXPECT_NEAR(radius, farthest, 1e-3) << "the radius is the farthest point's";

    // No points: the cleared corner block gives the origin and radius 0.
    call_guest_v(gva::PointsBoundingSphere, {kSphere, kPoints, 0});
    EXPECT_EQ(vec(kSphere), (Vec3f{0, 0, 0}));
    EXPECT_EQ(f(kSphere + 16), 0.0f);
}

// With the distances scripted: of two offsets with the same smaller radius the lower wins, the
// centre moves by it, and a later, larger radius never replaces the best.
TEST_F(VolumesTest, BoundingSphereKeepsTheLowerOfEqualOffsets) {
    CountingHeap heap;
    constexpr GuestVa kSphere = kRecD;
    put_points({{0, 0, 0}, {2, 0, 0}});
    // Entry 0 answers the distance for the starting centre and entry 1 + k the one for candidate k
    // of the x sweep. Everything else answers 2, so after 1.5 has been found no later candidate
    // improves on it.
    std::vector<float> radii(1000, 2.0f);
    radii[1 + 3] = radii[1 + 7] = 1.5f;  // x sweep candidates 3 and 7 (the first call is the start)
    size_t n = 0;
    ScopedFake distances(gva::PointsMaxDistance, [&] {
        fld(n < radii.size() ? radii[n] : 2.0f);
        ++n;
        ret();
    });
    call_guest_v(gva::PointsBoundingSphere, {kSphere, kPoints, 2});
    // The start radius 2 gives a window of 0.1 either side and a step of 0.01. Candidate 3 is the
    // offset -0.1 + 3 * 0.01 = -0.07, so the centre moves from x = 1 to 0.93; candidate 7 would
    // have given 0.97. The offset is summed step by step in floats.
    const float half = 2.0f * 0.05f, step = 0.1f * half;
    float t = -half;
    for (int i = 0; i < 3; ++i) t = t + step;
    EXPECT_NEAR(f(kSphere), 1.0f + t, 1e-6) << "moved by the earlier offset";
    EXPECT_NEAR(f(kSphere + 4), 0.0f, 1e-6);
    EXPECT_EQ(f(kSphere + 16), 1.5f);
}

TEST_F(VolumesTest, OrderedRootsOfAQuadratic) {
    constexpr GuestVa kMin = kRecD, kMax = kRecD + 4;
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        const struct {
            float a, b, c;
            uint32_t answer;
            bool written;
        } cases[] = {{1, 0, 1, 1, false}, {1, -2, 1, 0, true}, {1, 0, -4, 0, true}, {-1, 0, 4, 0, true}};
        // The discriminants are -4, 0, 16 and 16. A negative one answers 1 and leaves both cells
        // as they were, so a caller must look at the answer before using them. The last case has a
        // negative a, which swaps the order in which the two root formulas come out.
        for (const auto& c : cases) {
            store32(kMin, kMark);
            store32(kMax, kMark);
            EXPECT_EQ(call_guest(gva::SolveQuadraticOrdered, {kMin, kMax, fw(c.a), fw(c.b), fw(c.c)}), c.answer);
            if (!c.written) {
                EXPECT_EQ(bits(kMin), kMark);
                EXPECT_EQ(bits(kMax), kMark);
                continue;
            }
            EXPECT_LE(f(kMin), f(kMax));
        }
        // D = 0: both -b (0.5 / a).
        call_guest(gva::SolveQuadraticOrdered, {kMin, kMax, fw(2), fw(-4), fw(2)});
        EXPECT_EQ(f(kMin), 1.0f);
        EXPECT_EQ(f(kMax), 1.0f);
        call_guest(gva::SolveQuadraticOrdered, {kMin, kMax, fw(-1), fw(0), fw(4)});
        EXPECT_NEAR(f(kMin), -2, 1e-4);
        EXPECT_NEAR(f(kMax), 2, 1e-4);
        // A NaN discriminant takes the root path and, unordered, puts r2 first.
        EXPECT_EQ(call_guest(gva::SolveQuadraticOrdered, {kMin, kMax, fw(1), fw(kNaN), fw(1)}), 0u);
        EXPECT_TRUE(std::isnan(f(kMin)));
    }
}

TEST_F(VolumesTest, BoundingCapsule) {
    CountingHeap heap;
    constexpr GuestVa kCap = kRecD;
    // The record has one end at offset 0, the other at 16 and the radius at 32, nine words in all,
    // of which words 3 and 7 stay untouched. The call also shifts the points in guest memory, so
    // they are written anew each time.
    auto capsule = [&](const std::vector<Vec3f>& pts) {
        put_points(pts);
        mark(kCap, 9);
        call_guest_v(gva::PointsBoundingCapsule, {kCap, kPoints, count_arg(pts.size())});
    };
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        // The heap outlives the loop, so its logs are emptied for each precision; otherwise the
        // counts and the first two entries checked below would mix in the previous pass.
        heap.allocs.clear();
        heap.given.clear();
        heap.frees.clear();
        // One point: both ends at it, the thinnest radius, the point itself moved to the origin.
        capsule({{3, -1, 2}});
        EXPECT_EQ(vec(kCap), (Vec3f{3, -1, 2}));
        EXPECT_EQ(vec(kCap + 16), (Vec3f{3, -1, 2}));
        EXPECT_EQ(f(kCap + 32), 0.001f);
        EXPECT_EQ(vec(kPoints), (Vec3f{0, 0, 0}));
        EXPECT_EQ(bits(kCap + 12), kMark);
        EXPECT_EQ(bits(kCap + 28), kMark);
        ASSERT_EQ(heap.allocs.size(), 2u);
        // Two blocks of 4 bytes for a single point, so each takes 4 bytes per point. They are
        // freed in the order they were given.
        EXPECT_EQ(heap.allocs[0], (std::vector<uint32_t>{0, 4, 4, 0x248F60, 0x248F38, 1059}));
        EXPECT_EQ(heap.allocs[1], (std::vector<uint32_t>{0, 4, 4, 0x248F94, 0x248F6C, 1060}));
        EXPECT_EQ(heap.frees, heap.given);

        // Copies of one point.
        capsule({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}});
        EXPECT_EQ(vec(kCap), (Vec3f{1, 2, 3}));
        EXPECT_EQ(vec(kCap + 16), (Vec3f{1, 2, 3}));
        EXPECT_EQ(f(kCap + 32), 0.001f);

        // Two points 2 apart along x: ends about 0.999 either side of the midpoint.
        capsule({{4, 1, 1}, {6, 1, 1}});
        const Vec3f a = vec(kCap), b = vec(kCap + 16);
        // The rounded ends are part of the capsule: half the distance is 1, the radius takes 0.001
        // of it, and 0.999 is left for the segment. Either end may be the one at lower x, hence
        // the absolute values and the sign test on the product.
        EXPECT_NEAR(std::fabs(a[0] - 5), 0.999, 2e-3);
        EXPECT_NEAR(std::fabs(b[0] - 5), 0.999, 2e-3);
        EXPECT_LT((a[0] - 5) * (b[0] - 5), 0) << "one end either side";
        EXPECT_NEAR(a[1], 1, 1e-4);
        EXPECT_NEAR(b[2], 1, 1e-4);
        EXPECT_EQ(f(kCap + 32), 0.001f);
        // The caller's points are left centred on the former mean.
        EXPECT_EQ(vec(kPoints), (Vec3f{-1, 0, 0}));
        EXPECT_EQ(vec(kPoints + 16), (Vec3f{1, 0, 0}));
        EXPECT_EQ(f(kPoints + 12), 1000.0f);

        // A spread cloud: every point within the radius of the segment.
        const std::vector<Vec3f> cloud = {{0, 0, 0}, {8, 1, 0}, {4, -1, 1}, {2, 0.5f, -0.5f}, {6, 0, 0.8f}};
        capsule(cloud);
        const Vec3f ca = vec(kCap), cb = vec(kCap + 16);
        const float radius = f(kCap + 32);
        // Works on the host's copy, since the guest's points have been centred by now. Each point
        // is projected onto the segment and t is held to 0 to 1, so beyond an end the distance is
        // taken to that end; a segment of zero length uses its first end.
        for (const Vec3f& p : cloud) {
            double ab[3], ap[3], len2 = 0, t = 0;
            for (unsigned k = 0; k < 3; ++k) ab[k] = double(cb[k]) - ca[k], ap[k] = double(p[k]) - ca[k];
            for (unsigned k = 0; k < 3; ++k) len2 += ab[k] * ab[k], t += ab[k] * ap[k];
            t = len2 > 0 ? std::clamp(t / len2, 0.0, 1.0) : 0.0;
            double d2 = 0;
            for (unsigned k = 0; k < 3; ++k) d2 += std::pow(ap[k] - t * ab[k], 2);
            EXPECT_LE(std::sqrt(d2), radius * 1.01 + 1e-3) << p[0];
        }
    }
}

// Mends: no points or an interval size that wraps does nothing; a refused block keeps the
// extremes along the axis as ends.
TEST_F(VolumesTest, BoundingCapsuleMends) {
    CountingHeap heap;
    constexpr GuestVa kCap = kRecD;
    put_points({{4, 1, 1}, {6, 1, 1}});
    const std::vector<uint32_t> points = words(kPoints, 8);
    // 2^30 points at 4 bytes each make 2^32 bytes, which is 0 in 32 bits. Besides the record, the
    // points are compared with their earlier words, which shows that the call returns before
    // centring them.
    for (uint32_t count : {0u, 1u << 30}) {
        mark(kCap, 9);
        call_guest_v(gva::PointsBoundingCapsule, {kCap, kPoints, count});
        EXPECT_EQ(words(kCap, 9), std::vector<uint32_t>(9, kMark)) << count;
        EXPECT_EQ(words(kPoints, 8), points) << count;
    }
    EXPECT_TRUE(heap.allocs.empty());

    heap.refuse_from = 1;  // the first block given, the second refused
    mark(kCap, 9);
    call_guest_v(gva::PointsBoundingCapsule, {kCap, kPoints, 2});
    const float ends[2] = {f(kCap), f(kCap + 16)};
    // The tolerance of 1e-4 tells these ends, at 4 and 6, from the usual ones, which are drawn in
    // by the radius of 0.001.
    EXPECT_NEAR(std::min(ends[0], ends[1]), 4, 1e-4) << "the extremes of the points";
    EXPECT_NEAR(std::max(ends[0], ends[1]), 6, 1e-4);
    EXPECT_NEAR(f(kCap + 4), 1, 1e-4);
    EXPECT_NEAR(f(kCap + 24), 1, 1e-4);
    EXPECT_EQ(heap.frees, (std::vector<GuestVa>{kHeap})) << "the block given is freed";

    // A discriminant rounded below zero writes no root: both interval ends take q[k], so the
    // two points' own axis positions bound the ends, whatever the result cells held before.
    heap.refuse_from = -1;
    // Answers 1, the code OrderedRootsOfAQuadratic expects when there are no real roots. The first
    // result cell gets 1e6, which would throw an end far outside 4 to 6 if it were used.
    ScopedFake no_roots(gva::SolveQuadraticOrdered, [] {
        storef32(load32(cpu.esp + 4), 1e6f);  // a stale value the answer must not use
        answer_eax(1);
        ret();
    });
    put_points({{4, 1, 1}, {6, 1, 1}});
    call_guest_v(gva::PointsBoundingCapsule, {kCap, kPoints, 2});
    EXPECT_NEAR(std::min(f(kCap), f(kCap + 16)), 4, 1e-4);
    EXPECT_NEAR(std::max(f(kCap), f(kCap + 16)), 6, 1e-4);
}
}  // namespace
