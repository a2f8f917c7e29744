// The action replay's driver on the replay fixture, the frames' recorder and playback faked (each
// call recorded with the state it met), the mode table at 0x13068E written by the test: the
// recording ring, the viewer's requests, the automatic replay from its request to its end with the
// hold that the main loop counts, the full playback, the position's clamps and wraps, the idle
// driver, and the step counts.
#include <bit>
#include <cstdint>
#include <vector>

#include "tests/title/state/replay_fixture.h"

GUEST_EXTERN(SetMatchSituation, 0x0EA1A2)
GUEST_EXTERN(TaskIsSolo, 0x12C1FB)
GUEST_EXTERN(FadeSetKind, 0x135FA0)
GUEST_EXTERN(FadeSetColor, 0x135FAD)
GUEST_EXTERN(FadeSetActive, 0x135FF2)
GUEST_EXTERN(FadeSetDuration, 0x136041)
GUEST_EXTERN(FadeSetTargetColor, 0x13605A)
GUEST_EXTERN(StartScreenEffect, 0x16090E)
GUEST_EXTERN(FlyCameraByStoredPad, 0x099D16)
GUEST_EXTERN(SetCameraShotDelay, 0x0A1DB6)
GUEST_EXTERN(SetPendingCameraShot, 0x0A1DC3)
GUEST_EXTERN(CameraFrameUpdate, 0x0A24AB)
GUEST_EXTERN(GetCameraWord91C, 0x0A55C1)
GUEST_EXTERN(SetBallVec4, 0x097E61)
GUEST_EXTERN(SetMarkersWord10, 0x12B19C)

using namespace guest::replay;

namespace {
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr GuestVa kWrapFrames = 0x23EFB4;
// The cases of record, full playback, automatic replay, viewer and lead-in, by mode.
constexpr uint32_t kCases[5] = {0x13050B, 0x1305AD, 0x1303FD, 0x130630, 0x13030E};

class ReplayDriverTest : public ReplayTest {
protected:
    void SetUp() override {
        ReplayTest::SetUp();
        for (uint32_t m = 0; m < 5; ++m) store32(kModeCases + 4 * m, kCases[m]);
        storef32(kWrapFrames, 304.5f);
        log.fake(gva::ReplayRecordFrame);
        log.fake(gva::ReplayApplyFrame, [this](const CallLog::Call&) -> uint32_t {
            applied.push_back({static_cast<int32_t>(get(kFrameA)), static_cast<int32_t>(get(kFrameB)),
                               f(kState + kBlend), get(kMode)});
            return 0;
        });
        for (GuestVa va : {gva::SetMatchSituation, gva::SetCameraShotDelay, gva::SetPendingCameraShot,
                           gva::FlyCameraByStoredPad, gva::CameraFrameUpdate, gva::FadeSetKind, gva::FadeSetColor,
                           gva::FadeSetActive, gva::FadeSetDuration, gva::FadeSetTargetColor, gva::StartScreenEffect,
                           gva::SetBallVec4, gva::SetMarkersWord10})
            log.fake(va);
        log.fake(gva::TaskIsSolo, [this](const CallLog::Call&) { return solo; });
        log.fake(gva::GetCameraWord91C, [this](const CallLog::Call&) { return camera_word; });
        set(kRunState, 2);
        set(kMode, 0);
        set(kPrevMode, 0);
    }
    void tick() { call_guest_v(gva::StateBFrameStep, {}); }
    uint32_t holds() { return call_guest(gva::StateBHoldsFlow, {}); }
    // One frame of the main loop as far as the replay takes part.
    uint32_t frame() {
        const uint32_t h = holds();
        tick();
        return h;
    }
    std::vector<uint32_t> first_args(GuestVa va) const {
        std::vector<uint32_t> v;
        for (const auto& c : log.calls_of(va)) v.push_back(c.arg[0]);
        return v;
    }
    static int32_t frames_left() { return static_cast<int32_t>(load32(kReplayFramesLeft)); }
    struct Applied {
        int32_t a, b;
        float blend;
        uint32_t mode;
    };
    std::vector<Applied> applied;
    uint32_t solo = 0, camera_word = 0;
};

// 305 records fill the ring: write 0, wrapped, oldest 1; the next gives 1 and 2. Interval 3
// records every third update. A solo task stops the record case, not the lead-in's recording.
TEST_F(ReplayDriverTest, RecordingRing) {
    for (int i = 0; i < 305; ++i) tick();
    EXPECT_EQ(get(kWrite), 0u);
    EXPECT_EQ(get(kWrapped), 1u);
    EXPECT_EQ(get(kOldest), 1u);
    const std::vector<uint32_t> written = first_args(gva::ReplayRecordFrame);
    ASSERT_EQ(written.size(), 305u);
    for (uint32_t i = 0; i < 305; ++i) EXPECT_EQ(written[i], i);
    tick();
    EXPECT_EQ(get(kWrite), 1u);
    EXPECT_EQ(get(kOldest), 2u);

    call_guest_v(gva::StateBReset, {});
    set(kMode, 0);
    set(kInterval, 3);
    log.clear();
    for (int i = 0; i < 9; ++i) tick();
    EXPECT_EQ(first_args(gva::ReplayRecordFrame), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(get(kWrapped), 0u);
    EXPECT_EQ(get(kOldest), 0u);

    set(kInterval, 1);
    solo = 1;
    log.clear();
    tick();
    EXPECT_EQ(log.count(gva::ReplayRecordFrame), 0u);
    set(kMode, 4);
    set(kHold, 5);
    tick();
    EXPECT_EQ(log.count(gva::ReplayRecordFrame), 1u);
    EXPECT_EQ(log.count(gva::TaskIsSolo), 1u);
}

// Opening the viewer from mode 0: situation 26, mode 3, the view on the newest frame. A 1 in mode
// 3 and a 0 in mode 0 change nothing (the request stays). Closing shows the frames before the
// newest (taken into the ring), recording again in situation 3.
TEST_F(ReplayDriverTest, ViewerRequests) {
    set(kViewerRequest, 0);
    tick();
    EXPECT_EQ(get(kMode), 0u);
    EXPECT_EQ(log.count(gva::SetMatchSituation), 0u);

    log.clear();
    set(kWrite, 40);
    set(kViewerRequest, 1);
    tick();
    EXPECT_EQ(get(kMode), 3u);
    EXPECT_EQ(first_args(gva::SetMatchSituation), (std::vector<uint32_t>{26}));
    EXPECT_EQ(log.count(gva::FlyCameraByStoredPad), 1u);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].a, 39);
    EXPECT_EQ(get(kViewerRequest), 1u);
    tick();
    EXPECT_EQ(first_args(gva::SetMatchSituation), (std::vector<uint32_t>{26}));
    EXPECT_EQ(log.count(gva::ReplayRecordFrame), 0u);

