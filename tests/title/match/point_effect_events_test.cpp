// The point effect animation events and the spots they draw on the screen overlay.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/match/events/events_names.h"

using namespace match_test;
using namespace player_record;

// Runs the handlers of events 214 and 215 and the routine DrawOverlaySpotsAtPoint against
// recording fakes. A handler asks for a model part's position, sets its height to zero and hands
// that ground point with an angle to a mark routine; event 214 then draws overlay spots there and
// pauses the player's ground marks. The fakes supply the part position and the screen point and
// log the spots, so a test sets its input in guest memory or in screen first and reads the log
// after the call.
GUEST_EXTERN(WorldToBoundsUnit, 0x14F6BA)

namespace {
// The ground marks' pause of the match logic.
constexpr GuestVa kPausePlayerGroundMarks = 0x0CACE0;
// SetUp writes the factor and the offset to guest memory; with the heading 1.5 the expected angle
// is 1.5 x 2.0 - 0.5 = 2.5, exact in float, so its bits can be compared. kD is 1/512, the step
// between neighbouring spots.
constexpr float kFactor = 2.0f, kOffset = 0.5f, kD = 0.001953125f;

// A spot as OverlayDrawSpot saw it when called: the position, the block, the colour and the mode.
struct Spot {
    std::array<float, 2> at;
    std::vector<uint32_t> block;
    std::array<float, 4> colour;
    uint32_t mode;
};

class PointEffectEventTest : public AnimEventTest {
protected:
    void SetUp() override {
        AnimEventTest::SetUp();
        guest_store<float>(0x231F90, kFactor);
        guest_store<float>(0x231F98, kOffset);
        guest_store<float>(owner() + kAltHeading, 1.5f);
        // Part n lies at (10n, 7, -3): x tells which part was asked for, and the height 7 shows up
        // if a handler fails to clear it.
        calls.fake(gva::GetModelPartPos, 3, [](const GuestCall& c) {
            guest_store<float>(c.word(2), 10.0f * c.word(1));
            guest_store<float>(c.word(2) + 4, 7.0f);
            guest_store<float>(c.word(2) + 8, -3.0f);
            return 0u;
        });
        calls.fake(gva::PlaceFlatMarkA, 2);
        calls.fake(gva::PlaceFlatMarkB, 4);
        // Leaves a trace in the record it is given, bit 2 and the word 4, so a test can tell that
        // the pause reached the owner.
        calls.fake(kPausePlayerGroundMarks, 1, [](const GuestCall& c) {
            store32(c.word(0) + kMarkFlags, load32(c.word(0) + kMarkFlags) | 2);
            store32(c.word(0) + kWord780, 4);
            return 0u;
        });
        calls.fake(gva::WorldToBoundsUnit, 2, [this](const GuestCall& c) {
            guest_store<float>(c.word(1), screen[0]);
            guest_store<float>(c.word(1) + 4, screen[1]);
            return 0u;
        });
        calls.fake(gva::DrawRandomSpots, 0);
        calls.fake(gva::UnlockOverlaySurface, 0);
        // Copies what the pointers lead to during the call, since the caller may reuse its buffers
        // for the next spot.
        calls.fake(gva::OverlayDrawSpot, 4, [this](const GuestCall& c) {
            spots.push_back({{f(c.word(0)), f(c.word(0) + 4)},
                             words(c.word(1), 4),
                             {f(c.word(2)), f(c.word(2) + 4), f(c.word(2) + 8), f(c.word(2) + 12)},
                             c.word(3)});
            return 0u;
        });
    }
    std::array<float, 2> screen{0.5f, 0.25f};
    std::vector<Spot> spots;
};
}  // namespace

TEST_F(PointEffectEventTest, Event214NeedsItsFlag) {
    // The pause fake would turn these into 0x12 and 4, so finding 0x10 and 9 afterwards shows that
    // it did not run on the owner.
    store32(owner() + kMarkFlags, 0x10);
    store32(owner() + kWord780, 9);
    EXPECT_EQ(run_event(gva::OnAnimEvent214, {2}), 0u);
    EXPECT_EQ(calls.count(gva::GetModelPartPos), 0u);
    EXPECT_EQ(calls.count(gva::PlaceFlatMarkA), 0u);
    EXPECT_TRUE(spots.empty());
    EXPECT_EQ(load32(owner() + kMarkFlags), 0x10u);
    EXPECT_EQ(load32(owner() + kWord780), 9u);
}

