/*
 * Checks two axis ramps and two pressure controls by writing input bytes and constants into guest
 * memory and calling the guest routines. A ramp is a float in guest memory that grows from call to
 * call while its axis byte is outside a dead zone, and goes back to zero inside it. The fixture
 * stores the constants the guest reads, and next_ramp works out the expected step from the same
 * values on the host. Some tests run under both x87 precision controls, because intermediate
 * rounding changes the stored result.
 */
#include <cmath>

#include "tests/title/flow/flow_fixture.h"
#include "title/flow/flow_names.h"

namespace {
constexpr GuestVa kControl8 = 0x3F1E90, kControl9 = 0x3F1E91;
constexpr GuestVa kAxisA = 0x3F1EA4, kAxisB = 0x3F1EA5;
constexpr GuestVa kRampA = 0x339B6C, kRampB = 0x339B74;

class PadZeroCameraTest : public FlowTest {
protected:
    // Constants chosen so that single and double precision differ at every step.
    float gain = 0.1f, divisor = 3.0f, offset = 0.07f, numerator = 1.3f, press = 0.7f;
    int32_t denominator = 3;

    // The guest words are filled from the fixture's fields, which next_ramp also reads, so a
    // constant changed in one place only would break the comparison. Both axes start at 0x80,
    // inside the dead zone, with their ramps at zero.
    void SetUp() override {
        FlowTest::SetUp();
        storef32(0x2313D8, gain);
        storef32(0x2313D4, divisor);
        storef32(0x2311D8, offset);
        storef32(0x2313D0, numerator);
        store32(0x249320, static_cast<uint32_t>(denominator));
        storef32(0x2313DC, press);
        store8(kAxisA, 0x80);
        store8(kAxisB, 0x80);
        storef32(kRampA, 0);
        storef32(kRampB, 0);
    }

    // The ramp after one step from `ramp`, every operation rounded as the precision control
    // gives it and the sum rounded to single at its store.
    float next_ramp(float ramp, int d, int direction, bool single) const {
        auto r = [single](double v) { return single ? static_cast<double>(static_cast<float>(v)) : v; };
        // For d = 1 the step is 0.1 / 3 + 0.07, about 0.1033. The scale 1.3 / 3 brings it to about
        // 0.0448, and the direction then gives the sign. The grouping matters, since each
        // intermediate result is rounded on its own.
        double step = r(r(r(d * static_cast<double>(gain)) / divisor) + offset);
        double scale = r(static_cast<double>(numerator) / denominator);
        step = r(r(step * scale) * direction);
        return static_cast<float>(r(step + ramp));
    }
};

TEST_F(PadZeroCameraTest, DeadZoneResetsTheRamp) {
    // The two edges of the dead zone, both inclusive, and its centre. The ramp starts at a
    // non-zero value so that the reset can be seen.
    for (uint8_t v : {98, 128, 158}) {
        storef32(kRampA, 123.5f);
        store8(kAxisA, v);
        EXPECT_EQ(call_guest(gva::AxisRampA, {}), 0u) << int(v);
        EXPECT_EQ(load32(kRampA), 0u) << int(v);
    }
}

TEST_F(PadZeroCameraTest, RampGrowsPerCallUnderBothPrecisionControls) {
    for (uint16_t pc : {kPcDouble, kPcSingle}) {
        cpu.x87_control = pc;
        const bool single = pc == kPcSingle;
        storef32(kRampA, 0);
        store8(kAxisA, 159);
        float expect = 0;
        // The expected value is fed back in, so the second and third steps also check that the
        // guest continues from the rounded float it stored.
        for (int i = 0; i < 3; ++i) {
            call_guest(gva::AxisRampA, {});
            expect = next_ramp(expect, 1, 1, single);
            EXPECT_EQ(loadf32(kRampA), expect) << pc << " call " << i;
        }
        // Centring the axis must drop the accumulated ramp at once, not let it decay.
        store8(kAxisA, 128);
        call_guest(gva::AxisRampA, {});
        EXPECT_EQ(loadf32(kRampA), 0.0f);
    }
}

TEST_F(PadZeroCameraTest, DeflectionAndDirectionFromTheByte) {
    const struct {
        uint8_t v;
        // The deflection counts from the edge of the dead zone: 98 - 97 is 1 and 255 - 158 is 97.
        // The direction is negative below the zone and positive above it.
        int d, direction;
    } cases[] = {{97, 1, -1}, {159, 1, 1}, {0, 98, -1}, {255, 97, 1}};
    for (const auto& c : cases) {
        storef32(kRampB, 0);
        store8(kAxisB, c.v);
        call_guest(gva::AxisRampB, {});
        EXPECT_EQ(loadf32(kRampB), next_ramp(0, c.d, c.direction, false)) << int(c.v);
        EXPECT_EQ(loadf32(kRampA), 0.0f);  // the other ramp untouched
    }
}

TEST_F(PadZeroCameraTest, ResultTruncatesTowardZero) {
    // One step of exactly 2.75 (or -2.75): the result is 2 (or -2), not the rounded 3.
    storef32(0x2313D8, 1.0f);
    // With these constants the step is (1 x 1 / 1 + 1.75) x 1 / 1 = 2.75, exact in both
    // precisions. The negative case also rules out rounding down, which would give -3.
    storef32(0x2313D4, 1.0f);
    storef32(0x2311D8, 1.75f);
    storef32(0x2313D0, 1.0f);
    store32(0x249320, 1);
    for (uint16_t pc : {kPcDouble, kPcSingle}) {
        cpu.x87_control = pc;
        for (auto [v, expect] : {std::pair<uint8_t, int32_t>{159, 2}, {97, -2}}) {
            storef32(kRampA, 0);
            store8(kAxisA, v);
            EXPECT_EQ(static_cast<int32_t>(call_guest(gva::AxisRampA, {})), expect) << pc << " " << int(v);
        }
    }
}

// 0.7f is slightly below 0.7, so 10 gives 6.9999999 and truncates to 6. The expected amounts need
// a product kept wider than single precision, where these two would round up to 140 and 7.
TEST_F(PadZeroCameraTest, PressureTestsAndAmount) {
    const struct {
        uint8_t c8, c9;
        uint32_t held8, held9, amount;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {200, 0, 1, 0, 139},   // 200 x 0.7f is just under 140: truncated, not rounded
        {0, 10, 0, 1, 6},
        {200, 10, 1, 1, 139},  // both pressed: control 8 only
    };
    for (const auto& c : cases) {
        store8(kControl8, c.c8);
        store8(kControl9, c.c9);
        EXPECT_EQ(call_guest(gva::PadZeroControl8Held, {}), c.held8);
        EXPECT_EQ(call_guest(gva::PadZeroControl9Held, {}), c.held9);
        EXPECT_EQ(call_guest(gva::PadZeroPressAmount, {}), c.amount) << int(c.c8) << " " << int(c.c9);
    }
}
}  // namespace
