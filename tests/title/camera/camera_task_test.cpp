// The camera's frame: the task's loop, the recorded pairs and their order, the branches of a
// view and of the free camera with the input option, the shot callbacks' timing, the title
// camera's points by mode, the two matrix copies and the heading.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/dispatch.h"
#include "host/platform/fiber.h"
#include "tests/title/camera/camera_fixture.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/flow/flow_names.h"
#include "title/input/input_names.h"
#include "title/match/match_names.h"
#include "title/state/state_names.h"

// Runs the camera's guest routines one at a time, with the routines they call replaced by fakes,
// and checks the order of calls, their arguments and the words left in guest memory. A test stores
// its inputs in guest memory, calls the routine, then reads the call log and the memory back. The
// derived fixtures run the base SetUp first and lay their own fakes and values over it. The fakes
// share the one guest register file, so those written as ScopedFake read their arguments from the
// guest stack and end with ret() themselves.
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)

namespace {
using namespace camera_test;

// The task on a fiber of its own, with a guest stack of its own: each TaskWait goes back to the
// test, which resumes the task for the next frame.
struct TaskFiber {
    static constexpr GuestVa kStackTop = 0x00200000;
    HostFiber* main = nullptr;
    HostFiber* task = nullptr;
    uint32_t main_esp = 0, task_esp = kStackTop;

    // Fiber entry. The task is expected to loop for good; if it did return, the loop here would
    // keep handing control to the test rather than let the fiber's function end.
    static void start(void* param) {
        cpu.esp -= 4;  // the task's return address, never used
        dispatch_lookup(gva::CameraTask)();
        for (;;) fiber_switch(static_cast<TaskFiber*>(param)->main);
    }
    // Runs the task until its next switch to main. Both sides use the one cpu.esp, so the caller's
    // value is put aside and the task's put in before the switch, then the reverse after it.
    // Without the swap the task would push onto the test's guest stack.
    void resume() {
        main_esp = cpu.esp;
        cpu.esp = task_esp;
        fiber_switch(task);
        task_esp = cpu.esp;
        cpu.esp = main_esp;
    }
};

class CameraFrameTest : public CameraTest {};

TEST_F(CameraFrameTest, TheTaskRunsAFrameAndWaitsForTheNext) {
    TaskFiber f;
    f.main = fiber_convert_thread();
    ASSERT_NE(f.main, nullptr);
    f.task = fiber_create(0, TaskFiber::start, &f);
    ASSERT_NE(f.task, nullptr);
    std::vector<std::string> seen;
    ScopedFake frame(gva::CameraFrameUpdate, [&] {
        seen.push_back("frame");
        ret();
    });
    // The argument is at esp + 4 because the return address is at esp. The switch comes before
    // ret(), so the task stays inside this wait and returns from it only at the next resume.
    ScopedFake wait(gva::TaskWait, [&] {
        seen.push_back("wait " + std::to_string(load32(cpu.esp + 4)));
        fiber_switch(f.main);
        ret();
    });
    // One resume gives one "frame" and one "wait 1", so three give the six entries below. A task
    // that ran two frames without waiting would break the alternation.
    for (int n = 0; n < 3; ++n) f.resume();
    EXPECT_EQ(seen, (std::vector<std::string>{"frame", "wait 1", "frame", "wait 1", "frame", "wait 1"}));
    // The task is still parked inside its third wait here, so the fiber is deleted from outside
    // rather than run to an end.
    EXPECT_EQ(fiber_delete(f.task), 1);
    fiber_convert_back();
}

class CameraFrameUpdateTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        // The getters answer this frame's values; each checks its pair when it is asked.
        const struct {
            GuestVa getter, word;
            uint32_t before, now;
        } pairs[] = {{gva::GetGameState, kGameState, 3, 7},
                     {gva::GetMatchPhase, kMatchPhase, 11, 21},
                     {gva::GetMatchSituation, kMatchSituation, 12, 22},
                     {gva::GetMatchPeriod, kMatchPeriod, 13, 23},
                     {gva::GetBallMode, kBallMode, 14, 24}};
        for (const auto& p : pairs) {
            store32(p.word, p.before);
            // The previous value lives in the word after the current one. This marker differs from
            // every `before` value, so the getter's check passes only if the old value was copied
            // there before the getter was asked.
            store32(p.word + 4, 0xDEAD);
            // `p` is captured by value because `pairs` is local to SetUp, while the fake runs
            // later, in the test body.
            log.fake(p.getter, [p](const CallLog::Call&) {
                EXPECT_EQ(load32(p.word + 4), load32(p.word)) << std::hex << p.getter << ": the previous word first";
                return p.now;
            });
        }
        for (GuestVa va : {gva::RunCameraShotCallbacks, gva::RunCameraViewDirector, gva::UpdateCameraHeading,
                           gva::UpdateTitleCamera, gva::UpdateFreeCamera, gva::SetInputFlags, gva::ClearInputFlags})
            log.fake(va);
    }
    static constexpr GuestVa kGetters[5] = {gva::GetGameState, gva::GetMatchPhase, gva::GetMatchSituation,
                                           gva::GetMatchPeriod, gva::GetBallMode};
    // The calls after the five getters.
    std::vector<GuestVa> after_getters() const {
        std::vector<GuestVa> v = log.order();
        // Needs at least five logged calls, since the erased range is not checked against the
        // size.
        v.erase(v.begin(), v.begin() + 5);
        return v;
    }
};

