// The goal-end camera sequences on a task under the flow tests' frames: the shots' points, the
// mirroring by the ball's x, the pass limits and the screen effects.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/setup/setup_fixture.h"
#include "title/setup/camera_sequence_names.h"

// Each test runs a goal-end sequence on a task, frame by frame, while fakes answer for the match
// situation, the ball and the camera records. The fakes look at the frame number and the fixture's
// switches when they are called, so a test sets leave_at, cross_at, records or played_every first
// and then calls run. What the routine did comes back in two lists: events keeps modes, records
// and effects in call order, and paths keeps the arguments of each path set.
GUEST_EXTERN(GetMatchSituation, 0x08AF60)
GUEST_EXTERN(GetBallState, 0x097C2B)
GUEST_EXTERN(SetCameraMode, 0x0A48B3)
GUEST_EXTERN(SetActiveCameraRecord, 0x0A48E0)
GUEST_EXTERN(TakeCameraRecord, 0x13F14E)
GUEST_EXTERN(FreeCameraRecord, 0x13F2E7)
GUEST_EXTERN(CameraUpdate, 0x13F4EE)
GUEST_EXTERN(SetCameraRecordMovePath, 0x14357D)
GUEST_EXTERN(ScreenEffectStartFull, 0x15F860)

namespace {
// The return address lies at esp inside a fake, so argument 0 is at esp + 4 and argument 13, the
// last one read here, at esp + 56.
uint32_t stack_arg(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }

class CameraSequenceGoalEnd : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        // The values the tests count on in guest memory: a threshold of 0 for the ball's x and a
        // factor of -1 for the points.
        guest_store<float>(0x2311D8, 0.0f);
        guest_store<float>(0x231228, -1.0f);
        ball = place(16);
        log.fake(gva::GetMatchSituation, [this](const CallLog::Call&) { return frame_number() < leave_at ? 19u : 3u; });
        log.fake(gva::GetBallState, [this](const CallLog::Call&) {
            // The sign changes in the same ball record while the sequence runs, so a routine that
            // read the ball once before its loop would fail the mirroring test.
            guest_store<float>(ball, frame_number() < cross_at ? ball_x : -ball_x);
            return ball;
        });
        log.fake(gva::SetCameraMode, [this](const CallLog::Call& c) {
            events.push_back(c.arg[0] == 2 ? "mode 2" : "mode 4");
            return 0u;
        });
        log.fake(gva::SetActiveCameraRecord);
        log.fake(gva::TakeCameraRecord, [this](const CallLog::Call& c) {
            // A refused take stores -1 and logs nothing, so "take" in events means that record 6
            // was handed out.
            store32(c.arg[0], records ? 6 : 0xFFFFFFFF);
            if (records) events.push_back("take");
            return 0u;
        });
        log.fake(gva::FreeCameraRecord, [this](const CallLog::Call& c) {
            store32(c.arg[0], 0xFFFFFFFF);
            events.push_back("free");
            return 0u;
        });
        // The short circuit leaves passes without record 6 uncounted. The count runs on across the
        // shots: with played_every 100, the 4 that ends a shot comes at update 100 and again at
        // 200.
        log.fake(gva::CameraUpdate, [this](const CallLog::Call& c) { return c.arg[0] == 6 && ++updates % played_every == 0 ? 4u : 1u; });
        log.fake(gva::SetCameraRecordMovePath, [this](const CallLog::Call&) {
            std::vector<float> a;
            // Arguments 1 to 12 are float bits, four points of x, y and z; the record's index and
            // the frame count stand on either side of them.
            for (unsigned n = 1; n < 13; ++n) a.push_back(std::bit_cast<float>(stack_arg(n)));
            paths.push_back({stack_arg(0), stack_arg(13), a});
            return 0u;
        });
        log.fake(gva::ScreenEffectStartFull, [this](const CallLog::Call& c) {
            events.push_back("effect " + std::to_string(c.arg[0]));
            return 0u;
        });
    }
    void run(GuestVa routine, int limit) {
        create_task(16, [routine] { task_call(routine, {}); });
        // The first frame runs whatever count() says; after it the loop ends once no task is left,
        // or at the limit.
        for (int f = 0; f < limit && (f == 0 || count() != 0); ++f) frame();
    }
    struct Path {
        uint32_t index, frames;
        std::vector<float> points;
    };
    GuestVa ball = 0;
    float ball_x = 500.0f;
    int leave_at = 100000, cross_at = 100000;
    bool records = true;
    unsigned updates = 0, played_every = 1000000;
    std::vector<std::string> events;
    std::vector<Path> paths;
};

