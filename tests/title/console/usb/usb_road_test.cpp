// The library over the USB emulation with real threads: the controller thread announces the
// pads, the library's interrupt routine enumerates them and polls their reports, and every
// state the title reads and every rumble it sends passes through the controller.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "host/core/title_hooks.h"
#include "host/core/translated.h"
#include "host/devices/ohci.h"
#include "host/kernel/irql.h"
#include "host/kernel/threads_hooks.h"
#include "tests/support/switches.h"
#include "tests/kernel/threads_test_support.h"
#include "tests/support/guest_calls.h"
#include "tests/support/virtual_pad.h"
#include "tests/title/console/usb/usb_fixture.h"
#include "title/console/usb/usb_names.h"
#include "title/console/usb/usb_state.h"
#include "title/flow/flow_names.h"
#include "title/input/input_names.h"
#include "title/input/pad_layout.h"
#include "tests/support/log_capture.h"
#include "tests/support/wait_until.h"

GUEST_EXTERN(hook_trace_pad_query, 0x22A1DB)

namespace {

constexpr GuestVa kPattern = 0x00210200;  // a vibration pattern of the test

// The title data the pad routines read: the stick conversion's constants and the table of the
// five vibration commands' handlers.
void title_pad_data() {
    guest_store<float>(0x23120C, 32768.0f);
    guest_store<double>(0x231200, 257.0);
    guest_store<double>(0x2311F8, 0.5);
    guest_store<float>(0x231208, 32768.0f);
    const GuestVa handlers[5] = {0x1C200, 0x1C215, 0x1C249, 0x1C295, 0x1C37D};
    for (uint32_t i = 0; i < 5; ++i) store32(0x1C3AD + 4 * i, handlers[i]);
}

struct State {
    uint32_t status, packet;
    uint16_t buttons;
    uint8_t analog[8];
    int16_t axes[4];
};

// Input reports the library has taken from the pad on a title port, changed or not.
uint32_t reports_taken(int port) {
    guest::usb::Library& lib = guest::usb::library();
    std::lock_guard<std::mutex> g(lib.lock);
    return lib.ports[port].reports;
}

State query(uint32_t handle) {
    State s{};
    s.status = call_guest_stdcall(gva::hook_trace_pad_query, {handle, kStateBuffer});
    s.packet = load32(kStateBuffer);
    s.buttons = load16(kStateBuffer + 4);
    for (uint32_t i = 0; i < 8; ++i) s.analog[i] = load8(kStateBuffer + 6 + i);
    for (uint32_t i = 0; i < 4; ++i) s.axes[i] = static_cast<int16_t>(load16(kStateBuffer + 14 + 2 * i));
    return s;
}

uint32_t device_mask() { return call_guest_stdcall(gva::UsbGetDeviceMask, {kUsbPadTypeRecord}); }
uint32_t open_port(uint32_t port) { return call_guest_stdcall(gva::UsbOpen, {kUsbPadTypeRecord, port, 0, 0}); }

// Sends the block and checks that its status reads 997 until the rumble has reached the pad,
// then success.
void feedback_reaches(VirtualPad& pad, uint32_t handle, GuestVa block, uint16_t left, uint16_t right) {
    ASSERT_EQ(call_guest_stdcall(gva::UsbSetFeedback, {handle, block}), 997u);
    wait_until([block] { return load32(block) != 997; }, kEventLimit, "the feedback block's status changing from 997");
    // The status changes only after the transfer, so the rumble is there already.
    EXPECT_EQ(pad.rumble_left(), left);
    EXPECT_EQ(pad.rumble_right(), right);
    EXPECT_EQ(load32(block), 0u);
}

using UsbLibRoad = UsbLibTest;

TEST_F(UsbLibRoad, StatesFollowThePadAndRumbleReachesIt) {
    VirtualPad pad;
    ASSERT_TRUE(pad.attach());
    switch_set("TALVERO_TRACE_BOOT", "1");
    title_hooks_reset();
    usb_bring_up();
    log_capture_begin();
    call_guest_stdcall(gva::UsbStartup, {0, 0});

    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(ohci_controller(c).get(kHcControl) & kHcfsMask, kHcfsOperational) << c;
        EXPECT_EQ(ohci_controller(c).get(kHcInterruptEnable), kIntMIE | kIntWDH | kIntRHSC) << c;
    }
    const GuestVa io = interrupt_object_for_vector(1);
    ASSERT_NE(io, 0u);
    EXPECT_EQ(load32(io), gva::UsbInterrupt);

