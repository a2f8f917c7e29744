// The camera shot sequences as recorded call lists over a scripted record pool, update and pad:
// the three orders of a pass, the screen effects, the hand-over between sub-shots, the skip, no
// free record, a sequence played out, and the shoot-out entries that play sequence 15.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/title/camera/camera_fixture.h"
#include "title/camera/presets/presets_names.h"

GUEST_EXTERN(AnySidePadPressed, 0x0B840E)
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)
GUEST_EXTERN(TaskWait, 0x12BD95)
GUEST_EXTERN(ScreenEffectStartFull, 0x15F860)
GUEST_EXTERN(ScreenEffectStartEdgeStep, 0x15F9D6)

namespace {
using namespace camera_test;

// Letters of the calls: W wait, P pad, F fill (the count setter), U update, E full-screen
// effect, G edge-step effect, T take, M2/M4 the camera mode, A active record, R free.
class CameraSequencesTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        log.fake(gva::TaskWait, [this](const CallLog::Call& c) {
            EXPECT_EQ(c.arg[0], 1u);
            ++frame;
            say("W");
            return 0u;
        });
        log.fake(gva::AnySidePadPressed, [this](const CallLog::Call& c) {
            EXPECT_EQ(c.arg[0], 0x41u);
            say("P");
            return presses.count(frame) ? 1u : 0u;
        });
        log.fake(gva::SetCameraRecordPointCount, [this](const CallLog::Call& c) {
            filled.push_back(c.arg[0]);
            say("F");
            return 0u;
        });
        for (GuestVa s : {gva::SetCameraRecordStepFrames, gva::SetCameraRecordKind, gva::SetCameraRecordPoint})
            log.fake(s);
        log.fake(gva::CameraUpdate, [this](const CallLog::Call& c) {
            say("U");
            ++updates;
            updated.push_back(c.arg[0]);
            if (static_cast<int32_t>(c.arg[0]) == -1) return 0u;
            const uint32_t n = updates_of_shot;
            ++updates_of_shot;
            return n + 1 == path_length ? 3u : n + 1 > path_length ? 4u : 2u;
        });
        log.fake(gva::TakeCameraRecord, [this](const CallLog::Call& c) {
            say("T");
            updates_of_shot = 0;
            store32(c.arg[0], take_answer);
            return 0u;
        });
        log.fake(gva::FreeCameraRecord, [this](const CallLog::Call& c) {
            say("R");
            store32(c.arg[0], 0xFFFFFFFF);
            return 0u;
        });
        log.fake(gva::SetCameraMode, [this](const CallLog::Call& c) {
            say("M" + std::to_string(c.arg[0]));
            return 0u;
        });
        log.fake(gva::SetActiveCameraRecord, [this](const CallLog::Call& c) {
            say("A" + std::to_string(c.arg[0]));
            return 0u;
        });
        log.fake(gva::GetRefreshRate, [this](const CallLog::Call&) { return refresh; });
        log.fake(gva::ScreenEffectStartFull, [this](const CallLog::Call& c) {
            EXPECT_EQ(c.arg[0], refresh);
            say("E");
            return 0u;
        });
        log.fake(gva::ScreenEffectStartEdgeStep, [this](const CallLog::Call&) {
            say("G");
            return 0u;
        });
    }
    void say(const std::string& s) { calls += s + " "; }
    int32_t run(GuestVa sequence) { return static_cast<int32_t>(call_guest(sequence, {})); }

    std::string calls;
    std::set<int> presses;  // the frames (waits done) in which a press is new
    int frame = 0;
    uint32_t take_answer = 6, refresh = 60, path_length = 3, updates_of_shot = 0, updates = 0;
    std::vector<uint32_t> filled, updated;
};

TEST_F(CameraSequencesTest, WaitFirstPassesAndTheHandOverBetweenSubShots) {
    path_length = 2;
    EXPECT_EQ(run(gva::SetupIntroShot03), 0);
    // Per pass W P F U E D S; after result 4 the record goes back and the next sub-shot takes
    // its record in the same frame; result 3 of the last sub-shot starts the edge step.
    EXPECT_EQ(calls,
              "T M2 A6 W P F U W P F U E W P F U M4 R "
              "T M2 A6 W P F U W P F U G W P F U M4 R ");
}

TEST_F(CameraSequencesTest, WaitLastAndWaitAfterUpdate) {
    path_length = 2;
    EXPECT_EQ(run(gva::SetupIntroShot08), 0);
    EXPECT_EQ(calls.substr(0, std::string("T M2 A6 P F U W P F U E W P F U M4 R T M2 A6 P F U ").size()),
              "T M2 A6 P F U W P F U E W P F U M4 R T M2 A6 P F U ");
    calls.clear();
    EXPECT_EQ(run(gva::SetupIntroShot13), 0);
    EXPECT_EQ(calls.substr(0, std::string("T M2 A6 P F U W P F U W E P F U W M4 R T M2 A6 P F U W ").size()),
              "T M2 A6 P F U W P F U W E P F U W M4 R T M2 A6 P F U W ");
}

