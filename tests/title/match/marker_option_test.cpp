// The side mode's reaction frames and marking range, and a marking option made the entry's
// motion: what each kind keeps or moves of the target, heading and arrival, the two distance
// constants taken as within at equality, and the entry as the match core's step sees it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/match/task_candidate.h"

GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

namespace {
using namespace match_test;
using namespace motion_fields;
using namespace player_record;

constexpr GuestVa kRangeCases = 0x0BB42E;
constexpr GuestVa kRangeBodies[4] = {0x0BB405, 0x0BB40E, 0x0BB417, 0x0BB420};
constexpr GuestVa kKeepDistance = 0x2322E8, kArrival = 0x231F5C;

class MarkerOptionTest : public MotionTest {
protected:
    void SetUp() override {
        MotionTest::SetUp();
        write_jump_labels(kRangeCases, {kRangeBodies[0], kRangeBodies[1], kRangeBodies[2], kRangeBodies[3]});
    }
};

TEST_F(MarkerOptionTest, ReactionFramesByModeAndRefreshRate) {
    CallSpy rate(gva::GetRefreshRate, 0);
    struct Row {
        uint32_t mode, at_60, at_50;
    };
    for (const Row& r : {Row{0, 12, 10}, Row{1, 12, 10}, Row{2, 10, 8}, Row{7, 10, 8}}) {
        set_side_level(0, r.mode);
        for (const auto& [hz, frames] : {std::pair{60u, r.at_60}, std::pair{50u, r.at_50}}) {
            set_refresh_rate(hz);
            const size_t before = rate.calls().size();
            EXPECT_EQ(call_guest(gva::SideReactionFrames, {side(0)}), frames) << "mode " << r.mode << " at " << hz;
            EXPECT_EQ(rate.calls().size(), before + 1);
        }
    }
}

TEST_F(MarkerOptionTest, MarkingRangeThroughTheTitlesTable) {
    const float in_order[4] = {126, 144, 162, 180};
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        cpu.x87_control = pc;
        for (uint32_t mode = 0; mode < 4; ++mode) {
            set_side_level(1, mode);
            EXPECT_EQ(call_guest_f(gva::SideMarkingRange, {side(1)}), in_order[mode]) << mode;
        }
        // A mode above 3 takes mode 3's case.
        set_side_level(1, 7);
        EXPECT_EQ(call_guest_f(gva::SideMarkingRange, {side(1)}), 180.0);
    }
    write_jump_labels(kRangeCases, {kRangeBodies[3], kRangeBodies[2], kRangeBodies[1], kRangeBodies[0]});
    const float reversed[4] = {180, 162, 144, 126};
    for (uint32_t mode = 0; mode < 4; ++mode) {
        set_side_level(1, mode);
        EXPECT_EQ(call_guest_f(gva::SideMarkingRange, {side(1)}), reversed[mode]) << mode;
    }
    set_side_level(1, 0x80000000u);
    EXPECT_EQ(call_guest_f(gva::SideMarkingRange, {side(1)}), 126.0);
}

// The entry of player 3 stands at (100, 0, 200), its target 200 further along x, kind 23 with a
// heading and flags; the option record lies in the scratch area.
class ApplyMarkerOptionTest : public MarkerOptionTest {
protected:
    static constexpr GuestVa kOption = kScratch;
    static constexpr uint32_t kPlayer = 3;
    struct Seen {
        uint32_t kind, flags, hold, arrived, heading;
        std::vector<uint32_t> target;
    };

    void SetUp() override {
        MarkerOptionTest::SetUp();
        fake_exact_roots(calls);
        calls.fake(gva::SideEntryStep, 1, [this](const GuestCall& c) {
            EXPECT_EQ(c.word(0), e());
            seen.push_back({load32(e() + kEntryKind), load32(e() + kEntryFlags), load32(e() + kEntryHold),
                            load32(e() + kEntryArrived), load32(e() + kEntryHeading), words(e() + kEntryTarget, 3)});
            return 0u;
        });
        set_position(player(kPlayer), 100, 0, 200);
        put_vec(e() + kEntryTarget, 300, 0, 200);
        guest_store<float>(e() + kEntryHeading, 0.5f);
        store32(e() + kEntryArrived, 0);
        store32(e() + kEntryKind, kKindCoverFar);
        store32(e() + kEntryFlags, 0x10);
        store32(e() + kEntryHold, 0);
    }
    static GuestVa e() { return entry(kPlayer); }
    // The title's ground angle from the player to (x, z).
    static float heading_to(float x, float z) {
        put_vec(kScratch + 0x40, float(double(x) - 100), 0, float(double(z) - 200));
        return float(call_guest_f(gva::Vec3AngleXZ, {kScratch + 0x40}));
    }
    void apply(uint32_t kind, float x, float y, float z, uint32_t flags = 0x0104) {
        store32(kOption + task_candidate::kKind, kind);
        put_vec(kOption + task_candidate::kTarget, x, y, z);
        store32(kOption + task_candidate::kFlagBits, flags);
        seen.clear();
        call_guest_v(gva::ApplyMarkerOption, {e(), kOption});
        ASSERT_EQ(seen.size(), 1u);
        // The match core's step sees the option taken over.
        EXPECT_EQ(seen[0].kind, kind);
        EXPECT_EQ(seen[0].flags, flags);
        EXPECT_EQ(seen[0].target, words(e() + kEntryTarget, 3));
        EXPECT_EQ(seen[0].heading, load32(e() + kEntryHeading));
        EXPECT_EQ(seen[0].arrived, load32(e() + kEntryArrived));
    }
    std::vector<Seen> seen;
};

