// The camera record's setters and readers: the index and point rules, the spline kinds with
// their matrices copied from the title image, the point addresses and the path's length.
#include <cstdint>
#include <vector>

#include "tests/title/camera/camera_fixture.h"

namespace {
using namespace camera_test;
using namespace camera_record;

// Runs the guest routines that fill and read a camera record's path: step frames, point count,
// spline kind and the two point lists. The count decides which points may be set or addressed, so
// it has to be set before them, and it outlives a free and a new take. Setting a kind also copies
// that kind's matrix into the record, and the path's length is worked out from the count and the
// step frames. Refusals are checked by comparing the record or the whole pool with a copy taken
// before, and by watching the word behind the pool.
class CameraRecordSettersTest : public CameraRecordsTest {};

TEST_F(CameraRecordSettersTest, AnIndexThePoolLacksChangesNothing) {
    for (uint32_t i = 0; i < kRecords; ++i) {
        scribble_record(i, i + 3);
        // With 30 points held, point 0 of list 1 would be accepted on a real record, so the
        // refusals below come from the index alone.
        store32(record(i) + kPointCount, 30);
    }
    store32(kPool + kPoolBytes, 0x12345678);  // the word behind the pool, record 10's first
    const std::vector<uint32_t> pool = pool_words();
    store32(kScratch, 0xAAAAAAAA);
    for (uint32_t bad : {0xFFFFFFFFu, 10u, 0x80000000u}) {
        call_guest_v(gva::SetCameraRecordStepFrames, {bad, 9});
        call_guest_v(gva::SetCameraRecordPointCount, {bad, 9});
        call_guest_v(gva::SetCameraRecordKind, {bad, 1});
        call_guest_v(gva::SetCameraRecordPoint, {bad, 1, 0, 1, 2, 3});
        EXPECT_EQ(call_guest(gva::GetCameraRecordPointAddr, {bad, 1, 0}), 0u);
        // The readers leave their output as it was.
        call_guest_v(gva::GetCameraRecordStepFrames, {bad, kScratch});
        call_guest_v(gva::GetCameraRecordPointCount, {bad, kScratch});
        call_guest_v(gva::GetCameraRecordPathFrames, {bad, kScratch});
        EXPECT_EQ(load32(kScratch), 0xAAAAAAAAu);
        EXPECT_EQ(pool_words(), pool) << std::hex << bad;
    }
    EXPECT_EQ(load32(kPool + kPoolBytes), 0x12345678u);
}

TEST_F(CameraRecordSettersTest, PointsOnlyBelowTheCountTheRecordHolds) {
    call_guest_v(gva::SetCameraRecordPointCount, {3, 5});
    EXPECT_EQ(load32(record(3) + kPointCount), 5u);
    // Point 4 is the last one a count of 5 allows. The first word is a signalling NaN and the
    // second is negative zero, which equals zero as a float, so the check goes by words.
    call_guest_v(gva::SetCameraRecordPoint, {3, 2, 4, 0x7FA00001, 0x80000000, 0x42C80000});
    EXPECT_EQ(load_words(point2(3, 4)), (Vec3w{0x7FA00001, 0x80000000, 0x42C80000}));  // as their patterns
    EXPECT_EQ(call_guest(gva::GetCameraRecordPointAddr, {3, 2, 4}), point2(3, 4));
    call_guest_v(gva::SetCameraRecordPoint, {3, 1, 0, 1, 2, 3});
    EXPECT_EQ(load_words(point1(3, 0)), (Vec3w{1, 2, 3}));
    EXPECT_EQ(call_guest(gva::GetCameraRecordPointAddr, {3, 1, 0}), point1(3, 0));

    const std::vector<uint32_t> held = record_words(3);
    const struct {
        // Point 5 is the first past the count and 0xFFFFFFFF is -1. Lists 3, 0 and -1 are refused
        // although their points, 0 and 1, are below the count.
        uint32_t list, j;
    } refused[] = {{2, 5}, {1, 5}, {1, 0xFFFFFFFF}, {3, 0}, {0, 0}, {0xFFFFFFFF, 1}};
    for (const auto& r : refused) {
        call_guest_v(gva::SetCameraRecordPoint, {3, r.list, r.j, 9, 9, 9});
        EXPECT_EQ(call_guest(gva::GetCameraRecordPointAddr, {3, r.list, r.j}), 0u) << r.list << " " << r.j;
    }
    EXPECT_EQ(record_words(3), held);
    EXPECT_EQ(call_guest(gva::GetCameraRecordPointAddr, {2, 2, 1}), 0u);  // record 2 holds no points yet
    store32(record(2) + kPointCount, 2);
    // The address is written out as a number instead of taken from point2, so this also holds the
    // fixture's own layout to a fixed value.
    EXPECT_EQ(call_guest(gva::GetCameraRecordPointAddr, {2, 2, 1}), 0x3B4C9Cu);
}

TEST_F(CameraRecordSettersTest, ThePreviousUsersCountGovernsUntilSet) {
    // A record used with 12 points, freed and taken again.
    call_guest_v(gva::SetCameraRecordPointCount, {0, 12});
    store32(kScratch, 0);
    call_guest_v(gva::FreeCameraRecord, {kScratch});
    call_guest_v(gva::TakeCameraRecord, {kScratch});
    ASSERT_EQ(load32(kScratch), 0u);
    // The count of 12 survived the free, so point 11 is accepted although the new user has not set
    // a count.
    call_guest_v(gva::SetCameraRecordPoint, {0, 1, 11, 4, 5, 6});
    EXPECT_EQ(load_words(point1(0, 11)), (Vec3w{4, 5, 6}));
    call_guest_v(gva::SetCameraRecordPointCount, {0, 4});
    // With the count down to 4, point 11 is refused and keeps its earlier words; lowering the
    // count does not clear points.
    call_guest_v(gva::SetCameraRecordPoint, {0, 1, 11, 7, 8, 9});
    EXPECT_EQ(load_words(point1(0, 11)), (Vec3w{4, 5, 6}));
}

TEST_F(CameraRecordSettersTest, NoPointAtThirtyOrBeyondWhateverTheCount) {
    // The lists end at 30 points: a larger count reaches neither past list 1 into list 2 nor
    // past list 2 into the record's values and the next record.
    store32(record(9) + kPointCount, 40);
    // Record 9 is the last, so a write running on into the next record would land here.
    store32(kPool + kPoolBytes, 0x12345678);
    const std::vector<uint32_t> pool = pool_words();
    // These are below the count of 40, so the count rule would let them pass and the limit of 30
    // has to stop them. 30 is the first point beyond a list, 39 the last the count would allow.
    for (uint32_t j : {30u, 31u, 39u}) {
        for (uint32_t list : {1u, 2u}) {
            call_guest_v(gva::SetCameraRecordPoint, {9, list, j, 1, 2, 3});
            EXPECT_EQ(call_guest(gva::GetCameraRecordPointAddr, {9, list, j}), 0u) << list << " " << j;
        }
    }
    EXPECT_EQ(pool_words(), pool);
    EXPECT_EQ(load32(kPool + kPoolBytes), 0x12345678u);
    call_guest_v(gva::SetCameraRecordPoint, {9, 2, 29, 1, 2, 3});
    EXPECT_EQ(call_guest(gva::GetCameraRecordPointAddr, {9, 2, 29}), point2(9, 29));
    EXPECT_EQ(load_words(point2(9, 29)), (Vec3w{1, 2, 3}));
}

TEST_F(CameraRecordSettersTest, KindsCopyTheirMatrixWhole) {
    // Kind 3's matrix with patterns a float copy would change.
    store32(basis_of(3) + 0, 0x7F800001);
    // The word above is a signalling NaN, this one is negative zero, and the next is the smallest
    // denormal, which flushing to zero would lose.
    store32(basis_of(3) + 20, 0x80000000);
    store32(basis_of(3) + 60, 0x00000001);
    const struct {
        uint32_t kind, stored;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {7, 2}, {0, 2}, {0xFFFFFFFF, 2}};
    // Kinds 1 to 3 are stored as given; 7, 0 and -1 are stored as 2 and get kind 2's matrix.
    for (const auto& c : cases) {
        scribble_record(5, c.kind);
        const std::vector<uint32_t> before = record_words(5);
        call_guest_v(gva::SetCameraRecordKind, {5, c.kind});
        const std::vector<uint32_t> after = record_words(5);
        for (uint32_t w = 0; w < after.size(); ++w) {
            const uint32_t field = 4 * w;
            if (field == kKind)
                EXPECT_EQ(after[w], c.stored);
            else if (field >= kBasis && field < kBasis + kBasisBytes)
                EXPECT_EQ(after[w], load32(basis_of(c.stored) + field - kBasis)) << c.kind << " " << field;
            else
                EXPECT_EQ(after[w], before[w]) << c.kind << " " << std::hex << field;
        }
    }
}

TEST_F(CameraRecordSettersTest, ReadersAndThePathLength) {
    call_guest_v(gva::SetCameraRecordStepFrames, {6, 200});
    const struct {
        uint32_t count;
        int32_t frames;
    } cases[] = {{4, 200}, {10, 1400}, {3, 0}, {2, -200}, {0, -600}};
    // The length is (count - 3) * step frames: 10 points give 7 * 200 = 1400. It is not held at
    // zero, so 2 points give -200 and a count of 0 gives -600, and the result has to be read as
    // signed.
    for (const auto& c : cases) {
        call_guest_v(gva::SetCameraRecordPointCount, {6, c.count});
        call_guest_v(gva::GetCameraRecordPathFrames, {6, kScratch});
        EXPECT_EQ(load_s32(kScratch), c.frames) << c.count;
        call_guest_v(gva::GetCameraRecordPointCount, {6, kScratch + 4});
        EXPECT_EQ(load32(kScratch + 4), c.count);
    }
    call_guest_v(gva::GetCameraRecordStepFrames, {6, kScratch + 8});
    EXPECT_EQ(load32(kScratch + 8), 200u);
    // A second step length shows the product following the record: (10 - 3) * 80 = 560.
    call_guest_v(gva::SetCameraRecordStepFrames, {6, 80});
    call_guest_v(gva::SetCameraRecordPointCount, {6, 10});
    call_guest_v(gva::GetCameraRecordPathFrames, {6, kScratch});
    EXPECT_EQ(load32(kScratch), 560u);
}
}  // namespace
