#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/soundcues/soundcues_names.h"

GUEST_EXTERN(GetMatchSlot7, 0x08AF30)
GUEST_EXTERN(GetBallVec6Z, 0x097CC8)
GUEST_EXTERN(GetLastBallOwner, 0x097F5D)
GUEST_EXTERN(GetPlayerSide, 0x0DCAA3)

using namespace cuefix;

namespace {

// The band's bounds as fixture values: the upper one a double that no float equals.
constexpr GuestVa kBandTopAt = 0x23F040, kBandBottomAt = 0x232578;
constexpr double kBandTop = 250.3;
constexpr float kBandBottom = -250.25f;

// A list of n entries with ids first, first + 1 ...
CueListSpec entries(int32_t n, int32_t first = 100) {
    CueListSpec spec;
    for (int32_t i = 0; i < n; ++i) spec.ids.push_back(first + i);
    return spec;
}

// Playing slots only: a queued or ended slot with a list's id does not count, nor an id past
// the count.
TEST_F(SoundCuesTest, AListIsPlayingWhenAPlayingSlotHoldsOneOfItsEntries) {
    const GuestVa list = cue_list({.ids = {5, 6, 7}, .count = 2});
    struct Case {
        const char* what;
        int32_t state, cue;
        uint32_t playing;
    } cases[] = {
        {"playing", 2, 6, 1}, {"queued", 1, 5, 0}, {"ended", 3, 5, 0}, {"past the count", 2, 7, 0}, {"another id", 2, 9, 0},
    };
    for (const Case& c : cases) {
        write_cue_slot(14, CueSlot{.state = c.state, .cue = c.cue});
        EXPECT_EQ(call_guest(gva::CueListIsPlaying, {list}), c.playing) << c.what;
    }
}

TEST_F(SoundCuesTest, ChoosingBetweenTwoListsWeighsThemByTheirCounts) {
    struct Case {
        int32_t a, b;
        uint32_t draw, take_b;
    } cases[] = {
        {0, 3, 0, 1}, {0, 3, 2, 1}, {0, 3, 32767, 1},  // A empty: always B
        {3, 0, 0, 0}, {3, 0, 2, 0}, {3, 0, 32767, 0},  // B empty: always A
        {2, 3, 1, 0}, {2, 3, 2, 1}, {2, 3, 4, 1}, {2, 3, 5, 0},
        {0, 0, 7, 0},  // no entries at all: A, with no division
    };
    for (const Case& c : cases) {
        calls.clear();
        const GuestVa a = cue_list(entries(c.a)), b = cue_list(entries(c.b));
        queue_rand({c.draw});
        EXPECT_EQ(call_guest(gva::ChooseBetweenCueLists, {a, b}), c.take_b) << c.a << " against " << c.b << ", draw " << c.draw;
        EXPECT_EQ(count(gva::CrtRand), 1u);
    }
}

// Draws 0-2 go to the first list of counts 3, 0, 1 and 3 to the third, never to the empty one;
// PickRandomCue gets the list, the delay and the priority and its eax is the answer. A run
// without entries queues nothing.
TEST_F(SoundCuesTest, ARandomCueFromListsChoosesEachEntryAlike) {
    answer(gva::PickRandomCue, 0xC0FFEEu);
    const GuestVa first = cue_list(entries(3)), empty = cue_list(entries(0)), third = cue_list(entries(1));
    const GuestVa run = cue_list_run({first, empty, third});
    for (const auto& [draw, chosen] : {std::pair{0u, first}, {1u, first}, {2u, first}, {3u, third}, {4u, first}, {7u, third}}) {
        calls.clear();
        queue_rand({draw});
        EXPECT_EQ(call_guest(gva::PickRandomCueFromLists, {run, f32_bits(0.5f), 90}), 0xC0FFEEu);
        const std::vector<Call> picks = calls_of(gva::PickRandomCue);
        ASSERT_EQ(picks.size(), 1u) << "draw " << draw;
        EXPECT_EQ(picks[0].arg[0], chosen) << "draw " << draw;
        EXPECT_EQ(picks[0].argf(1), 0.5f);
        EXPECT_EQ(picks[0].arg[2], 90u);
    }
    for (const GuestVa none : {cue_list_run({empty, empty}), cue_list_run({})}) {
        calls.clear();
        queue_rand({5});
        EXPECT_EQ(call_guest(gva::PickRandomCueFromLists, {none, f32_bits(0.5f), 90}), 0u);
        EXPECT_EQ(count(gva::PickRandomCue), 0u);
    }
}

TEST_F(SoundCuesTest, TheBallTargetIsOutsideTheBandOnlyStrictlyBeyondABound) {
    storef64(kBandTopAt, kBandTop);
    storef32(kBandBottomAt, kBandBottom);
    double z = 0;
    ScopedFake vec6(gva::GetBallVec6Z, [&] {
        fld(z);
        ret();
    });
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double z;
        uint32_t outside;
    } cases[] = {
        {0.0, 0}, {250.0, 0}, {static_cast<float>(kBandTop), 1},  // the float nearest the bound lies above it
        {251.0, 1}, {kBandBottom, 0}, {-250.26, 1}, {-251.0, 1}, {nan, 0}, {inf, 1}, {-inf, 1},
        {kBandTop, 1},  // stored as a float first, which lies above the double bound
    };
    for (const Case& c : cases) {
        z = c.z;
        EXPECT_EQ(call_guest(gva::BallVec6ZOutsideBand, {}), c.outside) << "z " << c.z;
    }
    // On the upper bound itself, with a bound a float can hold.
    storef64(kBandTopAt, 250.5);
    z = 250.5;
    EXPECT_EQ(call_guest(gva::BallVec6ZOutsideBand, {}), 0u);
}