    // The pad on root-hub port 3 is the title's port 0, configured when start-up returns.
    EXPECT_EQ(device_mask(), 0x1u);
    EXPECT_EQ(call_guest_stdcall(gva::UsbGetDeviceMask, {0x229178}), 0u);
    EXPECT_EQ(call_guest_stdcall(gva::UsbOpen, {0x229178, 0, 0, 0}), 0u);
    EXPECT_EQ(open_port(1), 0u);
    const uint32_t handle = open_port(0);
    ASSERT_NE(handle, 0u);
    store8(kCapsRecord, 0xEE);
    EXPECT_EQ(call_guest_stdcall(gva::UsbGetCapabilities, {handle, kCapsRecord}), 0u);
    EXPECT_EQ(load8(kCapsRecord), 2);

    const State idle = query(handle);
    EXPECT_EQ(idle.status, 0u);
    EXPECT_EQ(idle.buttons, 0);
    EXPECT_EQ(idle.axes[0], 0);

    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 12345);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -20000);  // SDL down is negative up
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTX, -3000);
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    pad.button(SDL_CONTROLLER_BUTTON_START, true);
    State moved{};
    ASSERT_TRUE(eventually([&] {
        moved = query(handle);
        return moved.axes[0] == 12345 && moved.buttons == 0x10 && moved.analog[7] == 255 && moved.analog[0] == 255;
    })) << moved.axes[0] << " " << moved.buttons;
    EXPECT_EQ(moved.status, 0u);
    EXPECT_EQ(moved.axes[1], 20000);
    EXPECT_EQ(moved.axes[2], -3000);
    EXPECT_GT(moved.packet, idle.packet);
    // Reports keep arriving; an unchanged one does not count as a new packet.
    const uint32_t taken = reports_taken(0);
    ASSERT_TRUE(wait_until([&] { return reports_taken(0) >= taken + 3; }, kEventLimit, "three more reports of pad 1"));
    EXPECT_EQ(query(handle).packet, moved.packet);

    // A second open of the same port is a second handle over the same pad; closing one leaves
    // the other working, and a closed handle leaves the buffer alone.
    const uint32_t again = open_port(0);
    ASSERT_NE(again, 0u);
    EXPECT_NE(again, handle);
    EXPECT_EQ(query(again).packet, moved.packet);
    call_guest_stdcall(gva::UsbClose, {handle});
    store32(kStateBuffer, 0xCCCCCCCC);
    EXPECT_EQ(call_guest_stdcall(gva::hook_trace_pad_query, {handle, kStateBuffer}), 1167u);
    EXPECT_EQ(load32(kStateBuffer), 0xCCCCCCCCu);
    EXPECT_EQ(call_guest_stdcall(gva::UsbGetCapabilities, {handle, kCapsRecord}), 1167u);
    EXPECT_EQ(call_guest_stdcall(gva::UsbSetFeedback, {handle, kFeedbackBlock}), 1167u);
    const State other = query(again);
    EXPECT_EQ(other.status, 0u);
    EXPECT_EQ(other.axes[0], 12345);

    feedback_block(kFeedbackBlock, 0x80 * 256, 0xFF * 256);
    feedback_reaches(pad, again, kFeedbackBlock, 0x8000, 0xFF00);

    const std::string log = log_capture_texts();
    EXPECT_NE(log.find("[PAD] status=00000000 packet="), std::string::npos) << log;
    EXPECT_NE(log.find(" buttons=0010 A=255\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("[CRASH]"), std::string::npos) << log;
    EXPECT_EQ(log.find("STALL"), std::string::npos) << log;
    // The trace switch goes with the fixture's bring-down, once the controller thread that reads
    // it has ended.
}

TEST_F(UsbLibRoad, FeedbackWhileAnotherThreadHoldsTheGate) {
    VirtualPad pad;
    ASSERT_TRUE(pad.attach());
    usb_bring_up();
    GateHolder holder;
    call_guest_stdcall(gva::UsbStartup, {0, 0});
    const uint32_t handle = open_port(0);
    ASSERT_NE(handle, 0u);

    // While the holder delivers nothing, the first block stays in flight: a second block is
    // refused without being touched or queued.
    holder.pause();
    feedback_block(kFeedbackBlock, 0x80 * 256, 0xFF * 256);
    feedback_block(kFeedbackBlock2, 0x1100, 0x2200);
    EXPECT_EQ(call_guest_stdcall(gva::UsbSetFeedback, {handle, kFeedbackBlock}), 997u);
    EXPECT_EQ(call_guest_stdcall(gva::UsbSetFeedback, {handle, kFeedbackBlock2}), 997u);
    EXPECT_EQ(load32(kFeedbackBlock), 997u);
    EXPECT_EQ(load32(kFeedbackBlock2), 0x5A5A5A5Au);
    holder.resume();
    ASSERT_TRUE(eventually([] { return load32(kFeedbackBlock) == 0; }));
    EXPECT_EQ(pad.rumble_left(), 0x8000);
    EXPECT_EQ(pad.rumble_right(), 0xFF00);
    EXPECT_EQ(load32(kFeedbackBlock2), 0x5A5A5A5Au);

    feedback_reaches(pad, handle, kFeedbackBlock2, 0x1100, 0x2200);
    EXPECT_GT(holder.deliveries(), 0);
}

// A title thread that holds the dispatch gate takes the controller's interrupts at its own
// kernel calls: start-up still returns with the pad configured.
TEST_F(UsbLibRoad, StartUpOnTheGateHolder) {
    usb_bring_up();
    kernel_threads_connect();
    gate_enter();
    call_guest_stdcall(gva::UsbStartup, {0, 0});
    EXPECT_EQ(device_mask(), 0x1u);
    gate_leave();
}

TEST_F(UsbLibRoad, PadArrivingLaterIsOneInsertion) {
    switch_set("ZUZAZE_USB_PADS", "2");
    usb_bring_up();
    call_guest_stdcall(gva::UsbStartup, {0, 0});
    EXPECT_EQ(device_mask(), 0x1u);
    // The pad of the start-up is reported first, once.
    EXPECT_NE(call_guest_stdcall(gva::UsbGetDeviceChanges, {kUsbPadTypeRecord, kMasks, kMasks + 4}), 0u);
    EXPECT_EQ(load32(kMasks), 0x1u);
    EXPECT_EQ(load32(kMasks + 4), 0u);

    int reports = 0;
    const auto until = std::chrono::steady_clock::now() + kEventLimit;
    while (std::chrono::steady_clock::now() < until && !(device_mask() & 2)) {
        store32(kMasks, 0xFFFFFFFF);
        store32(kMasks + 4, 0xFFFFFFFF);
        const uint32_t any = call_guest_stdcall(gva::UsbGetDeviceChanges, {kUsbPadTypeRecord, kMasks, kMasks + 4});
        EXPECT_EQ(load32(kMasks + 4), 0u);
        if (load32(kMasks) != 0) {
            ++reports;
            EXPECT_EQ(load32(kMasks), 0x2u);
            EXPECT_NE(any, 0u);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    call_guest_stdcall(gva::UsbGetDeviceChanges, {kUsbPadTypeRecord, kMasks, kMasks + 4});
    if (load32(kMasks)) ++reports;
    ASSERT_EQ(device_mask(), 0x3u) << "the second pad was not enumerated within " << kEventLimit.count() << " ms";
    EXPECT_EQ(reports, 1);
    const uint32_t second = open_port(1);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(query(second).status, 0u);
    // The pad count goes with the fixture's bring-down, once the controller thread has ended.
}

// The title's own pad code over the library: the pad plugged in before the host started is
// opened from the start-up mask and, as the console reports the devices it enumerates after
// boot, inserted at the first poll, which is what makes the title take its motors as
// available; the title's player rumble then reaches the controller.
TEST_F(UsbLibRoad, PadPresentAtBootIsInsertedAndRumbles) {
    VirtualPad pad;
    ASSERT_TRUE(pad.attach());
    usb_bring_up();
    title_pad_data();
    call_guest_v(gva::PadInit, {});
    EXPECT_EQ(load32(pad::record(0) + pad::kType), 9u);
    EXPECT_EQ(call_guest(gva::PadIsMotorAvailable, {0, 0}), 0u);
    call_guest_v(gva::PadUpdate, {});
    EXPECT_NE(load32(pad::device_block(0) + pad::kDevHandle), 0u);
    for (uint32_t motor = 0; motor < 2; ++motor) EXPECT_EQ(call_guest(gva::PadIsMotorAvailable, {0, motor}), 1u);
    for (uint32_t port = 1; port < 4; ++port) EXPECT_EQ(call_guest(gva::PadIsMotorAvailable, {port, 0}), 0u);

    // Level 200 on both motors, over and over.
    const uint8_t pattern[] = {2, 200, 1};
    for (uint32_t i = 0; i < sizeof pattern; ++i) store8(kPattern + i, pattern[i]);
    call_guest_v(gva::RumblePad, {0, kPattern, 7});
    EXPECT_TRUE(eventually([&] {
        call_guest_v(gva::PadUpdate, {});
        return pad.rumble_left() == 200 * 256 && pad.rumble_right() == 200 * 256;
    })) << pad.rumble_left() << " " << pad.rumble_right();
}

TEST_F(UsbLibRoad, UnpluggedPadIsOneRemoval) {
    usb_bring_up();
    call_guest_stdcall(gva::UsbStartup, {0, 0});
    const uint32_t handle = open_port(0);
    ASSERT_NE(handle, 0u);
    // The emulation never unplugs a pad: the test drops the connection of its root-hub port
    // (index 2) as the hub would and raises the root-hub change.
    ohci_controller(0).set(kHcRhPortStatus1 + 8, kPortPPS | kPortCSC);
    ohci_controller(0).set_bits(kHcInterruptStatus, kIntRHSC);
    ASSERT_TRUE(eventually([] { return device_mask() == 0; }));
    EXPECT_NE(call_guest_stdcall(gva::UsbGetDeviceChanges, {kUsbPadTypeRecord, kMasks, kMasks + 4}), 0u);
    EXPECT_EQ(load32(kMasks), 0u);
    EXPECT_EQ(load32(kMasks + 4), 0x1u);
    EXPECT_EQ(call_guest_stdcall(gva::UsbGetDeviceChanges, {kUsbPadTypeRecord, kMasks, kMasks + 4}), 0u);
    EXPECT_EQ(load32(kMasks + 4), 0u);
    EXPECT_EQ(query(handle).status, 1167u);
    EXPECT_EQ(call_guest_stdcall(gva::UsbSetFeedback, {handle, kFeedbackBlock}), 1167u);
    EXPECT_EQ(open_port(0), 0u);
}

TEST_F(UsbLibRoad, FewerPortsNumberPadsFromPortOne) {
    switch_set("ZUZAZE_USB_NDP", "2");
    usb_bring_up();
    call_guest_stdcall(gva::UsbStartup, {0, 0});
    EXPECT_EQ(device_mask(), 0x1u);
    // The port count goes with the fixture's bring-down, once the controller thread has ended.
}

}  // namespace
