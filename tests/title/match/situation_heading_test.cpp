// The situation heading: the reset in every situation but 14, 15 and 22; the time gate (8 seconds
// of frames in 15, 3 in 14 and 22, -1 passing); situation 14's sign from the strict 216.0 tests on
// either side, the random branch at exactly 216; the two draws of 15 and 22 with their four sums;
// then kind 15, no buttons and the side level's delay less one.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

// The bits of the float -999.0, kept as a word so that the comparison is exact.
constexpr uint32_t kNoHeading = 0xC479C000;

class SituationHeadingTest : public DecideBTest {
protected:
    // The base fixture is set up first; both sides then start at level 0, so a test that sets no
    // level runs with a known one.
    void SetUp() override {
        DecideBTest::SetUp();
        random.install(calls);
        set_side_level(0, 0);
        set_side_level(1, 0);
    }
    // The pattern covers bytes 76 to 203 of the entry, so it reaches the words at 100, 192 and
    // 196, and a value found there afterwards was stored by the routine. Clearing the bounds
    // leaves only this run's draws to be checked.
    void run(uint32_t s = 0) {
        random.bounds.clear();
        fill_pattern(side_entry(s, 2) + 76, 128);
        call_balanced(gva::DecideSituationHeading, {side_entry(s, 2), side_record(s)});
    }
    static void expect_reset(uint32_t s = 0) {
        const GuestVa e = side_entry(s, 2);
        EXPECT_EQ(load32(e + 76), 11u);
        EXPECT_EQ(load32(e + 192), kNoHeading);
        EXPECT_EQ(load32(e + 196), 0u);
        EXPECT_EQ(load32(e + 100), 0u);
    }
    ScriptedRandom random;
};

TEST_F(SituationHeadingTest, OtherSituationsReset) {
    // 13, 16, 21 and 23 are the direct neighbours of the three situations that take a heading;
    // nothing is queued, as no draw may happen.
    for (uint32_t s : {0u, 3u, 5u, 13u, 16u, 21u, 23u, 0xFFFFFFFFu}) {
        store32(kMatchSituation, s);
        run();
        expect_reset();
        EXPECT_TRUE(random.bounds.empty()) << s;
    }
}

TEST_F(SituationHeadingTest, TimeGate) {
    set_position(player(2), 0.0f, 0.0f, 300.0f);  // situation 14 without a draw
    for (uint32_t s : {14u, 15u, 22u}) {
        store32(kMatchSituation, s);
        for (uint32_t hz : {60u, 50u}) {
            set_refresh_rate(hz);
            // At 60 Hz this gives 480 frames for situation 15 and 180 for 14 and 22; at 50 Hz, 400
            // and 150. The limit itself still passes and one frame more resets.
            const int32_t limit = (s == 15 ? 8 : 3) * static_cast<int32_t>(hz);
            for (int32_t marker : {limit, limit + 1, -1}) {
                set_flow_marker(marker);
                random.queue({0, 0});
                run();
                if (marker == limit + 1) {
                    expect_reset();
                } else {
                    EXPECT_EQ(load32(side_entry(0, 2) + 76), 15u) << s << " " << marker;
                }
                // Situation 14 and the gated runs draw nothing, so their queued zeros must not
                // stay behind for the next pass.
                random.script.clear();
            }
        }
    }
}

TEST_F(SituationHeadingTest, SituationFourteenTakesTheHalfAcrossThePitch) {
    store32(kMatchSituation, 14);
    const float f = k(0x2311F0);
    const uint32_t plus = fw(static_cast<float>(double(f) * 1.0)), minus = fw(static_cast<float>(double(f) * -1.0));
    struct Case {
        uint32_t side;
        float z;
        int32_t draw;  // -1 no draw
        uint32_t heading;
    };
    // Side 1 mirrors the strict tests, but not the draw: below 50 gives plus on either side.
    for (const Case& c : {Case{0, 216.5f, -1, plus}, Case{0, -216.5f, -1, minus}, Case{0, 216.0f, 49, plus},
                          Case{0, 216.0f, 50, minus}, Case{0, -216.0f, 0, plus}, Case{0, 0.0f, 99, minus},
                          Case{1, -216.5f, -1, plus}, Case{1, 216.5f, -1, minus}, Case{1, 216.0f, 10, plus}}) {
        // Each side has 11 players, so side 1 uses player 13, matching entry 2 of that side.
        set_position(player(11 * c.side + 2), 40.0f, 0.0f, c.z);
        if (c.draw >= 0) random.queue({static_cast<uint32_t>(c.draw)});
        run(c.side);
        EXPECT_EQ(random.bounds, c.draw >= 0 ? std::vector<uint32_t>{100} : std::vector<uint32_t>{}) << c.z;
        EXPECT_EQ(load32(side_entry(c.side, 2) + 192), c.heading) << c.side << " " << c.z;
    }
}

TEST_F(SituationHeadingTest, SituationsFifteenAndTwentyTwoDrawTwice) {
    // About 1.5708 and 0.5236, held as doubles so that each sum is rounded to single only once, in
    // the expectation.
    const double half = f32_from_bits(0x3FC90FDB), sixth = f32_from_bits(0x3F060A92);
    struct Case {
        uint32_t r1, r2;
        double heading;
    };
    for (uint32_t s : {15u, 22u}) {
        store32(kMatchSituation, s);
        // The first draw picks the sign of half (49 plus, 50 minus), the second that of sixth (59
        // plus, 60 minus).
        for (const Case& c : {Case{49, 59, half + sixth}, Case{0, 60, half - sixth}, Case{50, 0, -half + sixth},
                              Case{99, 99, -half - sixth}}) {
            random.queue({c.r1, c.r2});
            run();
            EXPECT_EQ(random.bounds, (std::vector<uint32_t>{100, 100}));
            EXPECT_EQ(load32(side_entry(0, 2) + 192), fw(static_cast<float>(c.heading))) << c.r1 << " " << c.r2;
        }
    }
}

TEST_F(SituationHeadingTest, AHeadingTakesKindFifteenAndTheSideDelay) {
    store32(kMatchSituation, 15);
    struct Case {
        uint32_t hz;
        int32_t level;
        uint32_t countdown;
    };
    // The full delays are 12, 10, 6 and 3 frames, each stored less one.
    for (const Case& c : {Case{60, 0, 11}, Case{50, 0, 9}, Case{60, 2, 5}, Case{50, 7, 2}}) {
        set_refresh_rate(c.hz);
        set_side_level(0, c.level);
        random.queue({0, 0});
        run();
        const GuestVa e = side_entry(0, 2);
        EXPECT_EQ(load32(e + 76), 15u);
        EXPECT_EQ(load32(e + 196), 0u);
        EXPECT_EQ(load32(e + 100), c.countdown) << c.hz << " " << c.level;
    }
}
}  // namespace
