// The five-shot camera sequence on a task under the flow tests' frames: its companion task, the
// shots' exact points and segments, mirroring, no pass limit, and the companion's end.
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/support/scoped_fake.h"
#include "tests/title/setup/setup_fixture.h"
#include "title/setup/camera_sequence_names.h"

// Runs the guest's five-shot routine as a task while fakes stand in for the match, the camera and
// the effects. The fakes answer from a few fixture fields that a test sets before run, and they
// write what the guest asked for into two lists: events holds the order of side effects as text,
// paths the raw arguments of each built path. Time comes from frame_number, which goes on counting
// across runs in one test, so leave_at and cross_at are absolute frames.
GUEST_EXTERN(GetMatchSituation, 0x08AF60)
GUEST_EXTERN(GetBallState, 0x097C2B)
GUEST_EXTERN(SetCameraMode, 0x0A48B3)
GUEST_EXTERN(SetActiveCameraRecord, 0x0A48E0)
GUEST_EXTERN(TaskCreate, 0x12BBDA)
GUEST_EXTERN(TaskKillByKey, 0x12BDA6)
GUEST_EXTERN(TakeCameraRecord, 0x13F14E)
GUEST_EXTERN(FreeCameraRecord, 0x13F2E7)
GUEST_EXTERN(CameraUpdate, 0x13F4EE)
GUEST_EXTERN(SetCameraRecordMovePath, 0x14357D)
GUEST_EXTERN(ScreenEffectStartFull, 0x15F860)

namespace {
using namespace camera_sequence;

// On entry to a faked routine esp points at the return address, so argument 0 lies at esp + 4 and
// argument 13 at esp + 56. It must be read before the fake returns.
uint32_t stack_arg(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }

class CameraSequenceFiveShots : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        store32(kSequenceRoutine, 0);
        guest_store<float>(0x2311D8, 0.0f);
        guest_store<float>(0x231228, -1.0f);
        ball = place(16);
        log.fake(gva::GetMatchSituation, [this](const CallLog::Call&) { return frame_number() < leave_at ? 19u : 3u; });
        log.fake(gva::GetBallState, [this](const CallLog::Call&) {
            // Only the sign of x changes at cross_at, which is what puts the ball at the other
            // end.
            guest_store<float>(ball, frame_number() < cross_at ? 500.0f : -500.0f);
            return ball;
        });
        log.fake(gva::SetCameraMode, [this](const CallLog::Call& c) {
            events.push_back(c.arg[0] == 2 ? "mode 2" : "mode 4");
            return 0u;
        });
        log.fake(gva::SetActiveCameraRecord);
        log.fake(gva::TaskKillByKey, [this](const CallLog::Call& c) {
            events.push_back("kill " + std::to_string(c.arg[0]));
            return 0u;
        });
        log.fake(gva::TakeCameraRecord, [this](const CallLog::Call& c) {
            // The index goes back through the caller's pointer: 2 for a taken record, 0xFFFFFFFF
            // for none.
            store32(c.arg[0], records ? 2 : 0xFFFFFFFF);
            if (records) events.push_back("take");
            return 0u;
        });
        log.fake(gva::FreeCameraRecord, [this](const CallLog::Call& c) {
            store32(c.arg[0], 0xFFFFFFFF);
            events.push_back("free");
            return 0u;
        });
        // The index is tested first, so passes without a record do not advance updates and never
        // report state 4, the end of a path. With record 2, updates 10, 20, 30 and so on end a
        // shot.
        log.fake(gva::CameraUpdate, [this](const CallLog::Call& c) { return c.arg[0] == 2 && ++updates % 10 == 0 ? 4u : 1u; });
        log.fake(gva::SetCameraRecordMovePath, [this](const CallLog::Call&) {
            std::vector<uint32_t> a;
            for (unsigned n = 0; n < 14; ++n) a.push_back(stack_arg(n));
            paths.push_back(a);
            return 0u;
        });
        log.fake(gva::ScreenEffectStartFull, [this](const CallLog::Call& c) {
            events.push_back("effect " + std::to_string(c.arg[0]));
            return 0u;
        });
    }
    int run(int limit) {
        // The companion's creation is recorded only, once the sequence's own task exists.
        create_task(16, [this] {
            // This replaces the whole routine, so it has to set eax and return by itself.
            // Installing it before create_task would catch the creation of the sequence's own
            // task.
            creation = std::make_unique<ScopedFake>(gva::TaskCreate, [this] {
                events.push_back("create");
                created = {stack_arg(0), stack_arg(1), stack_arg(2), stack_arg(3), stack_arg(4)};
                answer_eax(0);
                ret();
            });
            task_call(gva::CameraSequenceFiveShots, {});
        });
        for (int f = 0; f < limit; ++f) {
            frame();
            if (count() == 0) break;
        }
        // The real TaskCreate has to be back before a test calls run a second time.
        creation.reset();
        return count() == 0 ? frame_number() : -1;
    }
    static uint32_t f(float v) { return std::bit_cast<uint32_t>(v); }
    GuestVa ball = 0;
    int leave_at = 100000, cross_at = 100000;
    bool records = true;
    unsigned updates = 0;
    std::unique_ptr<ScopedFake> creation;
    std::vector<uint32_t> created;
    std::vector<std::string> events;
    std::vector<std::vector<uint32_t>> paths;
};

