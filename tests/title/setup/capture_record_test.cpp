// The screen-effect capture's flags and record fields: take and free, the flag words, the window,
// view and matrix-source fields.
#include <cstdint>

#include "tests/support/guest_window.h"
#include "tests/title/setup/setup_fixture.h"
#include "title/setup/capture_names.h"

namespace {
using namespace capture;

class CaptureRecord : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        test_guest_clear(kRecord, kRecordBytes + 16);
        store32(kRecord + kOwner, 0xFFFFFFFF);  // free, as the set-up leaves it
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

    call_guest(gva::ScreenEffectSetMatrixSource, {0, 0x5000});
    EXPECT_EQ(load32(kRecord + kMatrix), 0u);  // mode 0: nothing
    store32(kRecord + kMode, 1);
    call_guest(gva::ScreenEffectReadMode, {0, out});
    EXPECT_EQ(load32(out), 1u);
    call_guest(gva::ScreenEffectSetMatrixSource, {0, 0x5000});
    EXPECT_EQ(load32(kRecord + kMatrix), 0x5000u);
}
}  // namespace
