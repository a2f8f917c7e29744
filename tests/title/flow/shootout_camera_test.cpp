/*
 * Runs the penalty kick camera task frame by frame against faked camera calls and checks the path
 * it sets in each frame. The fixture hands out camera records from number 3, scripts the answers
 * of CameraUpdate and notes which records are taken, made active and freed. The task makes two
 * runs, each with its own record, while a drift kept in three guest words moves part of the path.
 * A run ends when CameraUpdate answers 4, and a button can end the task early; the drift words
 * must be zero at the end either way.
 */
#include <array>
#include <cstdint>
#include <vector>

#include "tests/title/flow/presentation_fixture.h"
#include "title/match/keeper/keeper_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screen_effect_names.h"

namespace {
constexpr GuestVa kDrift[3] = {0x368328, 0x368324, 0x368320};
// Player records are 800 bytes apart, so this is player 10, the one framed when the side is not 0.
constexpr GuestVa kFramed = 0x34E350 + 800 * 10;

class KickCameraTest : public PresentationTest {
protected:
    uint32_t side = 0, pressed = 0, next_record = 3;
    std::vector<uint32_t> updates = {};  // CameraUpdate answers in turn, then 0
    size_t update_calls = 0;
    // One call that set a path. The first three points stay with the framed player and the last
    // three drift.
    struct Path {
        int frame;
        uint32_t record;
        std::array<float, 6> points;
        uint32_t kind, frames;
    };
    std::vector<Path> paths;
    std::vector<uint32_t> taken, freed, modes, active;