TEST_F(CameraFrameUpdateTest, ThePairsAreRecordedInTheirOrderBeforeTheShots) {
    store32(kView, 7);
    call_guest_v(gva::CameraFrameUpdate, {});
    const std::vector<GuestVa> order = log.order();
    // An ASSERT, because the lines below index the sixth call and would read past the end of a
    // shorter list.
    ASSERT_GE(order.size(), 6u);
    EXPECT_EQ(std::vector<GuestVa>(order.begin(), order.begin() + 5), std::vector<GuestVa>(kGetters, kGetters + 5));
    EXPECT_EQ(order[5], gva::RunCameraShotCallbacks);
    const GuestVa words[5] = {kGameState, kMatchPhase, kMatchSituation, kMatchPeriod, kBallMode};
    const uint32_t before[5] = {3, 11, 12, 13, 14}, now[5] = {7, 21, 22, 23, 24};
    // Each pair has shifted by one: the game state that was 3 and is answered as 7 leaves 7 in its
    // word and 3 in the word after.
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(load32(words[k]), now[k]) << k;
        EXPECT_EQ(load32(words[k] + 4), before[k]) << k;
    }
}

TEST_F(CameraFrameUpdateTest, AViewOrTheFreeCameraTakesTheFrame) {
    // A view other than 0 runs the title camera, and state 7 adds the director and the heading
    // before it. View 0 runs the free camera instead, even in state 7.
    const struct {
        uint32_t view, state;
        std::vector<GuestVa> calls;
    } cases[] = {
        {7, 7, {gva::RunCameraShotCallbacks, gva::RunCameraViewDirector, gva::UpdateCameraHeading,
                gva::UpdateTitleCamera, gva::SetInputFlags}},
        {7, 6, {gva::RunCameraShotCallbacks, gva::UpdateTitleCamera, gva::SetInputFlags}},
        {23, 2, {gva::RunCameraShotCallbacks, gva::UpdateTitleCamera, gva::SetInputFlags}},
        {0, 7, {gva::RunCameraShotCallbacks, gva::UpdateFreeCamera, gva::ClearInputFlags}},
    };
    for (const auto& c : cases) {
        log.clear();
        store32(kView, c.view);
        // The state the frame records is the one that decides.
        log.fake(gva::GetGameState, c.state);
        call_guest_v(gva::CameraFrameUpdate, {});
        EXPECT_EQ(after_getters(), c.calls) << c.view << " " << c.state;
        // Whether the flags are set or cleared, that call comes last and passes 2.
        const auto last = log.calls().back();
        EXPECT_EQ(last.arg[0], 2u);
        if (c.view != 0) {
            EXPECT_EQ(log.calls_of(gva::UpdateTitleCamera).at(0).arg[0], kBlock);
        }
    }
}

