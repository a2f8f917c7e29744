// The fence wait and the exponential continuation, including the paths that end the process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "host/core/gpu_fence_wait.h"
#include "host/core/translated.h"
#include "tests/support/guest_window.h"

// Runs translated guest routines against a hand-built guest stack, registers and memory, then
// checks the registers and results they leave. The fence tests put a device pointer, a fence word
// and a target slot in place, so each case only varies the two counts, the return address or the
// word's address. The exponential tests swap the library step for a fake, which makes results
// computable and lets a case unbalance the stack on purpose. Cases that end the process run as
// death tests.
GUEST_EXTERN(CrtExp2Step, 0x1E0B0A)
GUEST_EXTERN(x87_exp_continuation, 0x1E09CD)

namespace {

constexpr GuestVa kStackTop = 0x00180000;
constexpr GuestVa kDevice = 0x00300000;
constexpr GuestVa kFenceWord = 0x80001000;
constexpr GuestVa kTargetSlot = 0x00300100;

class FenceWait : public ::testing::Test {
protected:
    void SetUp() override {
        test_guest_window();
        guest_cpu_reset();
        // The fence path must release all 24 bytes, return address included, to end at kStackTop.
        cpu.esp = kStackTop - 24;
        store32(cpu.esp, kFenceWaitReturnVa);
        store32(kGpuDevicePointer, kDevice);
        store32(kDevice + 0x34, kFenceWord);
        // ebx carries the address of the slot, not the target count itself.
        cpu.ebx = kTargetSlot;
    }
    void TearDown() override { g_kernel_thunk_target = nullptr; }
};

}  // namespace

TEST_F(FenceWait, AlreadyReachedReturnsAtOnce) {
    // Wrap-around: completed 0x00000002 is past target 0xFFFFFFF0 as a signed difference.
    for (uint32_t completed : {5u, 6u, 0x00000002u}) {
        // 2 - 0xFFFFFFF0 wraps to 0x12, positive as a signed value, so the target counts as
        // reached.
        store32(kTargetSlot, completed == 2 ? 0xFFFFFFF0u : 5u);
        store32(kFenceWord, completed);
        // Each pass raises esp by 24, so it is set again; eax starts nonzero to prove the routine
        // clears it.
        cpu.esp = kStackTop - 24;
        cpu.eax = 9;
        gpu_fence_wait();
        EXPECT_EQ(cpu.esp, kStackTop);
        EXPECT_EQ(cpu.eax, 0u);
    }
}

TEST_F(FenceWait, WaitsForThePollerToAdvanceTheWord) {
    store32(kTargetSlot, 10);
    store32(kFenceWord, 3);
    std::thread poller([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The waiting thread reads this word concurrently, so the store has to be atomic.
        std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(guest_ptr(kFenceWord))).store(10);
    });
    gpu_fence_wait();
    poller.join();
    EXPECT_EQ(cpu.esp, kStackTop);
}

TEST_F(FenceWait, OtherCallersMakeThePlainKernelCall) {
    store32(cpu.esp, 0x123456);
    store32(kFirstKernelImportSlot, 0xFE000000u);
    static int called;
    g_kernel_thunk_target = [](GuestVa va) -> GuestFn {
        // ret(4) drops the return address and one argument, 8 bytes in all: -24 becomes -16.
        return va == 0xFE000000u ? +[] { ++called; ret(4); } : nullptr;
    };
    gpu_fence_wait();
    EXPECT_EQ(called, 1);
    EXPECT_EQ(cpu.esp, kStackTop - 16);
}