TEST_F(CameraSequenceGoalEnd, TwoShotsWithTheirPointsSegmentsAndEffects) {
    played_every = 100;  // each shot's path played after 100 passes
    run(gva::CameraSequenceGoalEndTwoShots, 400);
    EXPECT_EQ(events, (std::vector<std::string>{"effect 64", "take", "mode 2", "mode 4", "free", "effect 64", "take", "mode 2",
                                                "mode 4", "free", "effect 64"}));
    // Shot 1 fills paths 0 to 99 and shot 2 paths 100 to 199, so paths[100] is the second shot's
    // first.
    ASSERT_EQ(paths.size(), 200u);
    EXPECT_EQ(paths[0].index, 6u);
    EXPECT_EQ(paths[0].frames, 260u);
    EXPECT_EQ(paths[0].points, (std::vector<float>{1530, 80, -540, 1800, 160, 0, 1170, 80, -324, 1800, 160, 0}));
    EXPECT_EQ(paths[100].frames, 500u);
    EXPECT_EQ(paths[100].points, (std::vector<float>{630, 250, -108, 1620, 85, 648, 1440, 80, 270, 1350, 85, 540}));
    EXPECT_EQ(log.count(gva::GetBallState), 100u);  // shot 2 reads no ball
}

TEST_F(CameraSequenceGoalEnd, TheBallAtTheOtherEndMirrorsTheXOfEveryPointFromTheNextPass) {
    // paths[7] is the last path built before the ball crosses and paths[8] the first after it;
    // they differ in the signs at indices 0, 3, 6 and 9.
    cross_at = 10;
    leave_at = 20;
    run(gva::CameraSequenceGoalEndPan, 100);
    ASSERT_EQ(paths.size(), 19u);
    EXPECT_EQ(paths[7].points, (std::vector<float>{1440, 20, 864, 1800, 90, 0, 1440, 20, -864, 1800, 90, 0}));
    EXPECT_EQ(paths[8].points, (std::vector<float>{-1440, 20, 864, -1800, 90, 0, -1440, 20, -864, -1800, 90, 0}));
    EXPECT_EQ(paths[18].points, paths[8].points);  // rebuilt each pass: the factor never accumulates
    EXPECT_EQ(paths[0].frames, 480u);

    // Equal to the threshold or a NaN: the table's points.
    for (const float x : {0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        paths.clear();
        // The frame number runs on from the run above, so the leaving frame is relative to it; the
        // old 20 is already past and would give no path.
        ball_x = x, cross_at = 100000, leave_at = frame_number() + 3;
        run(gva::CameraSequenceGoalEndPan, 10);
        ASSERT_FALSE(paths.empty());
        EXPECT_EQ(paths[0].points[0], 1440.0f) << x;
    }
}

TEST_F(CameraSequenceGoalEnd, WithoutARecordEachShotRunsToItsPassLimit) {
    // The update fake never answers 4 without a record and the situation stays 19, so the shots
    // end at their own limits of 600 and 550 passes. Paths are still set, with index -1, but no
    // mode is changed and nothing is freed.
    records = false;
    run(gva::CameraSequenceGoalEndTwoShots, 2000);
    ASSERT_EQ(paths.size(), 600u + 550u);
    EXPECT_EQ(paths[0].index, 0xFFFFFFFFu);
    EXPECT_EQ(events, (std::vector<std::string>{"effect 64", "effect 64", "effect 64"}));
    paths.clear();
    run(gva::CameraSequenceGoalEndPan, 2000);
    EXPECT_EQ(paths.size(), 1100u);

    // Outside situation 19 both shots take and give back their records at once, in one run.
    records = true;
    events.clear(), paths.clear();
    // No frame has situation 19 now. The 11 events equal the count of the played run: a shot with
    // no pass still makes its take, both mode changes, its free and its effects.
    leave_at = 0;
    const int start = frame_number();
    run(gva::CameraSequenceGoalEndTwoShots, 5);
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(events.size(), 11u);
    EXPECT_LE(frame_number(), start + 2);
}
}  // namespace
