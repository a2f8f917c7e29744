/*
 * Starts and stops the USB emulation around a test, fills rumble blocks and runs a thread that
 * owns the dispatch gate. Switches are set before the emulation starts and dropped after it stops.
 * Pausing the gate thread leaves interrupts pending.
 */
#include "tests/support/switches.h"
#include "tests/title/console/usb/usb_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>

#include "host/core/crash_report.h"
#include "host/core/translated.h"
#include "host/devices/ohci.h"
#include "host/kernel/irql.h"
#include "tests/kernel/threads_test_support.h"
#include "tests/support/guest_calls.h"
#include "title/console/usb/usb_state.h"
#include "tests/support/wait_until.h"

void usb_bring_up() {
    switch_set("ZUZAZE_USB", "1");
    switch_set("ZUZAZE_DISPATCH_GATE", "1");
    switch_unset("ZUZAZE_KEYBOARD");
    layout_on_this_thread();
    crash_handlers_install();
    usb_init();
    ASSERT_TRUE(usb_trap_window(kOhciBase[0]));
}

void usb_bring_down() {
    guest::usb::library_reset();
    usb_shutdown();
    interrupt_vectors_clear();
    // Includes switches single tests set, which the controller thread may read until the shutdown
    // above.
    for (const char* name : {"ZUZAZE_USB", "ZUZAZE_DISPATCH_GATE", "ZUZAZE_USB_PADS", "ZUZAZE_USB_NDP", "TALVERO_TRACE_BOOT"})
        switch_unset(name);
}

void feedback_block(GuestVa block, uint16_t motor0, uint16_t motor1) {
    for (uint32_t i = 0; i < 72; i += 4) store32(block + i, 0);
    // Neither 997 nor 0, so a block the library left untouched can be told apart.
    store32(block, 0x5A5A5A5A);
    store16(block + 66, motor0);
    store16(block + 68, motor1);
}

// The flags are declared before thread_, so they are initialised before the lambda reads them.
GateHolder::GateHolder()
    : thread_([this] {
          layout_on_this_thread();
          gate_enter();
          holding_ = true;
          while (!stop_) {
              if (run_ && (irq_pending_mask() & (1u << kIrqOhci))) {
                  irq_safe_point();
                  deliveries_.fetch_add(1);
              }
              std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
          gate_leave();
      }) {
    wait_until([this] { return holding_.load(); }, kEventLimit, "the gate holder entering the dispatch gate", wait_yield);
}

GateHolder::~GateHolder() {
    // Must precede the join, since the loop ends only on this flag.
    stop_ = true;
    thread_.join();
}
