// The camera-handler table's presets: the still and sweep paths, the move from the ball owner to
// the current view's start, and the approach to the last owner, over the records' real setters.
#include <cstdint>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/support/guest_window.h"
#include "tests/title/camera/camera_fixture.h"
#include "title/camera/presets/presets_names.h"

// Runs the presets on camera record 2 and reads back its points, frame count and kind. The
// routines that tell the ball owner, the last owner and the view definitions are replaced by
// fakes, most of which answer from the fixture's members, so a test steers a preset by setting
// members and player or view data before the call. The record is usually scribbled first, so that
// a value the preset fails to write, or one it should leave alone, shows up in the comparison.
GUEST_EXTERN(GetBallOwnerPlayer, 0x0DC9E5)
GUEST_EXTERN(GetLastBallOwner, 0x097F5D)
GUEST_EXTERN(GetCameraViewDefs, 0x098060)

namespace {
using namespace camera_test;
using namespace guest::presets;

// Guest memory for the view definitions that the faked GetCameraViewDefs hands out; SetUp clears
// room for four.
constexpr GuestVa kDefs = 0x00480000;

class CameraHandlerPresetsTest : public CameraRecordsTest {
protected:
    void SetUp() override {
        CameraRecordsTest::SetUp();
        // The fakes capture this and read the members when called, so a test can change owner or
        // view between two calls without installing anything again. The current owner is answered
        // as a player record's address, null when there is none.
        fakes_.push_back(std::make_unique<ScopedFake>(gva::GetBallOwnerPlayer, [this] {
            answer_eax(owner < 0 ? 0 : player(static_cast<uint32_t>(owner)));
            ret();
        }));
        // The last owner, by contrast, is answered as an index, so -1 reaches the caller as
        // 0xFFFFFFFF.
        fakes_.push_back(std::make_unique<ScopedFake>(gva::GetLastBallOwner, [this] {
            answer_eax(static_cast<uint32_t>(last_owner));
            ret();
        }));
        fakes_.push_back(std::make_unique<ScopedFake>(gva::GetCameraViewDefs, [] {
            answer_eax(kDefs);
            ret();
        }));
        fakes_.push_back(std::make_unique<ScopedFake>(gva::GetCameraViewCount, [this] {
            answer_eax(view_count);
            ret();
        }));
        fakes_.push_back(std::make_unique<ScopedFake>(gva::GetCameraView, [this] {
            answer_eax(view);
            ret();
        }));
        test_guest_clear(kDefs, kViewDefSize * 4);
    }
    // Writes entry i of the table. The shifts are stored apart from the points; the preset is
    // expected to add them.
    static void def_at(uint32_t i, uint32_t id, const Vec3f& eye, const Vec3f& look, const Vec3f& eye_shift,
                       const Vec3f& look_shift) {
        const GuestVa d = kDefs + kViewDefSize * i;
        store32(d + kDefId, id);
        store_vec(d + kDefEye, eye);
        store_vec(d + kDefLookAt, look);
        store_vec(d + kDefExtraEye, eye_shift);
        store_vec(d + kDefExtraLookAt, look_shift);
    }
    // Like look and field, bound to record 2, so the tests have to pass 2 as the record.
    static Vec3f eye(uint32_t j) { return load_vec(point1(2, j)); }
    static Vec3f look(uint32_t j) { return load_vec(point2(2, j)); }
    static int32_t field(uint32_t offset) { return load_s32(record(2) + offset); }

