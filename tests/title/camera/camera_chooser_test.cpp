// The shot chooser, the self-driven shot's start and its frames.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/title/camera/camera_fixture.h"

// Drives the shot chooser, the start of the self-driven shot and its per-frame function, and
// checks the calls they make against the recorded list. Inputs go in as guest words and as fixture
// members that supply answers such as the owner or the phase. The start puts a record number in
// kShotState and a function in kShotFunction; the frame function then picks a player once, refills
// the record with sixteen points and advances it through CameraUpdate. When the shot ends it
// releases the record and schedules a following shot, so tests that run it again must restore
// those words first.
GUEST_EXTERN(GetMatchPhase, 0x08AF40)
GUEST_EXTERN(StateBGetMode, 0x132796)

namespace camera_test {
namespace {

using Handlers = std::vector<GuestVa>;
// Ordered comparisons with NaN are false, so a NaN row shows which way round a test is written:
// "below" and "not at or above" part ways here.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The handlers scheduled, each checked to follow SetCameraShotDelay(0).
Handlers scheduled(const std::vector<ShotCall>& calls) {
    Handlers h;
    for (size_t n = 0; n < calls.size(); ++n) {
        if (calls[n].va != gva::SetPendingCameraShot) continue;
        // The n > 0 test keeps calls[n - 1] in range. The expectation does not stop the test, so
        // the handler is still collected if its delay call is absent.
        EXPECT_TRUE(n > 0 && calls[n - 1].va == gva::SetCameraShotDelay && calls[n - 1].w[0] == 0);
        h.push_back(calls[n].w[0]);
    }
    return h;
}

TEST_F(CameraChooserTest, ChooserSchedulesInTheOrderOfItsTests) {
    struct Case {
        const char* what;
        // The previous phase comes in twice: prev_phase_word goes into guest memory at
        // kPrevMatchPhase, while prev_phase is set on the fixture. The rows for mode 9 vary the
        // second, those for mode 6 use the first.
        int32_t prev_mode, mode, prev_phase_word, phase_word, prev_phase;
        int32_t view, shot_view;
        float bx, bz, vx, vz;
        Handlers expect;
    };
    const GuestVa ball = gva::CameraShotViewWordBall, to19 = gva::CameraShotToView19,
                  current = gva::CameraShotCurrentView300;
    // The rows sit on both sides of the limits. With the ball at x = -1200 a vx of 1199 schedules
    // and with x = 1300 a vx of 1200 does not; at x = 500 a z of 700 schedules and 699 does not.
    // The tests are not exclusive either: "17 left, then 4a" schedules two handlers in one call,
    // in that order, so an early return after the first would fail.
    const Case cases[] = {
        {"9 left after phase 4", 9, 2, 0, 0, 4, 8, 0, 0, 0, 0, 0, {}},
        {"9 left", 9, 2, 0, 0, 3, 8, 0, 0, 0, 0, 0, {ball}},
        {"9 kept", 9, 9, 0, 0, 3, 8, 0, 0, 0, 0, 0, {}},
        {"17 left", 17, 2, 0, 0, 4, 8, 0, 0, 0, 0, 0, {ball}},
        {"17 left, then 4a", 17, 2, 0, 0, 0, 7, 0, 1300, 200, 0, 0, {ball, to19}},
        {"6 left, phase 5 to 2", 6, 2, 5, 2, 0, 8, 0, 0, 0, 0, 0, {ball}},
        {"6 left, phase 5 to 3", 6, 2, 5, 3, 0, 8, 0, 0, 0, 0, 0, {}},
        {"view 8 never by the ball", 1, 1, 0, 0, 0, 8, 19, 1300, 200, 0, 0, {}},
        {"4a", 1, 1, 0, 0, 0, 7, 0, -1200, 300, 1199, 0, {to19}},
        {"4a: vector 5 too far", 1, 1, 0, 0, 0, 7, 0, 1300, 200, 1200, 0, {}},
        {"4b", 1, 1, 0, 0, 0, 7, 0, 1300, -600, 1300, -400, {to19}},
        {"4b: vector 5 not above", 1, 1, 0, 0, 0, 7, 0, 1300, -600, 1300, -500, {}},
        {"4c", 1, 1, 0, 0, 0, 7, 19, -400, 0, 0, 0, {current}},
        {"4c needs view word 19", 1, 1, 0, 0, 0, 7, 18, 100, 0, 0, 0, {}},
        {"4d", 1, 1, 0, 0, 0, 7, 19, 500, 700, 0, 0, {current}},
        {"4d: near the line", 1, 1, 0, 0, 0, 7, 19, 500, 699, 0, 0, {}},
        {"NaN bx fails every test", 1, 1, 0, 0, 0, 7, 19, kNaN, 800, 0, 0, {}},
        {"NaN bz", 1, 1, 0, 0, 0, 7, 19, 1300, kNaN, 0, 1000, {}},
        {"NaN vx: not below", 1, 1, 0, 0, 0, 7, 0, 1300, 200, kNaN, 0, {}},
        {"NaN vz: not above", 1, 1, 0, 0, 0, 7, 0, 1300, -600, 1300, kNaN, {}},
    };
    for (const Case& c : cases) {
        // Emptied for each row, since scheduled() reads the whole list and would count the
        // handlers of earlier rows again.
        calls.clear();
        store32(kPrevBallMode, static_cast<uint32_t>(c.prev_mode));
        store32(kBallMode, static_cast<uint32_t>(c.mode));
        store32(kPrevMatchPhase, static_cast<uint32_t>(c.prev_phase_word));
        store32(kMatchPhase, static_cast<uint32_t>(c.phase_word));
        prev_phase = c.prev_phase;
        store32(kView, static_cast<uint32_t>(c.view));
        store32(kShotView, static_cast<uint32_t>(c.shot_view));
        storef32(kBall, c.bx);
        storef32(kBall + 8, c.bz);
        storef32(kBallVec5, c.vx);
        storef32(kBallVec5 + 8, c.vz);
        call_guest_v(gva::ChooseCameraShot, {});
        EXPECT_EQ(scheduled(calls), c.expect) << c.what;
    }
}

TEST_F(CameraChooserTest, ChooserRepeatsTheReturnToTheCurrentViewEveryFrame) {
    store32(kView, 7);
    store32(kShotView, 19);
    ball(10.0f, 0.0f);
    // Nothing changes between the frames, so three equal handlers mean that the chooser does not
    // remember having scheduled one.
    for (int frame = 0; frame < 3; ++frame) call_guest_v(gva::ChooseCameraShot, {});
    EXPECT_EQ(scheduled(calls), (Handlers(3, gva::CameraShotCurrentView300)));
}

TEST_F(CameraChooserTest, StartInstallsTheShotOrTheEmptyFunction) {
    // The flag is compared with 1 and not merely with zero: 2 installs kSelfDrivenIdle just as 0
    // does.
    for (uint32_t flag : {1u, 0u, 2u}) {
        calls.clear();
        store32(kSelfDrivenFlag, flag);
        take_answer = 4;
        call_guest_v(gva::StartSelfDrivenShot, {});
        // The comparison takes in the order: the playing record is freed before a new one is
        // taken, and the reset and the mode follow once the record has been obtained.
        EXPECT_EQ(calls, (std::vector<ShotCall>{{gva::FreeCameraRecord, {kShotPlayingWord}},
                                                {gva::TakeCameraRecord, {kShotState}},
                                                {gva::ResetCameraShots, {}},
                                                {gva::SetCameraMode, {2}}}));
        EXPECT_EQ(load32(kShotState), 4u);
        EXPECT_EQ(load32(kShotFunction), flag == 1 ? gva::RunSelfDrivenShot : kSelfDrivenIdle) << flag;
    }
}

TEST_F(CameraChooserTest, StartWithoutAFreeRecordChangesNothingElse) {
    store32(kSelfDrivenFlag, 1);
    // A marker value, so that any store to the function word would show. With -1 as the answer the
    // start stops after the take, without reset or mode change.
    store32(kShotFunction, 0x12345);
    take_answer = -1;
    call_guest_v(gva::StartSelfDrivenShot, {});
    EXPECT_EQ(order(), (std::vector<GuestVa>{gva::FreeCameraRecord, gva::TakeCameraRecord}));
    EXPECT_EQ(load32(kShotFunction), 0x12345u);
}

// Sets up a shot that already holds record 6 but has not chosen its player, with length 12 and
// frame-rate scale 1. Tests call run() for one frame and read the points handed to the record.
// CameraChooserTest::SetUp must come first, as the words stored here build on its state.
class SelfDrivenShotTest : public CameraChooserTest {
protected:
    void SetUp() override {
        CameraChooserTest::SetUp();
        store32(kShotState, kRecord);
        store32(kSelfDrivenStarted, 0);
        store32(kSelfDrivenLength, 12);
        storef32(kFlowFrameRateScale, 1.0f);
        // Players 0 to 10 are on side 0 and 11 to 21 on side 1. The model part and the record
        // point differ for the players used, so a result tells its source: player 4 has (40, 5,
        // -12) in the one and (4, 2, 3) in the other.
        for (uint32_t i = 0; i < 22; ++i) {
            store32(player(i) + kPlayerSide, i < 11 ? 0 : 1);
            model_part[player(i)] = {10.0f * i, 5.0f, -3.0f * i};
            store_vec(player(i) + 208, {1.0f * i, 2.0f, 3.0f});
        }
    }
    void run() { call_guest_v(gva::RunSelfDrivenShot, {kShotState}); }
    std::vector<ShotCall> points() const { return calls_of(gva::SetCameraRecordPoint); }
    // Words 0 to 2 are the record, the set (1 or 2) and the index in the set; the coordinates
    // follow as float bits.
    static Vec3f point(const ShotCall& c) { return {from_bits(c.w[3]), from_bits(c.w[4]), from_bits(c.w[5])}; }
    static constexpr uint32_t kRecord = 6;
};

TEST_F(SelfDrivenShotTest, ChoosesThePlayerByThePhaseOnce) {
    struct Case {
        uint32_t phase;
        int32_t owner, slot6, slot7, last;
        uint32_t expect;
    };
    // Phase 4 takes the owner, 5 slot 6, 6 slot 7, and phase 2 the last owner. A source of -1
    // falls back to player 0, as the last two rows show.
    for (const Case& c : {Case{4, 3, 6, 8, 9, 3}, Case{5, 3, 6, 8, 9, 6}, Case{6, 3, 6, 8, 9, 8},
                          Case{2, 3, 6, 8, 9, 9}, Case{5, 3, -1, 8, 9, 0}, Case{4, -1, 6, 8, 9, 0}}) {
        // Without this the choice made in the first row would stay, and every later row would see
        // player 3.
        store32(kSelfDrivenStarted, 0);
        match_phase = c.phase;
        owner = c.owner;
        slot6 = c.slot6;
        slot7 = c.slot7;
        last_owner = c.last;
        run();
        EXPECT_EQ(load32(kSelfDrivenPlayer), player(c.expect)) << c.phase;
        EXPECT_EQ(load32(kSelfDrivenStarted), 1u);
    }
    // Started: the phase changes, the player stays.
    calls.clear();
    match_phase = 5;
    run();
    // Slot 6 still answers 6, so a second choice in phase 5 would have given player 6. The phase
    // is not even asked for once the shot has started.
    EXPECT_EQ(load32(kSelfDrivenPlayer), player(0));
    EXPECT_TRUE(calls_of(gva::GetMatchPhase).empty());
}

TEST_F(SelfDrivenShotTest, SideAndPeriodGiveTheViewAndTheOrbitSide) {
    struct Case {
        uint32_t swaps;
        int32_t last;
        uint32_t view;
        float s;
    };
    // View 21 and s = 1 come when the player's side equals the swap word: player 12 is on side 1
    // with swaps 1, player 2 on side 0 with swaps 0. Otherwise it is view 20 and s = -1.
    for (const Case& c : {Case{1, 12, 21, 1.0f}, Case{1, 2, 20, -1.0f}, Case{0, 2, 21, 1.0f}, Case{0, 12, 20, -1.0f}}) {
        calls.clear();
        store32(kSelfDrivenStarted, 0);
        match_phase = 2;
        last_owner = c.last;
        swaps = c.swaps;
        run();
        EXPECT_EQ(load32(kSelfDrivenView), c.view);
        const Vec3f p{10.0f * c.last, 5.0f + kOrbitCValue, -3.0f * c.last};
        const std::vector<ShotCall> pts = points();
        ASSERT_EQ(pts.size(), 16u);
        // The sign s mirrors the x offsets alone; the z offsets are the same for both views, and y
        // stays at the raised height throughout.
        const Vec3f expect[6] = {
            {p.x + c.s * kOrbitAValue, p.y, p.z + kOrbitAValue}, {p.x + c.s * kOrbitBValue, p.y, p.z + kOrbitDValue},
            {p.x + c.s * kOrbitCValue, p.y, p.z + kOrbitEValue}, {p.x - c.s * kOrbitCValue, p.y, p.z + kOrbitEValue},
            {p.x - c.s * kOrbitBValue, p.y, p.z + kOrbitDValue}, {p.x - c.s * kOrbitAValue, p.y, p.z + kOrbitDValue}};
        // Points 0 and 1 of the set are skipped because they do not depend on the player; the
        // orbit fills 2 to 7.
        for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(point(pts[k + 2]), expect[k]) << c.view << " " << k;
    }
}

TEST_F(SelfDrivenShotTest, StateBModesTwoAndFourTrackTheRecordPoint) {
    match_phase = 2;
    last_owner = 4;
    // The started word is not cleared in this loop, so player 4 is chosen in the first round and
    // kept while the mode changes.
    for (int32_t mode : {2, 4, 3, 1}) {
        calls.clear();
        state_b_mode = mode;
        run();
        const std::vector<ShotCall> pts = points();
        ASSERT_EQ(pts.size(), 16u);
        // In modes 2 and 4 the point is used as stored at offset 208 of the player, without the
        // height added to the model part.
        const Vec3f p = mode == 2 || mode == 4 ? Vec3f{4.0f, 2.0f, 3.0f} : Vec3f{40.0f, 5.0f + kOrbitCValue, -12.0f};
        for (uint32_t j = 10; j < 16; ++j) EXPECT_EQ(point(pts[j]), p) << mode;
    }
}

TEST_F(SelfDrivenShotTest, RefillsTheRecordEveryCall) {
    struct Case {
        int32_t count;
        float scale;
        uint32_t frames;
    };
    match_phase = 2;
    last_owner = 4;
    // The expected frames fit count * scale / 5 as a whole number, never below 1: 12 * 1.0 / 5
    // gives 2, 100 * 1.5 / 5 gives 30, and a count of 0 still gives 1.
    for (const Case& c : {Case{12, 1.0f, 2}, Case{100, 1.5f, 30}, Case{3, 1.0f, 1}, Case{4, 1.2f, 1}, Case{0, 1.0f, 1}}) {
        calls.clear();
        store32(kSelfDrivenLength, static_cast<uint32_t>(c.count));
        storef32(kFlowFrameRateScale, c.scale);
        run();
        const std::vector<GuestVa> o = order();
        std::vector<ShotCall> fill;
        // Comparing the filtered list as a whole checks the order and also that each of the three
        // is set once per call.
        for (const ShotCall& s : calls)
            if (s.va == gva::SetCameraRecordPointCount || s.va == gva::SetCameraRecordStepFrames ||
                s.va == gva::SetCameraRecordKind)
                fill.push_back(s);
        EXPECT_EQ(fill, (std::vector<ShotCall>{{gva::SetCameraRecordPointCount, {kRecord, 8}},
                                               {gva::SetCameraRecordStepFrames, {kRecord, c.frames}},
                                               {gva::SetCameraRecordKind, {kRecord, 2}}}))
            << c.count;
        const std::vector<ShotCall> pts = points();
        ASSERT_EQ(pts.size(), 16u);
        for (uint32_t j = 0; j < 16; ++j) {
            EXPECT_EQ(pts[j].w[0], kRecord);
            // Calls 0 to 7 fill set 1 and 8 to 15 fill set 2, so point k of the second set is call
            // 8 + k.
            EXPECT_EQ(pts[j].w[1], j < 8 ? 1u : 2u);
            EXPECT_EQ(pts[j].w[2], j % 8);
        }
        // Both sets open with the same position twice, point_a() in set 1 and point_b() in set 2,
        // ahead of the six that depend on the player.
        for (uint32_t j : {0u, 1u}) {
            EXPECT_EQ(point(pts[j]), point_a());
            EXPECT_EQ(point(pts[8 + j]), point_b());
        }
        EXPECT_EQ(calls_of(gva::CameraUpdate), (std::vector<ShotCall>{{gva::CameraUpdate, {kRecord}}}));
        // With the mode query last, nothing was released or scheduled after the update.
        EXPECT_EQ(o.back(), gva::StateBGetMode) << "the shot goes on";
        EXPECT_EQ(load32(kShotState), kRecord);
    }
}

TEST_F(SelfDrivenShotTest, EndsOnTheLastSegmentOrWhenStateBStops) {
    // Either condition is enough: an update result of 4 ends the shot while the mode is 3, and
    // mode 0 ends it although the result is 1.
    for (const auto& [result, mode] : {std::pair{4, 3}, std::pair{1, 0}}) {
        calls.clear();
        // The end of the previous round left -1 here and cleared the function, so both are
        // restored for the second round.
        store32(kShotState, kRecord);
        store32(kSelfDrivenStarted, 0);
        store32(kShotFunction, gva::RunSelfDrivenShot);
        match_phase = 2;
        last_owner = 12;
        swaps = 1;
        update_result = result;
        state_b_mode = mode;
        run();
        std::vector<ShotCall> tail;
        bool after = false;
        for (const ShotCall& c : calls) {
            // The flag is raised after this check, so CameraUpdate itself stays out of the tail.
            // Mode queries are left out as well, which lets one expected list serve both endings.
            if (after && c.va != gva::StateBGetMode) tail.push_back(c);
            after = after || c.va == gva::CameraUpdate;
        }
        // Player 12 with swaps 1 gives view 21, the one looked up here. The record is released by
        // the address of its word, not by its number, and that word reads -1 afterwards.
        EXPECT_EQ(tail, (std::vector<ShotCall>{{gva::SetCameraMode, {4}},
                                               {gva::FindCameraViewState, {21}},
                                               {gva::FreeCameraRecord, {kShotState}},
                                               {gva::SetCameraShotDelay, {0}},
                                               {gva::SetPendingCameraShot, {gva::CameraShotBySideAfterSelfDriven}}}))
            << result;
        EXPECT_EQ(points().size(), 16u) << "filled and advanced first";
        EXPECT_EQ(load32(kCurrentViewState), state(21));
        EXPECT_EQ(load32(kShotView), 21u);
        EXPECT_EQ(load32(kShotFunction), 0u);
        EXPECT_EQ(load32(kShotState), 0xFFFFFFFFu);
        EXPECT_EQ(load32(kSelfDrivenStarted), 0u);
    }
}

TEST_F(SelfDrivenShotTest, WithoutARecordOnlyTheChoiceIsMade) {
    // -1 stands for no record. The player is still chosen and the started word set, but no point
    // is written and no update is made.
    store32(kShotState, 0xFFFFFFFF);
    match_phase = 6;
    slot7 = 15;
    run();
    EXPECT_EQ(load32(kSelfDrivenPlayer), player(15));
    EXPECT_EQ(load32(kSelfDrivenStarted), 1u);
    EXPECT_TRUE(points().empty());
    EXPECT_TRUE(calls_of(gva::CameraUpdate).empty());
    EXPECT_TRUE(calls_of(gva::SetCameraRecordPointCount).empty());
}

}  // namespace
}  // namespace camera_test
