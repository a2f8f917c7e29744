#include <cstdint>
#include <limits>
#include <vector>

#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_play.h"
#include "title/sound/sound_voice.h"
#include "title/soundcues/soundcues_names.h"

GUEST_EXTERN(GetBallX, 0x0A55F0)
GUEST_EXTERN(RandomChance256, 0x0CA820)

using namespace cuefix;

namespace {

float pan_of(uint32_t r) { return static_cast<float>(static_cast<double>(static_cast<int32_t>(r) % 100 - 50) / 100.0); }

class CrowdTest : public SoundCuesTest {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        match_ready();
        sound_ready();
        plays_need_bank();
        // Crowd set 5 for side 0 and 9 for side 1, each with a crowd-set list whose pick is
        // 2000 + the set.
        answer(gva::CrowdSetOfSide, [this](const Call& c) { return c.arg[0] == 0 ? side0_set : side1_set; });
        for (const uint32_t set : {5u, 9u}) set_team_cue_word(set, 0x00, cue_list({.ids = {static_cast<int32_t>(2000 + set)}}));
        answer(gva::PickCueAvoidRecent, [](const Call& c) { return load32(load32(c.arg[0])); });
    }
    uint32_t side0_set = 5, side1_set = 9;
    void frame() { call_guest_v(gva::CrowdAudioFrame, {}); }
};

// The pacing timer grows in every frame of the match state, frozen clocks too, and at its period
// steps the crowd level and starts again.
TEST_F(CrowdTest, ThePacingTimerStepsTheCrowdLevelOncePerPeriod) {
    answer(gva::StepCrowdLevel, 0);
    store32(kHeldRoarWord, 1);  // no crowd-set cue in the way
    struct Case {
        float before;
        bool steps;
    } cases[] = {{0.1f, false}, {0.49f, true}, {-99999.0f, false}, {0.5f, true}};
    for (const Case& c : cases) {
        storef32(kCrowdPacingWord, c.before);
        calls.clear();
        frame();
        EXPECT_EQ(count(gva::StepCrowdLevel), c.steps ? 1u : 0u) << c.before;
        const float grown = static_cast<float>(static_cast<double>(kFrameStep) + c.before);
        EXPECT_EQ(loadf32(kCrowdPacingWord), c.steps ? 0.0f : grown) << c.before;
    }
    // The frame runs it in the match state while the clocks are frozen.
    answer(gva::MatchEventCues, 0);
    scene.situation = 3;
    store32(kCueFlagsWord, 0x2);
    storef32(countdown_at(0), 3.0f);
    storef32(kCrowdPacingWord, 0.25f);
    call_guest_v(gva::UpdateStateAudio, {});
    EXPECT_EQ(loadf32(kCrowdPacingWord), static_cast<float>(static_cast<double>(kFrameStep) + 0.25));
    EXPECT_EQ(loadf32(countdown_at(0)), 3.0f);
}

// A queued or playing crowd-set cue re-arms the countdown every frame; with none and the
// countdown run out, one side's set (a coin, also when both share a set) starts at once and is
// taken as a playing kind 2 cue, the countdown left; the next frame finds it and re-arms.
TEST_F(CrowdTest, ACrowdSetCueKeepsComingOneAtATime) {
    for (const int32_t state : {1, 2}) {
        write_cue_slot(6, CueSlot{.state = 0, .category = 2});
        write_cue_slot(9, CueSlot{.state = state, .category = 2});
        storef32(countdown_at(12), -1.0f);
        queue_rand({0x1235});
        calls.clear();
        frame();
        EXPECT_EQ(loadf32(countdown_at(12)), 4.0f + 5.0f) << state;
        EXPECT_EQ(count(gva::SndPlayWithParams), 0u);
    }
    write_cue_slot(9, CueSlot{});

    struct Case {
        uint32_t coin, set0, set1, cue;
    } cases[] = {{1, 5, 9, 2005}, {0, 5, 9, 2009}, {0, 5, 5, 2005}};
    for (const Case& c : cases) {
        for (unsigned k = 0; k < 15; ++k) write_cue_slot(k, CueSlot{});
        side0_set = c.set0;
        side1_set = c.set1;
        storef32(countdown_at(12), -0.5f);
        queue_rand({1234});
        queue_chances({c.coin});
        calls.clear();
        frame();
        ASSERT_EQ(count(gva::RandomChance256), 1u);
        EXPECT_EQ(calls_of(gva::RandomChance256)[0].arg[0], 128u);
        ASSERT_EQ(count(gva::SndPlayWithParams), 1u);
        const Call p = calls_of(gva::SndPlayWithParams)[0];
        EXPECT_EQ(p.arg[0], bank_object(c.cue % 312));
        EXPECT_EQ(p.arg[1], c.cue);
        EXPECT_EQ(p.arg[2], 0xFFFFu);
        EXPECT_EQ(p.arg[3], 15u);
        EXPECT_EQ(p.argf(4), static_cast<float>(default_setting_level() * static_cast<double>(cue_constant(0x23ED08))));
        EXPECT_EQ(p.argf(5), pan_of(1234));
        EXPECT_EQ(p.argf(6), 1.0f);
        EXPECT_EQ(p.arg[7], 1u);
        EXPECT_EQ(read_cue_slot(0), (CueSlot{.state = 2, .instance = p.answer, .cue = static_cast<int32_t>(c.cue), .category = 2,
                                             .delay = 0.0f, .priority = 15, .sound_word = static_cast<int32_t>(c.cue), .tag = -1,
                                             .word36 = 0, .level = 1.0f}));
        EXPECT_EQ(loadf32(countdown_at(12)), -0.5f);
    }
    queue_rand({7});
    frame();
    EXPECT_EQ(loadf32(countdown_at(12)), 4.0f + 7.0f);
}

