// The camera block's accessors: words read, stored and read out as their patterns, the fixed
// addresses, the requested view held to 0..23, the view states' selectable flags, the free
// camera's position and the title camera's frame-buffer size.
#include <cstdint>
#include <utility>

#include "tests/support/guest_window.h"
#include "tests/title/camera/camera_fixture.h"

namespace {
using namespace camera_test;

// Runs the camera block's small guest routines one at a time and compares the words they leave in
// guest memory or answer. A test writes the words a routine reads, calls it through call_guest and
// looks at the result, mostly as raw 32-bit patterns so that NaN payloads and the sign of zero
// count. Targets are filled beforehand with a value the routine must replace, which shows a store
// that did not happen. The last test needs CameraStartup to run before the sizes are nonzero and
// ends with CameraShutdown.
class CameraAccessorsTest : public CameraTest {};

TEST_F(CameraAccessorsTest, WordsAndAddressesAsTheyStand) {
    // Getters answer their word, setters store their argument's pattern.
    const struct {
        // A zero getter or setter means the row has none; the loop then touches the word directly
        // in its place.
        GuestVa getter, setter, word;
    } words[] = {
        {gva::GetCameraViewCount, 0, kViewDefCount},
        {gva::GetCameraWord850, gva::SetCameraWord850, kViewChange},
        {gva::GetRequestedCameraView, 0, kRequestedView},
        {gva::GetCurrentCamera, 0, kTitleCamera},
        {gva::GetCameraView, 0, kView},
        {0, gva::SetCameraWord918, kSelfDrivenLength},
        {0, gva::SetCameraShotDelay, kShotCountdown},
        {0, gva::SetPendingCameraShot, kPendingShot},
        {0, gva::SetCameraMode, kMode},
        {0, gva::SetActiveCameraRecord, kActiveRecord},
        {gva::GetCameraWord924, gva::SetCameraWord924, kMarkedPlayer},
        {gva::GetCameraWord91C, gva::SetCameraWord91C, kSelfDrivenFlag},
    };
    for (const auto& w : words) {
        // The last pattern is a NaN, which is unequal to itself as a float, so the comparison has
        // to be made on words.
        for (uint32_t v : {0u, 1u, 0xFFFFFFFFu, 0x7FC00001u}) {
            if (w.setter != 0) {
                // The word starts as the complement, so all 32 bits must change. For v = 0 it
                // starts as 0xFFFFFFFF, and a setter that stored nothing would fail.
                store32(w.word, ~v);
                call_guest(w.setter, {v});
                EXPECT_EQ(load32(w.word), v) << std::hex << w.setter;
            } else {
                store32(w.word, v);
            }
            if (w.getter != 0) {
                EXPECT_EQ(call_guest(w.getter, {}), v) << std::hex << w.getter;
            }
        }
    }
    const struct {
        GuestVa getter, address;
    } addresses[] = {
        {gva::GetCameraBlock, 0x33F840}, {gva::GetCameraArea930, 0x33F930}, {gva::GetCameraPointA, 0x33F8B0},
        {gva::GetCameraPointB, 0x33F8BC}, {gva::GetCameraPointC, 0x33F8C8}, {gva::GetCameraArea870, 0x33F870},
        {gva::GetCameraArea908, 0x33F908},
    };
    // The three points lie 12 bytes apart, 0x33F8B0, 0x33F8BC and 0x33F8C8, so nine words from
    // point A run through B and C without a gap.
    for (const auto& a : addresses) EXPECT_EQ(call_guest(a.getter, {}), a.address) << std::hex << a.getter;

    // Readers store their word through the pointer they are given.
    const struct {
        GuestVa reader, word;
    } readers[] = {{gva::ReadCameraMode, kMode}, {gva::ReadActiveCameraRecord, kActiveRecord}};
    for (const auto& r : readers) {
        for (uint32_t v : {3u, 0xFFFFFFFFu}) {
            store32(r.word, v);
            store32(kScratch, ~v);
            call_guest(r.reader, {kScratch});
            EXPECT_EQ(load32(kScratch), v) << std::hex << r.reader;
        }
    }
}

TEST_F(CameraAccessorsTest, PointsMoveAsBitPatterns) {
    // A signalling NaN, -0 and a denormal would change or trap on the x87 unit; they arrive as given.
    const uint32_t p[9] = {0x7F800001, 0x80000000, 0x00000001, 0x3F800000, 0xFFC00000,
                           0x7FA00000, 0x42C80000, 0xC2C80000, 0x00400000};
    // The nine arguments are x, y and z of A, then of B, then of C, handed over as integers so
    // that the test itself never loads them as floats.
    call_guest(gva::SetCameraPoints, {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]});
    for (uint32_t n = 0; n < 9; ++n) EXPECT_EQ(load32(kPointA + 4 * n), p[n]) << n;

    const GuestVa setters[3] = {gva::SetCameraPointA, gva::SetCameraPointB, gva::SetCameraPointC};
    const GuestVa points[3] = {kPointA, kPointB, kPointC};
    for (uint32_t k = 0; k < 3; ++k) {
        // 36 bytes are three points of 12. Clearing them all before each setter makes a write into
        // a neighbouring point visible.
        test_guest_clear(kPointA, 36);
        // The words are rotated against the nine-argument call: for k = 1 the setter gets p[5],
        // p[3], p[4], so B cannot match by keeping its earlier contents.
        call_guest(setters[k], {p[3 * k + 2], p[3 * k], p[3 * k + 1]});
        for (uint32_t j = 0; j < 3; ++j) {
            EXPECT_EQ(load_words(points[j]), j == k ? (Vec3w{p[3 * k + 2], p[3 * k], p[3 * k + 1]}) : (Vec3w{0, 0, 0}))
                << k << " " << j;
        }
    }
}

