/*
 * Hooks the AC97 bus-master page to the generic page write trap: arming fills one file-wide trap
 * object with two callbacks, and the after-write one clears the reset bits in that object's page.
 */
#include "host/devices/ac97_trap.h"

#include <cstdio>

#include "host/core/cpu_context.h"
#include "host/core/guest_memory.h"
#include "host/platform/fault.h"
#include "host/platform/log.h"

namespace {

uint32_t* trap_step_flag() { return &cpu.trap_step_pending; }

void after_bus_master_write(PageWriteTrap& trap) {
    ac97_channel_resets_complete(trap.page.load(std::memory_order_relaxed));
}

PageWriteTrap g_ac97_trap;

}  // namespace

void ac97_channel_resets_complete(uint8_t* page) {
    // Control bytes lie 0x10 apart, so ch = 2 clears bit 1 of page[0x12B] and keeps its other
    // bits.
    for (int ch = 0; ch < 8; ++ch) page[0x10B + 0x10 * ch] &= static_cast<uint8_t>(~0x02);
}

void ac97_trap_arm(uint8_t* bus_master_page) {
    // A failed arming is not retried, as the static is initialized either way.
    static const bool once = [&] {
        // Both callbacks are set before arming, since a write may fault once the page is
        // protected.
        g_ac97_trap.step_flag = trap_step_flag;
        g_ac97_trap.after_write = after_bus_master_write;
        if (page_write_trap_arm(g_ac97_trap, bus_master_page)) {
            LOG_INFO(apu, "  AC97: bus-master writes trapped at 0x%08X (channel reset completes on write)",
                         static_cast<GuestVa>(bus_master_page - guest_memory_base));
        } else {
            LOG_ERROR(apu, "AC97: could not arm the bus-master write trap; a channel reset will spin");
        }
        return true;
    }();
    (void)once;
}

// The trap's page pointer doubles as the armed flag.
bool ac97_trap_armed() { return g_ac97_trap.page.load() != nullptr; }