    for (const auto& [write, a, b] : std::vector<std::array<int32_t, 3>>{{40, 38, 39}, {0, 303, 304}, {1, 304, 0}}) {
        set(kMode, 3);
        set(kWrite, static_cast<uint32_t>(write));
        set_blend(0.5f);
        set(kViewerRequest, 0);
        applied.clear();
        log.clear();
        tick();
        ASSERT_FALSE(applied.empty()) << write;
        EXPECT_EQ(applied[0].a, a) << write;
        EXPECT_EQ(applied[0].b, b) << write;
        EXPECT_EQ(applied[0].blend, 0.0f);
        EXPECT_EQ(applied[0].mode, 3u);
        EXPECT_EQ(get(kMode), 0u);
        EXPECT_EQ(first_args(gva::SetMatchSituation), (std::vector<uint32_t>{3}));
        EXPECT_EQ(log.count(gva::ReplayRecordFrame), 1u) << "the record case runs in the same update";
    }
}

// The automatic replay of length 10 at speed 500 from its request to its end, the hold counted
// by the main loop before every tick.
TEST_F(ReplayDriverTest, AutomaticReplay) {
    for (const uint32_t word : {1u, 2u, 0u}) {
        SCOPED_TRACE(word);
        camera_word = word;
        call_guest_v(gva::StateBReset, {});
        set(kMode, 0);
        set(kPrevMode, 0);
        set(kWrite, 30);
        set(kSpeed, 500);
        call_guest_v(gva::ReplayRequest, {1, 10});
        log.clear();
        applied.clear();

        EXPECT_EQ(frame(), 0u);
        EXPECT_EQ(get(kAutoRequest), 0u);
        EXPECT_EQ(first_args(gva::SetMatchSituation), (std::vector<uint32_t>{25}));
        EXPECT_EQ(first_args(gva::SetCameraShotDelay), (std::vector<uint32_t>{0}));
        EXPECT_EQ(first_args(gva::SetPendingCameraShot), (std::vector<uint32_t>{0x9FA53}));
        EXPECT_EQ(get(kMode), 4u);
        EXPECT_EQ(get(kHold), 10u);
        EXPECT_EQ(get(kStartFrame), 29u);
        EXPECT_EQ(frames_left(), 19) << "20 counted, then one taken";
        EXPECT_EQ(first_args(gva::ReplayRecordFrame), (std::vector<uint32_t>{30}));
        ASSERT_EQ(applied.size(), 1u);
        EXPECT_EQ(applied[0].a, 29);
        EXPECT_EQ(applied[0].blend, 29.5f);

        // The lead-in keeps the game running (and recording) until the hold reaches 0.
        std::vector<uint32_t> held;
        while (get(kMode) == 4 && held.size() < 20) held.push_back(frame());
        EXPECT_EQ(held, (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
        EXPECT_EQ(get(kMode), 2u);
        EXPECT_EQ(frames_left(), 10);
        EXPECT_EQ(log.count(gva::ReplayRecordFrame), 11u);

        // The replay proper holds the game to its end. It goes on from where the lead-in's updates
        // took it (the count covers both): the copy of the previous mode follows the update, so
        // the first update of mode 2 meets a previous mode of 2, not 4.
        applied.clear();
        EXPECT_EQ(frame(), 1u);
        ASSERT_EQ(applied.size(), 1u);
        EXPECT_EQ(applied[0].a, 35);
        EXPECT_EQ(applied[0].blend, 35.0f);
        EXPECT_EQ(frames_left(), 9);
        EXPECT_EQ(log.count(gva::CameraFrameUpdate), 1u);
        const uint32_t write = get(kWrite);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(frame(), 1u);
        EXPECT_EQ(get(kMode), 2u);
        EXPECT_EQ(frames_left(), 0);
        EXPECT_EQ(log.count(gva::SetBallVec4), 0u);
        EXPECT_EQ(frame(), 1u);
        EXPECT_EQ(get(kMode), 0u);
        EXPECT_EQ(get(kHold), kNone);
        EXPECT_EQ(frames_left(), -1);
        EXPECT_EQ(get(kWrite), write - 2);
        EXPECT_EQ(first_args(gva::SetMatchSituation), (std::vector<uint32_t>{25, 3}));
        ASSERT_EQ(log.count(gva::SetBallVec4), 1u);
        const auto ball = log.calls_of(gva::SetBallVec4)[0];
        EXPECT_EQ((std::vector<uint32_t>{ball.arg[0], ball.arg[1], ball.arg[2]}), (std::vector<uint32_t>{0, 0, 0}));
        EXPECT_EQ(first_args(gva::SetMarkersWord10), (std::vector<uint32_t>{1}));
        EXPECT_EQ(first_args(gva::FadeSetColor), word == 1 ? std::vector<uint32_t>{0x00FFFFFF} : std::vector<uint32_t>{});
        EXPECT_EQ(first_args(gva::FadeSetTargetColor),
                  word == 2 ? std::vector<uint32_t>{0x00FFFFFF} : std::vector<uint32_t>{});
        EXPECT_EQ(first_args(gva::FadeSetDuration), word == 2 ? std::vector<uint32_t>{25} : std::vector<uint32_t>{});
        EXPECT_EQ(first_args(gva::FadeSetKind), word == 2 ? std::vector<uint32_t>{3} : std::vector<uint32_t>{});
        EXPECT_EQ(first_args(gva::FadeSetActive), word == 2 ? std::vector<uint32_t>{1} : std::vector<uint32_t>{});
        EXPECT_EQ(frame(), 0u);
    }
}

// The end gives up the newest two frames, wrapping below 0; a speed above 1000 counts fewer
// updates than the lead-in's hold, and the replay still ends on its first update.
TEST_F(ReplayDriverTest, ReplayEndWrapsAndFastReplaysEnd) {
    for (const auto& [write, want] : std::vector<std::pair<uint32_t, uint32_t>>{{1, 304}, {0, 303}, {7, 5}}) {
        set(kMode, 2);
        set(kPrevMode, 2);
        set(kWrite, write);
        set(kSpeed, 0);
        store32(kReplayFramesLeft, 0);
        tick();
        EXPECT_EQ(get(kWrite), want) << write;
        EXPECT_EQ(get(kMode), 0u);
    }
    call_guest_v(gva::StateBReset, {});
    set(kMode, 0);
    set(kWrite, 100);
    set(kSpeed, 2000);
    call_guest_v(gva::ReplayRequest, {1, 10});
    int frames = 0;
    while (get(kMode) != 2 && frames < 20) frame(), ++frames;
    EXPECT_LT(frames_left(), 0) << "5 counted, the hold of 10 outlasts them";
    EXPECT_EQ(frame(), 1u);
    EXPECT_EQ(get(kMode), 0u);
    EXPECT_EQ(frame(), 0u);

    // Entered from the lead-in (mode 2 set while the previous mode is 4), the replay goes back to
    // its start frame.
    set(kMode, 2);
    set(kPrevMode, 4);
    set(kStartFrame, 12);
    set(kSpeed, 500);
    store32(kReplayFramesLeft, 5);
    applied.clear();
    tick();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].blend, 12.5f);
}

