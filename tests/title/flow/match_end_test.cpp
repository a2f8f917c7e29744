/*
 * Tests the end of a match frame by frame: a hold of three seconds, ten player close-ups, then
 * setup shots until a pad is pressed, and after that the post-match screen. Fakes for the camera,
 * model and effect calls note the frame number or the arguments of a call, and the tests compare
 * those lists with the expected schedule. A refresh rate of 5 keeps the schedule short, so three
 * seconds are 15 frames. Random picks come from a script, which makes the chosen players
 * predictable.
 */
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/title/flow/presentation_fixture.h"
#include "tests/title/flow/scripted_random.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screen_effect_names.h"
#include "title/screens/screens_c_names.h"
#include "title/soundcues/soundcues_names.h"

namespace {
constexpr GuestVa kButtonPrompt = 0x34B5DC, kOverlay = 0x34E10C;

class MatchEndTest : public PresentationTest {
protected:
    ScriptedRandom random;
    std::vector<std::pair<uint32_t, uint32_t>> visible, word24;
    std::vector<int> cue_frames, closeup_frames, pick_frames, shot_frames, effects;
    std::vector<uint32_t> closeup_players, shot_variants, end_updates;
    // Answers given to the guest: one for all players' field 556 queries, one for the pad check. A
    // test changes them between frames.
    uint32_t field556 = 0, pressed = 0;
    size_t end_update_calls = 0;

