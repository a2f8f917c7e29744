// State every test of the device programs starts from, whatever ran before it.
#include <gtest/gtest.h>

#include "host/devices/key_state.h"
#include "host/devices/usb_pad.h"
#include "host/kernel/irql.h"
#include "tests/support/switches.h"

namespace {
// First, so that the pads below are powered on under the default switches.
const bool g_switches_cleared = switches_cleared_before_each_test();

// The keys a test held down, as the game window would on losing the focus, are let go before
// the next test, the interrupt routines a test connected are disconnected (a device of a later
// test never interrupts into a routine whose fake and data have gone), and the pads a test
// enumerated are as first plugged in.
bool keys_and_interrupts_cleared_before_each_test() {
    struct ReleaseKeys : testing::EmptyTestEventListener {
        void OnTestStart(const testing::TestInfo&) override {
            key_state_clear();
            interrupt_vectors_clear();
            usb_pads_power_on();
        }
    };
    testing::UnitTest::GetInstance()->listeners().Append(new ReleaseKeys);
    return true;
}
const bool g_keys_and_interrupts_cleared = keys_and_interrupts_cleared_before_each_test();
}  // namespace
