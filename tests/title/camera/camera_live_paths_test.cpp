// The builders that place a camera record's path from the match: the swing over the ball, the
// previous owner's low shot (and the ball's without an owner), and the ten-point paths around a
// player or the other side's last player, on the real setters.
#include <cstdint>
#include <vector>

#include "tests/title/camera/camera_fixture.h"
#include "title/match/match_names.h"

GUEST_EXTERN(GetPrevBallOwner, 0x097F31)
GUEST_EXTERN(Vec3Add, 0x06E1C0)
GUEST_EXTERN(GetOpposingLastPlayer, 0x0F05B6)

namespace {
using namespace camera_test;
using namespace camera_record;

constexpr uint32_t kRec = 8;

class CameraLivePathsTest : public CameraRecordsTest {
protected:
    void SetUp() override {
        CameraRecordsTest::SetUp();
        store32(record(kRec) + kOwnIndex, kRec);
    }
    // Record kRec playing, with words of its own everywhere.
    static void playing_record() {
        scribble_record(kRec, 5);
        store32(record(kRec) + kOwnIndex, kRec);
        store32(record(kRec) + kPlayState, 2);
        store32(record(kRec) + kSegment, 2);
        store32(record(kRec) + kSegmentFrame, 3);
    }
    static void expect_path(uint32_t count, uint32_t frames, const std::vector<Vec3w>& list1,
                            const std::vector<Vec3w>& list2) {
        EXPECT_EQ(load32(record(kRec) + kPointCount), count);
        EXPECT_EQ(load32(record(kRec) + kStepFrames), frames);
        EXPECT_EQ(load32(record(kRec) + kKind), 1u);
        EXPECT_EQ(load32(record(kRec) + kBasis + 4), load32(basis_of(1) + 4));
        for (uint32_t j = 0; j < list1.size(); ++j) EXPECT_EQ(load_words(point1(kRec, j)), list1[j]) << "list 1, " << j;
        for (uint32_t j = 0; j < list2.size(); ++j) EXPECT_EQ(load_words(point2(kRec, j)), list2[j]) << "list 2, " << j;
    }
    // The segment, frame counter and play state of a playing record are the builders' to keep.
    static void expect_progress_kept() {
        EXPECT_EQ(load32(record(kRec) + kPlayState), 2u);
        EXPECT_EQ(load32(record(kRec) + kSegment), 2u);
        EXPECT_EQ(load32(record(kRec) + kSegmentFrame), 3u);
    }
    static void set_period(uint32_t period) { store32(kFlowMatchPeriod, period); }
};

TEST_F(CameraLivePathsTest, BallPath) {
    store_vec(kBall, {100, 5, -300});
    store32(kBall + 8, 0x7FA00000);  // the ball's x and z pass as stored
    const float back = 100.0f - load_float(kBallBack);
    std::vector<Vec3w> list1(3, Vec3w{bits(100), bits(150), 0x7FA00000}), list2(3, Vec3w{bits(100), bits(5), 0x7FA00000});
    list1.push_back(words({back, 240, 0}));
    for (int j = 4; j < 10; ++j) list1.push_back(words({back, 200, 0}));
    for (int j = 3; j < 10; ++j) list2.push_back(words({1800, -35, 0}));
    std::vector<uint32_t> first;
    for (uint32_t unused : {0u, 0xDEADBEEFu}) {
        playing_record();
        call_guest_v(gva::SetCameraRecordBallPath, {unused, kRec});
        expect_path(10, 80, list1, list2);
        expect_progress_kept();
        if (first.empty())
            first = record_words(kRec);
        else
            EXPECT_EQ(record_words(kRec), first);  // the first argument is never read
    }
}

TEST_F(CameraLivePathsTest, PrevOwnerPathWithoutAnOwnerFilmsTheBall) {
    store_vec(kBall, {-640, 88, 210});
    const float s1 = load_float(kShift1), s2 = load_float(kShift2);
    for (int32_t owner : {-1, 22, 100, static_cast<int32_t>(0x80000000)}) {
        prev_owner = owner;
        playing_record();
        log.clear();
        call_guest_v(gva::SetCameraRecordPrevOwnerPath, {0, kRec, 480});
        std::vector<Vec3w> list1(19, words({1800, 50, 1080}));
        list1[6] = list1[8] = words({s1 + 1800.0f, 50, 1080});
        list1[7] = words({s2 + 1800.0f, 50, 1080});
        expect_path(19, 30, list1, std::vector<Vec3w>(19, words({-640, 30, 210})));
        expect_progress_kept();
        EXPECT_EQ(log.count(gva::GetPlayer), 0u) << owner;
    }
}

TEST_F(CameraLivePathsTest, PrevOwnerPathOnTheOwner) {
    prev_owner = 7;
    store_vec(player(7) + kPlayerPosition, {300, 99, -200});
    store_vec(player(7) + kPlayerVec348, {10, 77, -20});
    unsigned adds = 0;
    ScopedFake* add = nullptr;
    ScopedFake counting(gva::Vec3Add, [&] {
        ++adds;
        add->previous()();
    });
    add = &counting;
    const float k = load_float(kOwnerReach), s1 = load_float(kShift1), s2 = load_float(kShift2);
    const float ex = 300.0f + 10.0f * k, ez = -200.0f + -20.0f * k;
    playing_record();
    call_guest_v(gva::SetCameraRecordPrevOwnerPath, {0, kRec, 100});
    std::vector<Vec3w> list1(19, words({ex, 50, ez}));
    list1[6] = list1[8] = words({s1 + ex, 50, ez});
    list1[7] = words({s2 + ex, 50, ez});
    // Neither height of the owner reaches the record.
    expect_path(19, 6, list1, std::vector<Vec3w>(19, words({300, 30, -200})));
    expect_progress_kept();
    EXPECT_EQ(adds, 1u);
    for (const CallLog::Call& c : log.calls_of(gva::GetPlayer)) EXPECT_EQ(c.arg[0], 7u);
}

TEST_F(CameraLivePathsTest, PathFramesFromTheTotal) {
    // The previous owner's path spreads its total over 16 segments, the ten-point paths over 10
    // (the remainder dropped); a total that would give no frames per segment gives 1, since the
    // update divides by it, and a negative one stays as it comes.
    const struct {
        GuestVa builder;
        uint32_t total, frames;
    } cases[] = {
        {gva::SetCameraRecordPrevOwnerPath, 480, 30}, {gva::SetCameraRecordPrevOwnerPath, 100, 6},
        {gva::SetCameraRecordPrevOwnerPath, 15, 1},   {gva::SetCameraRecordPrevOwnerPath, 0, 1},
        {gva::SetCameraRecordPrevOwnerPath, 0xFFFFFFE0, 0xFFFFFFFE},
        {gva::SetCameraRecordPlayerPath10, 455, 45},  {gva::SetCameraRecordPlayerPath10, 480, 48},
        {gva::SetCameraRecordPlayerPath10, 9, 1},     {gva::SetCameraRecordOpposingPath10, 400, 40},
        {gva::SetCameraRecordOpposingPath10, 0, 1},
    };
    for (const auto& c : cases) {
        if (c.builder == gva::SetCameraRecordPrevOwnerPath)
            call_guest_v(c.builder, {0, kRec, c.total});
        else
            call_guest_v(c.builder, {kRec, player(3), c.total});
        EXPECT_EQ(load32(record(kRec) + kStepFrames), c.frames) << std::hex << c.builder << std::dec << " " << c.total;
    }
}

class TenPointPathTest : public CameraLivePathsTest {
protected:
    // The path around a centre at (cx, cz) with offset set `set` (0 the first, 1 the second).
    static void expect_ring(float cx, float cz, uint32_t set) {
        std::vector<Vec3w> list1;
        for (uint32_t j = 0; j < 10; ++j)
            list1.push_back(
                words({cx + load_float(kRingOffsets[set][j][0]), 20, cz + load_float(kRingOffsets[set][j][1])}));
        expect_path(10, 48, list1, std::vector<Vec3w>(10, words({cx, 50, cz})));
    }
};

TEST_F(TenPointPathTest, TheSetFollowsTheSwapAndTheSide) {
    // (swap, the given player's side) -> the set, the same for both builders.
    const struct {
        uint32_t period, given;
        uint32_t set;
    } rows[] = {{2, 3, 0}, {2, 14, 1}, {1, 3, 1}, {1, 14, 0}};
    for (const auto& r : rows) {
        set_period(r.period);
        const uint32_t opposing = r.given < 11 ? 21 : 10;
        model_part[player(r.given)] = {120, 33, -45};
        model_part[player(opposing)] = {-900, 44, 310};
        playing_record();
        call_guest_v(gva::SetCameraRecordPlayerPath10, {kRec, player(r.given), 480});
        expect_ring(120, -45, r.set);
        expect_progress_kept();
        playing_record();
        call_guest_v(gva::SetCameraRecordOpposingPath10, {kRec, player(r.given), 480});
        expect_ring(-900, 310, r.set);
        expect_progress_kept();
        EXPECT_EQ(log.calls_of(gva::GetModelPartPos).back().arg[0], player(opposing));
        EXPECT_EQ(log.calls_of(gva::GetModelPartPos).back().arg[1], 0u);
    }
}

TEST_F(TenPointPathTest, OpposingPathOfASideZeroPlayerWithoutSwap) {
    set_period(2);
    model_part[player(21)] = {1500, 7, 600};
    call_guest_v(gva::SetCameraRecordOpposingPath10, {kRec, player(4), 480});
    expect_ring(1500, 600, 0);
    EXPECT_EQ(log.calls_of(gva::GetOpposingLastPlayer).at(0).arg[0], 0u);
}

TEST_F(TenPointPathTest, RebuiltEveryFrameThePathFollowsThePlayer) {
    set_period(2);
    for (int frame = 0; frame < 60; ++frame) {
        const float x = 10.0f * frame, z = -3.0f * frame;
        model_part[player(2)] = {x, 70, z};
        call_guest_v(gva::SetCameraRecordPlayerPath10, {kRec, player(2), 480});
        expect_ring(x, z, 0);
        const uint32_t state = call_guest(gva::CameraUpdate, {kRec});
        EXPECT_EQ(state, 2u);
        // The record keeps its progress: 48 frames a segment.
        EXPECT_EQ(load32(record(kRec) + kSegment), static_cast<uint32_t>((frame + 1) / 48));
        EXPECT_EQ(load32(record(kRec) + kSegmentFrame), static_cast<uint32_t>((frame + 1) % 48));
        // The camera looks at the player where he stands.
        EXPECT_EQ(load_vec(record(kRec) + kLookAt).y, load_float(kCurveFactor) * 2 * 50);
        if (HasFailure()) return;
    }
}
}  // namespace
