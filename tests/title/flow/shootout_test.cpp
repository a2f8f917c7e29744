/*
 * Runs the guest's penalty shoot-out task frame by frame against scripted kicks and checks the
 * marks, scores, cues and cameras it produces. Fakes stand in for the ball, the match phase and
 * the out-of-play watch: placing the ball moves the script on by one kick, the watch and the ball
 * position answer from that kick's letter, and marking the kick records the outcome. A test that
 * sets detect takes over the watch and the ball itself. The last test leaves the task aside and
 * calls the camera setup directly, with tables it writes into guest memory.
 */
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "tests/title/flow/presentation_fixture.h"
#include "title/match/logic/logic_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screen_effect_names.h"
#include "title/soundcues/soundcues_names.h"

namespace {
// Guest addresses of the three float limits for a miss. SetUp stores -40, 0.5 and 52.5 there, and
// the rows of MissTests sit on and beside those values.
constexpr GuestVa kShortLimit = 0x2324AC, kHeldLimit = 0x2311E4, kPastLine = 0x2324A8;
using Mark = std::tuple<uint32_t, uint32_t, uint32_t>;  // kick number, scored, side

// Without detect, the script must hold a letter for each kick the task watches. Its length is thus
// part of the expectation: at() throws once the watch asks about a kick too many.
class ShootoutTest : public PresentationTest {
protected:
    std::string kicks;  // 'G' goal, 'M' miss, one letter per kick in order
    int kick = 0;       // kicks placed so far
    // Answer of StateBGetWord50. With 1 the deciding kick is followed by one ActionReplayTask,
    // with 0 by none.
    uint32_t word50 = 1;
    std::vector<Mark> marks;
    std::vector<std::pair<uint32_t, uint32_t>> kick_cues;
    std::vector<int> post_kick_modes;  // frames of StateBSetMode(5)
    // What the watch sees, by kick; the default follows the script.
    std::function<uint32_t()> detect;
    std::vector<uint32_t> phases;  // answers of GetMatchPhase after the first, in turn; then 6
    size_t phase_calls = 0;
    double ball_x = 0.0, vec9_x = 0.0, vec284_x = 0.0;
    uint32_t owner = 0;