TEST_F(CameraFrameUpdateTest, TheInputOptionFollowsTheViewAtTheEndOfTheFrame) {
    // The free camera hands over to view 5 within the frame: the option is set again at once.
    store32(kView, 0);
    log.fake(gva::UpdateFreeCamera, [](const CallLog::Call&) {
        store32(kView, 5);
        return 0u;
    });
    call_guest_v(gva::CameraFrameUpdate, {});
    // The branch was picked while the view was still 0, so the title camera does not run in this
    // frame. The input option reads the view again afterwards and finds 5.
    EXPECT_EQ(log.count(gva::UpdateTitleCamera), 0u);
    EXPECT_EQ(log.order().back(), gva::SetInputFlags);
    EXPECT_EQ(log.count(gva::ClearInputFlags), 0u);
}

// The shot callbacks.
class CameraShotCallbacksTest : public CameraTest {
protected:
    static constexpr GuestVa kHandler = 0x0A0000, kPerFrame = 0x0A0100;
    void SetUp() override {
        CameraTest::SetUp();
        // Notes the frame it ran in. With `rearm` set it also writes the countdown from inside the
        // call, which shows whether the routine decrements before or after running the shot.
        log.fake(kHandler, [this](const CallLog::Call&) {
            handled_at.push_back(frame);
            if (rearm) store32(kShotCountdown, 20);
            return 0u;
        });
        log.fake(kPerFrame);
    }
    // Frames count from 1, and the count carries on through the whole test, so the numbers in
    // `handled_at` include earlier runs that called nothing.
    void run() {
        ++frame;
        call_guest_v(gva::RunCameraShotCallbacks, {});
    }
    int frame = 0;
    bool rearm = false;
    std::vector<int> handled_at;
};

TEST_F(CameraShotCallbacksTest, ThePerFrameFunctionRunsFirstWithTheShotState) {
    store32(kShotFunction, kPerFrame);
    store32(kShotCountdown, 0);
    store32(kPendingShot, kHandler);
    run();
    EXPECT_EQ(log.order(), (std::vector<GuestVa>{kPerFrame, kHandler}));
    EXPECT_EQ(log.calls_of(kPerFrame)[0].arg[0], kShotState);
    // It runs every frame; nothing else is pending.
    run();
    run();
    // The first run and the two after it. The handler ran only in the first, which took the
    // countdown from 0 to -1.
    EXPECT_EQ(log.count(kPerFrame), 3u);
    EXPECT_EQ(log.count(kHandler), 1u);
}

TEST_F(CameraShotCallbacksTest, ACountdownOfTwoRunsTheShotOnTheThirdFrame) {
    store32(kShotCountdown, 2);
    store32(kPendingShot, kHandler);
    // Frame 1 takes the countdown from 2 to 1 and frame 2 from 1 to 0. Frame 3 finds 0, runs the
    // shot and leaves -1, where frames 4 and 5 keep it.
    for (int n = 0; n < 5; ++n) run();
    EXPECT_EQ(handled_at, (std::vector<int>{3}));
    EXPECT_EQ(static_cast<int32_t>(load32(kShotCountdown)), -1);
    // The pending shot is kept: a new countdown runs it again.
    EXPECT_EQ(load32(kPendingShot), kHandler);
    store32(kShotCountdown, 0);
    run();
    EXPECT_EQ(handled_at, (std::vector<int>{3, 6}));
}

