// The six tuning values of a side's level as one table over the level words 0, 1, 2, 3 and -1 at
// 60 and 50 Hz; the kind offset of other kinds without reading the side, the range without
// reading its first argument, the scaled factor as the rate scale times the level's constant,
// the float results under both precision controls.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>

#include "tests/title/match/match_fixture.h"
#include "title/flow/flow_block.h"

namespace {
using namespace match_test;

class SideLevelsTest : public DecisionTest {};

TEST_F(SideLevelsTest, ValuesByLevelAndRate) {
    const struct {
        int32_t level;
        uint32_t hz;
        uint32_t delay, hold, range, percent;
        float kind8, kind9;
        GuestVa factor;
    } rows[] = {
        {0, 60, 12, 2, 110, 25, -10.0f, -20.0f, 0x232554},  {0, 50, 10, 2, 110, 25, -10.0f, -20.0f, 0x232554},
        {1, 60, 8, 3, 200, 40, -7.5f, -15.5f, 0x23226C},    {1, 50, 7, 3, 200, 40, -7.5f, -15.5f, 0x23226C},
        {2, 60, 6, 4, 400, 50, -5.0f, -12.0f, 0x2313EC},    {2, 50, 5, 4, 400, 50, -5.0f, -12.0f, 0x2313EC},
        {3, 60, 4, 6, 750, 75, 0.0f, 0.0f, 0x231288},       {3, 50, 3, 7, 750, 75, 0.0f, 0.0f, 0x231288},
        {-1, 60, 4, 6, 750, 75, 0.0f, 0.0f, 0x231288},      {-1, 50, 3, 7, 750, 75, 0.0f, 0.0f, 0x231288},
        {7, 48, 3, 7, 750, 75, 0.0f, 0.0f, 0x231288},
    };
    const GuestVa side = side_record(1);
    guest_store<float>(flow_block::kFrameRateScale, 1.2f);
    for (const auto& r : rows) {
        set_side_level(1, r.level);
        set_refresh_rate(r.hz);
        EXPECT_EQ(call_guest(gva::SideLevelDelay, {side}), r.delay) << r.level << " " << r.hz;
        EXPECT_EQ(call_guest(gva::SideLevelHold, {side}), r.hold) << r.level << " " << r.hz;
        EXPECT_EQ(call_guest(gva::SideLevelRange, {0, side}), r.range) << r.level;
        EXPECT_EQ(call_guest(gva::SideLevelPercent, {side}), r.percent) << r.level;
        for (uint16_t pc : {kPcDouble, kPcSingle}) {
            cpu.x87_control = pc;
            EXPECT_EQ(call_guest_f(gva::SideLevelKindOffset, {8, side}), r.kind8) << r.level;
            EXPECT_EQ(call_guest_f(gva::SideLevelKindOffset, {9, side}), r.kind9) << r.level;
            // The rate scale times the level's constant, rounded as the precision control says.
            const double product = double(1.2f) * k(r.factor);
            EXPECT_EQ(call_guest_f(gva::SideLevelScaledFactor, {side}),
                      pc == kPcSingle ? double(static_cast<float>(product)) : product)
                << r.level;
        }
        cpu.x87_control = kPcDouble;
    }
}

// Kinds other than 8 and 9 answer 0.0 without reading the side: its record here lies on a page
// that cannot be read.
TEST_F(SideLevelsTest, KindOffsetOfOtherKindsReadsNoSide) {
    const GuestVa page = 0x00480000;
    ASSERT_EQ(mprotect(test_guest_window() + page, 4096, PROT_NONE), 0);
    for (uint32_t kind : {0u, 7u, 10u, 0xFFFFFFF8u}) {
        const double v = call_guest_f(gva::SideLevelKindOffset, {kind, page});
        EXPECT_EQ(f32_bits(static_cast<float>(v)), 0u) << kind;  // +0.0
    }
    ASSERT_EQ(mprotect(test_guest_window() + page, 4096, PROT_READ | PROT_WRITE), 0);
}

// The range's first argument is no input: any word gives the level's range.
TEST_F(SideLevelsTest, RangeIgnoresItsFirstArgument) {
    set_side_level(0, 2);
    for (uint32_t word : {0u, 8u, 9u, 0xFFFFFFFFu, static_cast<uint32_t>(side_record(1))})
        EXPECT_EQ(call_guest(gva::SideLevelRange, {word, side_record(0)}), 400u) << word;
}
}  // namespace
