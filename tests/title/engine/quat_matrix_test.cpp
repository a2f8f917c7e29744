// The rotation part of a matrix as a quaternion: the branch choice and the four branch routines.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "tests/support/guest_window.h"
#include "tests/title/engine/quat_fixture.h"

using namespace quat_test;
using engine_test::kNoError;

namespace {
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Row-layout rotation matrix of a unit quaternion (row vectors: v' = v M).
void rotation_matrix(const float q[4], float m[12]) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                            {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                            {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[4 * i + j] = static_cast<float>(r[i][j]);
    m[3] = m[7] = m[11] = 0;
}

// The branch routines written out independently, on a float memory image (so an out record that
// overlaps the matrix sees the writes in their order).
void reference_branch(const X87& x, char branch, float* mem, int mi, int oi, float trace) {
    auto m = [&](int r, int c) -> double { return mem[mi + 4 * r + c]; };
    float* out = mem + oi;
    struct Term {
        int ar, ac, br, bc;
        bool add;
        int out;
    };
    double excess = 0;
    int dominant = 0;
    Term terms[3];
    switch (branch) {
    case 'W':
        excess = trace, dominant = 3;
        terms[0] = {1, 2, 2, 1, false, 0}, terms[1] = {2, 0, 0, 2, false, 1}, terms[2] = {0, 1, 1, 0, false, 2};
        break;
    case 'X':
        excess = x.sub(m(0, 0), x.add(m(1, 1), m(2, 2))), dominant = 0;
        terms[0] = {1, 2, 2, 1, false, 3}, terms[1] = {0, 1, 1, 0, true, 1}, terms[2] = {0, 2, 2, 0, true, 2};
        break;
    case 'Y':
        excess = x.sub(m(1, 1), x.add(m(2, 2), m(0, 0))), dominant = 1;
        terms[0] = {2, 0, 0, 2, false, 3}, terms[1] = {1, 2, 2, 1, true, 2}, terms[2] = {1, 0, 0, 1, true, 0};
        break;
    default:
        excess = x.sub(m(2, 2), x.add(m(0, 0), m(1, 1))), dominant = 2;
        terms[0] = {0, 1, 1, 0, false, 3}, terms[1] = {2, 0, 0, 2, true, 0}, terms[2] = {2, 1, 1, 2, true, 1};
        break;
    }
    const float r = st(x.add(excess, 1.0f));
    const float s = std::sqrt(r);
    out[dominant] = st(x.mul(0.5f, s));
    const float f = st(x.div(0.5f, s));
    for (const Term& t : terms) {
        const float sum = st(t.add ? x.add(m(t.ar, t.ac), m(t.br, t.bc)) : x.sub(m(t.ar, t.ac), m(t.br, t.bc)));
        out[t.out] = st(x.mul(sum, f));
    }
}
}  // namespace

TEST_F(QuatTest, FromMatrixChoosesItsBranchByTraceAndLargestDiagonal) {
    std::string taken;
    uint32_t args[3] = {};
    auto branch = [&](char b) {
        return [&, b] {
            taken += b;
            for (int i = 0; i < 3; ++i) args[i] = load32(cpu.esp + 4 + 4 * i);
            ret();
        };
    };
    ScopedFake w(gva::EngQuatFromMatrixW, branch('W'));
    ScopedFake x(gva::EngQuatFromMatrixX, branch('X'));
    ScopedFake y(gva::EngQuatFromMatrixY, branch('Y'));
    ScopedFake z(gva::EngQuatFromMatrixZ, branch('Z'));
    const struct {
        float kzero, d0, d1, d2;
        char branch;
    } cases[] = {
        {0, 1, 1, 1, 'W'},        // symmetric, trace above Kzero
        {0, 2, -2, -2, 'X'},      //
        {0, -2, 2, -2, 'Y'},      //
        {0, -2, -2, 2, 'Z'},      // m00 = m11 goes on to the y/z test, m11 > m22 fails
        {0, -1, -1, -1, 'Z'},     // all equal
        {0, 1, -5, 1, 'Z'},       // a tie with m22 goes to Z
        {0, 0, 0, 0, 'Z'},        // a trace equal to Kzero is not above it
        {0, 1, kNaN, 0, 'Z'},     // NaN trace: diagonal path, NaN comparisons fail
        {10, 1, 1, 1, 'Z'},       // Kzero raised: trace 3 no longer above it
        {-5, -2, -2, 2, 'W'},     // Kzero lowered
    };
    for (const auto& c : cases) {
        guest_store<float>(kZero, c.kzero);
        put(kMat, {c.d0, 0.25f, 0.5f, 0, -0.25f, c.d1, 0.75f, 0, -0.5f, -0.75f, c.d2, 0});
        taken.clear();
        EXPECT_EQ(call_guest(gva::EngQuatFromMatrix, {kOut, kMat}), 1u);
        EXPECT_EQ(taken, std::string(1, c.branch)) << c.d0 << ' ' << c.d1 << ' ' << c.d2 << " kzero " << c.kzero;
        EXPECT_EQ(args[0], kOut);
        EXPECT_EQ(args[1], kMat);
        if (c.branch == 'W') {
            EXPECT_EQ(args[2], fbits((c.d0 + c.d1) + c.d2));
        }
    }
}

TEST_F(QuatTest, FromMatrixWithANullArgumentAnswersZeroAndTouchesNothing) {
    ScopedFake w(gva::EngQuatFromMatrixW, [] { ADD_FAILURE() << "branch taken"; ret(); });
    put(kMat, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    put(kOut, {7, 7, 7, 7});
    EXPECT_EQ(call_guest(gva::EngQuatFromMatrix, {0, kMat}), 0u);
    EXPECT_EQ(call_guest(gva::EngQuatFromMatrix, {kOut, 0}), 0u);
    EXPECT_EQ(get(kOut, 4), (std::vector<float>{7, 7, 7, 7}));
    EXPECT_EQ(pending_error(), kNoError);
}

TEST_F(QuatTest, BranchRoutinesMatchTheirStepsBitForBitUnderBothPrecisions) {
    std::mt19937 rng(68);
    std::uniform_real_distribution<float> u(-1.5f, 1.5f);
    const char branches[] = {'W', 'X', 'Y', 'Z'};
    const GuestVa entries[] = {gva::EngQuatFromMatrixW, gva::EngQuatFromMatrixX, gva::EngQuatFromMatrixY,
                               gva::EngQuatFromMatrixZ};
    for (uint16_t pc : kPcs) {
        for (int round = 0; round < 40; ++round) {
            for (int b = 0; b < 4; ++b) {
                // out apart from the matrix, then over its second row (writes seen by later reads)
                for (const int oi : {16, 4}) {
                    float mem[20];
                    for (float& v : mem) v = u(rng);
                    // keep the radicand positive: a dominant diagonal element for this branch
                    if (b > 0) mem[5 * (b - 1)] = 4.0f;
                    const float trace = b == 0 ? 2.5f + u(rng) : 0;
                    for (int i = 0; i < 20; ++i) guest_store<float>(kMat + 4 * i, mem[i]);
                    reference_branch(X87{pc == kPcSingle}, branches[b], mem, 0, oi, trace);
                    cpu.x87_control = pc;
                    const GuestVa out = kMat + 4 * oi;
                    if (b == 0)
                        call_guest_v(entries[b], {out, kMat, fbits(trace)});
                    else
                        call_guest_v(entries[b], {out, kMat});
                    EXPECT_EQ(cpu.eax, out);
                    for (int i = 0; i < 20; ++i)
                        ASSERT_EQ(bits(kMat + 4 * i), fbits(mem[i]))
                            << branches[b] << " pc " << std::hex << pc << std::dec << " out " << oi << " word " << i;
                }
            }
        }
    }
}

TEST_F(QuatTest, FromMatrixRecoversTheQuaternionOfARotation) {
    std::mt19937 rng(6801);
    std::normal_distribution<double> n;
    std::string seen;
    for (int i = 0; i < 200; ++i) {
        double v[4] = {n(rng), n(rng), n(rng), n(rng)};
        if (i % 4) v[3] *= 0.05;  // mostly negative traces: the diagonal branches
        const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
        float q[4], m[12];
        for (int k = 0; k < 4; ++k) q[k] = static_cast<float>(v[k] / len);
        rotation_matrix(q, m);
        for (int k = 0; k < 12; ++k) guest_store<float>(kMat + 4 * k, m[k]);
        ASSERT_EQ(call_guest(gva::EngQuatFromMatrix, {kOut, kMat}), 1u);
        const auto got = get(kOut, 4);
        // q and -q are the same rotation
        const double sign = (got[0] * q[0] + got[1] * q[1] + got[2] * q[2] + got[3] * q[3]) < 0 ? -1 : 1;
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], sign * q[k], 2e-5) << i << ' ' << k;
    }
}