// The hold: 3 gives 0, 0, 1, 1 in the lead-in; none holds at once; the viewer always holds; other
// modes and the run state off never do.
TEST_F(ReplayDriverTest, HoldsGame) {
    set(kMode, 4);
    set(kHold, 3);
    std::vector<uint32_t> got;
    for (int i = 0; i < 4; ++i) got.push_back(holds());
    EXPECT_EQ(got, (std::vector<uint32_t>{0, 0, 1, 1}));
    EXPECT_EQ(get(kHold), 0u);
    set(kMode, 2);
    set(kHold, kNone);
    EXPECT_EQ(holds(), 1u);
    EXPECT_EQ(get(kHold), kNone);
    set(kMode, 3);
    EXPECT_EQ(holds(), 1u);
    for (const uint32_t m : {0u, 1u, 5u, kNone}) {
        set(kMode, m);
        set(kHold, 1);
        EXPECT_EQ(holds(), 0u) << m;
    }
    set(kMode, 3);
    set(kRunState, 1);
    EXPECT_EQ(holds(), 0u);
}

// The full playback counts the ring's updates when the mode changes and ends on the newest
// frame, or when the count runs out, stopping the ball with screen effect 0.
TEST_F(ReplayDriverTest, FullPlayback) {
    set(kWrapped, 1);
    set(kWrite, 10);
    set(kOldest, 10);
    set(kSpeed, 1000);
    set(kMode, 1);
    set(kPosition, 5000);
    tick();
    EXPECT_EQ(load32(kPlaybackFramesLeft), 304u) << "305 counted, then one taken";
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].a, 6);
    for (int i = 0; i < 2; ++i) tick();
    EXPECT_EQ(get(kMode), 1u);
    EXPECT_EQ(load32(kPlaybackFramesLeft), 302u);
    tick();
    EXPECT_EQ(applied.back().a, 9);
    EXPECT_EQ(get(kMode), 0u);
    EXPECT_EQ(first_args(gva::StartScreenEffect), (std::vector<uint32_t>{0}));
    EXPECT_EQ(log.count(gva::SetBallVec4), 1u);

    log.clear();
    set(kMode, 1);
    set(kPrevMode, 1);
    set(kPosition, 100000);
    store32(kPlaybackFramesLeft, 0);
    tick();
    EXPECT_EQ(get(kMode), 0u);
    EXPECT_EQ(first_args(gva::StartScreenEffect), (std::vector<uint32_t>{0}));
    EXPECT_EQ(load32(kPlaybackFramesLeft), kNone);
}