TEST_F(CameraShotCallbacksTest, CountdownsWithoutAShotAndShotsThatRearm) {
    // Nothing pending: the countdown runs out to -1 all the same.
    store32(kShotCountdown, 0);
    run();
    EXPECT_EQ(static_cast<int32_t>(load32(kShotCountdown)), -1);
    EXPECT_TRUE(log.calls().empty());

    // A shot that sets 20 while it runs: the same frame's decrement counts.
    rearm = true;
    store32(kPendingShot, kHandler);
    store32(kShotCountdown, 0);
    run();
    EXPECT_EQ(load32(kShotCountdown), 19u);
    // It runs again 20 frames later.
    rearm = false;
    for (int n = 0; n < 20; ++n) run();
    // The run without a shot was frame 1, so the shot first runs in frame 2 and leaves 19. Frame 3
    // starts at 19 and frame 22 starts at 0, which runs it again.
    EXPECT_EQ(handled_at, (std::vector<int>{2, 22}));
}

TEST_F(CameraShotCallbacksTest, AShotThatIsNoRoutineIsReportedAndTheFrameGoesOn) {
    // Each address serves as both the per-frame function and the pending shot, and either message
    // is accepted. Stderr is captured anew for each, so one address's report cannot pass for the
    // other's.
    for (GuestVa wild : {0x00400000u, 0x0A0200u}) {
        store32(kShotFunction, wild);
        store32(kPendingShot, wild);
        store32(kShotCountdown, 0);
        testing::internal::CaptureStderr();
        run();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(err.find("not code") != std::string::npos || err.find("Failed to resolve") != std::string::npos)
            << std::hex << wild << ": " << err;
        // Reaching -1 shows that the routine carried on to its decrement after the failed calls.
        EXPECT_EQ(static_cast<int32_t>(load32(kShotCountdown)), -1) << std::hex << wild;
    }
}

// The title camera's points, matrix and copies.
class UpdateTitleCameraTest : public CameraRecordsTest {
protected:
    // The view state, the record and set_points() hold different vectors, so the points found
    // after an update tell which source they came from.
    void SetUp() override {
        CameraRecordsTest::SetUp();
        make_title_camera();
        make_view_states(false);
        store32(kCurrentViewState, state(9));
        store_vec(state(9) + kStateEye, {1, 2, 3});
        store_vec(state(9) + kStateLookAt, {4, 5, 6});
        store_vec(state(9) + kStateUp, {0, 1, 0});
        store32(record(6) + camera_record::kOwnIndex, 6);
        store_vec(record(6) + camera_record::kEye, {-7, 8, -9});
        store_vec(record(6) + camera_record::kLookAt, {10, -11, 12});
        store_vec(record(6) + camera_record::kUp, {0.5f, 0.5f, 0});
        // The view matrix the camera's matrix update leaves.
        for (uint32_t k = 0; k < 16; ++k) storef32(view_matrix() + 4 * k, 0.5f * k - 3.0f);
        storef32(kShiftDepth, 250.0f);
        // Changes the first element from -3 to 42, so a copy of the matrix taken too early can be
        // told from one taken after this call.
        log.fake(gva::UpdateCameraMatrix, [this](const CallLog::Call&) {
            storef32(view_matrix(), 42.0f);
            return 0u;
        });
        log.fake(gva::RunCameraShotSteps);
        log.fake(gva::UpdateCameraShiftedMatrix);
    }
    // Follows the pointer in kTitleCamera on each call, so make_title_camera() must have run
    // first.
    static GuestVa view_matrix() { return load32(kTitleCamera) + kViewMatrix; }
    static void set_points() {
        store_vec(kPointA, {100, 200, 300});
        store_vec(kPointB, {400, 500, 600});
        store_vec(kPointC, {0, 0, 1});
    }
    static void update() { call_guest_v(gva::UpdateTitleCamera, {kBlock}); }
};