TEST_F(CameraAccessorsTest, RequestedViewIsHeldToTheViews) {
    // The limit is a signed one: 0x80000000 and 0xFFFFFFFF are negative and give 0, where an
    // unsigned comparison would give 23.
    const struct {
        uint32_t id, stored;
    } cases[] = {{0xFFFFFFFF, 0}, {0x80000000, 0}, {0, 0}, {12, 12}, {23, 23}, {24, 23}, {30, 23}};
    for (const auto& c : cases) {
        // 99 lies outside 0..23, so a call that left the word alone would fail in every row.
        store32(kRequestedView, 99);
        call_guest(gva::RequestCameraView, {c.id});
        EXPECT_EQ(load32(kRequestedView), c.stored) << static_cast<int32_t>(c.id);
    }
}

TEST_F(CameraAccessorsTest, SelectableFlagsOfTheViewStates) {
    // Without a view-state array there is no flag to read or set.
    EXPECT_EQ(call_guest(gva::GetCameraViewWord, {0}), 0u);
    call_guest(gva::SetCameraViewWordById, {5, 1});

    make_view_states(false);
    // The flags differ by state, so an answer tells which state was read: 123 can come from state
    // 23 alone.
    for (uint32_t i = 0; i < kViews; ++i) store32(state(i) + kStateSelectable, 100 + i);
    EXPECT_EQ(call_guest(gva::GetCameraViewWord, {0}), 100u);
    EXPECT_EQ(call_guest(gva::GetCameraViewWord, {23}), 123u);
    EXPECT_EQ(call_guest(gva::GetCameraViewWord, {0xFFFFFFFF}), 0u);
    EXPECT_EQ(call_guest(gva::GetCameraViewWord, {24}), 0u);
    // The count is the table's word, not the 24 states.
    store32(kViewDefCount, 10);
    // State 10 still holds 110, so the answer 0 comes from the count; index 9 is the last one
    // below it.
    EXPECT_EQ(call_guest(gva::GetCameraViewWord, {10}), 0u);
    EXPECT_EQ(call_guest(gva::GetCameraViewWord, {9}), 109u);
    store32(kViewDefCount, kViews);

    // Every state of the id, in array order; an id no state has changes nothing.
    store32(state(9) + kStateId, 5);
    // State 9 now carries id 5 as well as state 5, so a search that stopped at the first match
    // would leave 109 in state 9.
    call_guest(gva::SetCameraViewWordById, {5, 1});
    for (uint32_t i = 0; i < kViews; ++i)
        EXPECT_EQ(load32(state(i) + kStateSelectable), (i == 5 || i == 9) ? 1u : 100 + i) << i;
    // The value 0 differs from every flag now stored, so a wrong match would show in the loop
    // below.
    call_guest(gva::SetCameraViewWordById, {77, 0});
    for (uint32_t i = 0; i < kViews; ++i)
        EXPECT_EQ(load32(state(i) + kStateSelectable), (i == 5 || i == 9) ? 1u : 100 + i) << i;
}

TEST_F(CameraAccessorsTest, FreeCameraPositionOnlyWhileViewZeroIsCurrent) {
    store_vec(kFreePosition, {1.5f, -2.0f, 3.25f});
    const GuestVa out = kScratch;
    for (uint32_t view : {7u, 0u, 23u}) {
        // The nines show that for views 7 and 23 the routine stores zeros and does not merely
        // leave the output untouched.
        store_vec(out, {9, 9, 9});
        store32(kView, view);
        call_guest(gva::GetFreeCameraPosition, {out});
        EXPECT_EQ(load_vec(out), view == 0 ? (Vec3f{1.5f, -2.0f, 3.25f}) : (Vec3f{0, 0, 0})) << view;
    }
    // The copy is a word copy.
    store32(kView, 0);
    store32(kFreePosition, 0x7F800001);
    call_guest(gva::GetFreeCameraPosition, {out});
    // A signalling NaN passed through an x87 load and store would come back quiet, as 0x7FC00001.
    EXPECT_EQ(load32(out), 0x7F800001u);
}

TEST_F(CameraAccessorsTest, BufferSizeOfTheTitleCamera) {
    const auto size = [] {
        return std::pair{call_guest(gva::GetCameraBufferWidth, {}), call_guest(gva::GetCameraBufferHeight, {})};
    };
    EXPECT_EQ(size(), (std::pair{0u, 0u}));  // before start-up
    call_guest(gva::CameraStartup, {kWorld});
    EXPECT_EQ(size(), (std::pair{640u, 480u}));
    const GuestVa camera = load32(kTitleCamera);
    const GuestVa frame = load32(camera + kViewFrameBuffer);
    // The surface pointer is taken away while the camera stays, which separates this case from
    // having no camera. It is put back before the shutdown, which then finds the camera as
    // start-up left it.
    store32(camera + kViewFrameBuffer, 0);
    EXPECT_EQ(size(), (std::pair{0u, 0u}));  // no frame-buffer surface
    store32(camera + kViewFrameBuffer, frame);
    call_guest_v(gva::CameraShutdown, {});
    EXPECT_EQ(load32(kTitleCamera), 0u);
    EXPECT_EQ(size(), (std::pair{0u, 0u}));  // after shutdown
}
}  // namespace
