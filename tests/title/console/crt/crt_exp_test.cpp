// The exponential's continuation, which the host replaces, including the path that ends the
// process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/connect.h"
#include "host/core/dispatch.h"
#include "host/core/translated.h"
#include "tests/support/guest_window.h"
#include "title/console/crt/crt_names.h"

namespace {

constexpr GuestVa kStackTop = 0x00180000;
constexpr GuestVa kFrame = 0x00170000;

class ExpContinuation : public ::testing::Test {
protected:
    // The tests replace the step, take the continuation out of the table and connect the title's
    // special targets; all of it goes back at the end, so later tests of the program find the
    // table and the targets as they were.
    void SetUp() override {
        saved_continuation_ = dispatch_lookup(gva::x87_exp_continuation);
        std::memcpy(saved_targets_, g_special_targets, sizeof saved_targets_);
        saved_target_count_ = g_special_target_count;
        test_guest_window();
        guest_cpu_reset();
        cpu.esp = kStackTop;
        set_ebp(kFrame);
        store8(kFrame - 0x9F, 0);
        saved_step_ = dispatch_replace(gva::CrtExp2Step, step_fake);
    }
    void TearDown() override {
        dispatch_replace(gva::CrtExp2Step, saved_step_);
        dispatch_replace(gva::x87_exp_continuation, saved_continuation_);
        std::memcpy(g_special_targets, saved_targets_, sizeof saved_targets_);
        g_special_target_count = saved_target_count_;
    }
    // Stands for the library's 2^x step: st(0) = 2^st(0) - 1 on the fractional part, the
    // integer part left in st(1).
    static void step_fake() {
        double x = st(0);
        double n = std::trunc(x);
        st(0) = n;
        fld(std::exp2(x - n) - 1);
        cpu.ecx |= step_sign;
        ret();
    }
    static inline uint32_t step_sign = 0;

private:
    GuestFn saved_step_ = nullptr, saved_continuation_ = nullptr;
    SpecialCallTarget saved_targets_[kSpecialTargetsMax] = {};
    uint32_t saved_target_count_ = 0;
};

}  // namespace

TEST_F(ExpContinuation, ComputesEToTheXThroughTheLibraryStep) {
    fld(2.0);
    cpu.ecx = 0xFFFF;
    cpu.edx = 0;
    title_connect();
    dispatch_replace(gva::x87_exp_continuation, nullptr);
    call_indirect(0x1E09CD, 0x1E09C8);  // reached as the description's special target
    EXPECT_EQ(load8(kFrame - 0x90), 0xFE);
    EXPECT_EQ(cpu.esp, kStackTop);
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
    const double frac = 1.5 * 1.4426950408889634 - 2.0;
    EXPECT_NEAR(st(0), -1 / std::exp2(frac), 1e-12);
    EXPECT_EQ(cpu.esp, kStackTop);
}

TEST_F(ExpContinuation, UnexpectedStackEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    dispatch_replace(gva::CrtExp2Step, [] { ret(8); });
    fld(1.0);
    EXPECT_EXIT(call(gva::x87_exp_continuation, 0x1E09C8), ::testing::ExitedWithCode(3),
                "\\[CRT\\] unexpected exp continuation stack 0017FFFC -> 00180004");
}

TEST_F(ExpContinuation, StepThatReturnedToOurCallerEndsItAtOnce) {
    dispatch_replace(gva::CrtExp2Step, [] { ret(4); });
    fld(1.0);
    const uint32_t top = cpu.x87_top;
    call(gva::x87_exp_continuation, 0x1E09C8);
    EXPECT_EQ(cpu.esp, kStackTop);
    EXPECT_EQ(cpu.x87_top, top);
}
