/*
 * Checks the stopwatch pair over a faked tick count: a start stores the tick in both words, and
 * each lap answers the unsigned time since the second word, which then moves to the first as the
 * new tick replaces it.
 */
#include "tests/title/flow/flow_fixture.h"
#include "title/console/system/system_names.h"
#include "title/flow/flow_names.h"

namespace {
constexpr GuestVa kWatch = kScratch;

class TickCountTest : public FlowTest {
protected:
    uint32_t now = 0;
    CallLog log;
    void SetUp() override {
        FlowTest::SetUp();
        log.fake(gva::SysGetTickCount, [this](const CallLog::Call&) { return now; });
    }
};

TEST_F(TickCountTest, LapsMeasureFromTheLastStartOrLap) {
    now = 0xFFFFFFF0;
    EXPECT_EQ(call_guest(gva::TitleGetTickCount, {}), 0xFFFFFFF0u);
    EXPECT_EQ(call_guest(gva::StopwatchStart, {kWatch}), 0u);  // never the tick
    EXPECT_EQ(load32(kWatch), 0xFFFFFFF0u);
    EXPECT_EQ(load32(kWatch + 4), 0xFFFFFFF0u);
    now = 0x10;
    EXPECT_EQ(call_guest(gva::StopwatchLap, {kWatch}), 0x20u);  // across the wrap
    now = 0x15;
    EXPECT_EQ(call_guest(gva::StopwatchLap, {kWatch}), 5u);
    EXPECT_EQ(load32(kWatch), 0x10u);
    EXPECT_EQ(load32(kWatch + 4), 0x15u);
}

TEST_F(TickCountTest, NullStopwatchesAnswerZero) {
    now = 1234;
    EXPECT_EQ(call_guest(gva::StopwatchStart, {0}), 0u);
    EXPECT_EQ(call_guest(gva::StopwatchLap, {0}), 0u);
    // A null stopwatch is turned away before the clock is read.
    EXPECT_EQ(log.count(gva::SysGetTickCount), 0u);
}
}  // namespace
