// The title's description as the program hands it to the host.
#include <gtest/gtest.h>

#include <string>

#include "app/connect.h"
#include "host/core/dispatch.h"
#include "host/core/fibers.h"
#include "host/core/icall.h"
#include "host/core/title_hooks.h"
#include "host/core/translated.h"
#include "host/kernel/kernel_call.h"
#include "tests/support/guest_window.h"
#include "title/console/crt/crt_names.h"
#include "title/description/title_description.h"

TEST(TitleConnect, TheHostServesWhatTheDescriptionSays) {
    test_guest_window();
    guest_cpu_reset();
    EXPECT_EQ(special_call_target(0x1E09CD), nullptr);
    testing::internal::CaptureStderr();
    title_connect();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("NV2A fence mirror: device at 0x00201480, PUT +0x30 -> *(GET +0x34)"),
              std::string::npos);

    EXPECT_EQ(special_call_target(0x1E09CD), guest::x87_exp_continuation);
    EXPECT_EQ(special_call_target(0xCCFB8), special_return_zero);

    GuestVa table = 0;
    kernel_thunk_table_info(&table, nullptr);
    EXPECT_EQ(table, 0x36B7C0u) << "until the image names one";

    // The current fiber is found through the TLS index at the description's slot.
    cpu.fs_base = 0x4000;
    store32(0x4004, 0x5010);
    store32(0x3BDCF0, static_cast<uint32_t>(-4));
    store32(0x5000, 0x6000);
    EXPECT_EQ(guest_current_fiber_slot(), 0x6008u);

    // A hook whose routine is not installed names its own address.
    cpu.esp = 0x1F0000;
    testing::internal::CaptureStderr();
    call_wrapped(WrappedRoutine::SwitchToFiber);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("(guest 001D0139)"), std::string::npos);
}