class Slot7SideTest : public SoundCuesTest {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        model_players();
        answer(gva::GetMatchSlot7, [this](const Call&) { return static_cast<uint32_t>(slot7); });
        answer(gva::GetLastBallOwner, [this](const Call&) { return static_cast<uint32_t>(last_owner); });
        answer(gva::GetPlayerSide, [](const Call& c) { return load32(c.arg[0] + kPlayerSide); });
        for (uint32_t i = 0; i < kPlayerCount; ++i) {
            store32(player_record(i) + kPlayerSide, i < 11 ? 0 : 1);
            store32(player_record(i) + kActive, 1);
        }
        store32(player_record(4) + kActive, 0);
    }
    static constexpr uint32_t kActive = 684;
    int32_t slot7 = -1, last_owner = -1;
};

TEST_F(Slot7SideTest, TheSlot7PlayerOrElseTheLastOwnerIsOnTheOtherSide) {
    struct Case {
        const char* what;
        int32_t slot7, last_owner, side;
        uint32_t other;
        bool asks_last_owner;
    } cases[] = {
        {"slot 7, own side", 3, 15, 0, 0, false},
        {"slot 7, other side", 3, 15, 1, 1, false},
        {"the last owner when slot 7 is -1", -1, 15, 0, 1, true},
        {"the last owner, own side", -1, 15, 1, 0, true},
        {"an inactive player", 4, -1, 1, 0, false},
        {"no player in either", -1, -1, 1, 0, true},
        {"an index past the table", 22, 3, 1, 0, false},
        {"any other side number differs", 15, -1, 2, 1, false},
    };
    for (const Case& c : cases) {
        calls.clear();
        slot7 = c.slot7;
        last_owner = c.last_owner;
        EXPECT_EQ(call_guest(gva::Slot7PlayerOnOtherSide, {static_cast<uint32_t>(c.side)}), c.other) << c.what;
        EXPECT_EQ(count(gva::GetLastBallOwner), c.asks_last_owner ? 1u : 0u) << c.what;
    }
}
}  // namespace
