#include <cstdint>
#include <vector>

#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/setup/setup_names.h"
#include "title/soundcues/soundcues_names.h"

GUEST_EXTERN(IsValidSide, 0x12ACE5)

using namespace cuefix;

namespace {

// The level of n steps as the x87 works it out: (10 - n) as an integer made a float, the product
// and the difference rounded to single precision only under the single precision control.
double level_of(int32_t n, bool single) {
    if (n == 0) return kLevelFloor;
    const double below_top = static_cast<double>(10 - n);
    if (single) return static_cast<float>(kLevelTop - static_cast<float>(kLevelPerStep * below_top));
    return static_cast<double>(kLevelTop) - static_cast<double>(kLevelPerStep) * below_top;
}

TEST_F(SoundCuesTest, VolumeStepToLevelTruncatesTheStepsUnderEveryRoundingAndPrecision) {
    struct Case {
        float setting;
        int32_t steps;
    } cases[] = {
        {9.0f, 0},     // 0.9 steps: the floor
        {-9.0f, 0},    // -0.9 steps, toward zero as well
        {0.0f, 0},
        {10.0f, 1},    // the top less nine steps
        {19.0f, 1},    // 1.9 steps: not rounded to 2
        {100.0f, 10},  // the top
        {120.0f, 12},  // above the top: nothing clamps
        {-15.0f, -1},  // -1.5 steps: not rounded to -2
    };
    for (const uint16_t control : {uint16_t{0x027F}, uint16_t{0x067F}, uint16_t{0x0A7F}, uint16_t{0x007F}}) {
        for (const Case& c : cases) {
            cpu.x87_control = control;
            const double level = call_guest_f(gva::VolumeStepToLevel, {f32_bits(c.setting)});
            EXPECT_EQ(level, level_of(c.steps, (control & 0x0300) == 0))
                << "setting " << c.setting << ", control 0x" << std::hex << control;
        }
    }
    cpu.x87_control = 0x027F;
    EXPECT_EQ(call_guest_f(gva::VolumeStepToLevel, {f32_bits(100.0f)}), kLevelTop);
    EXPECT_GT(call_guest_f(gva::VolumeStepToLevel, {f32_bits(120.0f)}), kLevelTop);
    EXPECT_EQ(call_guest_f(gva::VolumeStepToLevel, {f32_bits(9.0f)}), kLevelFloor);
}

class PickCueTest : public SoundCuesTest {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        model_cue_history();
    }
};

// The drawn entry unless its id is in the ring, else the next fresh id after it (wrapping); with
// every id in the ring the drawn one again. The choice is recorded in the ring.
TEST_F(PickCueTest, TheDrawnCueOrTheNextFreshOneIsChosenAndRecorded) {
    struct Case {
        const char* what;
        std::vector<int32_t> ids, history;
        int16_t write_index;
        uint32_t draw;
        int32_t chosen;
        int32_t fresh_from;  // the index handed to NextFreshCue, -1 when it is not called
        std::vector<int32_t> history_after;
        int16_t write_index_after;
    } cases[] = {
        {"fresh draw", {11, 12, 13, 14}, {}, 0, 6, 13, -1, {13, -1, -1}, 1},
        {"drawn one recent", {11, 12, 13, 14}, {-1, 13}, 2, 2, 14, 2, {-1, 13, 14}, 0},
        {"wraps past the end", {11, 12, 13, 14}, {14, 11, -1}, 2, 32767, 12, 3, {14, 11, 12}, 0},
        {"every id recent", {11, 12, 13}, {12, 13, 11}, 0, 4, 12, 1, {12, 13, 11}, 1},
    };
    for (const Case& c : cases) {
        calls.clear();
        const GuestVa list = cue_list({.ids = c.ids, .category = 3, .ring = 3, .history = c.history, .write_index = c.write_index});
        queue_rand({c.draw});
        EXPECT_EQ(static_cast<int32_t>(call_guest(gva::PickCueAvoidRecent, {list})), c.chosen) << c.what;
        std::vector<GuestVa> expected{gva::CrtRand, gva::IsCueInHistory};
        if (c.fresh_from >= 0) expected.push_back(gva::NextFreshCue);
        expected.push_back(gva::RecordCueInHistory);
        EXPECT_EQ(order(), expected) << c.what;
        const uint32_t drawn = static_cast<uint32_t>(c.ids[c.draw % c.ids.size()]);
        EXPECT_EQ(calls_of(gva::IsCueInHistory).at(0).arg[1], drawn) << c.what;
        if (c.fresh_from >= 0) {
            EXPECT_EQ(calls_of(gva::NextFreshCue).at(0).arg[1], static_cast<uint32_t>(c.fresh_from));
        }
        EXPECT_EQ(calls_of(gva::RecordCueInHistory).at(0).arg[0], list);
        EXPECT_EQ(cue_history(list), c.history_after) << c.what;
        EXPECT_EQ(cue_write_index(list), c.write_index_after) << c.what;
    }
}

