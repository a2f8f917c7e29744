/*
 * Runs the guest's period-end and period-break tasks frame by frame and checks on which frame
 * their audio cues, camera calls and endings fall. The period word in guest memory selects a case
 * through tables that the fixture fills. Fakes record each cue with its frame, and the fly-by fake
 * also waits inside the task, so its scripted length moves everything that follows. The end task
 * cues and then holds, while the break task repeats fly-bys until one returns a non-zero answer.
 */
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/title/flow/presentation_fixture.h"
#include "title/screens/screen_effect_names.h"
#include "title/soundcues/soundcues_names.h"

namespace {
constexpr GuestVa kEndCases = 0x0E7926, kBreakCases = 0x0E7A3D;
constexpr GuestVa kEndLabels[4] = {0x0E78E3, 0x0E78EF, 0x0E78FB, 0x0E7907};  // cues 1, 3, 5, 7
constexpr GuestVa kBreakLabels[4] = {0x0E7972, 0x0E797E, 0x0E798A, 0x0E7996};
constexpr GuestVa kButtonPrompt = 0x34B5DC, kOverlay = 0x34E10C;

class PeriodTasksTest : public PresentationTest {
protected:
    std::vector<std::pair<int, uint32_t>> cues;  // frame and kind

    void SetUp() override {
        PresentationTest::SetUp();
        // The cases in an order of the test's own: period p reaches the label of cue 7 - 2p.
        for (uint32_t p = 0; p < 4; ++p) {
            // The order is reversed so that a routine computing the cue from the period, instead
            // of reading the table, would fail. Period 1, for example, gets kEndLabels[2] and so
            // cue 5.
            store32(kEndCases + 4 * p, kEndLabels[3 - p]);
            store32(kBreakCases + 4 * p, kBreakLabels[3 - p]);
        }
        log.fake(gva::UpdateMatchAudioCues, [this](const CallLog::Call& c) {
            cues.push_back({frame_number(), c.arg[0]});
            return 0u;
        });
    }
    void set_period(uint32_t period) { store32(flow_block::kMatchPeriod, period); }
};

TEST_F(PeriodTasksTest, EndCueComesAtOnceAndTheHoldIsFourSeconds) {
    for (uint32_t rate : {60u, 50u}) {
        store32(flow_block::kRefreshRate, rate);
        set_period(1);
        cues.clear();
        // A task started now first runs in the next frame, so that is where an immediate cue is
        // expected.
        const int first = frame_number() + 1;
        start(11, gva::PeriodEndTask);
        run_until_ended();
        ASSERT_EQ(cues.size(), 1u);
        EXPECT_EQ(cues[0], std::make_pair(first, 5u));
        // The hold follows the refresh rate: 240 frames at 60 Hz and 200 at 50 Hz, four seconds in
        // both cases.
        EXPECT_EQ(ended - first, static_cast<int>(rate * 4)) << rate;
    }
}

TEST_F(PeriodTasksTest, EndWaitsUntilTheCelebrationCameraTaskIsRemoved) {
    int camera_returned = 0;
    // Key 16 is the one the end task waits on. This body returns in frame 3, still counts in frame
    // 4, and so the cue comes in frame 5.
    create_task(16, [&] {
        wait(1);
        wait(1);
        camera_returned = frame_number();
    });
    set_period(0);
    start(11, gva::PeriodEndTask);
    frames(6);
    EXPECT_EQ(camera_returned, 3);
    // The finished body still counts in the pass after it returned, until that pass removes it.
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0], std::make_pair(5, 7u));
}

TEST_F(PeriodTasksTest, EndKillsTheCelebrationKeyAndCuesByTheTable) {
    std::vector<uint32_t> killed;
    // The fake records the key and removes nothing, so the test sees the request itself.
    log.fake(gva::TaskKillByKey, [&](const CallLog::Call& c) {
        killed.push_back(c.arg[0]);
        return 0u;
    });
    // The frame in a pair is an offset from the task's first frame. Period 4 lies beyond the four
    // table entries and must give no cue.
    const std::pair<uint32_t, std::vector<std::pair<int, uint32_t>>> cases[] = {
        {0, {{0, 7}}}, {1, {{0, 5}}}, {2, {{0, 3}}}, {3, {{0, 1}}}, {4, {}}};
    for (const auto& [period, expected] : cases) {
        cues.clear();
        set_period(period);
        start(11, gva::PeriodEndTask);
        const int first = frame_number() + 1;
        frame();
        std::vector<std::pair<int, uint32_t>> want;
        for (auto [f, kind] : expected) want.push_back({first, kind});
        EXPECT_EQ(cues, want) << period;
        run_until_ended();
    }
    // Parentheses matter here: this is five copies of 16, one for each run, where braces would
    // make a list of 5 and 16.
    EXPECT_EQ(killed, (std::vector<uint32_t>(5, 16)));
}

