/*
 * Checks the guest routines that classify the match period and those that move, compare and read
 * the per-side meters. Period tests write the period word straight into guest memory. Meter tests
 * steer a faked GetMatchSituation through a fixture member and place two float constants in guest
 * memory, then change one side's meter and verify that the other keeps its value.
 */
#include <cstring>
#include <limits>

#include "tests/title/flow/flow_fixture.h"
#include "title/flow/flow_names.h"

namespace {
constexpr GuestVa kMatchPeriod = 0x294274, kSideMeter = 0x2943E4;

uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

using FlowPeriodsTest = FlowTest;

TEST_F(FlowPeriodsTest, PredicatesOverEveryPeriod) {
    // Period 4 belongs to neither group yet swaps ends, while values outside 0 to 4 answer 0
    // throughout.
    const struct {
        uint32_t period, regular, extra, swaps;
    } cases[] = {{0, 1, 0, 0}, {1, 1, 0, 1}, {2, 0, 1, 0}, {3, 0, 1, 1}, {4, 0, 0, 1}, {0xFFFFFFFF, 0, 0, 0}, {5, 0, 0, 0}};
    for (const auto& c : cases) {
        store32(kMatchPeriod, c.period);
        EXPECT_EQ(call_guest(gva::IsRegularPeriod, {}), c.regular) << c.period;
        EXPECT_EQ(call_guest(gva::IsExtraTimePeriod, {c.period}), c.extra) << c.period;
        EXPECT_EQ(call_guest(gva::PeriodSwapsEnds, {}), c.swaps) << c.period;
    }
}

class SideMeterTest : public FlowTest {
protected:
    uint32_t situation = 3;
    CallLog log;
    void SetUp() override {
        FlowTest::SetUp();
        log.fake(gva::GetMatchSituation, [this](const CallLog::Call&) { return situation; });
        storef32(0x23122C, 100.0f);
        storef32(0x2311D8, 0.0f);
    }
};

TEST_F(SideMeterTest, MetersMoveOnlyInTheirSituationsAndAreClamped) {
    // Situations 1, 3, 14 and 20 let the meter move, and the sum is held within 0 to 100: 90 + 30
    // = 120 becomes 100. The other three leave it at start.
    const struct {
        uint32_t situation;
        float start, amount, expected;
    } cases[] = {
        {1, 90.0f, 30.0f, 100.0f}, {3, 20.0f, -50.0f, 0.0f}, {14, 40.0f, -30.0f, 10.0f}, {20, 0.0f, 100.0f, 100.0f},
        {2, 50.0f, 30.0f, 50.0f},  {18, 50.0f, -30.0f, 50.0f}, {0, 50.0f, 1.0f, 50.0f},
    };
    // Both x87 precision settings must give the same results.
    for (uint16_t pc : {kPcSingle, kPcDouble}) {
        for (const auto& c : cases) {
            cpu.x87_control = pc;
            situation = c.situation;
            storef32(kSideMeter + 4, c.start);
            storef32(kSideMeter, -7.0f);
            call_guest_v(gva::AddSideMeter, {1, bits(c.amount)});
            EXPECT_EQ(loadf32(kSideMeter + 4), c.expected) << c.situation << " " << c.start << " " << c.amount;
            EXPECT_EQ(loadf32(kSideMeter), -7.0f);  // the other side untouched
        }
    }
}

TEST_F(SideMeterTest, ThresholdTestAndReader) {
    storef32(kSideMeter, 50.0f);
    // A comparison with NaN is false, so that threshold does not count as reached.
    const struct {
        float threshold;
        uint32_t expected;
    } cases[] = {{50.0f, 1}, {49.5f, 1}, {50.5f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases) EXPECT_EQ(call_guest(gva::SideMeterAtLeast, {0, bits(c.threshold)}), c.expected) << c.threshold;
    EXPECT_EQ(call_guest_f(gva::GetSideMeter, {0}), 50.0);
}
}  // namespace
