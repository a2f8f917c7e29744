// The focus player's camera sequence on a task under the flow tests' frames: its start, the two
// phases with their players and path builders, the effects, the skip test and its guard second,
// and the ends without a record or outside situation 19.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/setup/setup_fixture.h"
#include "title/effects/effect_trigger_names.h"
#include "title/setup/camera_sequence_names.h"

// Drives the guest's two-phase focus sequence as a task and compares what it asked of the faked
// routines. Fixture fields steer the fakes: who is in focus, the refresh rate, which pads are
// pressed and when the match situation changes. Side effects gather in events and built paths in
// paths, and the length of paths doubles as the clock for pad presses. Tests that run the sequence
// more than once clear these lists in between, while the frame number, the update count and the
// next record index carry on.
GUEST_EXTERN(GetMatchSlot7, 0x08AF30)
GUEST_EXTERN(GetMatchSituation, 0x08AF60)
GUEST_EXTERN(SetCameraShotDelay, 0x0A1DB6)
GUEST_EXTERN(ResetCameraShots, 0x0A1DD0)
GUEST_EXTERN(SetCameraMode, 0x0A48B3)
GUEST_EXTERN(SetActiveCameraRecord, 0x0A48E0)
GUEST_EXTERN(RequestExtraModelState, 0x0ACC34)
GUEST_EXTERN(SidePadPressed, 0x0B8473)
GUEST_EXTERN(GetMatchSlot7Player, 0x0DCA57)
GUEST_EXTERN(GetPlayerSide, 0x0DCAA3)
GUEST_EXTERN(CountControlledSidePlayers, 0x0DD0B4)
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)
GUEST_EXTERN(SetCameraShotResult, 0x13F0BA)
GUEST_EXTERN(ClearCameraShotResult, 0x13F0C7)
GUEST_EXTERN(TakeCameraRecord, 0x13F14E)
GUEST_EXTERN(FreeCameraRecord, 0x13F2E7)
GUEST_EXTERN(InitCameraRecords, 0x13F3EC)
GUEST_EXTERN(CameraUpdate, 0x13F4EE)
GUEST_EXTERN(SetCameraRecordPlayerPath10, 0x1417E4)
GUEST_EXTERN(SetCameraRecordOpposingPath10, 0x141E7F)
GUEST_EXTERN(ScreenEffectStartFull, 0x15F860)
GUEST_EXTERN(AnyPadStateMask, 0x160AE8)

