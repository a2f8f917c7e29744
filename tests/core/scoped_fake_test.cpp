// Fakes that put the previous routine back when they leave scope.
#include "tests/support/scoped_fake.h"

#include <gtest/gtest.h>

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
            EXPECT_NE(inner.previous(), &original);  // the outer fake's stand-in
            EXPECT_EQ(call_guest(kCallee, {}), 99u);
            EXPECT_EQ(inner.calls(), 1u);
        }
        EXPECT_EQ(call_guest(kCallee, {}), 12u);  // the outer fake again, with its state
        EXPECT_EQ(outer.calls(), 2u);
        EXPECT_EQ(outer.previous(), &original);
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
    EXPECT_EQ(later.previous(), &original) << "it passes calls on to the routine from before";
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
