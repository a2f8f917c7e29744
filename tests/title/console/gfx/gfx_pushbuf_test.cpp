// The push-buffer ring and the fences: wrapping without losing or overwriting a method, fences
// completed by the walker with and without the executor's fence switch, locks that wait for the
// GPU's last use, and the stall report of a wait that cannot end.
#include <cstdlib>

#include "host/core/guest_atomic.h"
#include "host/core/translated.h"
#include "host/gpu/nv2a_aperture.h"
#include "host/gpu/nv2a_state.h"
#include "host/gpu/pb_walker.h"
#include "tests/support/switches.h"
#include "tests/title/console/gfx/gfx_fixture.h"
#include "title/console/gfx/gfx_names.h"
#include "title/console/gfx/gfx_state.h"

using namespace guest::gfx;

namespace {

class GfxPushBuffer : public GfxTest {};

// Each test runs with and without ZUZAZE_FENCE_EXEC, under which the executor writes the
// completion word itself and the fence mirror copies every issued fence into it.
class GfxFence : public GfxTest, public ::testing::WithParamInterface<bool> {
protected:
    void environment() override {
        GfxTest::environment();
        if (GetParam()) switch_set("ZUZAZE_FENCE_EXEC", "1");
    }
};

}  // namespace

TEST_F(GfxPushBuffer, AFullRingWrapsAndWaitsWithoutLosingAMethod) {
    call_guest_stdcall(gva::GfxSetPushBufferSize, {0x4000, 0x1000});
    ASSERT_EQ(create_device(), 0u);
    EXPECT_EQ(device().pb_end - device().pb_base, 0x4000u);
    // Forty rings' worth of flip counts in runs of one to five (so the ring's end falls at
    // every place of a run), pushed faster than a slow walker passes them: the library must
    // wait for room and never write over a word the walker has not passed.
    uint32_t flips = 0;
    {
        PollerThread poller(PollerThread::kOnceAWaitBegan, 300);
        while (device().pushed < 40 * 0x4000) {
            const uint32_t n = 1 + flips % 5;
            PbWriter w = pb_begin(1 + n);
            w.word(0x40000000u | method_header(0x012C, n));  // non-increasing: n times 0x012C
            for (uint32_t k = 0; k < n; ++k) w.word(0);
            pb_end(w);
            flips += n;
        }
        gpu_idle();
    }
    EXPECT_EQ(nv2a_state().flip_count, flips);
    EXPECT_GE(pb_counters().jumps, 39u) << "the ring wrapped at its end each time round";
    EXPECT_EQ(pb_counters().unrecognised, 0u);
}

TEST_P(GfxFence, TheWalkerCompletesAFenceOnceItPassesIt) {
    ASSERT_EQ(create_device(), 0u);
    const GuestVa dev = device().object;
    const uint32_t f = fence_insert();
    EXPECT_EQ(load32(dev + 0x30), f) << "the last issued fence";
    EXPECT_FALSE(fence_passed(f)) << "nothing walked yet";
    rounds();
    EXPECT_TRUE(fence_passed(f));
    EXPECT_EQ(load32(load32(dev + 0x34)), f) << "the completion word";
    fence_wait(f);  // returns at once
}

TEST_P(GfxFence, ALockAfterADrawWaitsForTheDrawToBeWalked) {
    ASSERT_EQ(create_device(), 0u);
    const GuestVa buffer = create(gva::GfxCreateVertexBuffer, {4096, 0, 0, 0});
    ASSERT_NE(buffer, 0u);
    draw_reading(buffer, 0x5EED0001);
    {
        PollerThread poller(PollerThread::kOnceAWaitBegan);
        ASSERT_EQ(call_guest_stdcall(gva::GfxVertexBufferLock, {buffer, 0, 0, kRecord, 0}), 0u);
        EXPECT_EQ(shadow(0x1D90), 0x5EED0001u) << "the lock returned before the walker passed the draw";
    }
    EXPECT_EQ(load32(kRecord), 0x80000000u + load32(buffer + kHdrData));
    // Not used since: the next lock does not wait (no poller runs now).
    EXPECT_EQ(call_guest_stdcall(gva::GfxVertexBufferLock, {buffer, 16, 32, kRecord, 0}), 0u);
    EXPECT_EQ(load32(kRecord), 0x80000010u + load32(buffer + kHdrData));
}

// The poller runs from before the first device, as in the host: it follows the device word
// into each device the library creates and releases under it (the fence mirror, with the
// switch), and each fence the title waits for is completed with the value it issued.
TEST_P(GfxFence, DevicesMadeAndReleasedUnderARunningPollerAreSeenWhole) {
    PollerThread poller(PollerThread::kAtOnce, 20);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(create_device(), 0u);
        const GuestVa dev = device().object;
        const uint32_t f = fence_insert();
        fence_wait(f);
        EXPECT_EQ(guest_load_acquire32(load32(dev + kDevCompletionAddress)), f) << "device " << i;
        EXPECT_EQ(call_guest_stdcall(gva::GfxReleaseDevice, {}), 0u);
        EXPECT_EQ(load32(kDeviceWord), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(FenceExec, GfxFence, ::testing::Bool());

TEST_F(GfxPushBuffer, AFenceThatNeverCompletesEndsWithTheStallReport) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EQ(create_device(), 0u);
    wait_limit_ms() = 30;
    const uint32_t f = fence_insert();
    EXPECT_EXIT(fence_wait(f), ::testing::ExitedWithCode(3), "\\[TL GPUWAIT\\] stalled");
}

TEST_F(GfxPushBuffer, WordsWithoutADeviceReachNothing) {
    PbWriter w = pb_begin(2);
    w.one(0x1D90, 0x5EED0003);
    pb_end(w);
    EXPECT_EQ(fence_insert(), 0u);
    EXPECT_EQ(nv2a_reg_load(nv2a::kUserDmaPut), 0u);
    ASSERT_EQ(create_device(), 0u);
    rounds();
    EXPECT_NE(shadow(0x1D90), 0x5EED0003u);
}