    int32_t owner = -1, last_owner = -1;
    // The count matches the three entries the view test fills; view is an id to look up, not an
    // index into the table.
    uint32_t view_count = 3, view = 4;

private:
    // Owns the fakes for the whole test. Their lambdas hold a pointer to the fixture, so they must
    // not outlive it.
    std::vector<std::unique_ptr<ScopedFake>> fakes_;
};

TEST_F(CameraHandlerPresetsTest, StillAndSweep) {
    scribble_record(2, 1);
    call_guest_v(gva::CameraPresetSideStill, {2});
    EXPECT_EQ(field(camera_record::kPointCount), 10);
    EXPECT_EQ(field(camera_record::kStepFrames), 100);
    EXPECT_EQ(field(camera_record::kKind), 1);
    for (uint32_t j = 0; j < 10; ++j) {
        EXPECT_EQ(eye(j), (Vec3f{0, 400, 1080}));
        EXPECT_EQ(look(j), (Vec3f{0, 400, 1080}));
    }
    // The first argument has no effect: 0 and 77 must give the same record. The record index is
    // the second.
    for (const uint32_t unused : {0u, 77u}) {
        scribble_record(2, 1);
        call_guest_v(gva::CameraPresetSideSweep, {unused, 2});
        EXPECT_EQ(field(camera_record::kPointCount), 10);
        EXPECT_EQ(field(camera_record::kStepFrames), 360);
        EXPECT_EQ(field(camera_record::kKind), 2);
        // The eye travels along x alone, at height 400 and z 1080, while the look-at point stays
        // at x 120, rises to 400 and sinks again. At j = 4 the eye is at (0, 400, 1080) and looks
        // at (120, 400, 40).
        const float ex[10] = {-1800, -1800, -900, 0, 0, 0, 900, 1800, 1800, 1800};
        const float ly[10] = {100, 100, 200, 300, 400, 400, 300, 200, 100, 100};
        const float lz[10] = {0, 0, 20, 30, 40, 30, 20, 0, 0, 0};
        for (uint32_t j = 0; j < 10; ++j) {
            EXPECT_EQ(eye(j), (Vec3f{ex[j], 400, 1080})) << j;
            EXPECT_EQ(look(j), (Vec3f{120, ly[j], lz[j]})) << j;
        }
    }
}

TEST_F(CameraHandlerPresetsTest, OwnerToTheCurrentViewsStart) {
    const float a = kOrbitOffsetsABC[0];
    def_at(0, 2, {1, 2, 3}, {4, 5, 6}, {0.5f, 0.5f, 0.5f}, {1, 1, 1});
    // Entries 1 and 2 share id 4: the first match has to win, so the nines must not turn up in the
    // record.
    def_at(1, 4, {100, 200, 300}, {-10, 20, -30}, {1.25f, 2, 3}, {4, 5, 6});
    def_at(2, 4, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9});
    // No owner: the centre spot.
    scribble_record(2, 1);
    call_guest_v(gva::CameraPresetOwnerToView, {5, 2});
    EXPECT_EQ(field(camera_record::kPointCount), 10);
    EXPECT_EQ(field(camera_record::kStepFrames), 180);
    EXPECT_EQ(field(camera_record::kKind), 2);
    EXPECT_EQ(eye(0), (Vec3f{0, 10, a}));
    // These x and y values are absolute: with an owner at x -420.5 the fifth eye is still at x
    // 130, and only its z follows him.
    const float cx[4] = {100, 110, 120, 130}, cy[4] = {20, 30, 40, 50};
    for (uint32_t j = 1; j <= 4; ++j) EXPECT_EQ(eye(j), (Vec3f{cx[j - 1], cy[j - 1], a})) << j;
    for (uint32_t j = 0; j <= 4; ++j) EXPECT_EQ(look(j), (Vec3f{0, 5.0f + j, 0})) << j;
    // The first entry of the id: its eye and look-at point with their shifts.
    for (uint32_t j = 5; j < 10; ++j) {
        // Point plus shift: 100 + 1.25, 200 + 2 and 300 + 3 for the eye; -10 + 4, 20 + 5 and -30 +
        // 6 for the look-at point.
        EXPECT_EQ(eye(j), (Vec3f{101.25f, 202, 303})) << j;
        EXPECT_EQ(look(j), (Vec3f{-6, 25, -24})) << j;
    }
    // An owner: his x and z, the z moved by the offset.
    owner = 3;
    // His height, 3, is not used: the first eye stays at 10, and the look-at height is still 5 +
    // j, so 7 at j = 2.
    store_vec(player(3) + kPlayerPosition, {-420.5f, 3, 77.25f});
    // Id 2 now selects entry 0, whose eye (1, 2, 3) plus 0.5 on each axis gives the last point
    // checked below.
    view = 2;
    call_guest_v(gva::CameraPresetOwnerToView, {0, 2});
    EXPECT_EQ(eye(0), (Vec3f{-420.5f, 10, 77.25f + a}));
    EXPECT_EQ(eye(4), (Vec3f{130, 50, 77.25f + a}));
    EXPECT_EQ(look(2), (Vec3f{-420.5f, 7, 77.25f}));
    EXPECT_EQ(eye(9), (Vec3f{1.5f, 2.5f, 3.5f}));
    // No view of the current id: the record as it was.
    view = 11;
    scribble_record(2, 1);
    // The snapshot holds scribbled words, so a preset that wrote its counts before finding no view
    // would be caught too.
    const std::vector<uint32_t> before = record_words(2);
    call_guest_v(gva::CameraPresetOwnerToView, {0, 2});
    EXPECT_EQ(record_words(2), before);
}