namespace {
using setup_test::kPlayerSide;

class CameraSequenceFocus : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        // Players 0 to 10 get side 0 and those from 11 on side 1, so focus 7 is a side-0 player,
        // and 14 and 15 are side-1 players.
        for (uint32_t i = 0; i < setup_test::kPlayerCount; ++i) store32(player(i) + kPlayerSide, i >= 11 ? 1 : 0);
        const auto note = [this](GuestVa va, std::string what) {
            log.fake(va, [this, what](const CallLog::Call&) {
                events.push_back(what);
                return 0u;
            });
        };
        note(gva::ClearCameraShotResult, "clear result");
        note(gva::ResetCameraShots, "reset shots");
        note(gva::InitCameraRecords, "init");
        note(gva::StartEffect36, "effect 36");
        note(gva::StartEffect37, "effect 37");
        log.fake(gva::SetCameraShotDelay, [this](const CallLog::Call& c) {
            events.push_back("delay " + std::to_string(static_cast<int32_t>(c.arg[0])));
            return 0u;
        });
        log.fake(gva::SetCameraShotResult, [this](const CallLog::Call& c) {
            events.push_back("result " + std::to_string(static_cast<int32_t>(c.arg[0])));
            return 0u;
        });
        log.fake(gva::RequestExtraModelState, [this](const CallLog::Call& c) {
            events.push_back("extra " + std::to_string(c.arg[0]));
            return 0u;
        });
        log.fake(gva::GetMatchSlot7, [this](const CallLog::Call&) { return focus; });
        // A focus of 22 or more, such as 0xFFFFFFFF, gives a null player, which is how a test
        // empties the slot.
        log.fake(gva::GetMatchSlot7Player, [this](const CallLog::Call&) { return focus < 22 ? player(focus) : 0u; });
        log.fake(gva::GetPlayerSide, [](const CallLog::Call& c) { return c.arg[0] ? load32(c.arg[0] + kPlayerSide) : 0u; });
        log.fake(gva::GetMatchSituation, [this](const CallLog::Call&) { return frame_number() < leave_at ? 19u : 3u; });
        log.fake(gva::GetRefreshRate, [this](const CallLog::Call&) { return rate; });
        log.fake(gva::CountControlledSidePlayers, [this](const CallLog::Call& c) { return controlled[c.arg[0] & 1]; });
        log.fake(gva::SidePadPressed, [this](const CallLog::Call& c) {
            EXPECT_EQ(c.arg[1], 0x41u);
            // The pad counts as held from the moment pressed_from paths exist, and stays held. The
            // default pressed_side of 5 matches neither side, so no side pad is pressed unless a
            // test chooses one.
            return c.arg[0] == pressed_side && paths.size() >= pressed_from ? 1u : 0u;
        });
        log.fake(gva::AnyPadStateMask, [this](const CallLog::Call& c) {
            EXPECT_EQ(c.arg[0], 0x41u);
            return any_pad && paths.size() >= pressed_from ? 1u : 0u;
        });
        log.fake(gva::SetCameraMode, [this](const CallLog::Call& c) {
            events.push_back("mode " + std::to_string(c.arg[0]));
            return 0u;
        });
        log.fake(gva::SetActiveCameraRecord);
        log.fake(gva::TakeCameraRecord, [this](const CallLog::Call& c) {
            // Only a successful take uses up an index, and no run resets it. The first run gets 0
            // and 1 for its phases, the second 2 and 3, which lets a path be tied to its phase.
            store32(c.arg[0], records ? next_index : 0xFFFFFFFF);
            if (records) events.push_back("take " + std::to_string(next_index++));
            return 0u;
        });
        log.fake(gva::FreeCameraRecord, [this](const CallLog::Call& c) {
            // The index must be read before the next line overwrites it with the free mark.
            events.push_back("free " + std::to_string(load32(c.arg[0])));
            store32(c.arg[0], 0xFFFFFFFF);
            return 0u;
        });
        log.fake(gva::CameraUpdate, [this](const CallLog::Call& c) {
            const size_t pass = ++updates;
            if (c.arg[0] == 0xFFFFFFFF) return 0u;
            // State 4 ends a path and wins where both divisors fit, such as pass 140 with the
            // default of 20. State 3 comes on the other multiples of 7, and the remaining passes
            // answer 1.
            return pass % played_every == 0 ? 4u : pass % 7 == 0 ? 3u : 1u;
        });
        const auto path = [this](char which) {
            return [this, which](const CallLog::Call& c) {
                paths.push_back({which, c.arg[0], c.arg[1], c.arg[2]});
                return 0u;
            };
        };
        log.fake(gva::SetCameraRecordPlayerPath10, path('P'));
        log.fake(gva::SetCameraRecordOpposingPath10, path('O'));
        log.fake(gva::ScreenEffectStartFull, [this](const CallLog::Call& c) {
            ++screen_effects;
            // The effect's argument has to follow the refresh rate, so it lasts one second's worth
            // of frames at 50 as well as 60.
            EXPECT_EQ(c.arg[0], rate);
            return 0u;
        });
    }
    // Frames until the task is gone, at most `limit`.
    int run(int limit) {
        create_task(16, [] { task_call(gva::CameraSequenceFocusPlayer, {}); });
        for (int f = 0; f < limit; ++f) {
            frame();
            // This is the absolute frame number, not the length of the run, so a later run is
            // measured against a start read beforehand.
            if (count() == 0) return frame_number();
        }
        return -1;
    }
    struct Path {
        char which;
        uint32_t index, player, frames;
        bool operator==(const Path&) const = default;
    };
    uint32_t focus = 7, rate = 60, next_index = 0, pressed_side = 5, controlled[2] = {0, 0};
    bool records = true, any_pad = false;
    size_t pressed_from = 0, played_every = 20, updates = 0;
    int leave_at = 100000;
    unsigned screen_effects = 0;
    std::vector<std::string> events;
    std::vector<Path> paths;
};

