// The loading progress bar in percent of its full length, under both precision controls.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "tests/title/screens/screen_fixture.h"
#include "title/screens/screens_b_names.h"

namespace {
constexpr GuestVa kFull = 0x34A7F4, kValue = 0x34AEE8, kTarget = 0x34AEEC, kRate = 0x3438E8;
constexpr GuestVa kScale = 0x23122C, kFloor = 0x2311D8;

// Guest calls take 32-bit words, so a float argument goes in as its bits.
uint32_t f(float v) { return std::bit_cast<uint32_t>(v); }

// The parameter is the x87 control word, so each test runs once with single and once with double
// precision.
class ProgressBar : public ScreenTest, public ::testing::WithParamInterface<uint16_t> {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        cpu.x87_control = GetParam();
        storef32(kScale, 100.0f);
        storef32(kFloor, 0.0f);
        storef32(kFull, 200.0f);
        storef32(kValue, 0.0f);
        // A negative target or rate marks "not written", since the ramps tested here give positive
        // values.
        storef32(kTarget, -1.0f);
        storef32(kRate, -1.0f);
    }
    bool single() const { return GetParam() == kScreenPcSingle; }
};

TEST_P(ProgressBar, SetClampsThePercentageToTheBar) {
    call_guest_v(gva::SetProgressPercent, {f(-5.0f)});
    EXPECT_EQ(loadf32(kValue), 0.0f);
    call_guest_v(gva::SetProgressPercent, {f(150.0f)});
    EXPECT_EQ(loadf32(kValue), 200.0f);
    // 30 percent of the full length 200 is 60.
    call_guest_v(gva::SetProgressPercent, {f(30.0f)});
    EXPECT_EQ(loadf32(kValue), 60.0f);
}

TEST_P(ProgressBar, RampWithoutFramesChangesNothing) {
    // Zero would be a divisor, and NaN fails every ordered comparison, so a guard must turn it
    // away as well.
    for (float frames : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        call_guest_v(gva::SetProgressRamp, {f(20.0f), f(frames)});
        EXPECT_EQ(loadf32(kTarget), -1.0f) << frames;
        EXPECT_EQ(loadf32(kRate), -1.0f) << frames;
    }
}

TEST_P(ProgressBar, RampGrowsFromTheFillByTheClampedShare) {
    call_guest_v(gva::SetProgressRamp, {f(130.0f), f(60.0f)});
    EXPECT_EQ(loadf32(kTarget), 200.0f);
    EXPECT_EQ(loadf32(kRate), static_cast<float>(200.0 / 60.0));
    EXPECT_EQ(loadf32(kValue), 0.0f);  // the drawing grows the fill, not the ramp

    storef32(kValue, 50.0f);
    // The share is added to the present fill: 25 percent of 200 is 50, so the target is 50 + 50 =
    // 100, and 50 over 4 frames gives 12.5 a frame.
    call_guest_v(gva::SetProgressRamp, {f(25.0f), f(4.0f)});
    EXPECT_EQ(loadf32(kTarget), 100.0f);
    EXPECT_EQ(loadf32(kRate), 12.5f);
}

TEST_P(ProgressBar, PercentOfTheFillRoundsEachStep) {
    storef32(kValue, 100.0f);
    EXPECT_EQ(call_guest_f(gva::GetProgressPercent, {}), 50.0);

    // full / scale is not exact: single precision rounds the quotient before the division.
    storef32(kFull, 3.0f);
    storef32(kValue, 1.0f);
    // In single precision 3 / 100 is rounded to float before 1 is divided by it, and that result
    // is rounded again; in double both steps keep double precision.
    const double expect = single() ? static_cast<float>(1.0 / static_cast<float>(3.0 / 100.0)) : 1.0 / (3.0 / 100.0);
    EXPECT_EQ(call_guest_f(gva::GetProgressPercent, {}), expect);
}

INSTANTIATE_TEST_SUITE_P(BothPrecisions, ProgressBar, ::testing::Values(kScreenPcSingle, kScreenPcDouble));
}  // namespace
