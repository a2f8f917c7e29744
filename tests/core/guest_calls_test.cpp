// The call helpers' check of the calling convention: a routine keeps ebx, esi, edi and ebp for
// its caller and leaves esp where its convention puts it, and a failure names the routine and
// the register.
#include "tests/support/guest_calls.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "host/core/translated.h"
#include "tests/support/guest_window.h"

namespace {
constexpr GuestVa kRoutine = 0x070040;

class GuestCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        cpu.esp = 0x00180000;
        cpu.ebx = 0x11, cpu.esi = 0x22, cpu.edi = 0x33, cpu.ebp = 0x44;
    }
    void TearDown() override { dispatch_replace(kRoutine, nullptr); }
    ScopedPlainGuestWindow window_;
};

TEST_F(GuestCallsTest, NamesTheRoutineAndEachRegisterItDidNotKeep) {
    struct Case {
        const char* what;
        void (*routine)();
        const char* message;
    };
    const Case cases[] = {
        {"ebx", [] { cpu.ebx = 0, ret(); }, "0x70040 did not keep ebx"},
        {"esi", [] { cpu.esi += 4, ret(); }, "0x70040 did not keep esi"},
        {"edi", [] { cpu.edi = cpu.esp, ret(); }, "0x70040 did not keep edi"},
        {"ebp", [] { cpu.ebp = 0, ret(); }, "0x70040 did not keep ebp"},
        {"esp", [] { ret(4); }, "stack not balanced by the routine at 0x70040"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dispatch_replace(kRoutine, c.routine);
        EXPECT_NONFATAL_FAILURE(call_guest(kRoutine, {1}), c.message);
    }
}

// A routine that saves and restores the four and changes only eax, ecx and edx passes, cdecl or
// removing its own arguments.
TEST_F(GuestCallsTest, PassesARoutineThatKeepsTheFour) {
    dispatch_replace(kRoutine, [] {
        push32(cpu.esi), cpu.esi = 0, cpu.eax = cpu.ecx = cpu.edx = 0x99, cpu.esi = pop32(), ret();
    });
    EXPECT_EQ(call_guest(kRoutine, {1, 2}), 0x99u);
    dispatch_replace(kRoutine, [] { cpu.eax = stack_arg32(1), ret(8); });
    EXPECT_EQ(call_guest_stdcall(kRoutine, {1, 2}), 2u);
    EXPECT_EQ(cpu.esp, 0x00180000u);
    EXPECT_EQ(cpu.ebx + cpu.esi + cpu.edi + cpu.ebp, 0xAAu);
}
}  // namespace