TEST_F(PointEffectEventTest, Event214StartsTheEffectDrawsTheSpotsAndPausesTheMarks) {
    store32(owner() + kFlags, 0x40000000);
    // The point is checked inside the call, while the handler's buffer still holds it. Part 2 came
    // back as (20, 7, -3), so the height must be 0 by now.
    calls.fake(gva::DrawOverlaySpotsAtPoint, 1, [](const GuestCall& c) {
        EXPECT_EQ((std::array<float, 3>{f(c.word(0)), f(c.word(0) + 4), f(c.word(0) + 8)}),
                  (std::array<float, 3>{20.0f, 0.0f, -3.0f}));
        return 0u;
    });
    EXPECT_EQ(run_event(gva::OnAnimEvent214, {2}), 0u);
    EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::GetModelPartPos, gva::PlaceFlatMarkA, gva::DrawOverlaySpotsAtPoint,
                                                   kPausePlayerGroundMarks}));
    const GuestCall mark = calls.of(gva::PlaceFlatMarkA)[0];
    // One buffer serves all three calls: the part position is written there, flattened, and passed
    // on by address to the mark and to the spots.
    EXPECT_EQ(mark.word(0), calls.of(gva::GetModelPartPos)[0].word(2));
    EXPECT_EQ(mark.word(1), fw(1.5f * kFactor - kOffset));
    EXPECT_EQ(calls.of(gva::DrawOverlaySpotsAtPoint)[0].word(0), mark.word(0));
    EXPECT_EQ(load32(owner() + kMarkFlags), 2u);
    EXPECT_EQ(load32(owner() + kWord780), 4u);
}

TEST_F(PointEffectEventTest, Event215PassesTheGroundPointByValueWithoutAFlag) {
    EXPECT_EQ(run_event(gva::OnAnimEvent215, {3}), 0u);
    ASSERT_EQ(calls.count(gva::PlaceFlatMarkB), 1u);
    // Three words of the point and one of the angle: part 3 gives x = 30, the height 7 becomes 0,
    // and the angle is again 2.5.
    EXPECT_EQ(calls.of(gva::PlaceFlatMarkB)[0].words,
              (std::vector<uint32_t>{fw(30.0f), 0, fw(-3.0f), fw(1.5f * kFactor - kOffset)}));
    EXPECT_EQ(calls.of(gva::GetModelPartPos)[0].word(0), owner());
    EXPECT_EQ(calls.of(gva::GetModelPartPos)[0].word(1), 3u);
}

TEST_F(PointEffectEventTest, SpotsOnlyForAPointInsideTheUnitSquare) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One coordinate at a time lies below 0 or above 1. The projection must then be the sole call,
    // with neither the random spots nor the unlock after it.
    for (const std::array<float, 2> s : {std::array<float, 2>{-0.01f, 0.5f}, std::array<float, 2>{1.01f, 0.5f},
                                         std::array<float, 2>{0.5f, -0.01f}, std::array<float, 2>{0.5f, 1.5f}}) {
        calls.clear();
        screen = s;
        call_guest_v(gva::DrawOverlaySpotsAtPoint, {kScratch});
        EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::WorldToBoundsUnit})) << s[0] << ", " << s[1];
        EXPECT_EQ(calls.of(gva::WorldToBoundsUnit)[0].word(0), kScratch);
    }
    // The edges 0.0 and 1.0 count as inside. A NaN also draws, because it compares neither below 0
    // nor above 1; a rewrite that asks for "at least 0 and at most 1" would reject it.
    for (const std::array<float, 2> s : {std::array<float, 2>{0.0f, 1.0f}, std::array<float, 2>{nan, 0.5f}}) {
        calls.clear();
        spots.clear();
        screen = s;
        call_guest_v(gva::DrawOverlaySpotsAtPoint, {kScratch});
        EXPECT_EQ(spots.size(), 5u) << s[0] << ", " << s[1];
    }
}

TEST_F(PointEffectEventTest, FiveSpotsAroundThePointEndingOnTheFirst) {
    screen = {0.3f, 0.7f};
    call_guest_v(gva::DrawOverlaySpotsAtPoint, {kScratch});
    std::vector<GuestVa> order = calls.order();
    EXPECT_EQ(order.front(), gva::WorldToBoundsUnit);
    EXPECT_EQ(order[1], gva::DrawRandomSpots);
    EXPECT_EQ(order.back(), gva::UnlockOverlaySurface);
    ASSERT_EQ(spots.size(), 5u);
    // Each coordinate moves by one rounded step at a time.
    float x = 0.3f, y = 0.7f;
    std::vector<std::array<float, 2>> at{{x, y}};
    // From (x, y) the path runs through (x+D, y+D), (x, y+2D) and (x-D, y+D) back to (x, y), a
    // diamond standing on the point.
    const int moves[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (const auto& m : moves) {
        x = m[0] > 0 ? x + kD : x - kD;
        y = m[1] > 0 ? y + kD : y - kD;
        at.push_back({x, y});
    }
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(spots[i].at, at[i]) << "spot " << i;
        EXPECT_EQ(spots[i].block, std::vector<uint32_t>(4, 0));
        EXPECT_EQ(spots[i].colour, (std::array<float, 4>{0.0f, 0.0f, 0.0f, i == 0 ? 0.925f : 0.625f}));
        EXPECT_EQ(spots[i].mode, 17u);
    }
    // Exact equality holds because D is a multiple of the float spacing around 0.3 and 0.7, so
    // these steps lose no bits.
    EXPECT_EQ(spots[4].at, spots[0].at);
}
