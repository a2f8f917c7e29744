// The camera record's small accessors: follow mode and its sources, pause and resume with their
// flag, the play state, and the values of the last update.
#include <cstdint>
#include <vector>

#include "tests/title/camera/camera_fixture.h"

namespace {
using namespace camera_test;
using namespace camera_record;

// Runs the guest's small camera record accessors and checks their effect on the record's memory,
// mostly by comparing whole records or the whole pool, so that stray writes show too. Tests that
// need a path build it in record 2 with make_record and then let CameraUpdate act on it. The
// update is what gives the stored words their meaning: it reads the follow flag and the source
// addresses, and it writes the eye, look-at and up values that the getters copy out. An index
// outside the pool has to change nothing and make the word getters answer 0.
class CameraRecordFieldsTest : public CameraRecordsTest {
protected:
    // Record 2 as a one-segment path of 4 frames, taken.
    void make_record() {
        // Writing the index into the record marks it taken without going through the pool, so the
        // tests get record 2 whatever else is free.
        store32(record(2) + kOwnIndex, 2);
        // The count goes in before the points, since SetCameraRecordPoint refuses a point at or
        // above the count the record holds. Four points at 4 step frames make a path of (4 - 3) *
        // 4 = 4 frames.
        call_guest_v(gva::SetCameraRecordPointCount, {2, 4});
        call_guest_v(gva::SetCameraRecordStepFrames, {2, 4});
        call_guest_v(gva::SetCameraRecordKind, {2, 1});
        for (uint32_t j = 0; j < 4; ++j) {
            // Floats are handed over as their words. Point 0 of list 1 becomes (0, 1, 2) and point
            // 3 of list 2 becomes (3, 4, -15), which the follow test looks for.
            call_guest_v(gva::SetCameraRecordPoint, {2, 1, j, bits(10.0f * j), bits(1), bits(2)});
            call_guest_v(gva::SetCameraRecordPoint, {2, 2, j, bits(3), bits(4), bits(-5.0f * j)});
        }
    }
};

TEST_F(CameraRecordFieldsTest, SettersStoreTheirWordAndGettersReadIt) {
    const struct {
        GuestVa setter;
        uint32_t field;
    } setters[] = {{gva::SetCameraRecordFollow, kFollow},
                   {gva::SetCameraRecordEyeStartSource, kEyeStartSource},
                   {gva::SetCameraRecordEyeEndSource, kEyeEndSource},
                   {gva::SetCameraRecordLookStartSource, kLookStartSource},
                   {gva::SetCameraRecordLookEndSource, kLookEndSource}};
    for (const auto& s : setters) {
        scribble_record(7, s.field);
        std::vector<uint32_t> expected = record_words(7);
        expected[s.field / 4] = 0x00401234;
        call_guest_v(s.setter, {7, 0x00401234});
        EXPECT_EQ(record_words(7), expected) << std::hex << s.field;
    }
    // The last pass scribbled the record and then set a different field, so the follow word is a
    // scribbled pattern here; the getter hands it back as it is, not reduced to 0 or 1.
    EXPECT_EQ(call_guest(gva::GetCameraRecordFollow, {7}), load32(record(7) + kFollow));
    store32(record(7) + kFollow, 2);
    EXPECT_EQ(call_guest(gva::GetCameraRecordFollow, {7}), 2u);
    store32(record(7) + kPlayState, 3);
    EXPECT_EQ(call_guest(gva::GetCameraRecordState, {7}), 3u);
}

TEST_F(CameraRecordFieldsTest, NoRecordChangesAndReadsNothing) {
    for (uint32_t i = 0; i < kRecords; ++i) {
        scribble_record(i, i + 1);
        store32(record(i) + kPlayState, 0xFFFFFFFF);  // what a pause of -1 would compare with
    }
    // The follow word of a record 10 would lie here, so a write one record past the end would
    // show.
    store32(kPool + kPoolBytes + kFollow, 0x66666666);
    const std::vector<uint32_t> pool = pool_words();
    // These are -1 for no record, the first index past the pool, and the most negative number,
    // which a signed check against the upper bound alone would let through.
    for (uint32_t bad : {0xFFFFFFFFu, 10u, 0x80000000u}) {
        for (GuestVa setter : {gva::SetCameraRecordFollow, gva::SetCameraRecordEyeStartSource,
                               gva::SetCameraRecordEyeEndSource, gva::SetCameraRecordLookStartSource,
                               gva::SetCameraRecordLookEndSource})
            call_guest_v(setter, {bad, 1});
        EXPECT_EQ(call_guest(gva::GetCameraRecordFollow, {bad}), 0u);
        EXPECT_EQ(call_guest(gva::PauseCameraRecord, {bad}), 0u);
        EXPECT_EQ(call_guest(gva::ResumeCameraRecord, {bad}), 0u);
        EXPECT_EQ(call_guest(gva::GetCameraRecordState, {bad}), 0u);
        // Unlike the word getters, which answer 0, the vector getters have to leave the caller's
        // output as it was.
        store_vec(kScratch, {7, 8, 9});
        for (GuestVa getter : {gva::GetCameraRecordEye, gva::GetCameraRecordLookAt, gva::GetCameraRecordUp}) {
            call_guest_v(getter, {bad, kScratch});
            EXPECT_EQ(load_vec(kScratch), (Vec3f{7, 8, 9}));
        }
        EXPECT_EQ(pool_words(), pool) << std::hex << bad;
    }
    EXPECT_EQ(load32(kPool + kPoolBytes + kFollow), 0x66666666u);
}

TEST_F(CameraRecordFieldsTest, FollowIsOnForOneOnly) {
    const GuestVa eye_start = kScratch;
    store_vec(eye_start, {-1, -2, -3});
    // Exactly 1 turns following on; 2 acts like 0. The record is built again for each value
    // because a following update overwrites its end points.
    for (uint32_t value : {2u, 0u, 1u}) {
        make_record();
        call_guest_v(gva::SetCameraRecordFollow, {2, value});
        for (GuestVa setter : {gva::SetCameraRecordEyeStartSource, gva::SetCameraRecordEyeEndSource,
                               gva::SetCameraRecordLookStartSource, gva::SetCameraRecordLookEndSource})
            call_guest_v(setter, {2, eye_start});
        // The record holds addresses, and the update fetches the vector through them: with follow
        // at 1, the first point of list 1 and the last of list 2 become (-1, -2, -3).
        call_guest_v(gva::CameraUpdate, {2});
        EXPECT_EQ(load_vec(point1(2, 0)), value == 1 ? (Vec3f{-1, -2, -3}) : (Vec3f{0, 1, 2})) << value;
        EXPECT_EQ(load_vec(point2(2, 3)), value == 1 ? (Vec3f{-1, -2, -3}) : (Vec3f{3, 4, -15})) << value;
    }
}

TEST_F(CameraRecordFieldsTest, PauseAndResumeSetThePlayStateOnly) {
    make_record();
    // The record's index is 2, so an old state of 2 gives flag 1 for pause and resume alike, while
    // 4, 1 and 0xFFFFFFFF give 0. The new state does not depend on the old one.
    const struct {
        GuestVa routine;
        uint32_t before, state, flag;
    } cases[] = {
        {gva::PauseCameraRecord, 4, 1, 0},  {gva::ResumeCameraRecord, 1, 2, 0},
        {gva::PauseCameraRecord, 2, 1, 1},  {gva::ResumeCameraRecord, 2, 2, 1},
        {gva::PauseCameraRecord, 0xFFFFFFFF, 1, 0},
    };
    for (const auto& c : cases) {
        store32(record(2) + kPlayState, c.before);
        std::vector<uint32_t> expected = record_words(2);
        expected[kPlayState / 4] = c.state;
        // The flag: the old play state equalled the record's index.
        EXPECT_EQ(call_guest(c.routine, {2}), c.flag) << c.before;
        EXPECT_EQ(record_words(2), expected);
        EXPECT_EQ(call_guest(gva::GetCameraRecordState, {2}), c.state);
    }
    // The next update runs on: its state is its own and its frame is counted.
    call_guest_v(gva::PauseCameraRecord, {2});
    // The pause put 1 into the play state, yet the update returns 2 and counts a frame, so pausing
    // by itself does not hold the path still.
    EXPECT_EQ(call_guest(gva::CameraUpdate, {2}), 2u);
    EXPECT_EQ(load32(record(2) + kSegmentFrame), 1u);
}

TEST_F(CameraRecordFieldsTest, GettersCopyTheLastUpdatesValues) {
    // Before the first update of a new use: the previous use's values.
    make_record();
    store_vec(record(2) + kEye, {1, 2, 3});
    store_vec(record(2) + kLookAt, {4, 5, 6});
    store32(record(2) + kUp + 0, 0x7FA00000);  // as its pattern
    store32(record(0) + kOwnIndex, 0);  // records 0 and 1 taken: 2 is taken again
    store32(record(1) + kOwnIndex, 1);
    // Both routines take the address of this variable: the free reads 2 from it and the take
    // writes the new index back. The vectors read below start 16 bytes on, clear of it.
    store32(kScratch, 2);
    call_guest_v(gva::FreeCameraRecord, {kScratch});
    call_guest_v(gva::TakeCameraRecord, {kScratch});
    ASSERT_EQ(load32(kScratch), 2u);
    call_guest_v(gva::GetCameraRecordEye, {2, kScratch + 16});
    call_guest_v(gva::GetCameraRecordLookAt, {2, kScratch + 32});
    call_guest_v(gva::GetCameraRecordUp, {2, kScratch + 48});
    EXPECT_EQ(load_vec(kScratch + 16), (Vec3f{1, 2, 3}));
    EXPECT_EQ(load_vec(kScratch + 32), (Vec3f{4, 5, 6}));
    EXPECT_EQ(load32(kScratch + 48), 0x7FA00000u);

    // The free reset the kind, so the path has to be set up again before the updates.
    make_record();
    call_guest_v(gva::CameraUpdate, {2});
    call_guest_v(gva::CameraUpdate, {2});
    call_guest_v(gva::GetCameraRecordEye, {2, kScratch + 16});
    call_guest_v(gva::GetCameraRecordLookAt, {2, kScratch + 32});
    call_guest_v(gva::GetCameraRecordUp, {2, kScratch + 48});
    // Comparing with the record's own fields tests the copying, not the arithmetic of the path.
    EXPECT_EQ(load_words(kScratch + 16), load_words(record(2) + kEye));
    EXPECT_EQ(load_words(kScratch + 32), load_words(record(2) + kLookAt));
    EXPECT_EQ(load_vec(kScratch + 48), (Vec3f{0, 1, 0}));
}
}  // namespace
