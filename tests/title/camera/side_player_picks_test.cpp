// The side player picks shot as a recorded run over scripted teams, players, pads, ball owner
// and record pool: the candidates and picks, the close-ups and their length, a skipped
// sequence, a press, the final move's three ends, and no free record.
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "host/core/dispatch.h"
#include "tests/support/guest_calls.h"
#include "tests/title/camera/camera_fixture.h"
#include "title/camera/presets/presets_names.h"

GUEST_EXTERN(GetPlayerField556ByIndex, 0x0DBD01)
GUEST_EXTERN(IsPlayer, 0x0DC99A)
GUEST_EXTERN(GetBallOwnerPlayer, 0x0DC9E5)
GUEST_EXTERN(PlayerIsControlled, 0x0DCFA4)
GUEST_EXTERN(TeamMemberGetByte16, 0x15B304)
GUEST_EXTERN(RandomBelow, 0x0710C0)
GUEST_EXTERN(ShowPlayerCaption, 0x0C36E4)
GUEST_EXTERN(AnySidePadPressed, 0x0B840E)
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)
GUEST_EXTERN(GetSideTeamId, 0x0EA565)
GUEST_EXTERN(TaskWait, 0x12BD95)

namespace {
using namespace camera_test;
constexpr GuestVa kCount0 = 0x3B4398, kPick0 = 0x3B43A4, kPick1 = 0x3B43A8, kList0 = 0x3B43B0, kList1 = 0x3B43DC;

class SidePlayerPicksTest : public CameraRecordsTest {
protected:
    void SetUp() override {
        CameraRecordsTest::SetUp();
        log.fake(gva::GetSideTeamId, [](const CallLog::Call& c) { return 70 + c.arg[0]; });
        log.fake(gva::TeamMemberGetByte16, [this](const CallLog::Call& c) {
            return 0xFFFFFF00u | byte_of(c.arg[0] - 70, c.arg[1]);
        });
        log.fake(gva::GetPlayerField556ByIndex, [this](const CallLog::Call& c) { return busy.count(c.arg[0]) ? 1u : 0u; });
        log.fake(gva::RandomBelow, [this](const CallLog::Call& c) {
            randoms.push_back(c.arg[0]);
            return random_answer(c.arg[0]);
        });
        log.fake(gva::ShowPlayerCaption, [this](const CallLog::Call& c) {
            captions.push_back({static_cast<int32_t>(c.arg[0]), static_cast<int32_t>(c.arg[1]), frame});
            return 0u;
        });
        log.fake(gva::TaskWait, [this](const CallLog::Call&) {
            if (on_wait) on_wait();
            ++frame;
            return 0u;
        });
        log.fake(gva::AnySidePadPressed, [this](const CallLog::Call&) { return presses.count(frame) ? 1u : 0u; });
        log.fake(gva::GetRefreshRate, [](const CallLog::Call&) { return 60u; });
        log.fake(gva::GetBallOwnerPlayer, [this](const CallLog::Call&) { return owner; });
        log.fake(gva::IsPlayer, [](const CallLog::Call& c) { return c.arg[0] != 0 ? 1u : 0u; });
        log.fake(gva::PlayerIsControlled, [this](const CallLog::Call&) { return controlled; });
        log.fake(gva::SetCameraMode);
        log.fake(gva::SetActiveCameraRecord);
        // The move's arguments recorded, the built builder run.
        const GuestFn real = dispatch_lookup_rows(gva::SetCameraRecordMovePath);
        move_fake_ = std::make_unique<ScopedFake>(gva::SetCameraRecordMovePath, [this, real] {
            std::vector<uint32_t> w;
            for (unsigned n = 0; n < 14; ++n) w.push_back(load32(cpu.esp + 4 + 4 * n));
            moves.push_back(w);
            pass_on(real);
        });
    }
    void run(int32_t previous) { call_guest_v(gva::RunKickOffCameraSequence, {static_cast<uint32_t>(previous)}); }