TEST_F(ApplyMarkerOptionTest, MovesOntoTheOpponentOnlyClearTheArrival) {
    for (uint32_t kind = kKindOntoFirst; kind <= kKindOntoLast; ++kind) {
        SCOPED_TRACE(kind);
        store32(e() + kEntryArrived, 1);
        calls.clear();
        apply(kind, -500, 0, -500);
        EXPECT_EQ(load32(e() + kEntryArrived), 0u);
        EXPECT_EQ(words(e() + kEntryTarget, 3), (std::vector<uint32_t>{fw(300), 0, fw(200)}));
        EXPECT_EQ(f(e() + kEntryHeading), 0.5f);
        EXPECT_EQ(calls.count(gva::SqrtFast), 0u);  // no distance measured
    }
}

TEST_F(ApplyMarkerOptionTest, StationOptionRetargetsAnotherKindEvenByAHair) {
    // Kind 23 now: the station option moves the target although it lies within the keep distance,
    // so the kind test reads the entry's kind before it is overwritten.
    apply(kKindStation, 300.001f, 0, 200);
    EXPECT_EQ(f(e() + kEntryTarget), 300.001f);
    EXPECT_EQ(load32(e() + kEntryArrived), 0u);
    EXPECT_EQ(f(e() + kEntryHeading), heading_to(300.001f, 200));
    // The same option onto kind 21 keeps the target: a not-arrived entry keeps its heading, an
    // arrived one loses it.
    guest_store<float>(e() + kEntryHeading, 0.25f);
    apply(kKindStation, 310, 0, 200);
    EXPECT_EQ(f(e() + kEntryTarget), 300.001f);
    EXPECT_EQ(f(e() + kEntryHeading), 0.25f);
    store32(e() + kEntryArrived, 1);
    apply(kKindStation, 310, 0, 200);
    EXPECT_EQ(f(e() + kEntryTarget), 300.001f);
    EXPECT_EQ(load32(e() + kEntryHeading), player_record::kNoAngleBits);
    EXPECT_EQ(load32(e() + kEntryArrived), 1u);
}

TEST_F(ApplyMarkerOptionTest, DistancesAtTheConstantsCountAsWithin) {
    // Exactly the keep distance (20) from the target: kept, for a cover option as for a station
    // option onto kind 21.
    apply(kKindCoverNear, 320, 0, 200);
    EXPECT_EQ(f(e() + kEntryTarget), 300.0f);
    EXPECT_EQ(f(e() + kEntryHeading), 0.5f);
    // Just beyond it: re-targeted, heading towards the new target, not arrived.
    apply(kKindCoverNear, 320.01f, 0, 200);
    EXPECT_EQ(f(e() + kEntryTarget), 320.01f);
    EXPECT_EQ(load32(e() + kEntryArrived), 0u);
    EXPECT_EQ(f(e() + kEntryHeading), heading_to(320.01f, 200));
    // A new target exactly the arrival distance (12) from the player: arrived, no heading.
    apply(kKindCoverFar, 100, 0, 212);
    EXPECT_EQ(f(e() + kEntryTarget + 8), 212.0f);
    EXPECT_EQ(load32(e() + kEntryHeading), player_record::kNoAngleBits);
    EXPECT_EQ(load32(e() + kEntryArrived), 1u);
    // The constants are read at every call.
    set_k(kArrival, 11.5f);
    apply(kKindCoverFar, 100, 0, 188);
    EXPECT_EQ(load32(e() + kEntryArrived), 0u);
    set_k(kKeepDistance, 30.0f);
    apply(kKindCoverNear, 100, 0, 212);
    EXPECT_EQ(f(e() + kEntryTarget + 8), 188.0f);
}

TEST_F(ApplyMarkerOptionTest, HoldCounterIsTheReactionFramesLessOne) {
    struct Row {
        uint32_t mode, hz, hold;
    };
    for (const Row& r : {Row{0, 60, 11}, Row{2, 60, 9}, Row{1, 50, 9}, Row{3, 50, 7}}) {
        set_side_level(0, r.mode);
        set_refresh_rate(r.hz);
        apply(kKindOntoFirst + r.mode, 0, 0, 0);
        EXPECT_EQ(load32(e() + kEntryHold), r.hold) << r.mode << " " << r.hz;
        EXPECT_EQ(seen[0].hold, r.hold);
    }
}
}  // namespace
