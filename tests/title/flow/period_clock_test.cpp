// The period clock test: the four period cases chosen through the title's table, the added
// time, the hard limits, and the play test that may keep a period running.
#include <bit>
#include <cmath>
#include <optional>
#include <cstdint>

#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/flow/flow_block.h"
#include "title/flow/match_flow_names.h"
#include "title/math/math_names.h"

namespace {
// A table of four code addresses, one for each period from 0 to 3, through which the guest picks
// the case to run. The labels below are the case entries the tests put into it.
constexpr GuestVa kCases = 0x0E73F1;
constexpr GuestVa kFirstHalf = 0x0E72BF, kSecondHalf = 0x0E732D, kExtraA = 0x0E7398, kExtraB = 0x0E73B4;

// Minutes fill the top byte, seconds the next and milliseconds the low 16 bits, so a later time is
// a larger word: 45:00 is 0x2D000000, just above 44:59.999.
uint32_t packed(uint32_t m, uint32_t s, uint32_t ms) { return m << 24 | s << 16 | ms; }

class PeriodClockTest : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        const GuestVa labels[4] = {kFirstHalf, kSecondHalf, kExtraA, kExtraB};
        // The table lives in guest memory and is written before each test, so a test can redirect
        // a period by storing another label.
        for (uint32_t p = 0; p < 4; ++p) store32(kCases + 4 * p, labels[p]);
        // The play test is replaced by an answer read from can_end at the time of the call, so a
        // row can change it without installing a new fake.
        log.fake(gva::CanEndPeriodNow, [this](const CallLog::Call&) { return can_end; });
    }
    // Clearing the log just before the call makes the count of play tests afterwards belong to
    // this check alone.
    uint32_t check(uint32_t period, uint32_t clock, uint32_t added = 0) {
        store32(flow_block::kMatchPeriod, period);
        store32(flow_block::kMatchClock, clock);
        store32(flow_block::kAddedTime, added);
        log.clear();
        return call_guest(gva::CheckPeriodTimeUp, {});
    }
    uint32_t can_end = 1;
    CallLog log;
};

TEST_F(PeriodClockTest, EachCaseEndsAtItsTimeAndItsHardLimit) {
    const struct {
        // The asks column tells apart two ways of skipping the play test: the time is not reached
        // yet, or the hard limit has passed. Added time moves the normal end in periods 0 and 1,
        // so 45:00 with 2:30 added ends at 47:30. The hard limits exercised are 65:00, 110:00 and,
        // for period 3, 25:00.
        uint32_t period, clock, added, can_end, expect;
        bool asks;
    } cases[] = {
        {0, packed(44, 59, 999), 0, 1, 0, false},
        {0, packed(45, 0, 0), 0, 1, 1, true},
        {0, packed(45, 0, 0), 0, 0, 0, true},
        {0, packed(47, 29, 999), packed(2, 30, 0), 1, 0, false},
        {0, packed(47, 30, 0), packed(2, 30, 0), 1, 1, true},
        {0, packed(64, 59, 999), 0, 0, 0, true},
        {0, packed(65, 0, 0), 0, 0, 1, false},  // the hard limit: the play test is not made
        {1, packed(89, 59, 999), 0, 1, 0, false},
        {1, packed(90, 0, 0), packed(1, 0, 0), 1, 0, false},
        {1, packed(91, 0, 0), packed(1, 0, 0), 1, 1, true},
        {1, packed(92, 59, 999), packed(3, 0, 0), 1, 0, false},
        {1, packed(110, 0, 0), 0, 0, 1, false},
        {2, packed(14, 59, 999), packed(5, 0, 0), 1, 0, false},
        {2, packed(15, 0, 0), packed(5, 0, 0), 1, 1, true},  // extra time reads no added time
        {3, packed(15, 0, 0), 0, 0, 0, true},
        {3, packed(25, 0, 0), 0, 0, 1, false},
        {4, packed(120, 0, 0), 0, 1, 0, false},  // the shoot-out never ends by the clock
        {0xFFFFFFFF, packed(120, 0, 0), 0, 1, 0, false},
    };
    for (const auto& c : cases) {
        can_end = c.can_end;
        EXPECT_EQ(check(c.period, c.clock, c.added), c.expect) << c.period << " " << std::hex << c.clock;
        EXPECT_EQ(log.count(gva::CanEndPeriodNow), c.asks ? 1u : 0u) << c.period << " " << std::hex << c.clock;
    }
}

TEST_F(PeriodClockTest, TheTitlesTableChoosesTheCase) {
    // Without the change period 0 would run on at 15:00, so an answer of 1 shows that the case
    // came from the table.
    store32(kCases + 0, kExtraB);      // period 0 now ends at 15 minutes
    store32(kCases + 12, kFirstHalf);  // period 3 now runs to 45
    EXPECT_EQ(check(0, packed(15, 0, 0)), 1u);
    EXPECT_EQ(check(3, packed(15, 0, 0)), 0u);
    EXPECT_EQ(check(3, packed(45, 0, 0)), 1u);
}