TEST_F(UpdateTitleCameraTest, ThePointsByTheModeReadAfterTheShotSteps) {
    // Mode 2 takes the active record's vectors and mode 3 the current view state's; modes 1 and 4
    // leave the points alone. Records -1 and 10 lie just outside the pool's indices 0 to 9.
    const struct {
        int32_t mode, record;
        Vec3f a, b, c;
    } cases[] = {
        {2, 6, {-7, 8, -9}, {10, -11, 12}, {0.5f, 0.5f, 0}},
        {3, 6, {1, 2, 3}, {4, 5, 6}, {0, 1, 0}},
        {1, 6, {100, 200, 300}, {400, 500, 600}, {0, 0, 1}},
        {4, 6, {100, 200, 300}, {400, 500, 600}, {0, 0, 1}},
        // A mode-2 camera without a record in the pool keeps its points.
        {2, -1, {100, 200, 300}, {400, 500, 600}, {0, 0, 1}},
        {2, 10, {100, 200, 300}, {400, 500, 600}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        log.clear();
        // Reset for each row, because the row before may have overwritten the points and the later
        // rows expect them kept.
        set_points();
        // Mode 1 keeps the points, so a mode read before the shot steps would fail the rows for
        // modes 2 and 3.
        store32(kMode, 1);
        store32(kActiveRecord, static_cast<uint32_t>(c.record));
        // The shot steps may change the mode; the mode is read after them.
        log.fake(gva::RunCameraShotSteps, [m = c.mode](const CallLog::Call&) {
            store32(kMode, static_cast<uint32_t>(m));
            return 0u;
        });
        update();
        EXPECT_EQ(load_vec(kPointA), c.a) << c.mode << " " << c.record;
        EXPECT_EQ(load_vec(kPointB), c.b) << c.mode << " " << c.record;
        EXPECT_EQ(load_vec(kPointC), c.c) << c.mode << " " << c.record;
        EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::RunCameraShotSteps, gva::UpdateCameraMatrix,
                                                     gva::UpdateCameraShiftedMatrix}));
        EXPECT_EQ(log.calls_of(gva::UpdateCameraMatrix)[0].arg[0], kBlock);
    }
}

TEST_F(UpdateTitleCameraTest, WithoutViewsOnlyTheMatrixWork) {
    store32(kViewStates, 0);
    // Mode 3 would copy the current view state's {1, 2, 3} into the first point. That pointer is
    // still set, so the points stay only because kViewStates is 0, which also skips the shot
    // steps.
    store32(kMode, 3);
    set_points();
    update();
    EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::UpdateCameraMatrix, gva::UpdateCameraShiftedMatrix}));
    EXPECT_EQ(load_vec(kPointA), (Vec3f{100, 200, 300}));
    // The copy is taken after the matrix update.
    for (uint32_t k = 0; k < 64; k += 4) EXPECT_EQ(load32(kArea870 + k), load32(view_matrix() + k)) << k;
    EXPECT_EQ(load_float(kArea870), 42.0f);
}

