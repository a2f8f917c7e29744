// The title's description as the program hands it to the host, and the kernel's connections.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/connect.h"
#include "host/core/dispatch.h"
#include "host/core/fibers.h"
#include "host/core/icall.h"
#include "host/core/title_hooks.h"
#include "host/core/translated.h"
#include "host/gpu/pb_poller.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_data.h"
#include "host/kernel/kernel_hooks.h"
#include "tests/support/fresh_process.h"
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

// The kernel writes the first tick count when it lays out its data area; the push-buffer poller
// moves it from then on. Told the address before that first tick, the poller's count would be
// overwritten by the kernel's, which may come from a clock behind the poller's: the count the
// title reads would step back.
TEST(BootKernelConnect, TheTickCountNeverStepsBackAcrossTheHandover) {
    if (!in_process_of_its_own()) return;  // the kernel's hooks stay connected for the process
    test_guest_window();
    pb_poller_reset();
    kernel_data_set_toolkit_base(kDefaultToolkitBase);
    const GuestVa tick = kernel_data_base() + kKernelDataTickCount;
    store32(tick, 0);
    g_kernel_host.tick_ms = [] { return 1u; };  // a kernel clock far behind the poller's
    boot_kernel_connect();
    std::vector<uint32_t> seen;
    pb_poller_round();
    seen.push_back(load32(tick));
    kernel_data_exports_init();
    seen.push_back(load32(tick));
    pb_poller_round();
    seen.push_back(load32(tick));
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()))
        << "before the data area, after it, after the next poller round: " << seen[0] << ", " << seen[1] << ", "
        << seen[2];
    EXPECT_EQ(seen[1], 1u) << "the kernel's first tick";
    EXPECT_GT(seen[2], 1u) << "the poller moves the count once it is handed over";
}
