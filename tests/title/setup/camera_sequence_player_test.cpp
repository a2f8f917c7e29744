// The slot-7 player's camera sequences on a task under the flow tests' frames, with a scripted
// match situation and recording camera-record fakes.
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/setup/setup_fixture.h"
#include "title/setup/camera_sequence_names.h"

// The orbit and close-up sequences run on a task while fakes script the slot, the situation and
// the supply of camera records. The fakes log to events, stepped and orbits, which together show
// the order of calls and the arguments of each pass. run steps frames until the task is gone and
// returns the frame number, so a sequence's length is checked to the frame. Frame numbers, record
// indices and the update count carry on from one run to the next within a test; a test that needs
// a fresh start resets them or compares with a saved start.
GUEST_EXTERN(GetMatchSlot7, 0x08AF30)
GUEST_EXTERN(GetMatchSituation, 0x08AF60)
GUEST_EXTERN(GetModelPartPos, 0x08F330)
GUEST_EXTERN(SetCameraMode, 0x0A48B3)
GUEST_EXTERN(SetActiveCameraRecord, 0x0A48E0)
GUEST_EXTERN(TakeCameraRecord, 0x13F14E)
GUEST_EXTERN(FreeCameraRecord, 0x13F2E7)
GUEST_EXTERN(CameraUpdate, 0x13F4EE)
GUEST_EXTERN(SetCameraRecordSteppedPath, 0x14368E)
GUEST_EXTERN(SetCameraRecordPlayerOrbit, 0x143755)
GUEST_EXTERN(ScreenEffectStartFull, 0x15F860)

namespace {
using namespace camera_sequence;

// Meaningful while a fake is running, when esp still points at the return address below the
// arguments.
uint32_t stack_arg(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }

class CameraSequencePlayer : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        // Cleared so that the 75 read at the end of the close-up test must have been stored by the
        // sequence.
        test_guest_clear(kCloseUpStep, 12);
        store32(player(7), 7);
        log.fake(gva::GetMatchSlot7, [this](const CallLog::Call&) { return focus; });
        log.fake(gva::GetMatchSituation, [this](const CallLog::Call&) { return frame_number() < leave_at ? 19u : 3u; });
        log.fake(gva::GetModelPartPos, [this](const CallLog::Call& c) {
            EXPECT_EQ(c.arg[1], 0u);
            // The x is the frame number, which dates each point. The y of 5 is there to be
            // dropped: the close-up is expected to pass a y of 0 with the same x and z.
            guest_store<float>(c.arg[2], static_cast<float>(frame_number()));
            guest_store<float>(c.arg[2] + 4, 5.0f);
            guest_store<float>(c.arg[2] + 8, -2.0f);
            return 0u;
        });
        log.fake(gva::SetCameraMode, [this](const CallLog::Call& c) {
            events.push_back(c.arg[0] == 2 ? "mode 2" : "mode 4");
            return 0u;
        });
        log.fake(gva::SetActiveCameraRecord);
        log.fake(gva::TakeCameraRecord, [this](const CallLog::Call& c) {
            // Indices count up from 3 and are not handed out again after a free, so the second
            // record taken shows as 4.
            store32(c.arg[0], free_records > 0 ? next_index : 0xFFFFFFFF);
            if (free_records > 0) --free_records, events.push_back("take " + std::to_string(next_index++));
            return 0u;
        });
        log.fake(gva::FreeCameraRecord, [this](const CallLog::Call& c) {
            // The index has to be read before the next line overwrites it with -1, or the event
            // would name no record.
            events.push_back("free " + std::to_string(load32(c.arg[0])));
            store32(c.arg[0], 0xFFFFFFFF);
            return 0u;
        });
        log.fake(gva::CameraUpdate, [this](const CallLog::Call& c) {
            // Calls are counted with or without a record. The count is raised before the
            // comparison, so the default played_at of 0 never matches.
            ++updates;
            return c.arg[0] != 0xFFFFFFFF && updates == played_at ? 4u : 1u;
        });
        log.fake(gva::SetCameraRecordSteppedPath, [this](const CallLog::Call&) {
            std::vector<uint32_t> a;
            // Floats and integers are mixed in these nine arguments, so they are kept as raw words
            // and a test compares float bits.
            for (unsigned n = 0; n < 9; ++n) a.push_back(stack_arg(n));
            stepped.push_back(a);
            return 0u;
        });
        log.fake(gva::SetCameraRecordPlayerOrbit, [this](const CallLog::Call& c) {
            orbits.push_back({c.arg[0], c.arg[1], c.arg[2]});
            return 0u;
        });
        log.fake(gva::ScreenEffectStartFull, [this](const CallLog::Call& c) {
            events.push_back("effect " + std::to_string(c.arg[0]));
            return 0u;
        });
    }
    // Frames until the task is gone (the frame after its routine returned), at most `limit`.
    int run(GuestVa routine, int limit) {
        create_task(16, [routine] { task_call(routine, {}); });
        for (int f = 0; f < limit; ++f) {
            frame();
            // This is the running frame number, not the number of frames this call stepped; a
            // later run in the same test is compared with its own start.
            if (count() == 0) return frame_number();
        }
        return -1;
    }
    uint32_t focus = 7, free_records = 10, next_index = 3, played_at = 0;
    int leave_at = 100000;
    unsigned updates = 0;
    std::vector<std::string> events;
    std::vector<std::vector<uint32_t>> stepped, orbits;
};