    void SetUp() override {
        PresentationTest::SetUp();
        // A refresh rate of 4 keeps the wait after a goal down to four frames. The match period of
        // 4 selects the word that score() reads.
        store32(flow_block::kRefreshRate, 4);
        store32(flow_block::kMatchPeriod, 4);
        storef32(kShortLimit, -40.0f);
        storef32(kHeldLimit, 0.5f);
        storef32(kPastLine, 52.5f);
        for (GuestVa va : {gva::UpdateMatchAudioCues, gva::ClearShootoutBoard, gva::ShootoutCameraPreset9,
                           gva::PlaceShootoutSlot10Players, gva::StateBReset, gva::StateBClear, gva::SetUpShootoutKick,
                           gva::SetCameraShotDelay, gva::SetPendingCameraShot, gva::SetMatchStat, gva::PlayGoalCue,
                           gva::ShowTimedSlot, gva::ResetNetRipples, gva::ScreenEffectStartFull, gva::SetBallModeVector,
                           gva::PenaltyKickCameraTask, gva::ActionReplayTask})
            log.fake(va);
        // Reads guest memory at the time of the call, so a situation stored by a test's detect is
        // seen at once.
        log.fake(gva::GetMatchSituation, [](const CallLog::Call&) { return load32(flow_block::kMatchSituation); });
        log.fake(gva::StateBSetMode, [this](const CallLog::Call& c) {
            if (c.arg[0] == 5) post_kick_modes.push_back(frame_number());
            return 0u;
        });
        // The current letter is kicks[kick - 1], so the ball has to be placed before the watch
        // asks. At kick 0 the index -1 would turn into a huge unsigned position, which at()
        // rejects.
        log.fake(gva::PlaceBallAtShootoutSpot, [this](const CallLog::Call&) {
            ++kick;
            return 0u;
        });
        log.fake(gva::PlayShootoutKickCue, [this](const CallLog::Call& c) {
            kick_cues.push_back({c.arg[0], c.arg[1]});
            return 0u;
        });
        // The first question gets 6 whatever phases holds. With phases = {14} the answers run 6,
        // 14, 6, 6.
        log.fake(gva::GetMatchPhase, [this](const CallLog::Call&) {
            const size_t n = phase_calls++;
            return n >= 1 && n - 1 < phases.size() ? phases[n - 1] : 6u;
        });
        // An answer of 1 makes the kick a goal. For 'M' the answer is 0, which leaves it to the
        // ball position to end the kick.
        log.fake(gva::DetectOutOfPlay, [this](const CallLog::Call&) {
            if (detect) return detect();
            return kicks.at(kick - 1) == 'G' ? 1u : 0u;
        });
        // 100 lies past the 52.5 stored at kPastLine, so an 'M' counts as missed, while 0 for a
        // 'G' stays short of it.
        fake_float(gva::GetBallX, [this] {
            return detect ? ball_x : kicks.at(kick - 1) == 'M' ? 100.0 : 0.0;
        });
        fake_float(gva::GetBallVec9X, [this] { return vec9_x; });
        fake_float(gva::GetPlayerVec284X, [this] { return vec284_x; });
        log.fake(gva::GetBallOwnerPlayer, [this](const CallLog::Call&) { return owner; });
        log.fake(gva::MarkShootoutKick, [this](const CallLog::Call& c) {
            marks.push_back({c.arg[0], c.arg[1], c.arg[2]});
            return 0u;
        });
        log.fake(gva::StateBGetWord50, [this](const CallLog::Call&) { return word50; });
    }
    // A side's row is 20 bytes, or five words, and word 4 goes with the period stored in SetUp.
    // For side 1 the offset is 20 + 16 = 36.
    uint32_t score(uint32_t side) const { return load32(flow_block::kPeriodScore + 20 * side + 4 * 4); }
};

TEST_F(ShootoutTest, SuddenDeathAfterThreeAllIsDecidedAfterSideOnesKick) {
    // The sides alternate, so side 0 gets G G M G M and side 1 gets G M G G M: three each after
    // ten kicks. Side 0 then scores, but the task must still give side 1 its reply before it can
    // end at 4-3.
    kicks = "GGGMMGGGMMGM";
    start(49, gva::PenaltyShootoutTask);
    run_until_ended(1000);
    EXPECT_EQ(kick, 12);
    // Rounds count from 0 and side 0 opens them, so the twelfth kick, a miss, is {5, 0, 1}.
    const std::vector<Mark> expected = {{0, 1, 0}, {0, 1, 1}, {1, 1, 0}, {1, 0, 1}, {2, 0, 0}, {2, 1, 1},
                                        {3, 1, 0}, {3, 1, 1}, {4, 0, 0}, {4, 0, 1}, {5, 1, 0}, {5, 0, 1}};
    EXPECT_EQ(marks, expected);
    EXPECT_EQ(kick_cues.at(10), std::make_pair(5u, 0u));
    EXPECT_EQ(kick_cues.at(11), std::make_pair(5u, 1u));
    EXPECT_EQ(score(0), 4u);
    EXPECT_EQ(score(1), 3u);
    EXPECT_EQ(load32(flow_block::kLastScoringSide), 0u);
    EXPECT_EQ(log.count(gva::PenaltyKickCameraTask), 7u);  // one goal camera per goal
    EXPECT_EQ(log.count(gva::ActionReplayTask), 1u);       // the deciding kick only
    ASSERT_EQ(log.count(gva::SetBallModeVector), 1u);
    EXPECT_EQ(log.calls_of(gva::SetBallModeVector)[0].arg[0], 11u);
    EXPECT_EQ(load32(flow_block::kMatchSituation), 26u);  // the replay's, left as it was
    EXPECT_EQ(load32(flow_block::kGameState), 7u);
}

TEST_F(ShootoutTest, ALeadThatCannotBeCaughtEndsBeforeTheOtherSidesKick) {
    // At 3-1 side 1 could still draw level with its two remaining kicks. At 4-1 it can reach 3 at
    // best, so its fourth kick is not taken.
    kicks = "GGGMGMG";  // 3-1 after three each; side 0 scores its fourth
    word50 = 0;
    start(49, gva::PenaltyShootoutTask);
    run_until_ended(1000);
    EXPECT_EQ(kick, 7);
    EXPECT_EQ(score(0), 4u);
    EXPECT_EQ(score(1), 1u);
    EXPECT_EQ(log.count(gva::ActionReplayTask), 0u);
    EXPECT_EQ(log.count(gva::SetBallModeVector), 1u);
}

TEST_F(ShootoutTest, FlowWordMEndsItBeforeAnyKick) {
    // The script stays empty, so a kick that was placed and watched would throw. One frame has to
    // be enough to clear the board, send audio cue 8 and leave situation 22.
    store32(flow_block::kFlowWordM, 1);
    start(49, gva::PenaltyShootoutTask);
    frame();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(kick, 0);
    EXPECT_EQ(log.count(gva::ClearShootoutBoard), 1u);
    EXPECT_EQ(log.calls_of(gva::UpdateMatchAudioCues).at(0).arg[0], 8u);
    EXPECT_EQ(load32(flow_block::kMatchSituation), 22u);
}

// Frame 1 of the watch shows the case; a goal follows in frame 2 unless the case was a miss.
TEST_F(ShootoutTest, MissTests) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        uint32_t phase;
        double vec9, vec284;
        uint32_t owner;
        double ball;
        bool miss;
    };
    // Rows on both sides of a limit fix whether equality counts. Phase 2 misses at -40.0 but not
    // at -39.9, phase 14 at 0.5 but not at 0.6, while the ball must be strictly beyond 52.5.
    const Case cases[] = {
        {2, -40.0, 0, 0, 0, true},       // ball vector 9 at the limit
        {2, -39.9, 0, 0, 0, false},
        {14, 0, 0.5, 0x500, 0, true},    // the owner's vector at the limit
        {14, 0, 0.5, 0, 0, false},       // no owner
        {14, 0, 0.6, 0x500, 0, false},
        {3, -50.0, 0, 0x500, 0, false},  // other phases test only the ball
        {3, 0, 0, 0, 52.6, true},        // past the line
        {3, 0, 0, 0, 52.5, false},
        {3, 0, 0, 0, nan, false},        // unordered: not greater
    };
    for (const Case& c : cases) {
        marks.clear();
        kick = 0;
        // Without this reset the call count would already be past the single entry of phases, and
        // the row's phase would be answered as 6.
        phase_calls = 0;
        phases = {c.phase};
        vec9_x = c.vec9;
        vec284_x = c.vec284;
        owner = c.owner;
        ball_x = c.ball;
        int watched = 0;
        detect = [&watched] { return ++watched == 2 ? 1u : 0u; };
        start(49, gva::PenaltyShootoutTask);
        // Stops at the first mark, so that no second kick is recorded; five frames bound a task
        // that does not mark at all.
        for (int i = 0; i < 5 && marks.empty(); ++i) frame();
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(std::get<1>(marks[0]), c.miss ? 0u : 1u) << c.phase << " " << c.vec9 << " " << c.vec284 << " " << c.ball;
        // The detect lambda refers to this pass's watched, so the task has to be gone before the
        // pass ends.
        task_call(gva::TaskKillByKey, {49});  // the shoot-out goes no further
    }
}

