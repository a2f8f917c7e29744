// The ten-point orbits: the player fallback and the valid-only variant, the order of the player
// orbits' calls, the offset pattern's signs, the heights, what a refill keeps, record -1, and the
// two sets of offsets.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/title/camera/camera_fixture.h"
#include "title/camera/presets/presets_names.h"

GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetModelPartPos, 0x08F330)
GUEST_EXTERN(IsPlayer, 0x0DC99A)
GUEST_EXTERN(SetUpCameraFollowA, 0x1444C9)

namespace {
using namespace camera_test;
using namespace guest::presets;

class CameraOrbitsTest : public CameraRecordsTest {
protected:
    void SetUp() override {
        CameraRecordsTest::SetUp();
        for (uint32_t i = 0; i < 22; ++i) model_part[player(i)] = {100.0f * i - 1000.0f, 7.0f, 33.0f * i - 300.0f};
        is_player_ = std::make_unique<ScopedFake>(gva::IsPlayer, [] {
            answer_eax(load32(cpu.esp + 4) != 0 ? 1 : 0);
            ret();
        });
    }
    static Vec3f eye(uint32_t j) { return load_vec(point1(4, j)); }
    static Vec3f look(uint32_t j) { return load_vec(point2(4, j)); }
    std::vector<uint32_t> orbit(GuestVa routine, int32_t p, uint32_t frames = 200) {
        scribble_record(4, 3);
        call_guest_v(routine, {4, static_cast<uint32_t>(p), frames});
        return record_words(4);
    }
    // The pattern of a centre and offsets (a, b, c; the fourth 0) at a height.
    static void expect_pattern(const Vec3f& c, const float abc[3], float height) {
        const float a = abc[0], b = abc[1], cc = abc[2];
        const float want[10][2] = {{a, 0}, {b, cc}, {cc, b}, {0, a}, {-cc, b}, {-b, cc}, {-a, 0}, {-b, -cc},
                                   {-cc, -b}, {0, -a}};
        for (uint32_t j = 0; j < 10; ++j) {
            EXPECT_EQ(eye(j), (Vec3f{c.x + want[j][0], height, c.z + want[j][1]})) << j;
            EXPECT_EQ(look(j), (Vec3f{c.x, 20.0f, c.z})) << j;
        }
        EXPECT_EQ(load_s32(record(4) + camera_record::kPointCount), 10);
        EXPECT_EQ(load_s32(record(4) + camera_record::kKind), 3);
    }

private:
    std::unique_ptr<ScopedFake> is_player_;
};

TEST_F(CameraOrbitsTest, PlayerOrbitsAndTheirFallbacks) {
    for (const int32_t p : {-1, 22, 1000}) EXPECT_EQ(orbit(gva::SetCameraRecordPlayerOrbit, p), orbit(gva::SetCameraRecordPlayerOrbit, 21)) << p;
    orbit(gva::SetCameraRecordPlayerOrbit, 0, 300);
    expect_pattern(model_part[player(0)], kOrbitOffsetsABC, 50.0f);
    EXPECT_EQ(load_s32(record(4) + camera_record::kStepFrames), 300);
    orbit(gva::SetUpPlayerCloseUp, 5);
    expect_pattern(model_part[player(5)], kOrbitOffsetsEFG, 50.0f);
    // Both entries of the close-up are one routine; the valid-only orbit leaves a non-player alone.
    EXPECT_EQ(orbit(gva::SetUpCameraFollowA, 7), orbit(gva::SetUpPlayerCloseUp, 7));
    EXPECT_EQ(orbit(gva::SetUpPlayerCloseUp, -1), orbit(gva::SetUpPlayerCloseUp, 21));
    EXPECT_EQ(orbit(gva::SetUpCameraFollowB, 9, 150), orbit(gva::SetUpPlayerCloseUp, 9, 150));
    for (const int32_t p : {-1, 22}) {
        scribble_record(4, 3);
        const std::vector<uint32_t> before = record_words(4);
        call_guest_v(gva::SetUpCameraFollowB, {4, static_cast<uint32_t>(p), 150});
        EXPECT_EQ(record_words(4), before) << p;
    }
}

// The player orbits look the player up, write the record's header, and only then ask for the
// model part's position, before the twenty points.
TEST_F(CameraOrbitsTest, PlayerOrbitsWriteTheHeaderBeforeAskingForThePart) {
    const struct {
        GuestVa routine;
        bool asks_is_player;
    } cases[] = {
        {gva::SetCameraRecordPlayerOrbit, false},
        {gva::SetUpCameraFollowA, false},
        {gva::SetUpCameraFollowB, true},
    };
    log.fake(gva::IsPlayer, [](const CallLog::Call& c) { return c.arg[0] != 0 ? 1u : 0u; });
    for (GuestVa va : {gva::SetCameraRecordPointCount, gva::SetCameraRecordStepFrames, gva::SetCameraRecordKind,
                       gva::SetCameraRecordPoint})
        log.fake(va);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine);
        log.clear();
        call_guest_v(c.routine, {0, 0, 300});
        std::vector<std::vector<uint32_t>> want = {{gva::GetPlayer, 0}};
        if (c.asks_is_player) want.push_back({gva::IsPlayer, player(0)});
        want.insert(want.end(), {{gva::SetCameraRecordPointCount, 0, 10},
                                 {gva::SetCameraRecordStepFrames, 0, 300},
                                 {gva::SetCameraRecordKind, 0, 3},
                                 {gva::GetModelPartPos, player(0), 0}});
        for (uint32_t list = 1; list <= 2; ++list)
            for (uint32_t j = 0; j < 10; ++j) want.push_back({gva::SetCameraRecordPoint, 0, list, j});
        // Each call as its address and as many arguments as the wanted call at its place names
        // (the part's out address is the routine's own local; a point's coordinates are checked
        // by the tests above).
        std::vector<std::vector<uint32_t>> got;
        for (const CallLog::Call& call : log.calls()) {
            const size_t named = want[std::min(got.size(), want.size() - 1)].size() - 1;
            std::vector<uint32_t> row{call.va};
            row.insert(row.end(), call.arg, call.arg + named);
            got.push_back(row);
        }
        EXPECT_EQ(got, want);
    }
}