TEST_F(PickCueTest, AListWithoutARingHasNoMemory) {
    const GuestVa list = cue_list({.ids = {5, 6}});
    queue_rand({1, 1});
    EXPECT_EQ(call_guest(gva::PickCueAvoidRecent, {list}), 6u);
    EXPECT_EQ(call_guest(gva::PickCueAvoidRecent, {list}), 6u);
    EXPECT_EQ(count(gva::NextFreshCue), 0u);
}

// A list without entries takes entry 0, as the random pick does, instead of dividing by zero.
TEST_F(PickCueTest, AnEmptyListTakesItsFirstEntry) {
    const GuestVa list = cue_list({.ids = {77}, .count = 0, .ring = 2});
    queue_rand({12345});
    EXPECT_EQ(call_guest(gva::PickCueAvoidRecent, {list}), 77u);
    EXPECT_EQ(cue_history(list), (std::vector<int32_t>{77, -1}));
}

class CrowdSetTest : public SoundCuesTest {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        model_players();
        answer(gva::IsValidSide, [](const Call& c) { return c.arg[0] <= 1 ? 1u : 0u; });
        answer(gva::TeamGetField00, [](const Call& c) { return c.arg[0] == 7 ? 21u : c.arg[0] == 9 ? 34u : 0u; });
        store32(kSideTeams + 0, 7);
        store32(kSideTeams + 4, 9);
        store32(player_record(3) + kPlayerSide, 0);
        store32(player_record(15) + kPlayerSide, 1);
    }
    static constexpr GuestVa kSideTeams = 0x294288;  // the flow's team id of each side
};

TEST_F(CrowdSetTest, APlayersOwnAndOtherSidesCrowdSets) {
    struct Case {
        int32_t player, own;
        uint32_t set;
    } cases[] = {{3, 1, 21}, {3, 0, 34}, {15, 1, 34}, {15, 0, 21}, {15, 5, 34}, {-1, 1, 0}, {22, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(call_guest(gva::CrowdSetOfPlayer, {static_cast<uint32_t>(c.player), static_cast<uint32_t>(c.own)}), c.set)
            << "player " << c.player << ", own " << c.own;
    }
    EXPECT_EQ(count(gva::TeamGetField00), 5u) << "no team asked for a player that is none";
}

TEST_F(CrowdSetTest, ASidesCrowdSetIsItsTeamsWordAndZeroForAnInvalidSide) {
    EXPECT_EQ(call_guest(gva::CrowdSetOfSide, {0}), 21u);
    EXPECT_EQ(call_guest(gva::CrowdSetOfSide, {1}), 34u);
    EXPECT_EQ(call_guest(gva::CrowdSetOfSide, {2}), 0u);
    const std::vector<Call> asked = calls_of(gva::TeamGetField00);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].arg[0], 7u);
    EXPECT_EQ(asked[1].arg[0], 9u);
    EXPECT_EQ(asked[2].arg[0], 0u) << "the flow's answer for an invalid side";
}

TEST_F(SoundCuesTest, SoundIdBankAndIndexReadTheIdsSlotAndItsSignedNumber) {
    set_bank(7, bank_object(7));
    set_sound_id(40, 7, -3);
    set_sound_id(41, 8, 300);
    sound_off();
    EXPECT_EQ(call_guest(gva::SoundIdBank, {40}), bank_object(7));
    EXPECT_EQ(call_guest(gva::SoundIdIndex, {40}), 0xFFFFFFFDu);
    EXPECT_EQ(call_guest(gva::SoundIdBank, {41}), 0u) << "bank 8 is not loaded";
    EXPECT_EQ(call_guest(gva::SoundIdIndex, {41}), 300u);
    EXPECT_TRUE(calls.empty());
}
}  // namespace