// A countdown still running, a special crowd sound held, or a bank not loaded: nothing starts
// (the last takes no slot and draws again in the next frame).
TEST_F(CrowdTest, NoCrowdSetCueStartsWhileHeldBackOrWithoutItsBank) {
    storef32(countdown_at(12), 0.0f);
    frame();
    storef32(countdown_at(12), -1.0f);
    store32(kHeldRoarWord, make_instance(5));
    write_cue_slot(3, CueSlot{.state = 2, .category = 2});
    frame();
    EXPECT_EQ(loadf32(countdown_at(12)), -1.0f);
    EXPECT_EQ(count(gva::SndPlayWithParams), 0u);

    store32(kHeldRoarWord, 0);
    write_cue_slot(3, CueSlot{});
    set_bank(2005 % 312, 0);
    for (int n = 0; n < 2; ++n) {
        queue_rand({50});
        queue_chances({1});
        frame();
    }
    EXPECT_EQ(count(gva::SndPlayWithParams), 2u);
    EXPECT_EQ(calls_of(gva::SndPlayWithParams)[0].arg[0], 0u);
    for (unsigned k = 0; k < 15; ++k) EXPECT_EQ(read_cue_slot(k).state, 0) << k;
    EXPECT_EQ(loadf32(countdown_at(12)), -1.0f);
}

class CrowdLevelTest : public CrowdTest {
protected:
    void SetUp() override {
        CrowdTest::SetUp();
        ambience = make_instance(77);
        store32(kAmbienceWord, ambience);
    }
    GuestVa ambience = 0;
};

TEST_F(CrowdLevelTest, WithoutTheAmbienceNothingMoves) {
    store32(kAmbienceWord, 0);
    storef32(kCrowdLevelWord, 0.5f);
    call_guest_v(gva::StepCrowdLevel, {});
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(loadf32(kCrowdLevelWord), 0.5f);
}

// The target from the ball's x and its bounds, the level's unclipped step and cap, applied as the
// ambience's level and then its frequency ratio.
TEST_F(CrowdLevelTest, TheLevelStepsTowardTheTargetTheBallSets) {
    auto lively = [](float ax) { return static_cast<float>(static_cast<double>(ax) / 20000.0 + static_cast<double>(0.9f)); };
    auto down = [](float l) { return static_cast<float>(static_cast<double>(l) - static_cast<double>(0.01f)); };
    auto up = [](float l) { return static_cast<float>(static_cast<double>(0.01f) + static_cast<double>(l)); };
    struct Case {
        const char* what;
        float x;
        uint32_t zone;
        bool held;
        float level, target, after;
        float divisor = 20000.0f, high = 0.95f;
    } cases[] = {
        {"inside the lively zone", 600.0f, 0, false, 0.92f, lively(600.0f), up(0.92f)},
        {"its mirror", -600.0f, 0x1000, false, 0.92f, lively(600.0f), up(0.92f)},
        {"on the half line: the base", 0.0f, 0, false, 0.92f, 0.9f, down(0.92f)},
        {"on the upper bound", 1400.0f, 0, false, 0.93f, 0.92f, down(0.93f)},
        {"on the lower bound", -1400.0f, 0, false, 0.92f, 0.92f, 0.92f},
        {"above the high bound", 1399.0f, 0, false, 0.9f, 0.96f, up(0.9f)},
        {"in the owner's own half", 600.0f, 0x2000, false, 0.9f, 0.92f, up(0.9f)},
        {"a special crowd sound held", 600.0f, 0, true, 0.9f, 0.92f, up(0.9f)},
        {"below the base", 600.0f, 0, false, 0.9f, 0.92f, up(0.9f), -20000.0f},
        {"a step past the target: it overshoots", 600.0f, 0, false, 0.925f, lively(600.0f), up(0.925f)},
        {"and swings back", 600.0f, 0, false, up(0.925f), lively(600.0f), down(up(0.925f))},
        {"above the cap: exactly 1.0", 600.0f, 0, false, 0.995f, lively(600.0f * 20.0f), 1.0f, 1000.0f, 2.0f},
    };
    for (const Case& c : cases) {
        storef32(0x23F028, c.divisor);
        storef32(0x23EDC8, c.high);
        scene.ball_x = c.x;
        store32(kZoneWord, c.zone);
        store32(kHeldRoarWord, c.held ? make_instance(6) : 0);
        storef32(kCrowdLevelWord, c.level);
        calls.clear();
        call_guest_v(gva::StepCrowdLevel, {});
        EXPECT_EQ(loadf32(kCrowdTargetWord), c.target) << c.what;
        EXPECT_EQ(loadf32(kCrowdLevelWord), c.after) << c.what;
        EXPECT_EQ(order(), (std::vector<GuestVa>{gva::GetBallX, gva::SndInstanceSetLevel, gva::SndInstanceSetPitch})) << c.what;
        const Call level = calls_of(gva::SndInstanceSetLevel)[0], pitch = calls_of(gva::SndInstanceSetPitch)[0];
        EXPECT_EQ(level.arg[0], ambience);
        EXPECT_EQ(level.argf(1), static_cast<float>(default_setting_level() * static_cast<double>(c.after))) << c.what;
        EXPECT_EQ(pitch.arg[0], ambience);
        EXPECT_EQ(pitch.argf(1), c.after) << c.what;
    }
}

}  // namespace
