// The float form of the stepwise blend against the steps themselves: wherever it answers true it
// has stored what the steps store and left the x87 registers as they leave them, and where it
// answers false it has stored nothing, under every precision control.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "host/core/translated.h"
#include "tests/support/guest_window.h"
#include "title/engine/core/vector/lerp_lanes.h"
#include "title/math/x87_steps.h"

namespace {
constexpr GuestVa kA = 0x00200000, kB = 0x00200010, kT = 0x00200020, kOut = 0x00200040;
// Fills the output before each form runs, so a lane that was not stored can be recognised.
constexpr uint32_t kUntouched = 0xDEADBEEF;

// Compared as bytes, since == on doubles calls a not-a-number value unequal to itself and treats
// the two zeros as equal.
struct X87File {
    double regs[8];
    uint32_t top;
    bool operator==(const X87File& o) const {
        return std::memcmp(regs, o.regs, sizeof regs) == 0 && top == o.top;
    }
};
X87File file() {
    X87File f;
    std::memcpy(f.regs, cpu.x87_regs, sizeof f.regs);
    f.top = cpu.x87_top;
    return f;
}
// Gives each register its own value and starts both forms from the same top, so a register
// written, skipped or left in the wrong place makes the files differ.
void reset_file() {
    for (int i = 0; i < 8; ++i) cpu.x87_regs[i] = 100.0 + i;
    cpu.x87_top = 3;
}
uint32_t bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

class LerpLanesTest : public ::testing::Test {
protected:
    void SetUp() override { test_guest_window(); }
    // Runs both forms on a, b and t under the control word; counts the answers.
    void check(uint16_t control, const uint32_t (&a)[3], const uint32_t (&b)[3], uint32_t t) {
        for (int i = 0; i < 3; ++i) store32(kA + 4 * i, a[i]), store32(kB + 4 * i, b[i]);
        store32(kT, t);
        cpu.x87_control = control;
        for (int i = 0; i < 3; ++i) store32(kOut + 4 * i, kUntouched);
        reset_file();
        {
            guest::HostRoutine rt;
            guest::mathsteps::lerp3_stored(rt, kOut, kA, kB, kT);
        }
        uint32_t steps[3];
        // Saves the reference and puts the pattern back in one pass, so the float form cannot
        // match by leaving the steps' results in place.
        for (int i = 0; i < 3; ++i) steps[i] = load32(kOut + 4 * i), store32(kOut + 4 * i, kUntouched);
        const X87File after_steps = file();
        reset_file();
        bool taken;
        {
            guest::HostRoutine rt;
            taken = guest::lerp_lanes::lerp3_single(rt, kOut, kA, kB, kT);
        }
        const X87File after = file();
        if (taken) {
            ++taken_;
            // Words are compared, not floats, so the sign of a zero and the bits of a not-a-number
            // value count too.
            for (int i = 0; i < 3; ++i)
                ASSERT_EQ(load32(kOut + 4 * i), steps[i]) << std::hex << "control " << control << " component " << i
                                                          << " a " << a[i] << " b " << b[i] << " t " << t;
            ASSERT_TRUE(after == after_steps) << std::hex << "control " << control << " t " << t;
        } else {
            ++declined_;
            for (int i = 0; i < 3; ++i) ASSERT_EQ(load32(kOut + 4 * i), kUntouched);
            // The file was already captured in after, so resetting it here just rebuilds the
            // starting state to compare with.
            reset_file();
            ASSERT_TRUE(after == file());
        }
    }
    // The tests look at these totals at the end, because a float form that declined everything
    // would pass each single check.
    int taken_ = 0, declined_ = 0;
};

// Single, double and extended precision, in that order.
constexpr uint16_t kControls[] = {0x007F, 0x027F, 0x037F};

TEST_F(LerpLanesTest, EdgeValuesGiveTheStepsSinglesOrNothing) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min(), least = std::numeric_limits<float>::min();
    const float big = std::numeric_limits<float>::max();
    const struct {
        float a, b, t;
    } cases[] = {
        {1.0f, 3.0f, 0.3f},        {-2.5f, 7.25f, 0.75f},   {0.0f, 0.0f, 0.5f},      {-0.0f, 0.0f, 0.5f},
        {1.0f, 1.0f, 0.5f},        {1.0f, 2.0f, 0.0f},      {1.0f, 2.0f, -0.0f},     {least, 1.5f * least, 0.5f},
        {tiny, 3 * tiny, 0.5f},    {1e-20f, 2e-20f, 1e-20f}, {-big, big, 0.5f},       {big, -big, 2.0f},
        {1e-30f, 1e30f, 1e-10f},   {inf, 1.0f, 0.5f},       {inf, inf, 0.5f},        {nan, 1.0f, 0.5f},
        {1.0f, 2.0f, nan},         {1.0f, 2.0f, inf},       {3.0f, 3.0f, inf},       {1.0f, 1.0f + 0x1p-23f, 0x1p-100f},
    };
    for (uint16_t control : kControls)
        for (const auto& c : cases) {
            // One case fills three different lanes. With a = 1 and b = 3 they run from 1 to 3,
            // from -1 to -3 and from 3 back to 1. There is one answer for all three, so a lane
            // that cannot be taken must keep the others from being stored.
            const uint32_t a[3] = {bits(c.a), bits(-c.a), bits(c.b)}, b[3] = {bits(c.b), bits(-c.b), bits(c.a)};
            check(control, a, b, bits(c.t));
        }
    EXPECT_GT(taken_, 0);
    EXPECT_GT(declined_, 0);
}