TEST_F(CameraSequenceFocus, TwoPhasesAroundTheFocusPlayerBetweenTheExtraModelStates) {
    EXPECT_EQ(run(100), 42);  // two paths of 20 passes
    EXPECT_EQ(events, (std::vector<std::string>{"delay -1", "clear result", "extra 2", "reset shots", "init", "take 0",
                                                "mode 2", "effect 36", "mode 4", "free 0", "init", "take 1", "mode 2",
                                                "mode 4", "free 1", "extra 1"}));
    ASSERT_EQ(paths.size(), 40u);
    // 480 is eight seconds at 60 frames each. Here state 4 cuts the phase short at pass 20, so the
    // second phase opens at index 20 with the other builder and record 1.
    EXPECT_EQ(paths[0], (Path{'P', 0, player(7), 480}));
    EXPECT_EQ(paths[20], (Path{'O', 1, player(7), 480}));
    EXPECT_EQ(screen_effects, 5u);  // each state 3 (passes 7, 14, 21, 28, 35) starts the effect again

    // Without a played path the phase ends at eight seconds (400 passes at 50 Hz); a side-1
    // focus starts effect 37, in phase 1 only.
    events.clear(), paths.clear();
    // A played_every this large keeps state 4 from ever coming, which leaves the time limit as the
    // only way out of a phase.
    rate = 50, played_every = 1000000, focus = 15;
    run(1000);
    EXPECT_EQ(paths.size(), 800u);
    EXPECT_EQ(paths[0].frames, 400u);
    EXPECT_EQ(std::count(events.begin(), events.end(), "effect 37"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "effect 36"), 0);
}

TEST_F(CameraSequenceFocus, ASkipCountsOnlyAfterTheFirstSecondAndLeavesTheRecordWithTheCamera) {
    struct Case {
        uint32_t rate;
        // A pad held from the start is ignored for one second, so the skip comes with 61 paths at
        // 60 Hz and 51 at 50 Hz. A press that begins at path 70 is past that second and takes
        // effect at once.
        size_t pressed_from, paths;
    } cases[] = {{60, 0, 61}, {50, 0, 51}, {60, 70, 70}};
    any_pad = true, played_every = 1000000;
    for (const Case& c : cases) {
        events.clear(), paths.clear();
        rate = c.rate, pressed_from = c.pressed_from;
        run(1000);
        EXPECT_EQ(paths.size(), c.paths) << c.rate << " " << c.pressed_from;
        // A skip reports -2 and stops there: the closing calls of a normal end, from mode 4 and
        // the free to extra 1, do not follow.
        EXPECT_EQ(events.back(), "result -2");
        EXPECT_EQ(std::count(events.begin(), events.end(), "extra 1"), 0);
        EXPECT_EQ(std::count(events.begin(), events.end(), "mode 4"), 0);  // the record stays taken, mode 2
    }
    // A skip in phase 2 leaves the phase-2 record taken.
    events.clear(), paths.clear();
    // The rate is still 60 from the last case, so phase 1 uses up 480 passes and the press falls
    // 100 passes into phase 2.
    pressed_from = 480 + 100;
    run(1000);
    EXPECT_EQ(paths.size(), 580u);
    EXPECT_EQ(paths.back().which, 'O');
    EXPECT_EQ(events.back(), "result -2");
    // Nothing comes between phase 2's switch to mode 2 and the result, so its record was not given
    // back.
    EXPECT_EQ(events[events.size() - 2], "mode 2");
}

