// The controller thread's tick as a function of the controller's state, called by the test on
// its own thread (which then also runs the interrupt routine).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/devices/ohci_dma.h"
#include "host/devices/ohci_thread.h"
#include "host/devices/usb_pad.h"
#include "host/kernel/irql.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_fake.h"
#include "tests/support/switches.h"
#include "tests/kernel/threads_test_support.h"
#include "tests/support/usb_host_driver.h"
#include "tests/support/virtual_pad.h"

namespace {

constexpr GuestVa kInterruptObject = 0x00200000;

std::atomic<int> g_isr_runs{0};
bool g_isr_acknowledges = true;

void isr_routine() {
    g_isr_runs.fetch_add(1);
    OhciController& c = ohci_controller(0);
    if (g_isr_acknowledges) ohci_reg_write(c, kHcInterruptStatus, c.get(kHcInterruptStatus), 4);
    cpu.eax = 1;
    cpu.esp += 12;
}

class OhciTick : public testing::Test {
protected:
    void SetUp() override {
        g_isr_runs = 0;
        g_isr_acknowledges = true;
        switch_unset("ZUZAZE_KEYBOARD");
        layout_on_this_thread();
        dispatch_replace(kTestRoutine0, as_fake<isr_routine>);
        ke_initialize_interrupt(kInterruptObject, kTestRoutine0, 0, 1, 0, 0, 0);
        ASSERT_EQ(ke_connect_interrupt(kInterruptObject), 1u);
    }
    void TearDown() override {
        ke_disconnect_interrupt(kInterruptObject);
        kf_lower_irql(0);  // a test that raised it and stopped early
    }
    // Controller 0 configured from the environment, HCCA in place, operational with the given
    // interrupt enables.
    OhciController& controller(uint32_t enable, uint32_t control = kHcfsOperational | kCtlPLE | kCtlCLE) {
        ohci_configure();
        EXPECT_TRUE(driver_.allocate());
        OhciController& c = ohci_controller(0);
        c.set(kHcHCCA, UsbHostDriver::device_address(driver_.hcca()));
        c.set(kHcControlHeadED, UsbHostDriver::device_address(driver_.control_ed().va));
        c.set(kHcInterruptEnable, enable);
        c.set(kHcControl, control);
        return c;
    }
    std::string ticks(int n) {
        log_capture_begin();
        for (int i = 0; i < n; ++i) ohci_tick(state_);
        return log_capture_end();
    }
    // The title's side of a configured pad: address 1, configuration 1, the port's change seen.
    void configure_pad(OhciController& c, uint32_t port) {
        uint8_t none[1];
        ASSERT_EQ(usb_pad_control_request(0, UsbSetup{0, 5, 1, 0, 0}, none, 0), 0);
        ASSERT_EQ(usb_pad_control_request(0, UsbSetup{0, 9, 1, 0, 0}, none, 0), 0);
        ohci_reg_write(c, kHcRhPortStatus1 + 4 * port, kPortCSC, 4);
    }
    UsbHostDriver driver_;
    OhciThreadState state_;
};

constexpr uint32_t kPadPort = 2;  // four ports: the first pad sits on port 3
constexpr uint32_t kPadPortStatus = kHcRhPortStatus1 + 4 * kPadPort;

TEST_F(OhciTick, NothingHappensWithoutMie) {
    OhciController& c = controller(kIntRHSC | kIntSF);
    ticks(10);
    EXPECT_EQ(load32(driver_.hcca() + 0x80), 0u);
    EXPECT_EQ(c.get(kHcFmNumber), 0u);
    EXPECT_EQ(c.get(kHcInterruptStatus), 0u);
    EXPECT_EQ(usb_config().pads_connected.load(), 0);
    EXPECT_EQ(g_isr_runs.load(), 0);
}

TEST_F(OhciTick, FirstPadOnPortThreeOfFour) {
    OhciController& c = controller(kIntMIE | kIntRHSC);
    std::string log = ticks(1);
    EXPECT_NE(log.find("INFO  [usb] [OHCI0] operational after 0 ms; device arriving on port 3\n"), std::string::npos) << log;
    EXPECT_EQ(c.get(kHcRhPortStatus1 + 8), kPortPPS | kPortCCS | kPortCSC);
    EXPECT_EQ(usb_config().pads_connected.load(), 1);
    EXPECT_EQ(g_isr_runs.load(), 1);  // RHSC delivered (and acknowledged)
    EXPECT_EQ(load32(driver_.hcca() + 0x80), 4u);
    ticks(2);
    EXPECT_EQ(load32(driver_.hcca() + 0x80), 12u);
}

TEST_F(OhciTick, PortSwitchBeyondThePortsTakesTheLast) {
    switch_set("ZUZAZE_USB_PORT", "7");
    OhciController& c = controller(kIntMIE | kIntRHSC);
    EXPECT_NE(ticks(1).find("device arriving on port 4\n"), std::string::npos);
    EXPECT_TRUE(c.get(kHcRhPortStatus1 + 12) & kPortCCS);
}

TEST_F(OhciTick, FewerThanFourPortsStartAtTheFirst) {
    switch_set("ZUZAZE_USB_NDP", "2");
    OhciController& c = controller(kIntMIE | kIntRHSC);
    EXPECT_NE(ticks(1).find("device arriving on port 1\n"), std::string::npos);
    EXPECT_TRUE(c.get(kHcRhPortStatus1) & kPortCCS);
}

TEST_F(OhciTick, ArrivalWaitsForRootHubInterrupts) {
    OhciController& c = controller(kIntMIE);
    ticks(5);
    EXPECT_EQ(usb_config().pads_connected.load(), 0);
    c.set_bits(kHcInterruptEnable, kIntRHSC);
    ticks(1);
    EXPECT_EQ(usb_config().pads_connected.load(), 1);
}

TEST_F(OhciTick, SecondPadArrives51TicksAfterTheFirstIsConfigured) {
    switch_set("ZUZAZE_USB_PADS", "2");
    OhciController& c = controller(kIntMIE | kIntRHSC);
    ticks(100);
    EXPECT_EQ(usb_config().pads_connected.load(), 1);  // the first is not configured yet
    uint8_t none[1];
    ASSERT_EQ(usb_pad_control_request(0, UsbSetup{0, 9, 1, 0, 0}, none, 0), 0);
    EXPECT_EQ(ticks(50).find("arriving"), std::string::npos);
    EXPECT_FALSE(c.get(kHcRhPortStatus1 + 12) & kPortCCS);
    EXPECT_EQ(ticks(1).find("INFO  [usb] [OHCI0] pad 2 arriving on port 4\n"), 0u);
    EXPECT_EQ(c.get(kHcRhPortStatus1 + 12), kPortPPS | kPortCCS | kPortCSC);
    EXPECT_EQ(usb_config().pads_connected.load(), 2);
    EXPECT_EQ(ticks(200).find("arriving"), std::string::npos);  // two of two
}

// Pulling the controller takes the pad off its port as a connect-status change the title's
// interrupt hears; the pad forgets its address, so nothing answers the old one, and the
// controller plugged in again arrives as a new device.
TEST_F(OhciTick, PulledControllerLeavesItsPortAndArrivesAgainWhenPluggedIn) {
    VirtualPad pad;
    ASSERT_TRUE(pad.attach()) << SDL_GetError();
    OhciController& c = controller(kIntMIE | kIntRHSC);
    ticks(1);
    configure_pad(c, kPadPort);
    ticks(20);
    EXPECT_EQ(c.get(kPadPortStatus), kPortPPS | kPortCCS);
    const int isr_runs = g_isr_runs.load();

    pad.detach();
    EXPECT_EQ(ticks(1).find("INFO  [usb] [OHCI0] pad 1 removed from port 3\n"), 0u);
    EXPECT_EQ(c.get(kPadPortStatus), kPortPPS | kPortCSC);
    EXPECT_EQ(g_isr_runs.load(), isr_runs + 1);  // RHSC delivered
    EXPECT_FALSE(usb_pad_attached(0));
    EXPECT_EQ(usb_pad_address(0), 0);
    EXPECT_FALSE(usb_pad_configured(0));
    ohci_reg_write(c, kPadPortStatus, kPortCSC, 4);
    // A SETUP for address 0 reaches no pad while the port is empty: it times out.
    GuestVa setup = driver_.alloc(8);
    GuestVa td = driver_.enqueue(driver_.control_ed(), {{0, setup, 8, false}})[0];
    EXPECT_EQ(ticks(20).find(" pad 1 "), std::string::npos);
    EXPECT_EQ(load32(td) >> 28, 5u);
    store32(driver_.control_ed().va + 8, load32(driver_.control_ed().va + 8) & ~1u);  // the halt
    EXPECT_FALSE(ohci_pad_control(0).setup_valid);
    EXPECT_EQ(c.get(kPadPortStatus), kPortPPS);

    ASSERT_TRUE(pad.attach()) << SDL_GetError();
    EXPECT_EQ(ticks(1).find("INFO  [usb] [OHCI0] pad 1 arriving on port 3\n"), 0u);
    EXPECT_EQ(c.get(kPadPortStatus), kPortPPS | kPortCCS | kPortCSC);
    EXPECT_TRUE(usb_pad_attached(0));
    EXPECT_EQ(ticks(20).find(" pad 1 "), std::string::npos);
}

// Pad 0 that the keyboard also feeds: pulling its controller is still a change of device (the
// keyboard's pad arrives in its place), and so is plugging one in again.
TEST_F(OhciTick, WithTheKeyboardOnTheKeyboardPadTakesThePulledControllersPlace) {
    switch_set("ZUZAZE_KEYBOARD", "1");
    VirtualPad pad;
    ASSERT_TRUE(pad.attach()) << SDL_GetError();
    OhciController& c = controller(kIntMIE | kIntRHSC);
    ticks(1);
    configure_pad(c, kPadPort);
    pad.detach();
    EXPECT_EQ(ticks(1).find("INFO  [usb] [OHCI0] pad 1 removed from port 3\n"), 0u);
    EXPECT_EQ(ticks(1).find("INFO  [usb] [OHCI0] pad 1 arriving on port 3\n"), 0u);
    EXPECT_EQ(c.get(kPadPortStatus), kPortPPS | kPortCCS | kPortCSC);
    configure_pad(c, kPadPort);
    ASSERT_TRUE(pad.attach()) << SDL_GetError();
    const std::string log = ticks(2);
    const size_t removed = log.find("INFO  [usb] [OHCI0] pad 1 removed from port 3\n");
    EXPECT_NE(removed, std::string::npos) << log;
    EXPECT_NE(log.find("INFO  [usb] [OHCI0] pad 1 arriving on port 3\n", removed), std::string::npos) << log;
}

// A pad announced with nothing behind it reports neutral; a controller turning up then feeds it
// where it is, and pulling that controller is what takes it off the port.
TEST_F(OhciTick, PadAnnouncedWithoutAControllerKeepsItsPortWhenOneTurnsUp) {
    OhciController& c = controller(kIntMIE | kIntRHSC);
    ticks(1);
    configure_pad(c, kPadPort);
    VirtualPad pad;
    ASSERT_TRUE(pad.attach()) << SDL_GetError();
    EXPECT_EQ(ticks(20).find(" pad 1 "), std::string::npos);
    EXPECT_EQ(c.get(kPadPortStatus), kPortPPS | kPortCCS);
    EXPECT_TRUE(usb_pad_configured(0));
    pad.detach();
    EXPECT_EQ(ticks(1).find("INFO  [usb] [OHCI0] pad 1 removed from port 3\n"), 0u);
}

TEST_F(OhciTick, NoListWorkWhileTheDoneQueueIsUnacknowledged) {
    g_isr_acknowledges = false;
    OhciController& c = controller(kIntMIE | kIntSF, kHcfsOperational | kCtlCLE);
    usb_config().pads_connected = 1;
    c.set(kHcInterruptStatus, kIntWDH);
    GuestVa setup = driver_.alloc(8);
    GuestVa td = driver_.enqueue(driver_.control_ed(), {{0, setup, 8, false}})[0];
    ticks(3);
    EXPECT_EQ(load32(td) >> 28, 0xFu);  // not touched
    EXPECT_EQ(load32(driver_.hcca() + 0x80), 12u);
    EXPECT_TRUE(c.get(kHcInterruptStatus) & kIntSF);
    c.clear_bits(kHcInterruptStatus, kIntWDH);
    ticks(1);
    EXPECT_EQ(load32(td) >> 28, 0u);
    EXPECT_EQ(load32(driver_.hcca() + 0x84), UsbHostDriver::device_address(td));
    EXPECT_EQ(c.get(kHcDoneHead), UsbHostDriver::device_address(td));
    EXPECT_TRUE(c.get(kHcInterruptStatus) & kIntWDH);
    EXPECT_EQ(load32(td + 8), 0u);  // end of the done queue
}

TEST_F(OhciTick, GuestIrqlHoldsTheInterruptOffFor500Ticks) {
    switch_set("ZUZAZE_DISPATCH_GATE", "0");
    OhciController& c = controller(kIntMIE | kIntRHSC);
    kf_raise_irql(2);
    std::string log = ticks(500);
    EXPECT_EQ(g_isr_runs.load(), 0);
    EXPECT_NE(log.find("INFO  [usb] [OHCI0] irq held off by guest IRQL (depth 1, status=0x40)\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("held off", log.find("held off") + 1), std::string::npos) << "once: " << log;
    log = ticks(1);
    EXPECT_EQ(log.find("INFO  [usb] [OHCI0] guest IRQL never dropped (depth 1); delivering anyway\n"), 0u) << log;
    EXPECT_EQ(g_isr_runs.load(), 1);
    EXPECT_EQ(c.get(kHcInterruptStatus) & kIntRHSC, 0u);
    kf_lower_irql(0);
}

TEST_F(OhciTick, UnacknowledgedStatusIsHeldUntilTheTitleAcknowledges) {
    g_isr_acknowledges = false;
    OhciController& c = controller(kIntMIE | kIntRHSC);
    ticks(201);
    EXPECT_EQ(g_isr_runs.load(), 201);
    std::string log = ticks(50);
    EXPECT_EQ(g_isr_runs.load(), 201);
    EXPECT_NE(log.find("INFO  [usb] [OHCI0] status 00000040 delivered 200 times with no acknowledgement"), std::string::npos)
        << log;
    // An acknowledgement of anything counts: delivery resumes.
    ohci_reg_write(c, kHcInterruptStatus, kIntSF, 4);
    ticks(1);
    EXPECT_EQ(g_isr_runs.load(), 202);
}

TEST_F(OhciTick, SlowStartStillGetsItsPads) {
    controller(kIntMIE | kIntRHSC, 0);
    for (int i = 0; i < 1500; ++i) ASSERT_EQ(ohci_tick(state_), kOhciTickMs) << i;
    log_capture_begin();
    EXPECT_EQ(ohci_tick(state_), kOhciSlowPollMs);
    EXPECT_EQ(ohci_tick(state_), kOhciSlowPollMs);
    std::string log = log_capture_end();
    EXPECT_EQ(log, "INFO  [usb] [OHCI0] not operational after 30020 ms; polling every 100 ms\n");
    ohci_controller(0).set(kHcControl, kHcfsOperational);
    EXPECT_NE(ticks(1).find("operational after 30020 ms; device arriving on port 3"), std::string::npos);
    EXPECT_EQ(ohci_tick(state_), kOhciTickMs);
}

}  // namespace