// Runs the guest's CanEndPeriodNow itself, which the fixture above fakes. The match state it asks
// for comes from the fields below, and the ball owner is a record in scratch memory.
class CanEndTest : public FlowTest {
protected:
    static constexpr GuestVa kOwner = kScratch + 0x1000;
    void SetUp() override {
        FlowTest::SetUp();
        // The distance from the goal within which an owner keeps play going. The 1300 and 1299.5
        // rows below sit on either side of it.
        storef32(0x232044, 500.0f);
        log.fake(gva::GetMatchPhase, [this](const CallLog::Call&) { return phase; });
        log.fake(gva::GetMatchSituation, [this](const CallLog::Call&) { return situation; });
        log.fake(gva::GetBallOwnerPlayer, [this](const CallLog::Call&) { return owner; });
        log.fake(gva::GetBallMode, [this](const CallLog::Call&) { return mode; });
        log.fake(gva::IsPlayer, [](const CallLog::Call& c) { return c.arg[0] != 0 ? 1u : 0u; });
        // Answers with the bits that the caller's own mask selects, so a flag counts only if the
        // guest asks for that bit.
        log.fake(gva::ObjTestFlags, [this](const CallLog::Call& c) { return flags & c.arg[1]; });
        log.fake(gva::PeriodSwapsEnds, [this](const CallLog::Call&) { return swapped; });
        place(0, 0.0f);
        // The vector length of the math family, on the host's square root.
        length.emplace(gva::Vec3Length, [] {
            // On entry esp points at the return address, so the vector's address, the first
            // argument, is 4 bytes above it. The length goes back on the x87 stack, as the guest
            // expects of a float result.
            const GuestVa v = load32(cpu.esp + 4);
            const double x = loadf32(v), y = loadf32(v + 4), z = loadf32(v + 8);
            fld(static_cast<float>(std::sqrt(x * x + y * y + z * z)));
            ret();
        });
    }
    // Writes the owner's side and its position, x, y and z in three consecutive floats, at the
    // offsets the guest reads.
    void place(uint32_t side, float x, float z = 0.0f) {
        store32(kOwner + 688, side);
        storef32(kOwner + 236, x);
        storef32(kOwner + 240, 0.0f);
        storef32(kOwner + 244, z);
    }
    uint32_t can() { return call_guest(gva::CanEndPeriodNow, {}); }
    std::optional<ScopedFake> length;
    // The defaults let the period end: situation 3, no owner, and a phase and mode that do not
    // hold it. A test then changes what it is about.
    uint32_t phase = 0, situation = 3, owner = 0, mode = 0, flags = 0, swapped = 0;
    CallLog log;
};

TEST_F(CanEndTest, PlayStateThatKeepsThePeriodRunning) {
    EXPECT_EQ(can(), 1u);  // no owner, in play
    // Situations other than 3 keep the period running, as do phases 6 and 14 and ball modes 6 and
    // 9. Phase 5 and mode 7 are neighbours that must not.
    const struct {
        uint32_t situation, phase, mode, expect;
    } cases[] = {{2, 0, 0, 0}, {4, 0, 0, 0}, {3, 6, 0, 0}, {3, 14, 0, 0}, {3, 5, 0, 1},
                 {3, 0, 6, 0}, {3, 0, 9, 0}, {3, 0, 7, 1}};
    for (const auto& c : cases) {
        situation = c.situation;
        phase = c.phase;
        mode = c.mode;
        EXPECT_EQ(can(), c.expect) << c.situation << " " << c.phase << " " << c.mode;
    }
}

TEST_F(CanEndTest, AnOwnerNearTheGoalItAttacksKeepsPlayGoing) {
    owner = kOwner;
    // The goal is at x = 1800 or -1800, chosen by side and by whether ends are swapped. From 1300
    // the distance is exactly 500 and still holds the period, while 1299.5 is 500.5 away and does
    // not. The flag rows stand at midfield, 1800 from either goal, so the 0 there can come only
    // from the flag.
    const struct {
        uint32_t side, swapped, flags;
        float x;
        uint32_t expect;
    } cases[] = {
        {0, 0, 0, 1300.0f, 0},        // exactly at the threshold from (1800, 0, 0)
        {0, 0, 0, 1299.5f, 1},        // just beyond it
        {0, 0, 0, -1300.0f, 1},       // near the other goal: not the one side 0 plays to
        {1, 0, 0, -1300.0f, 0},       // side 1 plays to (-1800, 0, 0)
        {1, 2, 0, 1300.0f, 0},        // ends swapped (any non-zero answer): side 1 to +1800
        {0, 1, 0, 1300.0f, 1},
        {0, 0, 0x08000000, -0.0f, 0},  // the owner's flag stops the test at once
        {0, 0, 0x04000000, 0.0f, 1},
    };
    for (const auto& c : cases) {
        place(c.side, c.x);
        swapped = c.swapped;
        flags = c.flags;
        EXPECT_EQ(can(), c.expect) << c.side << " " << c.swapped << " " << c.x;
    }
}
}  // namespace
