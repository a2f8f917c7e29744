// The graphics library's two addresses that hold no routine.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/core/translated.h"
#include "tests/support/switches.h"
#include "tests/support/guest_window.h"

GUEST_EXTERN(unresolved_call_stub_1F7AB2, 0x1F7AB2)
GUEST_EXTERN(unresolved_call_stub_1F7ABE, 0x1F7ABE)

namespace {

// SetUp puts esp here, so a stub that pops just its return address must bring esp back to exactly
// this value.
constexpr GuestVa kStackTop = 0x00180000;
constexpr GuestVa kReturnVa = 0x00123450;

class GfxUnresolved : public ::testing::Test {
protected:
    void SetUp() override {
        test_guest_window();
        guest_cpu_reset();
        cpu.esp = kStackTop;
    }
};

// Restarts the search one character after each hit, so overlapping matches would count too.
int count_of(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(GfxUnresolved, StubsPopTheReturnAddressAndLogOncePerStub) {
    switch_set("ZUZAZE_STUB_LOG", "1");
    ::testing::internal::CaptureStderr();
    // Three calls to one stub must yield a single log line, while eax keeps 0xABCD and esp returns
    // to its start each time. The other stub is then called once, and its own line shows that the
    // limit applies per stub.
    for (int i = 0; i < 3; ++i) {
        cpu.eax = 0xABCD;
        call(gva::unresolved_call_stub_1F7AB2, kReturnVa);
        EXPECT_EQ(cpu.eax, 0xABCDu);
        EXPECT_EQ(cpu.esp, kStackTop);
    }
    call(gva::unresolved_call_stub_1F7ABE, kReturnVa);
    std::string err = ::testing::internal::GetCapturedStderr();
    char line[128];
    // The expected esp is the value on entry, after the return address was pushed: 0x00180000 - 4
    // = 0x0017FFFC.
    std::snprintf(line, sizeof line, "[STUB] unresolved 0x001F7AB2 reached, return 0x%08X esp 0x%08X\n", kReturnVa,
                  kStackTop - 4);
    EXPECT_EQ(count_of(err, line), 1) << err;
    EXPECT_EQ(count_of(err, "[STUB] unresolved 0x001F7ABE"), 1) << err;
}

TEST_F(GfxUnresolved, SilentWhenTheSwitchIsZero) {
    switch_set("ZUZAZE_STUB_LOG", "0");
    ::testing::internal::CaptureStderr();
    call(gva::unresolved_call_stub_1F7AB2, kReturnVa);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(cpu.esp, kStackTop);
}