class PeriodBreakTest : public PeriodTasksTest {
protected:
    // The frames in which fly-bys and path resets began, kept apart so that their order can be
    // compared.
    std::vector<int> fly_by_starts, resets;
    std::vector<uint32_t> overlay_seen, modes;
    // Each fly-by's length in frames and answer, in turn.
    std::vector<std::pair<int, uint32_t>> fly_bys;
    size_t next = 0;

    void SetUp() override {
        PeriodTasksTest::SetUp();
        for (GuestVa va : {gva::InitCameraRecords, gva::ResetCameraShots, gva::StartScreenEffect}) log.fake(va);
        fake_frames(gva::ResetCameraPath, resets);
        log.fake(gva::SetCameraMode, [this](const CallLog::Call& c) {
            modes.push_back(c.arg[0]);
            return 0u;
        });
        log.fake(gva::RunCameraPathFlyBy, [this](const CallLog::Call&) {
            fly_by_starts.push_back(frame_number());
            overlay_seen.push_back(load32(kOverlay));
            // Takes the next scripted fly-by. The checked at() makes a fly-by beyond the script
            // throw instead of reading past the end.
            const auto [length, answer] = fly_bys.at(next++);
            for (int i = 0; i < length; ++i) wait(1);
            return answer;
        });
        // Set to a non-zero value so that the break task's clearing of it can be seen.
        store32(kButtonPrompt, 1);
    }
};

TEST_F(PeriodBreakTest, FlyBysRunUntilAButtonAnswersThenTheNextPeriodsCue) {
    fly_bys = {{3, 0}, {2, 0}, {4, 0xFFFFFFFF}};
    set_period(1);
    start(12, gva::PeriodBreakTask);
    run_until_ended();
    EXPECT_EQ(load32(kButtonPrompt), 0u);
    // Starts follow from the lengths: 1, then 1 + 3 = 4, then 4 + 2 = 6. The last one ends in
    // frame 10, where the path is reset once more, and the cue follows in frame 11.
    EXPECT_EQ(fly_by_starts, (std::vector<int>{1, 4, 6}));  // fly-bys that last frames: no extra wait
    EXPECT_EQ(overlay_seen, (std::vector<uint32_t>{1, 1, 1}));
    EXPECT_EQ(resets, (std::vector<int>{1, 4, 6, 10}));
    EXPECT_EQ(load32(kOverlay), 0u);
    EXPECT_EQ(modes, (std::vector<uint32_t>{4}));
    EXPECT_EQ(cues, (std::vector<std::pair<int, uint32_t>>{{11, 4}}));
    EXPECT_EQ(ended, 11);
}

// A set-up without a fly-by path: fly-bys that end at once wait a frame before the next.
TEST_F(PeriodBreakTest, FlyBysEndingAtOnceWaitAFrame) {
    // The two fly-bys of length 0 get a frame added, the third uses up a frame of its own, and the
    // fourth answers in frame 4, so the cue falls in frame 5. Without the added wait, a fly-by
    // that ends at once would repeat within a single frame.
    fly_bys = {{0, 0}, {0, 0}, {1, 0}, {0, 0xFFFFFFFF}};
    set_period(2);
    start(12, gva::PeriodBreakTask);
    run_until_ended(50);
    EXPECT_EQ(fly_by_starts, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(cues, (std::vector<std::pair<int, uint32_t>>{{5, 6}}));
}

TEST_F(PeriodBreakTest, NextPeriodCueByPeriod) {
    const std::pair<uint32_t, std::vector<uint32_t>> cases[] = {{0, {2}}, {1, {4}}, {2, {6}}, {3, {}}, {4, {}}};
    for (const auto& [period, expected] : cases) {
        cues.clear();
        // The script index carries on across the periods, so each run appends the one fly-by it
        // will use.
        fly_bys.push_back({1, 0xFFFFFFFF});
        // Cleared before each run, so a 1 seen by the fly-by was written by this run and not left
        // from the last.
        store32(kOverlay, 0);
        set_period(period);
        start(12, gva::PeriodBreakTask);
        run_until_ended();
        std::vector<uint32_t> kinds;
        for (auto [f, kind] : cues) kinds.push_back(kind);
        EXPECT_EQ(kinds, expected) << period;
        EXPECT_EQ(overlay_seen.back(), period <= 3 ? 1u : 0u) << period;
    }
}
}  // namespace
