#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/sound/sound_play.h"
#include "title/soundcues/soundcues_names.h"

GUEST_EXTERN(GetBallOwner, 0x08AF50)

using namespace cuefix;

namespace {

// The one cue of a side crowd list of a set.
constexpr uint32_t side_cue(uint32_t set, uint32_t word) { return 10 * set + (word - 0x80); }

class SideCrowdTest : public SoundCuesTest {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        match_ready();
        sound_ready();
        plays_need_bank();
        // Side 0 plays for crowd set 5, side 1 for set 9 (or 5 as well); each set's side crowd
        // lists hold one cue (side_cue).
        answer(gva::CrowdSetOfSide, [this](const Call& c) { return c.arg[0] == 0 ? 5u : side1_set; });
        answer(gva::CrowdSetOfPlayer, [this](const Call& c) { return c.arg[0] < 11 ? 5u : side1_set; });
        for (const uint32_t set : {5u, 9u})
            for (const uint32_t word : {0x80u, 0x84u, 0x88u})
                set_team_cue_word(set, word, cue_list({.ids = {static_cast<int32_t>(side_cue(set, word))}}));
        answer(gva::PickCueAvoidRecent, [](const Call& c) { return load32(load32(c.arg[0])); });
    }
    uint32_t side1_set = 9;
};

// Each side's crowd: its countdown gates one sound of its set, by whether the owner plays for
// that set and the attacked end's central area, started at once with a random pan and taken as
// kind 6 beside whatever plays; the countdown re-armed whether the engine started it or not, and
// left without an owner.
TEST_F(SideCrowdTest, EachSidesCrowdPlaysASoundOfItsSetByWhereTheBallIs) {
    struct Case {
        const char* what;
        GuestVa routine;
        unsigned countdown;
        int32_t owner;
        uint32_t zone, shared_set;
        uint32_t cue;  // 0: nothing plays
        bool loaded = true;
    } cases[] = {
        {"side 0, the ball with its set", gva::CueCrowdOfSide0, 10, 3, 0x0, 9, side_cue(5, 0x84)},
        {"side 0, the ball with its set in the central area", gva::CueCrowdOfSide0, 10, 3, 0x10, 9, side_cue(5, 0x88)},
        {"side 0, the ball with the other set", gva::CueCrowdOfSide0, 10, 14, 0x10, 9, side_cue(5, 0x80)},
        {"side 1, the ball with its set", gva::CueCrowdOfSide1, 11, 14, 0x0, 9, side_cue(9, 0x84)},
        {"side 1, the ball with the other set", gva::CueCrowdOfSide1, 11, 3, 0x0, 9, side_cue(9, 0x80)},
        {"side 1 sharing side 0's set", gva::CueCrowdOfSide1, 11, 3, 0x0, 5, side_cue(5, 0x84)},
        {"a bank not loaded", gva::CueCrowdOfSide0, 10, 3, 0x0, 9, side_cue(5, 0x84), false},
    };
    for (const Case& c : cases) {
        side1_set = c.shared_set;
        scene.owner = c.owner;
        store32(kZoneWord, c.zone);
        for (unsigned k = 0; k < 15; ++k) write_cue_slot(k, CueSlot{});
        write_cue_slot(0, CueSlot{.state = 2, .instance = make_instance(1), .category = 6, .priority = 90});
        write_cue_slot(1, CueSlot{.state = 1, .category = 3, .delay = 1.0f, .priority = 90});
        set_bank(c.cue % 312, c.loaded ? bank_object(c.cue % 312) : 0);
        storef32(countdown_at(c.countdown), 0.0f);
        queue_rand({1234, 0x7FFE});
        calls.clear();
        call_guest_v(c.routine, {});
        EXPECT_TRUE(rand_answers.empty()) << c.what;
        EXPECT_EQ(calls_of(gva::CrowdSetOfSide).at(0).arg[0], c.countdown - 10) << c.what;
        ASSERT_EQ(count(gva::SndPlayWithParams), 1u) << c.what;
        const Call p = calls_of(gva::SndPlayWithParams)[0];
        EXPECT_EQ(p.arg[0], c.loaded ? bank_object(c.cue % 312) : 0u) << c.what;
        EXPECT_EQ(p.arg[1], c.cue) << c.what;
        EXPECT_EQ(p.arg[2], 0xFFFFu);
        EXPECT_EQ(p.arg[3], 25u);
        EXPECT_EQ(p.argf(4), static_cast<float>(default_setting_level()));
        EXPECT_EQ(p.argf(5), static_cast<float>(-16.0 / 100.0));
        EXPECT_EQ(p.argf(6), 1.0f);
        EXPECT_EQ(p.arg[7], 1u);
        const CueSlot taken = read_cue_slot(2);
        if (c.loaded)
            EXPECT_EQ(taken, (CueSlot{.state = 2, .instance = p.answer, .cue = static_cast<int32_t>(c.cue), .category = 6,
                                      .priority = 25, .sound_word = static_cast<int32_t>(c.cue), .tag = -1, .level = 1.0f}))
                << c.what;
        else
            EXPECT_EQ(taken.state, 0) << c.what;
        EXPECT_EQ(loadf32(countdown_at(c.countdown)), 3.0f + 2.0f) << c.what;
    }

    // Its countdown still running, or nobody on the ball: nothing, and the countdown stays.
    for (const auto& [countdown, owner] : {std::pair{0.25f, 3}, std::pair{-1.0f, -1}}) {
        storef32(countdown_at(10), countdown);
        scene.owner = owner;
        calls.clear();
        call_guest_v(gva::CueCrowdOfSide0, {});
        EXPECT_EQ(count(gva::SndPlayWithParams), 0u);
        EXPECT_EQ(loadf32(countdown_at(10)), countdown);
    }
}