    void SetUp() override {
        PresentationTest::SetUp();
        // A rate of 3 makes a second three frames long, which keeps the wait before a button
        // counts short enough to test.
        store32(flow_block::kRefreshRate, 3);
        storef32(0x231FE4, 10.0f);
        storef32(0x23207C, -2.5f);
        storef32(0x231238, 0.1f);
        storef32(0x231AB4, 0.3f);
        storef32(0x232090, -0.7f);
        log.fake(gva::GetMatchSlot7, 4);
        log.fake(gva::GetPlayer, [](const CallLog::Call& c) { return 0x34E350 + 800 * c.arg[0]; });
        log.fake(gva::GetPlayerSide, [this](const CallLog::Call&) { return side; });
        log.fake(gva::GetOpposingLastPlayer, [](const CallLog::Call& c) { return 0x34E350 + 800 * (c.arg[0] ? 10 : 21); });
        log.fake(gva::InitCameraRecords);
        log.fake(gva::TakeCameraRecord, [this](const CallLog::Call& c) {
            // The record's number is returned through the pointer, and the free fake reads it back
            // the same way, so the lists show which record was meant.
            store32(c.arg[0], next_record);
            taken.push_back(next_record++);
            return 0u;
        });
        log.fake(gva::FreeCameraRecord, [this](const CallLog::Call& c) {
            freed.push_back(load32(c.arg[0]));
            return 0u;
        });
        log.fake(gva::SetCameraMode, [this](const CallLog::Call& c) {
            modes.push_back(c.arg[0]);
            return 0u;
        });
        log.fake(gva::SetActiveCameraRecord, [this](const CallLog::Call& c) {
            active.push_back(c.arg[0]);
            return 0u;
        });
        log.fake(gva::GetModelPartPos, [](const CallLog::Call& c) {
            // Player 10 is placed 100 further along the first axis, so 101.5 or 1.5 in a path
            // tells who was framed.
            storef32(c.arg[2], 1.5f + static_cast<float>(c.arg[0] == kFramed ? 100 : 0));
            storef32(c.arg[2] + 4, 7.0f);
            storef32(c.arg[2] + 8, -3.25f);
            return 0u;
        });
        log.fake(gva::SetCameraRecordSteppedPath, [this](const CallLog::Call& c) {
            // This call has nine arguments; the floats arrive as raw words and are turned back
            // from their bits.
            Path p{frame_number(), c.arg[0], {}, arg(7), arg(8)};
            for (unsigned i = 0; i < 6; ++i) p.points[i] = f32_from_bits(arg(1 + i));
            paths.push_back(p);
            return 0u;
        });
        log.fake(gva::CameraUpdate, [this](const CallLog::Call&) {
            const size_t n = update_calls++;
            return n < updates.size() ? updates[n] : 0u;
        });
        log.fake(gva::AnySidePadPressed, [this](const CallLog::Call&) { return pressed; });
        log.fake(gva::ScreenEffectStartFull);
    }
};

// Drift point after n steps, each sum rounded to single precision as the title stores it.
std::array<float, 3> drift_after(int n) {
    // The sums are kept apart from the base values and added at the end, because rounding each
    // step into the total would give other bits. After three steps the point is about (10.3, -1.6,
    // 7.9).
    float a = 0, b = 0, c = 0;
    for (int i = 0; i < n; ++i) {
        a = a + 0.1f;
        b = b + 0.3f;
        c = c + -0.7f;
    }
    return {10.0f + a, -2.5f + b, 10.0f + c};
}

TEST_F(KickCameraTest, FramesTheOpposingLastPlayerAlongADriftingPath) {
    side = 1;
    updates = {0, 0, 0, 4};  // the first run completes in its fourth frame
    start(16, gva::PenaltyKickCameraTask);
    frames(5);
    ASSERT_GE(paths.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const auto b = drift_after(i);
        // A new path is set in each frame, and the first has no drift yet: the step is added after
        // the path is set.
        EXPECT_EQ(paths[i].frame, i + 1);
        EXPECT_EQ(paths[i].record, 3u);
        EXPECT_EQ(paths[i].points, (std::array<float, 6>{101.5f, 20.0f, -3.25f, b[0], b[1], b[2]})) << i;
        EXPECT_EQ(paths[i].kind, 4u);
        EXPECT_EQ(paths[i].frames, 18u);
    }
    // A completed shot runs once more with a fresh record, the drift going on.
    EXPECT_EQ(paths[4].record, 4u);
    EXPECT_EQ(paths[4].frame, 4);
    // The second run begins in the frame that completed the first and uses the same three steps of
    // drift, so the completing frame added none.
    EXPECT_EQ(paths[4].points[3], drift_after(3)[0]);
    EXPECT_EQ(taken, (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(active, (std::vector<uint32_t>{3, 4}));
}

TEST_F(KickCameraTest, ButtonSkipsOnlyAfterTheFirstSecond) {
    pressed = 1;
    start(16, gva::PenaltyKickCameraTask);
    run_until_ended(100);
    // Frames 0..3 are not past the refresh rate of 3; the press in the fifth frame skips.
    EXPECT_EQ(update_calls, 5u);
    EXPECT_EQ(taken.size(), 2u);  // the second record is taken, its run left out
    EXPECT_EQ(freed, (std::vector<uint32_t>{3, 4}));
    // Mode 2 is set for each of the two records, even for the run that is left out, and mode 4
    // follows at the end.
    EXPECT_EQ(modes, (std::vector<uint32_t>{2, 2, 4}));
    for (GuestVa acc : kDrift) EXPECT_EQ(load32(acc), 0u);
    EXPECT_EQ(log.calls_of(gva::ScreenEffectStartFull).at(0).arg[0], 3u);
    // Side 0's slot-7 player: player 21 is framed.
    EXPECT_EQ(paths[0].points[0], 1.5f);
}

TEST_F(KickCameraTest, DriftIsClearedWhenBothRunsComplete) {
    // The first run ends on the second answer and the second run on the fifth.
    updates = {0, 4, 0, 0, 4};
    start(16, gva::PenaltyKickCameraTask);
    run_until_ended(100);
    EXPECT_EQ(update_calls, 5u);
    // The pad is asked after the three updates that answered 0, and not after the two that
    // completed a run.
    EXPECT_EQ(log.count(gva::AnySidePadPressed), 3u);
    for (GuestVa acc : kDrift) EXPECT_EQ(load32(acc), 0u);
    EXPECT_EQ(freed, (std::vector<uint32_t>{3, 4}));
}
}  // namespace
