// The whole road of a pad with real threads and real faults: the test's USB host driver
// programs controller 0 through its trapped register page, the controller thread announces the
// pad, the driver enumerates it and polls its interrupt endpoint, and every completion reaches
// the driver's guest interrupt routine on vector 1 through the kernel's interrupt exports.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "host/core/crash_report.h"
#include "host/devices/ohci.h"
#include "host/devices/usb_pad.h"
#include "host/kernel/irql.h"
#include "host/platform/host_thread.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_fake.h"
#include "tests/support/switches.h"
#include "tests/kernel/threads_test_support.h"
#include "tests/support/usb_host_driver.h"
#include "tests/support/virtual_pad.h"
#include "tests/support/wait_until.h"

namespace {

constexpr GuestVa kInterruptObject = 0x00200000;

UsbHostDriver* g_driver = nullptr;
std::atomic<unsigned long> g_isr_thread{0};

void usb_isr_routine() {
    g_isr_thread = host_thread_id();
    g_driver->isr();
    cpu.eax = 1;     // claimed
    cpu.esp += 12;   // return address and the two arguments
}

// Layout, fault routing, the routine connected to vector 1, USB started.
void bring_up(UsbHostDriver& driver) {
    switch_set("ZUZAZE_USB", "1");
    switch_set("ZUZAZE_DISPATCH_GATE", "1");
    switch_unset("ZUZAZE_KEYBOARD");
    layout_on_this_thread();
    crash_handlers_install();
    g_driver = &driver;
    dispatch_replace(kTestRoutine0, as_fake<usb_isr_routine>);
    ke_initialize_interrupt(kInterruptObject, kTestRoutine0, 0, 1, 0, 0, 0);
    ASSERT_EQ(ke_connect_interrupt(kInterruptObject), 1u);
    usb_init();
    ASSERT_TRUE(usb_trap_window(0xFED00000));
    ASSERT_TRUE(driver.allocate());
}

int16_t axis(const uint8_t* r, int offset) { return static_cast<int16_t>(r[offset] | r[offset + 1] << 8); }

// Enumeration as the console library does it, then reports and rumble.
void drive_the_pad(UsbHostDriver& driver, VirtualPad& pad) {
    driver.start();
    int port = driver.wait_for_device();
    ASSERT_EQ(port, 2);  // four ports: the pad arrives on port 3
    driver.reset_port(port);
    EXPECT_TRUE(driver.reg(kHcRhPortStatus1 + 4 * port) & kPortPES);

    uint32_t cc = 0;
    const uint8_t set_address[8] = {0x00, 0x05, 0x01, 0, 0, 0, 0, 0};
    ASSERT_EQ(driver.control(set_address, nullptr, 0, &cc), 0) << cc;
    driver.set_function_address(1);
    EXPECT_EQ(usb_pad_address(0), 1);

    uint8_t desc[255];
    const uint8_t get_device[8] = {0x80, 0x06, 0x00, 0x01, 0, 0, 64, 0};
    ASSERT_EQ(driver.control(get_device, desc, 64, &cc), 18) << cc;
    EXPECT_EQ(std::memcmp(desc, kPadDeviceDescriptor, 18), 0);
    const uint8_t get_config[8] = {0x80, 0x06, 0x00, 0x02, 0, 0, 255, 0};
    ASSERT_EQ(driver.control(get_config, desc, 255, &cc), 32) << cc;
    EXPECT_EQ(std::memcmp(desc, kPadConfigDescriptor, 32), 0);
    const uint8_t set_config[8] = {0x00, 0x09, 0x01, 0, 0, 0, 0, 0};
    ASSERT_EQ(driver.control(set_config, nullptr, 0, &cc), 0) << cc;
    EXPECT_TRUE(usb_pad_configured(0));

    uint8_t report[20];
    ASSERT_EQ(driver.interrupt_in(report, 20, &cc), 20) << cc;
    EXPECT_EQ(report[1], 20);
    EXPECT_EQ(axis(report, 12), 0);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 12345);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -20000);  // SDL down is negative up
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    ASSERT_EQ(driver.interrupt_in(report, 20, &cc), 20) << cc;
    EXPECT_EQ(axis(report, 12), 12345);
    EXPECT_EQ(axis(report, 14), 20000);
    EXPECT_EQ(report[4], 255);

    const uint8_t rumble[6] = {0, 6, 0x00, 0x80, 0xFF, 0xFF};
    ASSERT_EQ(driver.interrupt_out(rumble, 6, &cc), 6) << cc;
    EXPECT_EQ(pad.rumble_left(), 0x8000);
    EXPECT_EQ(pad.rumble_right(), 0xFFFF);

    // The routine's acknowledgement of WDH (a store to the trapped page) emptied both done heads.
    EXPECT_TRUE(eventually([&] {
        return driver.done_head() == 0 && ohci_controller(0).get(kHcDoneHead) == 0;
    }));
}

// The emulation a test started ends with it: the controller thread has left before the routine is
// disconnected and the pad and the driver's pages go, so no interrupt of it reaches a later test.
class OhciRoad : public testing::Test {
protected:
    void TearDown() override {
        usb_shutdown();
        ke_disconnect_interrupt(kInterruptObject);
        g_driver = nullptr;
        g_isr_thread = 0;
    }
    VirtualPad pad_;
    UsbHostDriver driver_;
};

TEST_F(OhciRoad, PadEnumeratedAndPolledThroughTrappedRegisters) {
    VirtualPad& pad = pad_;
    ASSERT_TRUE(pad.attach());
    UsbHostDriver& driver = driver_;
    log_capture_begin();
    bring_up(driver);
    drive_the_pad(driver, pad);
    std::string log = log_capture_end();
    EXPECT_NE(log.find("[usb]   OHCI: two controllers at 0xFED00000 and 0xFED08000, 4 ports each"), std::string::npos) << log;
    EXPECT_NE(log.find("; device arriving on port 3\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[usb] [OHCI0] raised "), std::string::npos) << log;
    EXPECT_GT(driver.isr_runs(), 0);
    // No gate holder: the controller thread took the gate and ran the routine itself.
    EXPECT_NE(g_isr_thread.load(), host_thread_id());
    EXPECT_EQ(log.find("[CRASH]"), std::string::npos) << log;
}

TEST_F(OhciRoad, RoutineRunsOnTheGateHolderAtItsSafePoint) {
    VirtualPad& pad = pad_;
    ASSERT_TRUE(pad.attach());
    UsbHostDriver& driver = driver_;
    bring_up(driver);
    std::atomic<bool> stop{false}, holding{false};
    std::atomic<unsigned long> holder_id{0};
    std::atomic<int> safe_points{0};
    std::thread holder([&] {
        layout_on_this_thread();
        holder_id = host_thread_id();
        gate_enter();
        holding = true;
        while (!stop) {
            if (irq_pending_mask() & (1u << kIrqOhci)) {
                irq_safe_point();
                safe_points.fetch_add(1);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        gate_leave();
    });
    wait_until([&] { return holding.load(); }, kEventLimit, "the gate holder entering the dispatch gate", wait_yield);
    drive_the_pad(driver, pad);
    stop = true;
    holder.join();
    EXPECT_GT(safe_points.load(), 0);
    EXPECT_EQ(g_isr_thread.load(), holder_id.load());
}

}  // namespace