// The position's step: the viewer rests on the newest frame going forward and on the oldest going
// back; before the wrap a step below 0 clamps to frames 0 and 1 and one beyond the write index to
// it; after the wrap frames A and B wrap, A below 0 taking 304 at F[0x23EFB4] x scale.
TEST_F(ReplayDriverTest, StepPosition) {
    const auto step = [] { call_guest_v(gva::ReplayStepPosition, {}); };
    set(kMode, 3);
    set(kWrite, 50);
    set(kFrameA, 49);
    set(kSpeed, 700);
    set(kPosition, 49300);
    step();
    EXPECT_EQ(get(kSpeed), 0u);
    EXPECT_EQ(get(kPosition), 49000u);
    EXPECT_EQ(get(kFrameA), 49u);
    EXPECT_EQ(get(kFrameB), 50u);
    step();
    EXPECT_EQ(get(kFrameA), 49u);
    set(kFrameA, 0);
    set(kSpeed, static_cast<uint32_t>(-300));
    set(kPosition, 200);
    step();
    EXPECT_EQ(get(kSpeed), 0u);
    EXPECT_EQ(get(kPosition), 0u);
    EXPECT_EQ(get(kFrameA), 0u);
    EXPECT_EQ(f(kState + kSpeedF), 0.0f) << "the viewer leaves the float speed";

    set(kMode, 2);
    set(kPosition, 0);
    set(kSpeed, static_cast<uint32_t>(-1000));
    step();
    EXPECT_EQ(get(kFrameA), 0u);
    EXPECT_EQ(get(kFrameB), 1u);
    EXPECT_EQ(get(kPosition), 0u);
    EXPECT_EQ(get(kSpeed), 0u);
    EXPECT_EQ(f(kState + kSpeedF), -1000.0f);

    set(kPosition, 49800);
    set(kSpeed, 500);
    step();
    EXPECT_EQ(get(kFrameA), 49u);
    EXPECT_EQ(get(kFrameB), 50u);
    EXPECT_EQ(get(kPosition), 50000u);
    EXPECT_EQ(get(kSpeed), 0u);
    set(kWrite, 0);
    set(kPosition, 0);
    set(kSpeed, 500);
    step();
    EXPECT_EQ(get(kFrameA), 0u) << "nothing recorded yet";
    EXPECT_EQ(get(kFrameB), 0u);

    set(kWrapped, 1);
    set(kWrite, 20);
    set(kPosition, 304500);
    set(kSpeed, 700);
    step();
    EXPECT_EQ(get(kFrameA), 0u);
    EXPECT_EQ(get(kFrameB), 0u);
    EXPECT_EQ(get(kPosition), 0u);
    set(kPosition, 304000);
    set(kSpeed, 250);
    step();
    EXPECT_EQ(get(kFrameA), 304u);
    EXPECT_EQ(get(kFrameB), 0u);
    EXPECT_EQ(f(kState + kBlend), 304.25f);
    set(kPosition, 0);
    set(kSpeed, static_cast<uint32_t>(-1500));
    step();
    EXPECT_EQ(get(kFrameA), 304u);
    EXPECT_EQ(get(kFrameB), 0u);
    EXPECT_EQ(get(kPosition), 304500u);
    EXPECT_EQ(get(kSpeed), static_cast<uint32_t>(-1500)) << "the wrapped ring keeps the speed";
}