TEST_F(CameraSequencePlayer, TheOrbitRunsItsFourHundredFiftyFramesOrUntilThePathIsPlayed) {
    // 450 passes at one a frame, plus the frame in which the task starts and the one that finds it
    // gone, make 452.
    EXPECT_EQ(run(gva::CameraSequenceOrbitPlayer, 600), 452);
    EXPECT_EQ(orbits.size(), 450u);
    EXPECT_EQ(orbits[0], (std::vector<uint32_t>{3, 7, 300}));
    EXPECT_EQ(events, (std::vector<std::string>{"effect 60", "take 3", "mode 2", "mode 4", "free 3", "effect 64"}));

    // A path played to its end stops the shot; slot 7 empty runs no pass in one run.
    events.clear(), orbits.clear(), updates = 0, played_at = 5;
    // The fifth update answers 4, so the shot stops after 5 passes. This run uses up record 4,
    // which is why the next one takes 5.
    run(gva::CameraSequenceOrbitPlayer, 600);
    EXPECT_EQ(orbits.size(), 5u);
    events.clear(), orbits.clear(), focus = 0xFFFFFFFF;
    const int start = frame_number();
    // The routine starts and returns in frame start + 1, and the task is found gone in start + 2.
    // The record is still taken and freed and both effects start.
    EXPECT_EQ(run(gva::CameraSequenceOrbitPlayer, 10), start + 2);
    EXPECT_TRUE(orbits.empty());
    EXPECT_EQ(events, (std::vector<std::string>{"effect 60", "take 5", "mode 2", "mode 4", "free 5", "effect 64"}));
}

TEST_F(CameraSequencePlayer, WithoutARecordTheOrbitRunsUntilTheSituationLeavesNineteen) {
    free_records = 0;
    // The situation changes long before the 450 passes are up: 29 passes are made, each with index
    // -1, and no mode or free is logged.
    leave_at = 30;
    EXPECT_EQ(run(gva::CameraSequenceOrbitPlayer, 600), 31);
    EXPECT_EQ(orbits.size(), 29u);
    EXPECT_EQ(orbits[0][0], 0xFFFFFFFFu);
    EXPECT_EQ(events, (std::vector<std::string>{"effect 60", "effect 64"}));
}

TEST_F(CameraSequencePlayer, TheCloseUpFollowsTheGroundPointThenHoldsASecondRecord) {
    // The task starts in frame 1, the 160 stepped passes fill frames 2 to 161, the 200 hold passes
    // 162 to 361, and the task is gone in 362.
    EXPECT_EQ(run(gva::CameraSequenceCloseUpPlayer, 1000), 362);
    ASSERT_EQ(stepped.size(), 160u);
    const auto f = [](float v) { return std::bit_cast<uint32_t>(v); };
    EXPECT_EQ(stepped[0], (std::vector<uint32_t>{3, f(2.0f), 0, f(-2.0f), f(75.0f), 0, 0, 2, 160}));
    // Pass 0 is made in frame 2, so pass 9 is made in frame 11 and carries that frame's x.
    EXPECT_EQ(stepped[9][1], f(11.0f));  // the point follows the player
    EXPECT_EQ(orbits.size(), 200u);
    EXPECT_EQ(orbits[0], (std::vector<uint32_t>{4, 7, 200}));
    EXPECT_EQ(updates, 160u);  // the hold advances nothing
    // Record 3 is given back before record 4 is taken. Record 4 has no free and no mode 4 after
    // it, so the sequence ends with the camera still on it.
    EXPECT_EQ(events, (std::vector<std::string>{"effect 60", "take 3", "mode 2", "mode 4", "free 3", "take 4", "mode 2", "effect 64"}));
    EXPECT_EQ(guest_load<float>(kCloseUpStep), 75.0f);
}

TEST_F(CameraSequencePlayer, TheHoldIgnoresTheSituationAndTheEarlyReturnsSkipTheClosingEffect) {
    leave_at = 0;  // never 19
    // With no stepped pass, the 200 hold passes and the same two extra frames give 202.
    EXPECT_EQ(run(gva::CameraSequenceCloseUpPlayer, 1000), 202);
    EXPECT_TRUE(stepped.empty());
    EXPECT_EQ(orbits.size(), 200u);
    EXPECT_EQ(updates, 0u);

    // Slot -1 and slot 30 both end the sequence after its record is taken and mode 2 set: no hold,
    // no free and no effect 64.
    for (const uint32_t slot : {0xFFFFFFFFu, 30u}) {
        events.clear();
        focus = slot;
        const int start = frame_number();
        EXPECT_EQ(run(gva::CameraSequenceCloseUpPlayer, 10), start + 2);
        EXPECT_EQ(events.back(), "mode 2") << slot;  // the record stays with the camera
    }
    // A refused take ends the sequence sooner still, before any mode is set.
    events.clear();
    free_records = 0;
    run(gva::CameraSequenceCloseUpPlayer, 10);
    EXPECT_EQ(events, (std::vector<std::string>{"effect 60"}));
}
}  // namespace