    struct Caption {
        int32_t player, side, frame;
        bool operator==(const Caption&) const = default;
    };
    std::function<uint8_t(uint32_t side, uint32_t k)> byte_of = [](uint32_t, uint32_t) -> uint8_t { return 1; };
    std::function<uint32_t(uint32_t n)> random_answer = [](uint32_t n) { return n - 1; };
    std::set<uint32_t> busy;
    std::set<int> presses;
    std::vector<uint32_t> randoms;
    std::vector<Caption> captions;
    std::vector<std::vector<uint32_t>> moves;
    uint32_t owner = 0, controlled = 0;
    int frame = 0;
    std::function<void()> on_wait;

private:
    std::unique_ptr<ScopedFake> move_fake_;
};

TEST_F(SidePlayerPicksTest, CandidatesPicksAndTwoFullCloseUps) {
    // Side 0: bytes 0 and 0x80..0xFF give none, busy players none; side 1 has one candidate.
    byte_of = [](uint32_t side, uint32_t k) -> uint8_t {
        if (side == 1) return k == 4 ? 3 : 0;
        return k % 3 == 0 ? 0x80 : k % 3 == 1 ? 0 : 0x7F;
    };
    busy = {5};
    random_answer = [](uint32_t n) { return n == 180 ? 1000u : n - 1; };
    run(0);
    EXPECT_EQ(load32(kCount0), 2u);  // slots 2 and 8 (5 is busy)
    EXPECT_EQ(load32(kList0), 2u);
    EXPECT_EQ(load32(kList0 + 4), 8u);
    EXPECT_EQ(load32(kList0 + 8), 0xFFFFFFFFu);
    EXPECT_EQ(load32(kList1), 15u);
    EXPECT_EQ(load32(kList1 + 4), 0xFFFFFFFFu);
    EXPECT_EQ(load32(kPick0), 8u);   // RandomBelow(2) = 1
    EXPECT_EQ(load32(kPick1), 15u);  // RandomBelow(1) = 0
    EXPECT_EQ(randoms, (std::vector<uint32_t>{2, 1, 180}));
    // Two close-ups of 601 passes each (the caption shown in the frame each starts), then the
    // caption hidden, one wait, and the final move played out at its pass 901.
    ASSERT_EQ(captions.size(), 3u);
    EXPECT_EQ(captions[0], (Caption{8, 0, 0}));
    EXPECT_EQ(captions[1], (Caption{15, 1, 601}));
    EXPECT_EQ(captions[2], (Caption{-1, 0, 1202}));
    ASSERT_EQ(moves.size(), 901u);
    EXPECT_EQ(frame, 1203 + 900);
    const std::vector<uint32_t>& m = moves[0];
    EXPECT_EQ(m[1], bits(0));
    EXPECT_EQ(m[2], bits(20));
    EXPECT_EQ(m[3], bits(100));
    EXPECT_EQ(m[5], bits(19));
    EXPECT_EQ(m[6], bits(-200));
    EXPECT_EQ(m[13], 900u);
}

TEST_F(SidePlayerPicksTest, NoCandidatesGiveTenAndTwentyOne) {
    byte_of = [](uint32_t, uint32_t) -> uint8_t { return 0; };
    presses = {0};
    run(0);
    EXPECT_EQ(load32(kPick0), 10u);
    EXPECT_EQ(load32(kPick1), 21u);
    for (uint32_t k = 0; k < 11; ++k) EXPECT_EQ(load32(kList0 + 4 * k), 0xFFFFFFFFu);
}

TEST_F(SidePlayerPicksTest, ASkippedSequenceAndAPressLeaveTheCloseUps) {
    presses = {1};  // the final move's first pass (after the hiding wait) sees it
    run(-2);
    ASSERT_EQ(captions.size(), 2u);
    EXPECT_EQ(captions[0].frame, 0);
    EXPECT_EQ(captions[1], (Caption{-1, 0, 0}));
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(frame, 1);

    // A press in the first close-up skips the second; the final move ends at a later press.
    captions.clear();
    frame = 0;
    presses = {10, 50};
    run(0);
    ASSERT_EQ(captions.size(), 3u);
    EXPECT_EQ(captions[1].frame, 10);  // shown, then left
    EXPECT_EQ(captions[2].frame, 10);
    EXPECT_EQ(frame, 50);
}

TEST_F(SidePlayerPicksTest, AnUncontrolledOwnerEndsTheMoveAtTheCountdown) {
    owner = player(3);
    presses = {0};  // the first close-up's press; the final move ignores presses
    for (const uint32_t c : {5u, 1u, 0u}) {
        random_answer = [c](uint32_t n) { return n == 180 ? c : n - 1; };
        moves.clear();
        frame = 0;
        run(0);
        EXPECT_EQ(moves.size(), c > 1 ? c - 1 : 0u) << c;
    }
    // A controlled owner: the press ends it.
    controlled = 1;
    presses = {0, 7};
    moves.clear();
    frame = 0;
    run(0);
    EXPECT_EQ(moves.size(), 6u);
}

TEST_F(SidePlayerPicksTest, TheSwingIsRebuiltEachFrameRoundThePlayer) {
    // Side 0's pick is slot 10 (RandomBelow(11) = 10); he moves between frames.
    std::vector<std::vector<Vec3f>> eyes, looks;
    std::vector<int32_t> swing_header;
    on_wait = [&] {
        if (frame >= 1 && frame <= 2) {
            swing_header = {load_s32(record(0) + camera_record::kPointCount),
                            load_s32(record(0) + camera_record::kStepFrames), load_s32(record(0) + camera_record::kKind)};
            std::vector<Vec3f> e, l;
            for (uint32_t j = 0; j < 8; ++j) {
                e.push_back(load_vec(point1(0, j)));
                l.push_back(load_vec(point2(0, j)));
            }
            eyes.push_back(e);
            looks.push_back(l);
        }
        store_vec(player(10) + kPlayerPosition, {100.0f + frame, 3, -50.0f});
        store_vec(player(10) + kPlayerVec348, {0.5f, 9, -1});
    };
    presses = {3};
    run(0);
    ASSERT_EQ(eyes.size(), 2u);
    EXPECT_EQ(swing_header, (std::vector<int32_t>{8, 120, 1}));
    for (uint32_t n = 0; n < 2; ++n) {
        const float qx = 100.0f + n, qz = -50.0f;  // the position of the frame before
        const float px = qx + 0.5f * 60.0f, pz = qz + -1.0f * 60.0f;
        EXPECT_EQ(eyes[n][0], (Vec3f{px, 20, pz - guest::presets::kOrbitOffsetsABC[2]})) << n;
        EXPECT_EQ(eyes[n][1], eyes[n][0]);
        EXPECT_EQ(eyes[n][2], (Vec3f{px, 30, pz - 130.0f}));
        EXPECT_EQ(eyes[n][3], (Vec3f{px - 80.0f, 40, pz - 90.0f}));
        EXPECT_EQ(eyes[n][4], (Vec3f{px - 140.0f, 50, pz}));
        for (uint32_t j = 5; j < 8; ++j) EXPECT_EQ(eyes[n][j], (Vec3f{px - 160.0f, 50, pz}));
        for (uint32_t j = 0; j < 8; ++j) EXPECT_EQ(looks[n][j], (Vec3f{qx, 50, qz})) << j;
    }
}

TEST_F(SidePlayerPicksTest, WithNoFreeRecordTheShotReturns) {
    // Every record held elsewhere and the reset kept from freeing them: no close-up, no move.
    log.fake(gva::InitCameraRecords);
    for (uint32_t i = 0; i < 10; ++i) store32(record(i) + camera_record::kOwnIndex, i);
    run(0);
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(log.count(gva::SetCameraMode), 0u);
    EXPECT_EQ(log.count(gva::InitCameraRecords), 1u);
    EXPECT_EQ(captions.size(), 3u);
    EXPECT_EQ(frame, 1);
}
}  // namespace
