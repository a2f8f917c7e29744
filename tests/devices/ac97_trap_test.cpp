#include "host/devices/ac97_trap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "host/core/guest_memory.h"
#include "host/platform/fault.h"
#include "tests/support/child_process.h"
#include "tests/support/guest_window.h"
#include "tests/support/log_capture.h"

namespace {

constexpr GuestVa kBusMaster = 0xFEC00000;

// The title's spin loop reads the byte afresh each time; so does this.
uint8_t reread(GuestVa va) { return *reinterpret_cast<volatile uint8_t*>(guest_ptr(va)); }

void reset_channels() {
    test_guest_window();
    fault_install();
    uint8_t* page = guest_ptr(kBusMaster);
    for (int ch = 0; ch < 8; ++ch) page[0x10B + 0x10 * ch] = 0x01;
    page[0x110] = 0x42;
    ac97_trap_arm(page);
    ac97_trap_arm(page);  // once per process: no second line
    std::printf("armed=%d\n", ac97_trap_armed());
    std::fflush(stdout);
    // The title sets the reset bit of channel 1 and spins until it clears.
    store8(kBusMaster + 0x11B, 0x03);
    std::printf("ch1=%02X ch0=%02X other=%02X\n", reread(kBusMaster + 0x11B), reread(kBusMaster + 0x10B),
                reread(kBusMaster + 0x110));
    // Another thread, and a dword write that covers a control byte.
    std::thread([] {
        fault_thread_init();
        store32(kBusMaster + 0x178, 0x02AABBCC);
    }).join();
    std::printf("ch7=%02X word=%08X\n", reread(kBusMaster + 0x17B), load32(kBusMaster + 0x178));
    std::fflush(stdout);
}

TEST(Ac97Trap, ChannelResetCompletesOnWrite) {
    ChildResult r = run_in_child(reset_channels);
    EXPECT_TRUE(r.exited(0)) << r.status;
    EXPECT_EQ(LogCapture::without_log_times(r.output),
              "INFO  [apu]   AC97: bus-master writes trapped at 0xFEC00000 (channel reset completes on write)\n"
              "armed=1\n"
              "ch1=01 ch0=01 other=42\n"
              "ch7=00 word=00AABBCC\n");
}

TEST(Ac97Trap, FailedArmingSaysSo) {
    ChildResult r = run_in_child([] {
        ac97_trap_arm(nullptr);
        std::printf("armed=%d\n", ac97_trap_armed());
    });
    EXPECT_EQ(LogCapture::without_log_times(r.output), "ERROR [apu] AC97: could not arm the bus-master write trap; a channel reset will spin\narmed=0\n");
}

}  // namespace
