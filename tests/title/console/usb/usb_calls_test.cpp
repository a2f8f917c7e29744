// The library's routines where no controller is served: a start with no pad, the wrong device
// type, and the memory-unit unmount.
#include <gtest/gtest.h>

#include <chrono>

#include "host/core/translated.h"
#include "tests/kernel/threads_test_support.h"
#include "tests/title/console/usb/usb_fixture.h"
#include "title/console/usb/usb_names.h"

namespace {

using UsbLibCalls = UsbLibTest;

TEST_F(UsbLibCalls, StartWithoutPadsGivesUpSoon) {
    layout_on_this_thread();  // no USB emulation: nothing ever arrives
    const auto t0 = std::chrono::steady_clock::now();
    call_guest_stdcall(gva::UsbStartup, {0, 0});
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
    EXPECT_EQ(call_guest_stdcall(gva::UsbGetDeviceMask, {kUsbPadTypeRecord}), 0u);
    store32(kMasks, 0xFFFFFFFF);
    store32(kMasks + 4, 0xFFFFFFFF);
    EXPECT_EQ(call_guest_stdcall(gva::UsbGetDeviceChanges, {kUsbPadTypeRecord, kMasks, kMasks + 4}), 0u);
    EXPECT_EQ(load32(kMasks), 0u);
    EXPECT_EQ(load32(kMasks + 4), 0u);
    EXPECT_EQ(call_guest_stdcall(gva::UsbOpen, {kUsbPadTypeRecord, 0, 0, 0}), 0u);
    EXPECT_EQ(call_guest_stdcall(gva::UsbGetCapabilities, {0, kCapsRecord}), 1167u);
}

TEST_F(UsbLibCalls, MemoryUnitUnmountSucceeds) {
    layout_on_this_thread();
    for (uint32_t port = 0; port < 4; ++port)
        for (uint32_t slot = 0; slot < 2; ++slot) EXPECT_EQ(call_guest_stdcall(gva::UsbMuUnmount, {port, slot}), 0u);
}

}  // namespace