    void SetUp() override {
        PresentationTest::SetUp();
        store32(flow_block::kRefreshRate, 5);
        storef32(0x23120C, 1.5f);  // close-ups of (5 - 3) x 1.5 = 3 frames
        // Multiplied by the frame rate scale of 2 set below, this gives the 20 expected as the
        // effect argument.
        storef32(0x231210, 10.0f);
        storef32(flow_block::kFrameRateScale, 2.0f);
        random.install(log);
        // Tests that do not care about the pick get 0; one that scripts its picks clears this
        // fallback first.
        random.fallback = [](uint32_t) { return 0u; };
        for (GuestVa va : {gva::StartEffect36, gva::StartEffect37, gva::SetMatchSituation, gva::SetCameraShotDelay,
                           gva::InitCameraRecords, gva::ResetCameraShots, gva::ShowTimedSlot, gva::ResetPlayersToMode18,
                           gva::SetCameraMode, gva::SetActiveCameraRecord, gva::StartScreenEffect, gva::StopAllEffects,
                           gva::FreeCameraRecord})
            log.fake(va);
        log.fake(gva::TakeCameraRecord, [](const CallLog::Call& c) {
            // The record number is returned through the pointer argument, not in eax.
            store32(c.arg[0], 2);
            return 0u;
        });
        log.fake(gva::GetSetupId, 17);
        log.fake(gva::UpdateMatchAudioCues, [this](const CallLog::Call&) {
            cue_frames.push_back(frame_number());
            return 0u;
        });
        log.fake(gva::SetSceneModelVisible, [this](const CallLog::Call& c) {
            visible.push_back({c.arg[0], c.arg[1]});
            return 0u;
        });
        log.fake(gva::SetSceneModelWord24, [this](const CallLog::Call& c) {
            word24.push_back({c.arg[0], c.arg[1]});
            return 0u;
        });
        log.fake(gva::PlayerField556PositiveByIndex, [this](const CallLog::Call&) { return field556; });
        log.fake(gva::SetUpPlayerCloseUp, [this](const CallLog::Call& c) {
            closeup_frames.push_back(frame_number());
            closeup_players.push_back(c.arg[1]);
            return 0u;
        });
        log.fake(gva::SetUpSetupEndShot, [this](const CallLog::Call& c) {
            shot_frames.push_back(frame_number());
            shot_variants.push_back(c.arg[2]);
            return 0u;
        });
        log.fake(gva::CameraUpdate, [this](const CallLog::Call&) {
            // Before the first setup shot the answer is 0, so a close-up runs for its full number
            // of frames instead of being ended by the camera.
            if (shot_frames.empty()) return 0u;  // close-ups
            const size_t n = end_update_calls++;
            return n < end_updates.size() ? end_updates[n] : 0u;
        });
        log.fake(gva::PickSetupShotVariant, 1);
        log.fake(gva::ScreenEffectStartFull, [this](const CallLog::Call& c) {
            effects.push_back(static_cast<int>(c.arg[0]));
            return 0u;
        });
        log.fake(gva::AnySidePadPressed, [this](const CallLog::Call&) { return pressed; });
    }
    void set_score(uint32_t s0, uint32_t s1) {
        store32(flow_block::kPeriodScore, s0);
        // The score words of the two sides lie 20 bytes apart.
        store32(flow_block::kPeriodScore + 20, s1);
    }
};

TEST_F(MatchEndTest, WinnerModelsAfterAHoldOfThreeSeconds) {
    using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
    struct Case {
        uint32_t s0, s1;
        Pairs visible, word24;
    };
    // Side 0 has model 151 and side 1 has model 152. The winner's model is shown, and a draw shows
    // both; word 24 is 1 for model 151 and 2 for model 152.
    const Case cases[] = {
        {2, 1, {{151, 1}}, {{151, 1}}},
        {0, 3, {{152, 1}}, {{152, 2}}},
        {1, 1, {{151, 1}, {152, 1}}, {{151, 1}, {152, 2}}},
    };
    for (const Case& c : cases) {
        set_score(c.s0, c.s1);
        visible.clear();
        word24.clear();
        cue_frames.clear();
        // The frame number runs on across the cases, so the expected cue frame is counted from the
        // first frame of this one.
        const int first = frame_number() + 1;
        start(14, gva::MatchEndTask);
        // 15 frames of hold and one more, in which the cue and the models appear.
        frames(16);
        EXPECT_EQ(cue_frames, std::vector<int>{first + 15}) << c.s0 << ":" << c.s1;  // exactly 3 x 5 frames
        EXPECT_EQ(visible, c.visible) << c.s0 << ":" << c.s1;
        EXPECT_EQ(word24, c.word24);
        EXPECT_EQ(load32(kButtonPrompt), 1u);
        // Ends the task under key 14 before the next case starts another with the same key.
        task_call(gva::TaskKillByKey, {14});
    }
}

TEST_F(MatchEndTest, TenCloseUpsThenSetupShotsUntilAPress) {
    random.fallback = nullptr;
    // The search begins with the player after the random number, so 7 leads to 8, and later the
    // fallback of 3 leads to 4.
    random.queue({7});  // the first pick: 8 has a non-positive word
    field556 = 0;
    start(14, gva::MatchEndTask);
    pressed = 1;  // presses during the close-ups are not looked at
    frames(16);
    EXPECT_EQ(closeup_frames.front(), 16);
    EXPECT_EQ(closeup_players.front(), 8u);
    random.fallback = [](uint32_t) { return 3u; };
    frames(31);  // to frame 47, the last close-up's
    // A new player once the frame counter reaches N = 3: the first close-up takes four frames,
    // the nine others three (the counter restarts at 0 and is counted on before the next).
    EXPECT_EQ(closeup_frames.size(), 31u);
    EXPECT_EQ(closeup_frames.back(), 46);
    EXPECT_EQ(closeup_players.back(), 4u);
    EXPECT_EQ(effects, std::vector<int>(10, 20));  // frameRateScale x 10
    EXPECT_EQ(log.count(gva::AnySidePadPressed), 0u);
    // Released so that the shots can run past three seconds, which the overlay needs.
    pressed = 0;
    frames(20);
    ASSERT_FALSE(shot_frames.empty());
    EXPECT_EQ(shot_frames.front(), 48);
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(load32(kOverlay), 1u);  // after three seconds of shots
    pressed = 1;
    run_until_ended(10);
    EXPECT_NE(ended, 0);
    // The first shot uses variant 0; the faked pick of 1 applies to restarts.
    EXPECT_EQ(shot_variants.front(), 0u);
}

TEST_F(MatchEndTest, PlayerPickEndsAtTheStartWhenEveryWordIsPositive) {
    random.fallback = nullptr;
    random.queue({21});
    field556 = 1;
    start(14, gva::MatchEndTask);
    frames(16);
    EXPECT_EQ(closeup_players.at(0), 21u);
    // With all words positive the search goes through 22 queries from the player after 21 and
    // stops when it is back at 21.
    EXPECT_EQ(log.count(gva::PlayerField556PositiveByIndex), 22u);
}

// A completed shot restarts in the same frame; a shot that completes at once restarts once a
// frame instead of spinning.
TEST_F(MatchEndTest, CompletedShotsRestartAtMostOnceAFrame) {
    start(14, gva::MatchEndTask);
    frames(16);
    log.fake(gva::CameraUpdate, 4);  // the close-ups end at once too
    // Shots made before the camera began to answer 4 are not counted as progress.
    const size_t before = shot_frames.size();
    frames(5);
    ASSERT_GT(shot_frames.size(), before);
    std::vector<int> per_frame(200, 0);
    for (int f : shot_frames) ++per_frame.at(f);
    // Two is the limit because a shot may end and restart in one frame; an unbounded restart loop
    // would exceed it. The .at() above also checks that the frame number fits the table.
    for (int f = 0; f < 200; ++f) EXPECT_LE(per_frame[f], 2) << f;
    EXPECT_EQ(shot_variants.back(), 1u);
}

TEST_F(MatchEndTest, PostMatchScreenRecordsOnceAndWaitsForAChoice) {
    std::vector<GuestVa> calls;
    for (GuestVa va : {gva::FinishMatchForMode, gva::OpenPostMatchScreen})
        log.fake(va, [&calls, va](const CallLog::Call&) {
            calls.push_back(va);
            return 0u;
        });
    start(15, gva::PostMatchScreenTask);
    // Without a choice the task keeps waiting. The calls are compared at the end, so a repeat in
    // these frames would show.
    frames(5);
    EXPECT_EQ(ended, 0);
    store32(flow_block::kFlowChoice, 2);
    frame();
    // The choice is set after frame 5 and is taken up in the next frame.
    EXPECT_EQ(ended, 6);
    EXPECT_EQ(calls, (std::vector<GuestVa>{gva::FinishMatchForMode, gva::OpenPostMatchScreen}));
}
}  // namespace