// Random bit patterns, most of them with exponents near one another so that sums round, the rest
// anywhere (subnormal, infinite and not-a-number ones included).
TEST_F(LerpLanesTest, RandomSinglesGiveTheStepsSinglesOrNothing) {
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 rng(0x5EED);
    auto near = [&](uint32_t exponent) {
        // Spreads the exponent field by up to 8 either way: 127 gives 119 to 135. Near the ends
        // the mask wraps it round, so 255 + 8 becomes 7.
        const uint32_t e = exponent + (rng() % 17) - 8;
        return (rng() & 0x80000000u) | (e & 0xFF) << 23 | (rng() & 0x7FFFFF);
    };
    for (uint16_t control : kControls)
        for (int n = 0; n < 20000; ++n) {
            uint32_t a[3], b[3], t;
            if (n % 4 == 0) {
                for (int i = 0; i < 3; ++i) a[i] = rng(), b[i] = rng();
                t = rng();
            } else {
                // About 1, about 2^-30 and 2^30, about 2^-62 and 2^62 (where the products leave the
                // single range), or anywhere.
                const uint32_t k = rng() % 4;
                const uint32_t e = n % 4 == 1 ? 127
                                   : n % 4 == 2 ? (rng() & 1 ? 127 + (k < 2 ? 30 : 62) : 127 - (k < 2 ? 30 : 62))
                                                : rng() % 256;
                for (int i = 0; i < 3; ++i) a[i] = near(e), b[i] = near(e);
                // Half of the far-out rounds give t the same exponent as the inputs: 2^62 times
                // 2^62 is about 2^124, and the spread can carry it past the single limit near
                // 2^128. Odd rounds keep t around one half, and the remaining ones take it from
                // anywhere.
                t = near(n % 4 == 2 && (rng() & 1) ? e : n % 2 ? 126 : rng() % 256);
            }
            check(control, a, b, t);
            // A failed ASSERT inside check() returns from check() alone, so the loop has to stop
            // itself.
            if (HasFatalFailure()) return;
        }
    // There are 3 * 20000 = 60000 rounds, so the float form has to take more than half of them.
    EXPECT_GT(taken_, 30000);
}
}  // namespace
