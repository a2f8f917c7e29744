// Fakes that put the previous routine back when they leave scope.
#include "tests/support/scoped_fake.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "host/core/translated.h"
#include "tests/support/guest_calls.h"
#include "tests/support/guest_window.h"

namespace {
constexpr GuestVa kCallee = 0x070000, kLibrary = 0xFE100100;
void original() {
    cpu.eax = 1;
    ret();
}
}  // namespace

TEST(ScopedFake, RestoresThePreviousRoutineInReverseOrderAndCountsCalls) {
    test_guest_window();
    cpu.esp = 0x00180000;
    dispatch_replace(kCallee, original);
    {
        int state = 10;
        ScopedFake outer(kCallee, [&] { cpu.eax = ++state, ret(); });
        EXPECT_EQ(call_guest(kCallee, {}), 11u);
        {
            ScopedFake inner(kCallee, [] { cpu.eax = 99, ret(); });
            EXPECT_NE(inner.routine_before(), &original);  // the outer fake's stand-in
            EXPECT_EQ(call_guest(kCallee, {}), 99u);
            EXPECT_EQ(inner.calls(), 1u);
        }
        EXPECT_EQ(call_guest(kCallee, {}), 12u);  // the outer fake again, with its state
        EXPECT_EQ(outer.calls(), 2u);
        EXPECT_EQ(outer.routine_before(), &original);
    }
    EXPECT_EQ(dispatch_lookup(kCallee), &original);
    EXPECT_EQ(call_guest(kCallee, {}), 1u);
}

// A vector of fakes ends first to last: the earlier fake at an address goes while the later one
// still stands over it, and the routine from before both comes back once both are gone.
TEST(ScopedFake, FakesAtOneAddressEndedInTheirOrderPutTheRoutineBack) {
    ScopedPlainGuestWindow window;
    cpu.esp = 0x00180000;
    dispatch_replace(kCallee, original);
    auto fakes = std::make_unique<std::vector<std::unique_ptr<ScopedFake>>>();
    fakes->push_back(std::make_unique<ScopedFake>(kCallee, [] { cpu.eax = 2, ret(); }));
    fakes->push_back(std::make_unique<ScopedFake>(kCallee, [] { cpu.eax = 3, ret(); }));
    ScopedFake& later = *fakes->back();
    fakes->front().reset();
    EXPECT_EQ(call_guest(kCallee, {}), 3u) << "the later fake still stands";
    EXPECT_EQ(later.routine_before(), &original) << "it passes calls on to the routine from before";
    fakes.reset();
    EXPECT_EQ(dispatch_lookup(kCallee), &original);
    EXPECT_EQ(call_guest(kCallee, {}), 1u);
    dispatch_replace(kCallee, nullptr);
}

TEST(ScopedFake, StandsInTheSyntheticRangeAndPassesCallsOn) {
    test_guest_window();
    cpu.esp = 0x00180000;
    {
        ScopedFake library(kLibrary, [] { cpu.eax = stack_arg32(0) * 2, ret(); });
        ScopedFake wrapper(kLibrary, [&] {
            wrapper.previous()();  // the library fake answers; the wrapper adds one
            cpu.eax += 1;
        });
        EXPECT_EQ(call_guest(kLibrary, {20}), 41u);
        EXPECT_EQ(library.calls(), 1u);
    }
    EXPECT_EQ(dispatch_lookup(kLibrary), nullptr);
}