TEST_F(CameraHandlerPresetsTest, TheApproachToTheLastOwner) {
    const float a = kOrbitOffsetsABC[0];
    store_vec(kPointA, {10, 20, 30});
    store_vec(kPointB, {-1, -2, -3});
    last_owner = 6;
    store_vec(player(6) + kPlayerPosition, {500, 4, -250});
    store_vec(player(6) + kPlayerVec348, {1, 0, 0});
    std::vector<uint32_t> quick;
    // Both presets lay the same path and differ in the frames, 60 against 360.
    for (const GuestVa preset : {gva::CameraPresetToLastOwner, gva::CameraPresetToLastOwnerSlow}) {
        scribble_record(2, 1);
        // The path has points 0 to 3, so the fifth eye must keep its scribbled value.
        const Vec3f kept = eye(4);
        call_guest_v(preset, {2});
        EXPECT_EQ(field(camera_record::kPointCount), 4);
        EXPECT_EQ(field(camera_record::kStepFrames), preset == gva::CameraPresetToLastOwner ? 60 : 360);
        EXPECT_EQ(field(camera_record::kKind), 2);
        EXPECT_EQ(eye(0), (Vec3f{10, 20, 30}));
        EXPECT_EQ(eye(1), (Vec3f{10, 20, 30}));
        // The eye ends at the owner's x and z plus a times his kPlayerVec348. Its height is a x 0
        // = 0, while the look-at point keeps his height of 4.
        EXPECT_EQ(eye(2), (Vec3f{500 + a, 0, -250}));
        EXPECT_EQ(eye(3), (Vec3f{500 + a, 0, -250}));
        EXPECT_EQ(look(0), (Vec3f{-1, -2, -3}));
        EXPECT_EQ(look(1), (Vec3f{-1, -2, -3}));
        EXPECT_EQ(look(2), (Vec3f{500, 4, -250}));
        EXPECT_EQ(look(3), (Vec3f{500, 4, -250}));
        EXPECT_EQ(eye(4), kept);
        // Copied by value: moving the camera changes nothing.
        store_vec(kPointA, {99, 99, 99});
        EXPECT_EQ(eye(0), (Vec3f{10, 20, 30}));
        // The second preset reads kPointA again, so the start point has to be put back.
        store_vec(kPointA, {10, 20, 30});
    }
    // A direction with height: D takes V's height, not the owner's.
    store_vec(player(6) + kPlayerVec348, {0, 0.5f, -1});
    call_guest_v(gva::CameraPresetToLastOwner, {2});
    EXPECT_EQ(eye(2), (Vec3f{500, 0.5f * a, -250 - a}));
    // No last owner: the record as it was.
    for (const int32_t none : {-1, 22}) {
        last_owner = none;
        scribble_record(2, 1);
        const std::vector<uint32_t> before = record_words(2);
        call_guest_v(gva::CameraPresetToLastOwner, {2});
        EXPECT_EQ(record_words(2), before) << none;
    }
}
}  // namespace
