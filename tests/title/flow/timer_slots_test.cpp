/*
 * Tests a pool of ten timer slots over a faked clock, and a texture destroy that keeps count.
 * SetUp runs the start hook, which frees the slots; creation then hands out the index that laps
 * and releases take. Time runs from creation, so a lap has something to measure only while its
 * slot is taken.
 */
#include "tests/title/flow/flow_fixture.h"
#include "title/console/system/system_names.h"
#include "title/flow/flow_names.h"

GUEST_EXTERN(EngTextureDestroy, 0x1A650C)

namespace {
constexpr GuestVa kSlots = 0x3B80B8;
constexpr uint32_t kNone = 0xFFFFFFFF;

// The real stopwatch pair over a controllable tick count.
class TimerSlotsTest : public FlowTest {
protected:
    uint32_t now = 1000;
    CallLog log;
    void SetUp() override {
        FlowTest::SetUp();
        log.fake(gva::SysGetTickCount, [this](const CallLog::Call&) { return now; });
        // A released slot has 0 in its first word. With junk in all ten, creation can begin at
        // slot 0 only if the start hook clears them.
        for (uint32_t i = 0; i < 10; ++i) store32(kSlots + 12 * i, 0xAAAAAAAA);  // stale data
        EXPECT_EQ(call_guest(gva::TitleStartHook, {}), 1u);
    }
    uint32_t create() { return call_guest(gva::TimerCreate, {}); }
};

TEST_F(TimerSlotsTest, CreationTakesTheLowestFreeSlotUntilAllTenAreTaken) {
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(create(), i);
    EXPECT_EQ(create(), kNone);
    call_guest_v(gva::TimerRelease, {3});
    // Slots are 12 bytes long, so slot 3 starts at offset 36.
    EXPECT_EQ(load32(kSlots + 36), 0u);
    EXPECT_EQ(create(), 3u);
    EXPECT_EQ(create(), kNone);
    // Out-of-range releases touch nothing; the stop hook frees every slot.
    call_guest_v(gva::TimerRelease, {10});
    call_guest_v(gva::TimerRelease, {kNone});
    EXPECT_EQ(create(), kNone);
    call_guest_v(gva::TitleStopHook, {});
    EXPECT_EQ(create(), 0u);
}

TEST_F(TimerSlotsTest, LapsMeasureFromCreationThenFromTheLastLap) {
    call_guest(gva::TimerCreate, {});
    ASSERT_EQ(create(), 1u);
    now += 200;
    EXPECT_EQ(call_guest(gva::TimerLap, {1}), 200u);
    now += 500;
    EXPECT_EQ(call_guest(gva::TimerLap, {1}), 500u);
    EXPECT_EQ(call_guest(gva::ReadTickCount, {}), now);
}

TEST_F(TimerSlotsTest, LapsOfNoTakenSlotAnswerZeroWithoutReadingTheClock) {
    ASSERT_EQ(create(), 0u);
    // Drops the clock reads logged so far, so the count of 0 below speaks for the laps alone.
    log.clear();
    now += 300;
    // 5 is in range but not taken; the others are out of range.
    for (uint32_t index : {10u, kNone, 0x80000000u, 5u}) EXPECT_EQ(call_guest(gva::TimerLap, {index}), 0u) << index;
    call_guest_v(gva::TimerRelease, {0});
    EXPECT_EQ(call_guest(gva::TimerLap, {0}), 0u);
    EXPECT_EQ(log.count(gva::SysGetTickCount), 0u);
}

TEST_F(TimerSlotsTest, DestroyTextureCountedDestroysEachTextureAndCounts) {
    // The 0xDEAD answer must not come through: the counted routine returns the texture it was
    // given.
    log.fake(gva::EngTextureDestroy, 0xDEAD);
    store32(kScratch, 7);
    for (GuestVa texture : {0x500000u, 0x500100u, 0x500200u})
        EXPECT_EQ(call_guest(gva::DestroyTextureCounted, {texture, kScratch}), texture);
    EXPECT_EQ(load32(kScratch), 10u);
    const auto destroyed = log.calls_of(gva::EngTextureDestroy);
    ASSERT_EQ(destroyed.size(), 3u);
    EXPECT_EQ(destroyed[2].arg[0], 0x500200u);
}
}  // namespace