class FreeRunTest : public SideCrowdTest {
protected:
    void SetUp() override {
        SideCrowdTest::SetUp();
        store32(kZoneWord, 0x8000);
        scene.owner = 3;
    }
    // Every player far off and inactive, then the owner (player 3, side 0) and the others given.
    void place(float x, float z, const std::vector<std::pair<uint32_t, std::pair<float, float>>>& others = {},
               bool owner_active = true) {
        for (uint32_t i = 0; i < kPlayerCount; ++i) place_player(i, i < 11 ? 0 : 1, 0.0f, 0.0f, false);
        place_player(3, 0, x, z, owner_active);
        for (const auto& [i, at] : others) place_player(i, i < 11 ? 0 : 1, at.first, at.second);
    }
    uint32_t classify() { return call_guest(gva::ClassifyOwnerRun, {}); }
};

// The run class: the gates, the owner's box with its bounds inside, the opponents ahead in the
// lane (strictly), and the class 2 area.
TEST_F(FreeRunTest, TheRunIsClassifiedByTheOwnersBoxHisLaneAndTheClass2Area) {
    using Others = std::vector<std::pair<uint32_t, std::pair<float, float>>>;
    struct Case {
        const char* what;
        float x, z;
        Others others;
        uint32_t run;
    } cases[] = {
        {"on the box's z bound, outside the class 2 band", 1300.0f, 900.0f, {}, 1},
        {"on the other z bound", 1300.0f, -900.0f, {}, 1},
        {"past a z bound", 1300.0f, 901.0f, {}, 0},
        {"past the other", 1300.0f, -901.0f, {}, 0},
        {"on an x bound", -1750.0f, 0.0f, {}, 2},
        {"past an x bound", 1751.0f, 0.0f, {}, 0},
        {"in the class 2 area", 1300.0f, 0.0f, {}, 2},
        {"on a class 2 x bound", 1200.0f, 0.0f, {}, 1},
        {"on a class 2 z bound", 1300.0f, 400.0f, {}, 1},
        {"an opponent ahead in the lane blocks", 1300.0f, 0.0f, {{12, {1400.0f, 100.0f}}}, 0},
        {"one level with the owner does not", 1300.0f, 0.0f, {{12, {1300.0f, 100.0f}}}, 2},
        {"nor one on a lane edge", 1300.0f, 0.0f, {{12, {1400.0f, 600.0f}}, {13, {1400.0f, -600.0f}}}, 2},
        {"just inside the edge blocks", 1300.0f, 0.0f, {{12, {1400.0f, 599.0f}}}, 0},
        {"nor a team-mate ahead", 1300.0f, 0.0f, {{5, {1400.0f, 0.0f}}}, 2},
        {"ahead toward -x", -1300.0f, 0.0f, {{12, {-1400.0f, 0.0f}}}, 0},
        {"behind toward -x", -1300.0f, 0.0f, {{12, {-1200.0f, 0.0f}}}, 2},
        {"on the split, ahead is toward -x", 0.0f, 0.0f, {{12, {-10.0f, 0.0f}}}, 0},
        {"on the split, behind", 0.0f, 0.0f, {{12, {10.0f, 0.0f}}}, 1},
    };
    for (const Case& c : cases) {
        place(c.x, c.z, c.others);
        EXPECT_EQ(classify(), c.run) << c.what;
    }
    // An inactive opponent does not block.
    place(1300.0f, 0.0f, {{12, {1400.0f, 0.0f}}});
    place_player(12, 1, 1400.0f, 0.0f, false);
    EXPECT_EQ(classify(), 2u);

    // The gates: a kind 3 cue pending, the ball outside the attacked end's third band, no owner,
    // an owner who names no record or is inactive.
    place(1300.0f, 0.0f);
    write_cue_slot(7, CueSlot{.state = 1, .category = 3});
    EXPECT_EQ(classify(), 0u);
    write_cue_slot(7, CueSlot{.state = 2, .category = 4});
    EXPECT_EQ(classify(), 2u);
    store32(kZoneWord, 0x7FFF);
    EXPECT_EQ(classify(), 0u);
    store32(kZoneWord, 0x8000);
    for (const int32_t owner : {-1, 30}) {
        scene.owner = owner;
        EXPECT_EQ(classify(), 0u) << owner;
    }
    scene.owner = 3;
    place(1300.0f, 0.0f, {}, false);
    EXPECT_EQ(classify(), 0u);
}

