// The screen-effect capture's flags and record fields: take and free, the flag words, the window,
// view and matrix-source fields.
#include <cstdint>

#include "tests/support/guest_window.h"
#include "tests/title/setup/setup_fixture.h"
#include "title/setup/capture_names.h"

// Checks the small accessors around the one capture record by calling them in the guest and
// reading the record's words directly. Most take a record index first, here 0, and the readers
// store through the address in out. Tests write fields such as the mode or the view straight into
// the record where no accessor shown here sets them, so each rule is tested without running the
// capture's set-up.
GUEST_EXTERN(FindCameraViewStateByDef, 0x099C90)

namespace {
using namespace capture;

class CaptureRecord : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        // The clear leaves the owner word 0, the value a take stores, so -1 has to be written
        // after it or the first take would be refused.
        test_guest_clear(kRecord, kRecordBytes + 16);
        store32(kRecord + kOwner, 0xFFFFFFFF);  // free, as the set-up leaves it
        // Two words, because the window reader writes a pair.
        out = place(8);
    }
    GuestVa out = 0;
};

TEST_F(CaptureRecord, TakeAndFreeHandOutTheOneRecord) {
    call_guest(gva::ScreenEffectTakeCapture, {out});
    EXPECT_EQ(load32(out), 0u);
    EXPECT_EQ(load32(kRecord + kOwner), 0u);
    call_guest(gva::ScreenEffectTakeCapture, {out});
    EXPECT_EQ(load32(out), 0xFFFFFFFFu);  // taken: the record unchanged
    EXPECT_EQ(load32(kRecord + kOwner), 0u);

    // Non-zero values in three fields show what a free clears: the camera view and the mode go to
    // 0, while the view is kept for the next take.
    store32(kRecord + kCameraView, 5), store32(kRecord + kMode, 1), store32(kRecord + kView, 0x1234);
    call_guest(gva::ScreenEffectFreeCapture, {0xFFFFFFFF});  // nothing
    EXPECT_EQ(load32(kRecord + kOwner), 0u);
    EXPECT_EQ(load32(kRecord + kCameraView), 5u);
    call_guest(gva::ScreenEffectFreeCapture, {0});
    EXPECT_EQ(load32(kRecord + kOwner), 0xFFFFFFFFu);
    EXPECT_EQ(load32(kRecord + kCameraView), 0u);
    EXPECT_EQ(load32(kRecord + kMode), 0u);
    EXPECT_EQ(load32(kRecord + kView), 0x1234u);  // the view stays
    call_guest(gva::ScreenEffectTakeCapture, {out});
    EXPECT_EQ(load32(out), 0u);
}

TEST_F(CaptureRecord, TheFlagsAndTheContinuousRequest) {
    call_guest(gva::ScreenEffectSetStarted, {1});
    EXPECT_EQ(call_guest(gva::ScreenEffectGetStarted, {}), 1u);
    EXPECT_EQ(load32(kStarted), 1u);
    // With continuous off the request comes back as it was stored, 7 included. With continuous on
    // the answer is 1 even for a request of 0. The flag is switched off again on each turn because
    // the one before left it on.
    for (const uint32_t request : {0u, 1u, 7u}) {
        call_guest(gva::ScreenEffectSetCaptureRequest, {request});
        call_guest(gva::ScreenEffectSetContinuous, {0});
        EXPECT_EQ(call_guest(gva::ScreenEffectIsCaptureRequested, {}), request);
        call_guest(gva::ScreenEffectSetContinuous, {1});
        EXPECT_EQ(call_guest(gva::ScreenEffectGetContinuous, {}), 1u);
        EXPECT_EQ(call_guest(gva::ScreenEffectIsCaptureRequested, {}), 1u) << request;
    }
}

TEST_F(CaptureRecord, TheFieldsAndTheMatrixSourceOnlyInModeOne) {
    // The two words are the bits of 0.5 and 0.375; the reader must return them unchanged and in
    // the same order.
    call_guest(gva::ScreenEffectSetWindow, {0, 0x3F000000, 0x3EC00000});
    call_guest(gva::ScreenEffectReadWindow, {0, out});
    EXPECT_EQ(load32(out), 0x3F000000u);
    EXPECT_EQ(load32(out + 4), 0x3EC00000u);
    store32(kRecord + kCameraView, 9);
    call_guest(gva::ScreenEffectReadCameraView, {0, out});
    EXPECT_EQ(load32(out), 9u);
    store32(kRecord + kWord1C, 3), store32(kRecord + kView, 0x4000);
    EXPECT_EQ(call_guest(gva::ScreenEffectGetWord1C, {0}), 3u);
    EXPECT_EQ(call_guest(gva::ScreenEffectGetView, {0}), 0x4000u);

    // The mode is still 0 from the clear, so this address must be dropped. The same call is taken
    // once the mode is 1.
    call_guest(gva::ScreenEffectSetMatrixSource, {0, 0x5000});
    EXPECT_EQ(load32(kRecord + kMatrix), 0u);  // mode 0: nothing
    store32(kRecord + kMode, 1);
    call_guest(gva::ScreenEffectReadMode, {0, out});
    EXPECT_EQ(load32(out), 1u);
    call_guest(gva::ScreenEffectSetMatrixSource, {0, 0x5000});
    EXPECT_EQ(load32(kRecord + kMatrix), 0x5000u);
}
TEST_F(CaptureRecord, TheModeAndTextureGettersOnlyRead) {
    store32(kRecord + kMode, 1), store32(kRecord + kTexture, 0x6000);
    // The 5 differs from the stored mode, so a getter that wrote its second argument would be
    // caught by the next line.
    EXPECT_EQ(call_guest(gva::ScreenEffectGetCaptureMode, {0, 5}), 1u);  // a second word is not stored
    EXPECT_EQ(load32(kRecord + kMode), 1u);
    store32(kRecord + kMode, 0);
    EXPECT_EQ(call_guest(gva::ScreenEffectGetCaptureMode, {0, 1}), 0u);
    EXPECT_EQ(load32(kRecord + kMode), 0u);
    // The getter named Word18 returns the record's texture field.
    EXPECT_EQ(call_guest(gva::ScreenEffectGetWord18, {0}), 0x6000u);
}

TEST_F(CaptureRecord, SetCameraViewFollowsThatViewsCameraNode) {
    // View 5's state holds a camera with a node; view 6's state no camera; other ids no state.
    const GuestVa node = place(0xA4), camera = place(0x188), state = place(276), bare = place(276);
    // The chain followed is state + 4 to the camera, camera + 4 to its node, and node + 16 to the
    // matrix.
    store32(camera + 4, node), store32(state + 4, camera);
    log.fake(gva::FindCameraViewStateByDef, [&](const CallLog::Call& c) -> uint32_t {
        return c.arg[0] == 5 ? state : c.arg[0] == 6 ? bare : 0;
    });
    const struct {
        uint32_t id;
        GuestVa matrix;
    } cases[] = {{5, node + 16}, {9, 0}, {6, 0}};
    for (const auto& c : cases) {
        // A non-zero value beforehand shows that an unknown view or a missing camera sets the
        // matrix to 0 instead of leaving the old one. The view id is stored in all three cases.
        store32(kRecord + kMatrix, 0x1234);
        call_guest_v(gva::ScreenEffectSetCameraView, {0, c.id});
        EXPECT_EQ(load32(kRecord + kCameraView), c.id);
        EXPECT_EQ(load32(kRecord + kMatrix), c.matrix) << c.id;
    }
}
}  // namespace
