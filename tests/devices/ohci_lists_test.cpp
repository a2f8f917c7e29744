// List processing against descriptors in the contiguous window, one walk at a time on the
// test's thread (no controller thread).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/core/guest_memory.h"
#include "host/devices/ohci_dma.h"
#include "host/devices/usb_pad.h"
#include "tests/support/log_capture.h"
#include "tests/support/guest_layout.h"
#include "tests/support/usb_host_driver.h"
#include "tests/support/virtual_pad.h"

namespace {

using Td = UsbHostDriver::Td;

class OhciLists : public testing::Test {
protected:
    void SetUp() override {
        test_guest_layout();
        unsetenv("ZUZAZE_KEYBOARD");
        ohci_configure();
        usb_config().pads_connected = 1;
        ASSERT_TRUE(driver_.allocate());
    }
    // Walks the list of ed; returns the TDs retired.
    uint32_t walk(UsbHostDriver::Ed& ed) {
        uint32_t done = 0;
        return ohci_ed_list_walk(ohci_controller(0), UsbHostDriver::device_address(ed.va), &done);
    }
    static uint32_t cc(GuestVa td) { return load32(td) >> 28; }
    static uint32_t cbp(GuestVa td) { return load32(td + 4); }
    static void clear_halt(UsbHostDriver::Ed& ed) { store32(ed.va + 8, load32(ed.va + 8) & ~1u); }
    GuestVa setup_buffer(const uint8_t (&bytes)[8]) {
        GuestVa b = driver_.alloc(8);
        std::memcpy(guest_ptr(b), bytes, 8);
        return b;
    }
    UsbHostDriver driver_;
};

TEST_F(OhciLists, ShortSetupIsRetiredWithoutEffect) {
    const uint8_t get_device[8] = {0x80, 6, 0, 1, 0, 0, 64, 0};
    GuestVa b = setup_buffer(get_device);
    GuestVa td = driver_.enqueue(driver_.control_ed(), {{0, b, 7, false}})[0];
    EXPECT_EQ(walk(driver_.control_ed()), 1u);
    EXPECT_EQ(cc(td), 0u);
    EXPECT_EQ(cbp(td), UsbHostDriver::device_address(b));
    EXPECT_FALSE(ohci_pad_control(0).setup_valid);
}

TEST_F(OhciLists, ControlReadAnswersWhatItHas) {
    const uint8_t get_device[8] = {0x80, 6, 0, 1, 0, 0, 64, 0};
    GuestVa setup = setup_buffer(get_device), data = driver_.alloc(64);
    UsbHostDriver::Ed& ed = driver_.control_ed();
    auto tds = driver_.enqueue(ed, {{0, setup, 8, false}, {2, data, 64, false}});
    EXPECT_EQ(walk(ed), 2u);
    EXPECT_EQ(cc(tds[0]), 0u);
    EXPECT_EQ(cbp(tds[0]), 0u);
    EXPECT_EQ(cc(tds[1]), 9u);  // DataUnderrun: 18 of 64 bytes, rounding not allowed
    EXPECT_EQ(cbp(tds[1]), UsbHostDriver::device_address(data) + 18);
    EXPECT_EQ(std::memcmp(guest_ptr(data), kPadDeviceDescriptor, 18), 0);
    EXPECT_EQ(load32(ed.va + 8) & 1, 1u);  // a non-zero code halts the ED

    // The next IN of the same control read finds the answer used up.
    clear_halt(ed);
    GuestVa more = driver_.alloc(64);
    GuestVa second = driver_.enqueue(ed, {{2, more, 64, true}})[0];
    EXPECT_EQ(walk(ed), 1u);
    EXPECT_EQ(cc(second), 0u);  // rounding allowed
    EXPECT_EQ(cbp(second), UsbHostDriver::device_address(more));
}

TEST_F(OhciLists, RoundingAllowsAShortAnswer) {
    const uint8_t get_config[8] = {0x80, 6, 0, 2, 0, 0, 9, 0};
    GuestVa setup = setup_buffer(get_config), data = driver_.alloc(64);
    auto tds = driver_.enqueue(driver_.control_ed(), {{0, setup, 8, false}, {2, data, 64, true}});
    EXPECT_EQ(walk(driver_.control_ed()), 2u);
    EXPECT_EQ(cc(tds[1]), 0u);
    EXPECT_EQ(cbp(tds[1]), UsbHostDriver::device_address(data) + 9);
}

TEST_F(OhciLists, UnsupportedRequestStallsAndHalts) {
    const uint8_t get_string[8] = {0x80, 6, 1, 3, 0x09, 0x04, 255, 0};
    GuestVa setup = setup_buffer(get_string), data = driver_.alloc(255);
    UsbHostDriver::Ed& ed = driver_.control_ed();
    auto tds = driver_.enqueue(ed, {{0, setup, 8, false}, {2, data, 255, true}, {1, 0, 0, false}});
    log_capture_begin();
    EXPECT_EQ(walk(ed), 2u);
    std::string log = log_capture_end();
    EXPECT_EQ(cc(tds[1]), 4u);
    EXPECT_EQ(load32(ed.va + 8) & ~0xFu, UsbHostDriver::device_address(tds[2]));  // the status TD waits
    EXPECT_EQ(load32(ed.va + 8) & 1, 1u);
    EXPECT_NE(log.find("[usb] [OHCI0] STALL: unhandled control request 80 06 value 0301 index 0409 len 255\n"),
              std::string::npos)
        << log;
    EXPECT_FALSE(ohci_pad_control(0).setup_valid);
}

TEST_F(OhciLists, SkippedAndHaltedEdsKeepTheirTds) {
    UsbHostDriver::Ed& ed = driver_.interrupt_in_ed();
    GuestVa data = driver_.alloc(20);
    GuestVa td = driver_.enqueue(ed, {{2, data, 20, true}})[0];

    store32(ed.va, load32(ed.va) | 1u << 14);  // K: skip
    EXPECT_EQ(walk(ed), 0u);
    store32(ed.va, load32(ed.va) & ~(1u << 14));
    store32(ed.va + 8, load32(ed.va + 8) | 1);  // H: halted
    EXPECT_EQ(walk(ed), 0u);
    EXPECT_EQ(cc(td), 0xFu);

    clear_halt(ed);
    EXPECT_EQ(walk(ed), 1u);
    EXPECT_EQ(cbp(td), 0u);
    EXPECT_EQ(guest_ptr(data)[1], 20);
}

// A transfer to a function address that no plugged-in pad answers to times out as it does on
// the bus: DeviceNotResponding, nothing read or written, the ED halted, the next TD waiting.
TEST_F(OhciLists, TransfersToNoPadTimeOut) {
    const struct {
        const char* name;
        uint32_t dp;
        uint8_t address;  // in the ED
        bool unplugged;   // pad 0 (address 0) taken off its port
    } cases[] = {
        {"setup to address 5", 0, 5, false},  {"in to address 5", 2, 5, false},
        {"out to address 5", 1, 5, false},    {"setup to the unplugged pad", 0, 0, true},
        {"in from the unplugged pad", 2, 0, true}, {"out to the unplugged pad", 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        usb_pad_plug(0);
        if (c.unplugged) usb_pad_unplug(0);
        UsbHostDriver::Ed& ed = c.dp == 0 ? driver_.control_ed() : driver_.interrupt_in_ed();
        store32(ed.va, (load32(ed.va) & ~0x7Fu) | c.address);
        GuestVa data = driver_.alloc(20);
        std::memset(guest_ptr(data), 0xEE, 20);
        store8(data, 0);
        store8(data + 1, 6);
        const uint32_t length = c.dp == 0 ? 8 : c.dp == 1 ? 6 : 20;
        auto tds = driver_.enqueue(ed, {{c.dp, data, length, true}, {c.dp, data, length, true}});
        EXPECT_EQ(walk(ed), 1u);
        EXPECT_EQ(cc(tds[0]), 5u);
        EXPECT_EQ(cbp(tds[0]), UsbHostDriver::device_address(data));
        EXPECT_EQ(guest_ptr(data)[2], 0xEE);
        EXPECT_EQ(load32(ed.va + 8) & 1, 1u);
        EXPECT_EQ(load32(ed.va + 8) & ~0xFu, UsbHostDriver::device_address(tds[1]));
        EXPECT_FALSE(ohci_pad_control(0).setup_valid);
        // The title takes the ED back once it has dealt with the failure.
        clear_halt(ed);
        store32(ed.va + 8, load32(ed.va + 4));
        store32(ed.va, load32(ed.va) & ~0x7Fu);
    }
    usb_pad_plug(0);
}

TEST_F(OhciLists, WalksStopAtTheirLimits) {
    // 100 TDs on one ED: 63 in one walk.
    UsbHostDriver::Ed& ed = driver_.interrupt_in_ed();
    store32(ed.va + 12, 0);
    std::vector<Td> many(100, Td{2, driver_.alloc(20), 20, true});
    driver_.enqueue(ed, many);
    EXPECT_EQ(walk(ed), 63u);
    EXPECT_EQ(walk(ed), 37u);

    // An ED that loops back to itself: 63 visits, each finding nothing, then the walk ends.
    store32(ed.va + 12, UsbHostDriver::device_address(ed.va));
    EXPECT_EQ(walk(ed), 0u);

    // 64 EDs in a chain, each with one TD: the 64th is not reached.
    std::vector<UsbHostDriver::Ed> eds(64);
    for (size_t i = 0; i < eds.size(); ++i) {
        eds[i].va = driver_.alloc(16);
        eds[i].dummy = driver_.alloc(16);
        store32(eds[i].va + 0, 1u << 7);
        store32(eds[i].va + 4, UsbHostDriver::device_address(eds[i].dummy));
        store32(eds[i].va + 8, UsbHostDriver::device_address(eds[i].dummy));
        driver_.enqueue(eds[i], {{2, driver_.alloc(20), 20, true}});
        if (i) store32(eds[i - 1].va + 12, UsbHostDriver::device_address(eds[i].va));
    }
    EXPECT_EQ(walk(eds[0]), 63u);
    EXPECT_NE(load32(eds[63].va + 8), load32(eds[63].va + 4));
}

TEST_F(OhciLists, RumbleReportReachesTheHostPad) {
    VirtualPad pad;
    ASSERT_TRUE(pad.attach());
    const uint8_t rumble[6] = {0, 6, 0x00, 0x80, 0xFF, 0xFF};
    GuestVa b = driver_.alloc(6);
    std::memcpy(guest_ptr(b), rumble, 6);
    UsbHostDriver::Ed ed;
    ed.va = driver_.alloc(16);
    ed.dummy = driver_.alloc(16);
    store32(ed.va, 2u << 7);
    store32(ed.va + 4, UsbHostDriver::device_address(ed.dummy));
    store32(ed.va + 8, UsbHostDriver::device_address(ed.dummy));
    GuestVa td = driver_.enqueue(ed, {{1, b, 6, false}})[0];
    EXPECT_EQ(walk(ed), 1u);
    EXPECT_EQ(cc(td), 0u);
    EXPECT_EQ(pad.rumble_left(), 0x8000);
    EXPECT_EQ(pad.rumble_right(), 0xFFFF);
}

TEST_F(OhciLists, RumbleOffOnlyCompletes) {
    setenv("ZUZAZE_RUMBLE", "0", 1);
    VirtualPad pad;
    ASSERT_TRUE(pad.attach());
    const uint8_t rumble[6] = {0, 6, 0x00, 0x80, 0xFF, 0xFF};
    GuestVa b = driver_.alloc(6);
    std::memcpy(guest_ptr(b), rumble, 6);
    // On endpoint 0 the report counts only inside a SET_REPORT; here it is one.
    const uint8_t set_report[8] = {0x21, 0x09, 0x00, 0x02, 0, 0, 6, 0};
    auto tds = driver_.enqueue(driver_.control_ed(), {{0, setup_buffer(set_report), 8, false}, {1, b, 6, false}});
    EXPECT_EQ(walk(driver_.control_ed()), 2u);
    EXPECT_EQ(cc(tds[1]), 0u);
    EXPECT_EQ(pad.rumble_calls(), 0);
}

}  // namespace