// The class found once and kept; a run queues the owner's set's attack cue and the general one, a
// class 2 run its own, each every 6.0; without a run the end-zone cue on its bit.
TEST_F(FreeRunTest, TheRunCuesKeepTheClassAndComeEvery6) {
    for (const uint32_t set : {5u, 9u}) set_team_cue_word(set, 0x34, 0x00480000 + set);
    answer(gva::PickRandomCue, 0);
    uint32_t found = 1;
    answer(gva::ClassifyOwnerRun, [&](const Call&) { return found; });
    struct Case {
        const char* what;
        uint32_t stored, found, zone;
        int32_t owner;
        std::vector<std::vector<uint32_t>> picks;
        uint32_t class_after;
        bool classified, interval;
    } cases[] = {
        {"a run found", 0, 1, 0x8000, 3, {{0x00480005, 0, 50}, {0x25253C, 0, 50}}, 1, true, true},
        {"kept, for the owner's set", 1, 2, 0x8000, 14, {{0x00480009, 0, 50}, {0x25253C, 0, 50}}, 1, false, true},
        {"kept, without an owner", 1, 2, 0x8000, -1, {{0x25253C, 0, 50}}, 1, false, true},
        {"a class 2 run", 0, 2, 0x8000, 3, {{0x256A88, 0, 65}}, 2, true, true},
        {"no run, the ball in the end zone", 0, 0, 0x40, 3, {{0x2564A4, 0, 65}}, 0, true, true},
        {"no run elsewhere", 0, 0, 0x8000, 3, {}, 0, true, false},
        {"a class set elsewhere that is no run", 7, 1, 0x40, 3, {{0x2564A4, 0, 65}}, 7, false, true},
    };
    for (const Case& c : cases) {
        store32(kRunClassWord, c.stored);
        found = c.found;
        store32(kZoneWord, c.zone);
        scene.owner = c.owner;
        storef32(countdown_at(9), -0.5f);
        calls.clear();
        call_guest_v(gva::CueClearRun, {});
        std::vector<std::vector<uint32_t>> picks;
        for (const Call& p : calls_of(gva::PickRandomCue)) picks.push_back({p.arg[0], p.arg[1], p.arg[2]});
        EXPECT_EQ(picks, c.picks) << c.what;
        EXPECT_EQ(load32(kRunClassWord), c.class_after) << c.what;
        EXPECT_EQ(count(gva::ClassifyOwnerRun), c.classified ? 1u : 0u) << c.what;
        EXPECT_EQ(loadf32(countdown_at(9)), c.interval ? 6.0f : -0.5f) << c.what;
    }
    storef32(countdown_at(9), 0.25f);
    store32(kRunClassWord, 0);
    calls.clear();
    call_guest_v(gva::CueClearRun, {});
    EXPECT_TRUE(calls.empty());
}

// A crowd reaction pending keeps the class 0, so the run cue falls back to the end-zone cue.
TEST_F(FreeRunTest, APendingReactionFallsBackToTheEndZoneCue) {
    answer(gva::PickRandomCue, 0);
    place(1300.0f, 0.0f);
    store32(kZoneWord, 0x8040);
    write_cue_slot(2, CueSlot{.state = 2, .category = 3});
    call_guest_v(gva::CueClearRun, {});
    EXPECT_EQ(load32(kRunClassWord), 0u);
    ASSERT_EQ(count(gva::PickRandomCue), 1u);
    EXPECT_EQ(calls_of(gva::PickRandomCue)[0].arg[0], 0x2564A4u);
}

}  // namespace
