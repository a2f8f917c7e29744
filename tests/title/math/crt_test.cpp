/*
 * Calls C runtime routines at their guest addresses and checks a NaN test, float-to-integer
 * conversion, power, and memory copy and fill. Doubles go in as two argument words, low word
 * first; the conversion instead takes its operand from the x87 stack.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "tests/title/math/math_fixture.h"

namespace {
class CrtTest : public MathTest {
protected:
    uint32_t call_double(GuestVa fn, double x) {
        const uint32_t lo = static_cast<uint32_t>(f64_word(x)), hi = static_cast<uint32_t>(f64_word(x) >> 32);
        return call_guest(fn, {lo, hi});
    }
    static uint64_t f64_word(double x) {
        uint64_t u;
        std::memcpy(&u, &x, 8);
        return u;
    }
};

TEST_F(CrtTest, NanTest) {
    EXPECT_NE(call_double(0x1DBC48, std::nan("")), 0u);
    EXPECT_NE(call_double(0x1DBC48, -std::numeric_limits<double>::signaling_NaN()), 0u);
    // Infinity shares NaN's all-ones exponent, so the fraction bits must decide.
    EXPECT_EQ(call_double(0x1DBC48, INFINITY), 0u);
    EXPECT_EQ(call_double(0x1DBC48, -0.0), 0u);
}

// Truncates st(0) to a 64-bit integer in edx:eax and pops it.
TEST_F(CrtTest, FloatToIntegerTruncates) {
    // NaN, infinity and values beyond the range, like 1e19 above 2^63, give INT64_MIN.
    const struct {
        double x;
        int64_t expect;
    } cases[] = {{2.9, 2}, {-2.9, -2}, {1e12, 1000000000000}, {-0.5, 0},
                 {std::nan(""), INT64_MIN}, {1e19, INT64_MIN}, {-INFINITY, INT64_MIN}};
    for (const auto& c : cases) {
        // Read before the push, so equality afterwards proves the operand was popped.
        const uint32_t top0 = cpu.x87_top;
        fld(c.x);
        call_guest(0x1DAE10, {});
        EXPECT_EQ(cpu.x87_top, top0);
        EXPECT_EQ(static_cast<int64_t>((uint64_t{cpu.edx} << 32) | cpu.eax), c.expect) << c.x;
    }
}

TEST_F(CrtTest, PowerLeavesItsResultOnTheStack) {
    const uint64_t x = f64_word(2.0), y = f64_word(10.0);
    EXPECT_EQ(call_guest_f(0x1DC8F8, {uint32_t(x), uint32_t(x >> 32), uint32_t(y), uint32_t(y >> 32)}), 1024.0);
}

TEST_F(CrtTest, CopyAndFillStayInsideTheGuestSpace) {
    put_vec(kRecA, {1, 2, 3, 4});
    EXPECT_EQ(call_guest(0x1DA8D0, {kRecA + 4, kRecA, 12}), kRecA + 4);  // overlapping: moved
    // An ascending word-by-word copy would have left 1 here.
    EXPECT_EQ(f(kRecA + 12), 3.0f);
    // Only the low byte, 0xAB, is written.
    EXPECT_EQ(call_guest(0x1DAD80, {kRecB, 0x1AB, 3}), kRecB);
    EXPECT_EQ(bits(kRecB), 0x00ABABABu);
    // A range running past the end of the 32-bit space is cut at its end.
    call_guest(0x1DAD80, {0xFFFFFFF0u, 0x11, 0x1000});
    // Only 16 bytes fit from 0xFFFFFFF0.
    EXPECT_EQ(load8(0xFFFFFFFFu), 0x11);
    call_guest(0x1DA8D0, {0xFFFFFFF8u, kRecA, 0x10000});
    EXPECT_EQ(load32(0xFFFFFFF8u), load32(kRecA));
}
}  // namespace