TEST_F(CameraSequenceFocus, WithBothSidesControlledOnlyTheFocusSidesPadSkips) {
    // Nonzero counts on both sides move the skip test from any pad to the focus side's pad. No
    // side pad is pressed yet, so this first run cannot be skipped although any_pad is set.
    controlled[0] = 2, controlled[1] = 1;
    any_pad = true, played_every = 1000000;  // any pad is not asked now
    leave_at = 200;
    run(1000);
    EXPECT_EQ(log.count(gva::AnyPadStateMask), 0u);
    // 199 is well below the 480 passes of a full phase, so all of these paths belong to phase 1.
    EXPECT_EQ(paths.size(), 199u);  // the situation ends phase 1; phase 2 takes and frees at once
    EXPECT_EQ(events.back(), "extra 1");

    events.clear(), paths.clear();
    leave_at = 100000, pressed_side = 0;  // the focus side of slot 7's player 7
    run(1000);
    EXPECT_EQ(paths.size(), 61u);
    EXPECT_EQ(log.calls_of(gva::SidePadPressed).back().arg[0], 0u);

    // Only side 0 controlled: any pad's held state, and side 1 is not asked.
    controlled[0] = 0;
    // The call log is emptied too, so that the zero count of SidePadPressed below speaks for this
    // run alone.
    log.clear(), paths.clear();
    run(1000);
    EXPECT_EQ(paths.size(), 61u);
    EXPECT_EQ(log.count(gva::SidePadPressed), 0u);
    // A count of 0 for side 0 already settles the question, so side 1's count of 1 is never read.
    for (const auto& c : log.calls_of(gva::CountControlledSidePlayers)) EXPECT_EQ(c.arg[0], 0u);
}

TEST_F(CameraSequenceFocus, AnEmptySlotFallsBackToTheLastOwnerThenPlayerZeroInPhaseOneOnly) {
    focus = 0xFFFFFFFF, played_every = 5;
    run(100);
    // Played paths end after 5 passes here, so two working phases would give 10.
    ASSERT_EQ(paths.size(), 5u);  // phase 2 has no player
    EXPECT_EQ(paths[0], (Path{'P', 0, player(0), 480}));
    // The two events after it are the free and extra 1: even without a player, phase 2 takes its
    // record and gives it back.
    EXPECT_EQ(events[events.size() - 3], "mode 4");

    paths.clear();
    // A known last owner serves both phases, unlike player 0, who stands in for phase 1 alone.
    last_owner = 14;
    run(100);
    ASSERT_EQ(paths.size(), 10u);
    EXPECT_EQ(paths[0].player, player(14));
    EXPECT_EQ(paths[5], (Path{'O', 3, player(14), 480}));
}

TEST_F(CameraSequenceFocus, WithoutARecordOrOutsideSituationNineteenThePhasesPassAtOnce) {
    records = false;
    const int start = frame_number();
    EXPECT_EQ(run(10), start + 2);
    // Each phase still resets the records with init, but without one it changes no mode and starts
    // no effect.
    EXPECT_EQ(events, (std::vector<std::string>{"delay -1", "clear result", "extra 2", "reset shots", "init", "init",
                                                "extra 1"}));
    EXPECT_TRUE(paths.empty());

    records = true, leave_at = 0;
    events.clear();
    const int again = frame_number();
    EXPECT_EQ(run(10), again + 2);
    EXPECT_TRUE(paths.empty());
    // Having a record is enough for the mode changes and effect 36; the situation only decides
    // whether paths are built. The indices begin at 0 because the failed takes above used none.
    EXPECT_EQ(events, (std::vector<std::string>{"delay -1", "clear result", "extra 2", "reset shots", "init", "take 0",
                                                "mode 2", "effect 36", "mode 4", "free 0", "init", "take 1", "mode 2",
                                                "mode 4", "free 1", "extra 1"}));
}
}  // namespace