// A kick that other code ends waits the previous post-kick wait: -1 before any outcome, one frame.
TEST_F(ShootoutTest, PostKickWaitBeforeAnyOutcomeIsOneFrame) {
    std::vector<int> watch;
    int n = 0;
    detect = [&] {
        watch.push_back(frame_number());
        if (++n == 1) store32(flow_block::kMatchSituation, 21);  // ended elsewhere
        return n == 2 ? 1u : 0u;                                // the next kick scores
    };
    start(49, gva::PenaltyShootoutTask);
    frames(40);
    ASSERT_GE(watch.size(), 2u);
    ASSERT_GE(post_kick_modes.size(), 2u);
    // Both sums are the watch frame, one more frame, and then the wait: 1 + 1 before any outcome,
    // 1 + 4 once a goal has set the wait to the refresh rate.
    EXPECT_EQ(post_kick_modes[0], watch[0] + 2);
    EXPECT_EQ(post_kick_modes[1], watch[1] + 1 + 4);  // refresh rate after a goal
    EXPECT_TRUE(marks.size() == 1 && std::get<1>(marks[0]) == 1);  // the first kick is not marked
}

TEST_F(ShootoutTest, CameraPresetOfTheSetup) {
    // The setup id less 1 picks a byte at kBytes, that byte picks a word at kCases, and the word
    // is the label to jump to. The 20 words fill 0x50 bytes, so the bytes begin right behind them,
    // at 0x0E86A7 + 0x50 = 0x0E86F7.
    constexpr GuestVa kBytes = 0x0E86F7, kCases = 0x0E86A7;
    const GuestVa labels[20] = {0x0E8616, 0x0E8620, 0x0E8627, 0x0E862E, 0x0E8635, 0x0E863C, 0x0E8643,
                                0x0E864A, 0x0E8651, 0x0E8658, 0x0E865F, 0x0E8666, 0x0E866D, 0x0E8674,
                                0x0E867B, 0x0E8682, 0x0E8689, 0x0E8690, 0x0E8697, 0x0E869E};
    const GuestVa routines[20] = {
        gva::ShootoutCameraPreset0,  gva::ShootoutCameraPreset1,  gva::ShootoutCameraPreset2,
        gva::ShootoutCameraPreset3,  gva::ShootoutCameraPreset4,  gva::ShootoutCameraPreset5,
        gva::ShootoutCameraPreset6,  gva::ShootoutCameraPreset7,  gva::ShootoutCameraPreset8,
        gva::ShootoutCameraPreset9,  gva::ShootoutCameraPreset10, gva::ShootoutCameraPreset11,
        gva::ShootoutCameraPreset12, gva::ShootoutCameraPreset13, gva::ShootoutCameraPreset14,
        gva::ShootoutCameraPreset15, gva::ShootoutCameraPreset16, gva::ShootoutCameraPreset17,
        gva::ShootoutCameraPreset18, gva::ShootoutCameraPreset9};
    // Entries 9 and 19 both name ShootoutCameraPreset9, which SetUp has already faked.
    for (uint32_t i = 0; i < 20; ++i)
        if (i != 9 && i != 19) log.fake(routines[i]);
    // Case j gets the label three places on, so the expected presets come out right only if the
    // routine really reads this table.
    for (uint32_t j = 0; j < 20; ++j) store32(kCases + 4 * j, labels[(j + 3) % 20]);
    // 7 shares no factor with 20, so the first 20 bytes already reach all 20 cases.
    for (uint32_t i = 0; i < 44; ++i) store8(kBytes + i, (i * 7) % 20);
    auto preset_calls = [&] {
        std::vector<GuestVa> v;
        for (GuestVa va : log.order())
            for (GuestVa r : routines)
                if (va == r) {
                    v.push_back(va);
                    // ShootoutCameraPreset9 stands twice in routines; without the break one call
                    // to it would be listed twice.
                    break;
                }
        return v;
    };
    for (uint32_t id = 0; id <= 46; ++id) {
        log.clear();
        store32(flow_block::kSetupId, id);
        call_guest_v(gva::SetUpShootoutCameras, {});
        // For id 2, byte 1 holds 7, case 7 holds label 10, and ShootoutCameraPreset10 is expected.
        // Ids 0, 45 and 46 fall outside the byte table and take ShootoutCameraPreset9.
        const GuestVa expected = id >= 1 && id <= 44 ? routines[((id - 1) * 7 % 20 + 3) % 20] : gva::ShootoutCameraPreset9;
        EXPECT_EQ(preset_calls(), std::vector<GuestVa>{expected}) << id;
        EXPECT_EQ(log.order().front(), gva::UpdateMatchAudioCues);
        EXPECT_EQ(log.calls_of(gva::UpdateMatchAudioCues)[0].arg[0], 8u);
        EXPECT_EQ(log.count(gva::ClearShootoutBoard), 1u);
    }
}
}  // namespace