// A fake answers only in the registers it sets: the rest come back as the loud pattern, as a
// real callee may leave them; the registers it reads as inputs hold their values while it runs.
TEST(ScopedFake, LeavesTheRegistersItDoesNotAnswerInLoud) {
    ScopedPlainGuestWindow window;
    cpu.esp = 0x00180000;
    struct Case {
        const char* what;
        void (*fake)();
        uint32_t eax, ecx, edx;
    };
    constexpr uint32_t L = kLoudRegister;
    const Case cases[] = {
        {"answers nothing", [] { ret(); }, L, L, L},
        {"answers in eax", [] { cpu.eax = 7, ret(); }, 7, L, L},
        {"answers in edx:eax", [] { cpu.eax = 5, cpu.edx = 6, ret(); }, 5, L, 6},
        {"answers its this in eax", [] { cpu.eax = cpu.ecx, ret(); }, 2, L, L},
        {"answers eax's entry value", [] { answer_eax(1), ret(); }, 1, L, L},
        {"answers ecx's and edx's entry values", [] { answer_ecx(2), answer_edx(3), ret(); }, L, 2, 3},
        {"sets eax back to its entry value unasked", [] { cpu.eax = 9, cpu.eax = 1, ret(); }, L, L, L},
    };
    for (const Case& c : cases) {
        ScopedFake fake(kCallee, c.fake);
        cpu.eax = 1, cpu.ecx = 2, cpu.edx = 3;
        const GuestFn fn = dispatch_lookup(kCallee);
        push32(kTestReturn);
        fn();
        EXPECT_EQ(cpu.eax, c.eax) << c.what;
        EXPECT_EQ(cpu.ecx, c.ecx) << c.what;
        EXPECT_EQ(cpu.edx, c.edx) << c.what;
    }
}

// A fake that hands the call to the routine from before keeps that routine's answer, also where
// it equals what the register held at entry (a routine answering the argument the caller loaded
// into eax to push), whether it passes the call on through previous() or pass_on.
TEST(ScopedFake, PassingTheCallOnKeepsTheAnswerOfTheRoutineFromBefore) {
    ScopedPlainGuestWindow window;
    cpu.esp = 0x00180000;
    dispatch_replace(kCallee, [] { cpu.eax = stack_arg32(0), ret(); });
    const GuestFn before = dispatch_lookup(kCallee);
    {
        ScopedFake through_previous(kCallee, [&] { through_previous.previous()(); });
        cpu.eax = 40;
        EXPECT_EQ(call_guest(kCallee, {40}), 40u);
    }
    {
        ScopedFake through_pass_on(kCallee, [before] { pass_on(before); });
        cpu.eax = 41;
        EXPECT_EQ(call_guest(kCallee, {41}), 41u);
    }
    dispatch_replace(kCallee, nullptr);
}

// After a fake the x87 registers just above the stack hold a loud NaN, as a callee's temporaries
// are gone; the stack itself, the caller's values and a float result, is as the fake left it.
TEST(ScopedFake, LeavesTheX87RegistersAboveTheStackLoud) {
    ScopedPlainGuestWindow window;
    cpu.esp = 0x00180000;
    auto loud = [](uint32_t phys) {
        uint64_t bits;
        std::memcpy(&bits, &cpu.x87_regs[phys & 7], 8);
        return bits == kLoudX87Bits;
    };
    struct Case {
        const char* what;
        void (*fake)();
        std::vector<double> stack;  // st(0) first: the caller's 3.0 and 1.0 and any result
    };
    const Case cases[] = {
        {"pushes a result", [] { fld(2.5), ret(); }, {2.5, 3.0, 1.0}},
        {"squares st(0) in place", [] { st(0) = st(0) * st(0), ret(); }, {9.0, 1.0}},
        {"pushes and pops temporaries", [] { fld(7.0), fld(8.0), cpu.x87_top = (cpu.x87_top + 2) & 7, ret(); }, {3.0, 1.0}},
    };
    for (const Case& c : cases) {
        ScopedFake fake(kCallee, c.fake);
        cpu.x87_top = 0;
        for (double& r : cpu.x87_regs) r = 3.0;
        fld(1.0), fld(3.0);
        push32(kTestReturn);
        dispatch_lookup(kCallee)();
        const uint32_t depth = static_cast<uint32_t>(c.stack.size());
        ASSERT_EQ(cpu.x87_top, (8 - depth) & 7) << c.what;
        for (uint32_t i = 0; i < depth; ++i) EXPECT_EQ(st(i), c.stack[i]) << c.what << ", st(" << i << ")";
        for (uint32_t i = 1; i <= 3; ++i) EXPECT_TRUE(loud(cpu.x87_top - i)) << c.what << ", " << i << " above the top";
        EXPECT_FALSE(loud(cpu.x87_top - 4)) << c.what;
    }
}