TEST_F(FenceWait, EndsTheProcessWhenItCannotGoOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    store32(kTargetSlot, 10);
    store32(kFenceWord, 3);
    EXPECT_EXIT(gpu_fence_wait_limited(30), ::testing::ExitedWithCode(3),
                "\\[TL GPUWAIT\\] stalled word=80001000 completed=00000003 target=0000000A");
    // In turn: not a multiple of 4, one word below 0x80000000, and 64 MB above it.
    for (GuestVa bad : {0x80001002u, 0x7FFFFFFCu, 0x84000000u}) {
        store32(kDevice + 0x34, bad);
        EXPECT_EXIT(gpu_fence_wait(), ::testing::ExitedWithCode(3), "outside the contiguous window");
    }
    store32(cpu.esp, 0x123456);
    store32(kFirstKernelImportSlot, 0xFE000000u);
    EXPECT_EXIT(gpu_fence_wait(), ::testing::ExitedWithCode(3), "cannot be resolved");
}

// ---------------------------------------------------------------------------------------

namespace {

constexpr GuestVa kFrame = 0x00170000;

class ExpContinuation : public ::testing::Test {
protected:
    void SetUp() override {
        test_guest_window();
        guest_cpu_reset();
        cpu.esp = kStackTop;
        set_ebp(kFrame);
        store8(kFrame - 0x9F, 0);
        dispatch_replace(gva::CrtExp2Step, step_fake);
    }
    // Stands for the library's 2^x step: st(0) = 2^st(0) - 1 on the fractional part, the
    // integer part left in st(1).
    static void step_fake() {
        double x = st(0);
        double n = std::trunc(x);
        // The integer part is written first because fld then pushes it down to st(1).
        st(0) = n;
        fld(std::exp2(x - n) - 1);
        cpu.ecx |= step_sign;
        ret();
    }
    // Static because step_fake is a plain function; a test that sets it must put it back to 0.
    static inline uint32_t step_sign = 0;
};

}  // namespace

TEST_F(ExpContinuation, ComputesEToTheXThroughTheLibraryStep) {
    fld(2.0);
    cpu.ecx = 0xFFFF;
    cpu.edx = 0;
    call_indirect(0x1E09CD, 0x1E09C8);  // reached as a special target
    EXPECT_EQ(load8(kFrame - 0x90), 0xFE);
    EXPECT_EQ(cpu.esp, kStackTop);
    // 2 * log2(e) is about 2.885: the step yields 2^0.885 - 1, and scaling by 2^2 gives 7.389.
    EXPECT_NEAR(st(0), std::exp(2.0), 1e-12);
    EXPECT_EQ(cpu.x87_top, 7u);  // one value in, one value out
}

TEST_F(ExpContinuation, ReciprocalNegationAndNoScale) {
    store8(kFrame - 0x9F, 1);  // reciprocal
    step_sign = 0x100;         // the step reports a negative result
    cpu.edx = 0x40;            // no scaling
    fld(1.5);
    call(gva::x87_exp_continuation, 0x1E09C8);
    step_sign = 0;
    // 1.5 * log2(e) is about 2.164; without scaling only 0.164 counts, so the result is near
    // -0.8925.
    const double frac = 1.5 * 1.4426950408889634 - 2.0;
    EXPECT_NEAR(st(0), -1 / std::exp2(frac), 1e-12);
    EXPECT_EQ(cpu.esp, kStackTop);
}

TEST_F(ExpContinuation, UnexpectedStackEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The step's return address lies at 0017FFF8; ret(8) adds 12, giving 00180004.
    dispatch_replace(gva::CrtExp2Step, [] { ret(8); });
    fld(1.0);
    EXPECT_EXIT(call(gva::x87_exp_continuation, 0x1E09C8), ::testing::ExitedWithCode(3),
                "\\[CRT\\] unexpected exp continuation stack 0017FFFC -> 00180004");
}

TEST_F(ExpContinuation, StepThatReturnedToOurCallerEndsItAtOnce) {
    // Here 0017FFF8 + 8 is already kStackTop, so the continuation must not pop its own return
    // address again.
    dispatch_replace(gva::CrtExp2Step, [] { ret(4); });
    fld(1.0);
    const uint32_t top = cpu.x87_top;
    call(gva::x87_exp_continuation, 0x1E09C8);
    EXPECT_EQ(cpu.esp, kStackTop);
    EXPECT_EQ(cpu.x87_top, top);
}
