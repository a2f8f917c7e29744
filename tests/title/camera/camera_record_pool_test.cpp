// The camera record pool: takes in index order, frees by variable and by index (what each
// resets and keeps), the initialisation at both entries, the count of filled records, and the
// words in front of the pool.
#include <cstdint>
#include <vector>

#include "tests/title/camera/camera_fixture.h"

namespace {
using namespace camera_test;
using namespace camera_record;

class CameraRecordPoolTest : public CameraRecordsTest {
protected:
    static constexpr GuestVa kOwner = kScratch;  // an owner's index variable
    static constexpr GuestVa kInitSecondEntry = 0x13F46D;

    int32_t take() {
        store32(kOwner, 0x55555555);
        call_guest_v(gva::TakeCameraRecord, {kOwner});
        return load_s32(kOwner);
    }
    void free_index(uint32_t i) {
        store32(kOwner, i);
        call_guest_v(gva::FreeCameraRecord, {kOwner});
    }
};

TEST_F(CameraRecordPoolTest, InitialisingFreesAllTenAtEitherEntry) {
    for (GuestVa entry : {gva::InitCameraRecords, kInitSecondEntry}) {
        for (uint32_t i = 0; i < kRecords; ++i) {
            scribble_record(i, i + 1);
            store32(record(i) + kOwnIndex, i);
            store32(record(i) + kPlayState, 4);
        }
        call_guest_v(entry, {});
        for (uint32_t i = 0; i < kRecords; ++i) {
            EXPECT_EQ(load_s32(record(i) + kOwnIndex), -1);
            // Kind, segment, frame counter and follow flag reset; the play state kept.
            EXPECT_EQ(load32(record(i) + kKind), 0u);
            EXPECT_EQ(load32(record(i) + kSegment), 0u);
            EXPECT_EQ(load32(record(i) + kSegmentFrame), 0u);
            EXPECT_EQ(load32(record(i) + kFollow), 0u);
            EXPECT_EQ(load32(record(i) + kPlayState), 4u);
        }
        for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(take(), i) << std::hex << entry;
        EXPECT_EQ(take(), -1);
        // A full pool changes nothing.
        EXPECT_EQ(load32(record(9) + kOwnIndex), 9u);
    }
}

TEST_F(CameraRecordPoolTest, TheLowestFreeRecordIsTaken) {
    for (int32_t i = 0; i < 10; ++i) ASSERT_EQ(take(), i);
    free_index(4);
    EXPECT_EQ(load_s32(kOwner), -1);
    EXPECT_EQ(take(), 4);
    free_index(6);
    free_index(2);
    EXPECT_EQ(take(), 2);
    EXPECT_EQ(take(), 6);
    EXPECT_EQ(take(), -1);
}

TEST_F(CameraRecordPoolTest, FreeingResetsThePlayStateByVariableOnly) {
    for (int32_t i = 0; i < 4; ++i) ASSERT_EQ(take(), i);
    for (uint32_t i : {1u, 2u}) {
        scribble_record(i, i);
        store32(record(i) + kPlayState, 4);
    }
    const std::vector<uint32_t> kept1 = record_words(1), kept2 = record_words(2);
    free_index(1);
    call_guest_v(gva::FreeCameraRecordByIndex, {2});
    EXPECT_EQ(load32(record(1) + kPlayState), 0u);
    EXPECT_EQ(load32(record(2) + kPlayState), 4u);
    for (uint32_t i : {1u, 2u}) {
        const std::vector<uint32_t> now = record_words(i), before = i == 1 ? kept1 : kept2;
        for (uint32_t w = 0; w < now.size(); ++w) {
            const uint32_t field = 4 * w;
            if (field == kOwnIndex)
                EXPECT_EQ(now[w], 0xFFFFFFFFu);
            else if (field == kKind || field == kSegment || field == kSegmentFrame || field == kFollow ||
                     (field == kPlayState && i == 1))
                EXPECT_EQ(now[w], 0u) << std::hex << field;
            else
                EXPECT_EQ(now[w], before[w]) << i << " " << std::hex << field;
        }
    }
    // Taken again, the record holds the previous user's count, frames, matrix, points, values
    // and sources.
    EXPECT_EQ(take(), 1);
    const std::vector<uint32_t> again = record_words(1);
    for (uint32_t field : {kPointCount, kStepFrames, kBasis + 28, kList1 + 40, kList2 + 340, kEye, kUp + 8,
                           kEyeStartSource, kLookEndSource})
        EXPECT_EQ(again[field / 4], kept1[field / 4]) << std::hex << field;
}

TEST_F(CameraRecordPoolTest, FreeingNoRecordChangesNothing) {
    // -1 (no record), and indexes the pool does not have, whose records would lie past it.
    for (int32_t i = 0; i < 10; ++i) ASSERT_EQ(take(), i);
    for (uint32_t i = 0; i < kRecords; ++i) store32(record(i) + kPlayState, 3);
    // The words behind the pool, which a free of record 10 would write.
    store32(kPool + kPoolBytes + kPlayState, 0x77777777);
    const std::vector<uint32_t> pool = pool_words();
    for (uint32_t bad : {0xFFFFFFFFu, 10u, 11u, 0x80000000u, 0xFFFFFFFEu}) {
        store32(kOwner, bad);
        call_guest_v(gva::FreeCameraRecord, {kOwner});
        EXPECT_EQ(load32(kOwner), bad);
        call_guest_v(gva::FreeCameraRecordByIndex, {bad});
        EXPECT_EQ(pool_words(), pool) << std::hex << bad;
    }
    EXPECT_EQ(load32(kPool + kPoolBytes + kPlayState), 0x77777777u);
}

TEST_F(CameraRecordPoolTest, CountStopsAtTheFirstRecordWithoutAKind) {
    const struct {
        std::vector<uint32_t> kinds;
        uint32_t count;
    } cases[] = {
        {{1, 3, 0, 2, 0, 1, 1, 1, 1, 1}, 2},
        {{0, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0},
        {{1, 2, 3, 1, 2, 3, 1, 2, 3, 7}, 10},
        {{2, 2, 2, 2, 2, 2, 2, 2, 2, 0}, 9},
    };
    for (const auto& c : cases) {
        for (uint32_t i = 0; i < kRecords; ++i) {
            store32(record(i) + kKind, c.kinds[i]);
            store32(record(i) + kOwnIndex, i % 2 == 0 ? 0xFFFFFFFF : i);  // not looked at
        }
        // Nothing past the pool is counted either.
        store32(kPool + kPoolBytes + kKind, 1);
        EXPECT_EQ(call_guest(gva::CountFilledCameraRecords, {}), c.count) << c.kinds[0] << c.kinds[2];
    }
}

TEST_F(CameraRecordPoolTest, WordsInFrontOfThePool) {
    store32(kShotResult, 7);
    EXPECT_EQ(call_guest(gva::GetCameraShotResult, {}), 7u);
    call_guest_v(gva::SetCameraShotResult, {0xFFFFFFFE});
    EXPECT_EQ(load32(kShotResult), 0xFFFFFFFEu);
    EXPECT_EQ(call_guest(gva::GetCameraShotResult, {}), 0xFFFFFFFEu);
    call_guest_v(gva::ClearCameraShotResult, {});
    EXPECT_EQ(load32(kShotResult), 0u);

    store32(kShotPlayerSide0, 10);
    store32(kShotPlayerSide1, 21);
    for (uint32_t side : {0xFFFFFFFFu, 5u, 1u, 0x80000000u}) EXPECT_EQ(call_guest(gva::GetShotPlayerOfSide, {side}), 21u);
    EXPECT_EQ(call_guest(gva::GetShotPlayerOfSide, {0}), 10u);
    // Nothing but the result word was written.
    EXPECT_EQ(load32(kShotPlayerSide0), 10u);
    EXPECT_EQ(load32(kShotPlayerSide1), 21u);
}
}  // namespace