TEST_F(CameraOrbitsTest, PointAndLevelOrbitsRefillsAndNoRecord) {
    store_vec(0x00470000, {250.5f, 999.0f, -75.25f});
    scribble_record(4, 3);
    call_guest_v(gva::SetCameraRecordPointOrbit, {4, 0x00470000});
    expect_pattern({250.5f, 0, -75.25f}, kOrbitOffsetsABC, 50.0f);
    EXPECT_EQ(load_s32(record(4) + camera_record::kStepFrames), 50);

    call_guest_v(gva::SetCameraRecordLevelOrbit, {4, bits(-12.0f), bits(5.0f), bits(640.0f)});
    const std::vector<uint32_t> first = record_words(4);
    expect_pattern({-12.0f, 0, 640.0f}, kOrbitOffsetsABC, 20.0f);
    call_guest_v(gva::SetCameraRecordLevelOrbit, {4, bits(-12.0f), bits(-800.0f), bits(640.0f)});
    EXPECT_EQ(record_words(4), first);

    // A refill keeps the segment and the frame counter.
    store32(record(4) + camera_record::kSegment, 3);
    store32(record(4) + camera_record::kSegmentFrame, 41);
    call_guest_v(gva::SetCameraRecordPlayerOrbit, {4, 2, 200});
    EXPECT_EQ(load32(record(4) + camera_record::kSegment), 3u);
    EXPECT_EQ(load32(record(4) + camera_record::kSegmentFrame), 41u);

    // Record -1 changes no record.
    const std::vector<uint32_t> pool = pool_words();
    call_guest_v(gva::SetCameraRecordPlayerOrbit, {0xFFFFFFFF, 2, 200});
    call_guest_v(gva::SetUpPlayerCloseUp, {0xFFFFFFFF, 2, 200});
    call_guest_v(gva::SetCameraRecordPointOrbit, {0xFFFFFFFF, 0x00470000});
    EXPECT_EQ(pool_words(), pool);
}
}  // namespace