TEST_F(UpdateTitleCameraTest, TheShiftedMatrixLooksFromFurtherAlongZ) {
    // SetUp put a fake on this routine, while this test checks the results of its real body.
    BuiltRoutine shifted(gva::UpdateCameraShiftedMatrix);
    log.clear();
    storef32(view_matrix() + 12, 0.0f);  // the flags word of a matrix of no known kind
    call_guest_v(gva::UpdateCameraShiftedMatrix, {});
    ASSERT_EQ(log.count(gva::EngMatrixMarkChanged), 1u);
    EXPECT_EQ(log.calls_of(gva::EngMatrixMarkChanged)[0].arg[0], kArea930);
    const float k = 250.0f;
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 3; ++c) {
            const float m = load_float(view_matrix() + 16 * r + 4 * c);
            // Only the translation row changes, by k times the z row, which starts at byte 32. For
            // column 0 that is 3 + 250 x 1 = 253.
            const float want = r < 3 ? m : m + k * load_float(view_matrix() + 32 + 4 * c);
            EXPECT_EQ(load_float(kArea930 + 16 * r + 4 * c), want) << r << " " << c;
        }
    }
    // A point maps as the view matrix maps it moved by k along z.
    const float p[3] = {12.0f, -3.0f, 7.5f};
    // Points are row vectors with a fourth coordinate of 1. For column 0 both sums come to 227.5:
    // the shifted one as -36 + 3 + 7.5 + 253, the plain one as -36 + 3 + 257.5 + 3.
    for (uint32_t c = 0; c < 3; ++c) {
        double shifted = 0, plain = 0;
        for (uint32_t r = 0; r < 4; ++r) {
            const double x = r < 3 ? p[r] : 1.0;
            shifted += x * load_float(kArea930 + 16 * r + 4 * c);
            plain += (r == 2 ? p[2] + k : x) * load_float(view_matrix() + 16 * r + 4 * c);
        }
        EXPECT_NEAR(shifted, plain, 1e-3) << c;
    }
}

// The heading.
class CameraHeadingTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        // Neither 0 nor an answer of the angle fake, so a heading left unwritten shows up.
        storef32(kHeading, 9.0f);
    }
    std::vector<Vec3f> normalised;
    Vec3f u{}, v{};
    float heading_during = -1;
    // Normalises in place through the pointer argument, after recording the input. A zero vector
    // is left as it is, which avoids a division by zero and lets the straight-down case reach the
    // angle routine as zero.
    ScopedFake normalise{gva::Vec3Normalize, [this] {
                             const GuestVa p = load32(cpu.esp + 4);
                             const Vec3f in = load_vec(p);
                             normalised.push_back(in);
                             if (double(in.x) * in.x + double(in.y) * in.y + double(in.z) * in.z > 0)
                                 store_vec(p, exact_normalise(in));
                             ret();
                         }};
    // Keeps both vectors and the heading as it stands during the call, then returns its result on
    // the x87 stack. A zero direction gives 0, any other 1.25.
    ScopedFake angle{gva::Vec3SignedAngle, [this] {
                         u = load_vec(load32(cpu.esp + 4));
                         v = load_vec(load32(cpu.esp + 8));
                         heading_during = load_float(kHeading);
                         fld(v == Vec3f{0, 0, 0} ? 0.0 : 1.25);
                         ret();
                     }};
};

TEST_F(CameraHeadingTest, TheAngleFromAheadToTheHorizontalDirection) {
    store_vec(kPointA, {10, 5, 20});
    store_vec(kPointB, {40, 70, -20});
    call_guest_v(gva::UpdateCameraHeading, {});
    // The ahead vector is normalised first. The second input is the second point less the first,
    // {30, 65, -40}, with its height dropped.
    EXPECT_EQ(normalised, (std::vector<Vec3f>{{0, 0, -1}, {30, 0, -40}}));
    EXPECT_EQ(u, (Vec3f{0, 0, -1}));
    EXPECT_EQ(v, exact_normalise({30, 0, -40}));
    // The heading goes from 9 to 0 before the angle is asked for, and only then to 1.25.
    EXPECT_EQ(heading_during, 0.0f);
    EXPECT_EQ(load_float(kHeading), 1.25f);
}

TEST_F(CameraHeadingTest, LookingStraightDownGivesTheAnswerForAZeroDirection) {
    store_vec(kPointA, {10, 500, 20});
    store_vec(kPointB, {10, 0, 20});
    call_guest_v(gva::UpdateCameraHeading, {});
    // The points differ only in height, by -500, so nothing is left once the height is dropped.
    EXPECT_EQ(v, (Vec3f{0, 0, 0}));
    // Compared as bits, so a negative zero would not pass.
    EXPECT_EQ(load32(kHeading), 0u);
}
}  // namespace
