// Randomised guest memory for the list walk (fixed seed): EDs and TDs with mutated words,
// lengths and pointers into every window of the guest address space. The walk must end at its
// limits, never crash (the run under SANITIZE=1 also checks the host side), and never write
// outside guest RAM and the contiguous window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "host/core/guest_memory.h"
#include "host/core/memory_layout.h"
#include "host/devices/ohci_dma.h"
#include "host/devices/ohci_thread.h"
#include "tests/support/switches.h"
#include "tests/support/guest_layout.h"
#include "tests/support/usb_host_driver.h"

namespace {

TEST(OhciBadMemory, RandomDescriptorsNeverEscapeGuestMemory) {
    switch_unset("ZUZAZE_KEYBOARD");
    const GuestMemory& m = test_guest_layout();
    ohci_configure();
    usb_config().pads_connected = 4;
    UsbHostDriver driver;
    ASSERT_TRUE(driver.allocate());
    constexpr uint32_t kArenaSize = 0x2000;
    GuestVa arena = driver.alloc(kArenaSize, 0x1000);
    ASSERT_NE(arena, 0u);
    const uint32_t arena_dev = UsbHostDriver::device_address(arena);

    // Words that must not change: the first page of the NV2A aperture and the flash.
    std::vector<uint8_t> nv2a(m.nv2a, m.nv2a + 4096), flash(m.flash, m.flash + 4096);

    std::mt19937 rng(4242);
    const uint32_t ram = guest_ram_size;
    const uint32_t edges[] = {0,          4,          0x0000FFF0, ram - 16, ram - 4,  ram - 1,    ram,
                              ram + 12,   0x03FFFFF0, 0x03FFFFFC, 0x04000000, 0x7FFFFFF0, 0x80000000, 0x83FFFFF0,
                              0x83FFFFFC, 0x84000000, 0xF0000000, 0xFD000000, 0xFE800000, 0xFED00000, 0xFF000000,
                              0xFFFFFFF0, 0xFFFFFFFC, 0xFFFFFFFF};
    auto pointer = [&]() -> uint32_t {
        switch (rng() % 4) {
        case 0: return arena_dev + (rng() % (kArenaSize / 16)) * 16;  // another descriptor
        case 1: return edges[rng() % std::size(edges)] + (rng() % 3) * 4;
        case 2: return arena_dev + rng() % kArenaSize;                // unaligned inside
        default: return static_cast<uint32_t>(rng());
        }
    };
    OhciController& c = ohci_controller(0);
    for (int round = 0; round < 3000; ++round) {
        for (uint32_t off = 0; off < kArenaSize; off += 4) {
            uint32_t w;
            switch (rng() % 5) {
            case 0: w = pointer(); break;
            case 1: w = static_cast<uint32_t>(rng()); break;
            case 2: w = (rng() % 4) << 19 | (rng() % 2) << 18; break;  // TD control words
            case 3: w = static_cast<uint32_t>(rng() % 5) | (rng() % 3) << 7 | (rng() % 2) << 14; break;  // ED info
            default: w = 0; break;
            }
            store32(arena + off, w);
        }
        uint32_t done = 0;
        uint32_t first = rng() % 3 ? arena_dev + (rng() % (kArenaSize / 16)) * 16 : pointer();
        uint32_t retired = ohci_ed_list_walk(c, first, &done);
        ASSERT_LE(retired, 63u * 63u);
        // The periodic walk from an HCCA somewhere in the arena (or anywhere).
        c.set(kHcHCCA, rng() % 2 ? arena_dev + (rng() % 8) * 256 : pointer());
        ohci_periodic_walk(c, &done);
    }
    EXPECT_EQ(std::memcmp(nv2a.data(), m.nv2a, 4096), 0);
    EXPECT_EQ(std::memcmp(flash.data(), m.flash, 4096), 0);
}

}  // namespace