TEST_F(CameraSequenceFiveShots, FiveShotsWithTheirExactPointsBesideTheCompanion) {
    run(200);  // each path played after 10 passes
    // SetUp cleared this word, so the value comes from the run and outlasts the task.
    EXPECT_EQ(load32(kSequenceRoutine), 0x135C62u);
    EXPECT_EQ(created, (std::vector<uint32_t>{0x2B7808, 17, 0, 0x135C62, 0}));
    std::vector<std::string> expected = {"create", "effect 64"};
    for (int s = 0; s < 5; ++s) expected.insert(expected.end(), {"take", "mode 2", "mode 4", "free"});
    expected.insert(expected.end(), {"kill 17", "effect 64"});
    EXPECT_EQ(events, expected);
    ASSERT_EQ(paths.size(), 50u);
    // These are the floats one step above 830 and 800 (830 itself is 0x444F8000). The paths are
    // compared as bits, so f(830) would not match.
    const uint32_t x830 = 0x444F8001, x800 = 0x44480001;
    const std::vector<std::vector<uint32_t>> rows = {
        {2, f(-900), f(480), f(108), f(900), f(190), 0, x830, f(70), 0, f(1080), f(35), 0, 130},
        {2, f(1362), f(70), f(-452.4f), f(1512), f(35), f(-302.4f), x830, f(70), 0, f(1080), f(35), 0, 120},
        {2, f(1662), f(70), f(452.4f), f(1512), f(35), f(302.4f), x800, f(70), 0, f(1080), f(35), 0, 120},
        {2, x800, f(70), 0, f(1080), f(35), 0, x800, f(35), 0, f(1080), f(110), 0, 400},
        {2, x800, f(35), 0, f(1080), f(110), 0, x800, f(35), 0, f(1080), f(110), 0, 200},
    };
    // Ten passes a shot put the first path of shot s at index 10 * s, for example 30 for the
    // fourth.
    for (size_t s = 0; s < rows.size(); ++s) EXPECT_EQ(paths[10 * s], rows[s]) << s;
}

TEST_F(CameraSequenceFiveShots, TheBallAtTheOtherEndMirrorsOnlyTheXFromTheNextPass) {
    cross_at = 5;
    run(200);
    const uint32_t x830 = 0x444F8001;
    EXPECT_EQ(paths[2][1], f(-900));  // built in frame 4
    // The first path is built in frame 2, so index 3 belongs to frame 5, the first with the ball
    // across. Setting the top bit of x830 negates it without touching its last digit.
    EXPECT_EQ(paths[3], (std::vector<uint32_t>{2, f(900), f(480), f(108), f(-900), f(190), 0, x830 | 0x80000000u, f(70), 0,
                                               f(-1080), f(35), 0, 130}));
    EXPECT_EQ(paths[9], paths[3]);  // rebuilt each pass: the factor never accumulates
    EXPECT_EQ(paths[10][6], f(-302.4f));  // z keeps its sign
}

TEST_F(CameraSequenceFiveShots, WithoutARecordShotOneRunsAFrameAPassUntilTheSituationLeaves) {
    records = false;
    leave_at = 2000;  // far beyond any frame budget of the other sequences
    // No state 4 can arrive without a record, so only the situation change at frame 2000 ends shot
    // 1, and the other four shots then add no path.
    EXPECT_EQ(run(3000), 2001);
    ASSERT_EQ(paths.size(), 1999u);  // built in frames 2 to 2000
    EXPECT_EQ(paths[0][0], 0xFFFFFFFFu);
    EXPECT_EQ(paths.back()[13], 130u);  // all in shot 1
    EXPECT_EQ(events, (std::vector<std::string>{"create", "effect 64", "kill 17", "effect 64"}));

    // Outside situation 19 each shot takes and gives back its record in the one run.
    records = true, events.clear(), paths.clear();
    // Frame numbers are never below 0, so the situation is already 3 at the first question. Each
    // of the five shots still logs four events, between two at the start and two at the end.
    leave_at = 0;
    const int start = frame_number();
    EXPECT_EQ(run(10), start + 2);
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(events.size(), 2u + 20u + 2u);
}
}  // namespace