TEST_F(CameraSequencesTest, ASkipReturnsAtOnceWithTheRecordStillTaken) {
    path_length = 100;
    presses = {3};
    EXPECT_EQ(run(gva::SetupIntroShot01), -2);
    EXPECT_EQ(calls, "T M2 A6 W P F U W P F U W P F U E ");
    // Result 3 and a press in one pass: the sub-shot's effect first, then the skip's.
    calls.clear();
    frame = 0;
    path_length = 2;
    presses = {2};
    EXPECT_EQ(run(gva::SetupIntroShot06), -2);
    EXPECT_EQ(calls, "T M2 A6 W P F U W P F U E E ");
    // A press in the frame the path ends is not acted on; the next sub-shot samples again only
    // after its first wait.
    calls.clear();
    frame = 0;
    presses = {3};
    EXPECT_EQ(run(gva::SetupIntroShot10), 0);
    EXPECT_EQ(calls, "T M2 A6 W P F U W P F U E W P F U M4 R T M2 A6 W P F U W P F U G W P F U M4 R ");
}

TEST_F(CameraSequencesTest, NoFreeRecordPlaysNothingUntilASkip) {
    take_answer = 0xFFFFFFFF;
    presses = {4};
    EXPECT_EQ(run(gva::SetupIntroShot02), -2);
    EXPECT_EQ(calls, "T W P F U W P F U W P F U W P F U E ");
    EXPECT_EQ(filled, (std::vector<uint32_t>(4, 0xFFFFFFFF)));
}

TEST_F(CameraSequencesTest, EverySequencePlayedOut) {
    const GuestVa entries[18] = {gva::SetupIntroShot01, gva::SetupIntroShot02, gva::SetupIntroShot03,
                                 gva::SetupIntroShot04, gva::SetupIntroShot05, gva::SetupIntroShot06,
                                 gva::SetupIntroShot07, gva::SetupIntroShot08, gva::SetupIntroShot09,
                                 gva::SetupIntroShot10, gva::SetupIntroShot11, gva::SetupIntroShot12,
                                 gva::SetupIntroShot13, gva::SetupIntroShot14, gva::SetupIntroShot15,
                                 gva::SetupIntroShot16, gva::SetupIntroShot17, gva::SetupIntroShot18};
    const unsigned shots[18] = {4, 4, 2, 4, 4, 3, 4, 4, 4, 2, 3, 3, 3, 3, 3, 3, 3, 3};
    for (uint32_t k = 0; k < 18; ++k) {
        calls.clear();
        log.clear();
        EXPECT_EQ(run(entries[k]), 0) << k + 1;
        EXPECT_EQ(log.count(gva::ScreenEffectStartFull), shots[k] - 1) << k + 1;
        EXPECT_EQ(log.count(gva::ScreenEffectStartEdgeStep), 1u) << k + 1;
        EXPECT_EQ(log.count(gva::TakeCameraRecord), shots[k]) << k + 1;
        EXPECT_EQ(log.count(gva::FreeCameraRecord), shots[k]) << k + 1;
    }
}

TEST_F(CameraSequencesTest, SubShotsFillTheirPresetsAndSequence18PlaysAs16) {
    // The fills recorded through the setters: the point count and the frames of each sub-shot.
    auto counts_frames = [&](GuestVa entry) {
        log.clear();
        run(entry);
        std::vector<std::pair<uint32_t, uint32_t>> v;
        const auto c = log.calls_of(gva::SetCameraRecordPointCount);
        const auto f = log.calls_of(gva::SetCameraRecordStepFrames);
        for (size_t k = 0; k < c.size(); ++k) v.push_back({c[k].arg[1], f[k].arg[1]});
        return v;
    };
    using V = std::vector<std::pair<uint32_t, uint32_t>>;
    // Sequence 3: 3A (8 points, 200) in each of its four passes, then 3B (6, 200).
    EXPECT_EQ(counts_frames(gva::SetupIntroShot03),
              (V{{8, 200}, {8, 200}, {8, 200}, {8, 200}, {6, 200}, {6, 200}, {6, 200}, {6, 200}}));
    EXPECT_EQ(counts_frames(gva::SetupIntroShot18), counts_frames(gva::SetupIntroShot16));
    // 16's first two sub-shots fill as 12A and 12B.
    const V twelve = counts_frames(gva::SetupIntroShot12), sixteen = counts_frames(gva::SetupIntroShot16);
    EXPECT_EQ(V(twelve.begin(), twelve.begin() + 8), V(sixteen.begin(), sixteen.begin() + 8));
    EXPECT_EQ(sixteen.back(), (std::pair<uint32_t, uint32_t>{5, 300}));
}

TEST_F(CameraSequencesTest, TheShootOutEntriesPassSequence15sResultOn) {
    for (GuestVa entry : {gva::ShootoutCameraPreset16, gva::ShootoutCameraPreset17, gva::ShootoutCameraPreset18}) {
        frame = 0;
        presses = {};
        EXPECT_EQ(run(entry), 0);
        frame = 0;
        presses = {1};
        EXPECT_EQ(run(entry), -2);
    }
}
}  // namespace