// With the buffer lent or the run state off the update does not run, yet the previous copies are
// made: a lead-in set meanwhile does not count its updates when the driver runs again.
TEST_F(ReplayDriverTest, IdleDriverStillCopiesThePrevious) {
    for (const auto& [lent, run] : std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}, {0, 1}}) {
        set(kLent, lent);
        set(kRunState, run);
        set(kMode, 4);
        set(kPrevMode, 0);
        set(kHold, 5);
        store32(kReplayFramesLeft, 7);
        tick();
        EXPECT_EQ(log.count(gva::ReplayRecordFrame), 0u);
        EXPECT_EQ(get(kPrevMode), 4u);
        EXPECT_EQ(get(kPrevRunState), run);
        set(kLent, 0);
        set(kRunState, 2);
        tick();
        EXPECT_EQ(frames_left(), 6) << "no count taken: the previous mode is already 4";
        log.clear();
    }
}

// The mode's case comes from the table: swapped entries run playback for mode 0 and recording
// for mode 1; modes outside 0..4 run nothing.
TEST_F(ReplayDriverTest, ModeCasesFromTheTable) {
    store32(kModeCases, kCases[1]);
    store32(kModeCases + 4, kCases[0]);
    set(kSpeed, 1000);
    set(kWrite, 20);
    tick();
    EXPECT_EQ(log.count(gva::ReplayRecordFrame), 0u);
    EXPECT_EQ(applied.size(), 1u);
    EXPECT_EQ(log.count(gva::StartScreenEffect), 1u) << "a count of 0 ends it";
    set(kMode, 1);
    tick();
    EXPECT_EQ(log.count(gva::ReplayRecordFrame), 1u);
    for (const uint32_t m : {5u, kNone}) {
        log.clear();
        set(kMode, m);
        tick();
        EXPECT_TRUE(log.calls().empty()) << m;
    }
}

// The counts: the smallest n with n x speed at the bound; 0 for a speed of 0 or below.
TEST_F(ReplayDriverTest, StepCounts) {
    const struct {
        int32_t speed;
        uint32_t length, by_length, by_buffer;
    } cases[] = {{500, 10, 20, 610}, {1000, 10, 10, 305}, {3000, 1, 1, 102}, {0, 10, 0, 0}, {-500, 10, 0, 0}};
    for (const auto& c : cases) {
        set(kSpeed, static_cast<uint32_t>(c.speed));
        set(kLength, c.length);
        EXPECT_EQ(call_guest(gva::ReplayCountLengthSteps, {}), c.by_length) << c.speed;
        EXPECT_EQ(call_guest(gva::ReplayCountBufferSteps, {}), c.by_buffer) << c.speed;
    }
    for (const auto& [write, start] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 304}, {5, 4}}) {
        set(kWrite, write);
        call_guest_v(gva::ReplayMarkStart, {});
        EXPECT_EQ(get(kStartFrame), start);
    }
}
}  // namespace
