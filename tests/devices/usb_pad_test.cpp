/*
 * Checks the emulated USB pad by calling it directly and comparing the bytes and return values it
 * gives. Setup requests go through the control path, while keys, scripted input and synthesised
 * presses are observed in the 20-byte input report. Inputs are process-wide: switches, key states,
 * the overlay flag and the device clock, so a test sets them before it asks for its first report.
 * Tests that depend on time install a fake clock, which they advance by hand, and remove it at the
 * end.
 */
#include "host/devices/usb_pad.h"
#include "tests/support/switches.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "host/devices/device_env.h"
#include "host/devices/key_state.h"
#include "host/devices/pad_types.h"
#include "tests/support/log_capture.h"
#include "tests/support/user_folders.h"

namespace {

// Milliseconds. It lives in a global because the clock override takes a plain function, which
// cannot capture a test's local variable. Tests only move it forward.
std::atomic<uint64_t> g_now{5000};
uint64_t fake_now() { return g_now.load(); }

// Copies a raw buffer so that EXPECT_EQ compares contents, not pointers, and prints the bytes on a
// mismatch.
std::vector<uint8_t> bytes(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

// The rows run in order against pad 0 and its state carries over: GET_CONFIGURATION answers 0 in
// the first row and 1 only after the SET_CONFIGURATION row, so moving rows can change their
// results.
TEST(UsbPad, ControlRequests) {
    struct Case {
        const char* name;
        uint8_t type, request;
        uint16_t value, length;
        // Room in the caller's buffer, separate from wLength. Descriptors are cut to the smallest
        // of their size, wLength and this: 32 bytes with wLength 255 and room for 10 gives 10.
        // GET_STATUS and GET_CONFIGURATION are refused instead when their answer does not fit.
        int capacity;
        // Bytes copied, 0 for a request accepted without data, or -1 for a stall.
        int result;
        std::vector<uint8_t> data;
    };
    const std::vector<uint8_t> dev = bytes(kPadDeviceDescriptor, 18), cfg = bytes(kPadConfigDescriptor, 32);
    const Case cases[] = {
        {"GET_CONFIGURATION before SET_CONFIGURATION", 0x80, 8, 0, 1, 8, 1, {0}},
        {"GET_CONFIGURATION without room", 0x80, 8, 0, 1, 0, -1, {}},
        {"device descriptor", 0x80, 6, 0x0100, 64, 64, 18, dev},
        {"device descriptor, first 8", 0x80, 6, 0x0100, 8, 64, 8, bytes(kPadDeviceDescriptor, 8)},
        {"configuration, wLength 9", 0x80, 6, 0x0200, 9, 64, 9, bytes(kPadConfigDescriptor, 9)},
        {"configuration, wLength 255", 0x80, 6, 0x0200, 255, 255, 32, cfg},
        {"configuration, small buffer", 0x80, 6, 0x0200, 255, 10, 10, bytes(kPadConfigDescriptor, 10)},
        {"string descriptor stalls", 0x80, 6, 0x0300, 255, 255, -1, {}},
        {"GET_STATUS", 0x80, 0, 0, 2, 2, 2, {0, 0}},
        {"GET_STATUS without room", 0x80, 0, 0, 2, 1, -1, {}},
        {"GET_STATUS as OUT", 0x00, 0, 0, 0, 8, -1, {}},
        {"CLEAR_FEATURE", 0x02, 1, 0, 0, 8, 0, {}},
        {"SET_FEATURE", 0x00, 3, 1, 0, 8, 0, {}},
        {"SET_INTERFACE", 0x01, 11, 0, 0, 8, 0, {}},
        {"SET_ADDRESS 0x85", 0x00, 5, 0x85, 0, 8, 0, {}},
        {"SET_CONFIGURATION 1", 0x00, 9, 1, 0, 8, 0, {}},
        {"GET_CONFIGURATION after", 0x80, 8, 0, 1, 8, 1, {1}},
        {"standard 2", 0x80, 2, 0, 8, 8, -1, {}},
        {"standard 4", 0x00, 4, 0, 0, 8, -1, {}},
        {"SET_DESCRIPTOR", 0x00, 7, 0, 0, 8, -1, {}},
        {"GET_INTERFACE", 0x81, 10, 0, 1, 8, -1, {}},
        {"SYNCH_FRAME", 0x82, 12, 0, 2, 8, -1, {}},
        {"class SET_IDLE", 0x21, 0x0A, 0, 0, 8, 0, {}},
        {"class SET_REPORT", 0x21, 0x09, 0x0200, 6, 8, 0, {}},
        {"class IN other", 0xA1, 0x02, 0, 1, 8, -1, {}},
        {"vendor OUT", 0x41, 0x33, 0, 0, 8, 0, {}},
        {"vendor input-device descriptor", 0xC1, 6, 0x4200, 16, 64, 16, bytes(kPadInputDeviceDescriptor, 16)},
        {"vendor input capabilities", 0xC1, 1, 0x0100, 20, 64, 20, bytes(kPadInputCapabilities, 20)},
        {"vendor output capabilities", 0xC1, 1, 0x0200, 6, 64, 6, bytes(kPadOutputCapabilities, 6)},
        {"vendor 6 other type", 0xC1, 6, 0x4100, 16, 64, -1, {}},
        {"vendor IN other", 0xC1, 3, 0, 8, 64, -1, {}},
        {"reserved OUT", 0x60, 0, 0, 0, 8, -1, {}},
        {"reserved IN", 0xE0, 6, 0x0100, 18, 64, -1, {}},
    };
    EXPECT_EQ(usb_pad_address(0), 0);
    EXPECT_FALSE(usb_pad_configured(0));
    for (const Case& c : cases) {
        uint8_t buf[256];
        // The fill pattern makes a write visible when a request should return no data.
        std::memset(buf, 0xEE, sizeof buf);
        UsbSetup s{c.type, c.request, c.value, 0, c.length};
        EXPECT_EQ(usb_pad_control_request(0, s, buf, c.capacity), c.result) << c.name;
        if (c.result > 0) {
            EXPECT_EQ(bytes(buf, static_cast<size_t>(c.result)), c.data) << c.name;
        }
        if (c.result <= 0) {
            EXPECT_EQ(buf[0], 0xEE) << c.name << ": nothing copied";
        }
    }
    // A USB address has seven bits, so the 0x85 sent above is kept as 0x85 & 0x7F = 5.
    EXPECT_EQ(usb_pad_address(0), 5);
    EXPECT_EQ(usb_pad_address(4), 5);  // pad numbers wrap
    EXPECT_TRUE(usb_pad_configured(0));
    // Requests to pad 0 leave the address and configuration of pad 1 alone.
    EXPECT_EQ(usb_pad_address(1), 0);
    EXPECT_FALSE(usb_pad_configured(1));
}

TEST(UsbPad, SetupPacketFromItsBytes) {
    // The 16-bit fields are little-endian: 0x34, 0x12 is wIndex 0x1234. Its two bytes differ, so a
    // swapped order would show.
    const uint8_t raw[8] = {0x80, 0x06, 0x00, 0x02, 0x34, 0x12, 0xFF, 0x00};
    UsbSetup s = usb_setup_from_bytes(raw);
    EXPECT_EQ(s.bmRequestType, 0x80);
    EXPECT_EQ(s.bRequest, 6);
    EXPECT_EQ(s.wValue, 0x0200);
    EXPECT_EQ(s.wIndex, 0x1234);
    EXPECT_EQ(s.wLength, 255);
}

TEST(UsbPad, ReportsFromTheKeyboard) {
    switch_set("ZUZAZE_KEYBOARD", "1");
    // A folder that does not exist keeps files from a real user folder out of the result.
    user_folders_point_at("/nonexistent/usb_pad_test");
    key_state_set(0x5A, 1);  // Z: A
    key_state_set(0x57, 1);  // W: left stick up
    uint8_t r[20];
    ASSERT_EQ(usb_pad_interrupt_report(0, r, 20), 20);
    // Byte 1 is the report's length, byte 4 is A fully pressed, and bytes 14 and 15 are the left
    // stick's vertical axis, low byte first: 0x7FFF = 32767, fully up.
    const uint8_t want[20] = {0, 20, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x7F, 0, 0, 0, 0};
    EXPECT_EQ(bytes(r, 20), bytes(want, 20));

    // GET_REPORT answers the same report.
    uint8_t g[20];
    UsbSetup get_report{0xA1, 1, 0x0100, 0, 20};
    ASSERT_EQ(usb_pad_control_request(0, get_report, g, 20), 20);
    EXPECT_EQ(bytes(g, 20), bytes(want, 20));

    // Pad 1 has no host pad and never takes the keyboard: neutral.
    ASSERT_EQ(usb_pad_interrupt_report(1, r, 20), 20);
    uint8_t neutral[20] = {0, 20};
    EXPECT_EQ(bytes(r, 20), bytes(neutral, 20));

    // One byte too small: the report is refused whole with 0, not truncated.
    uint8_t short_buf[19];
    std::memset(short_buf, 0xEE, sizeof short_buf);
    EXPECT_EQ(usb_pad_report(0, short_buf, 19), 0);
    EXPECT_EQ(short_buf[0], 0xEE);
    EXPECT_EQ(usb_pad_interrupt_report(0, short_buf, 19), 0);
}

TEST(UsbPad, BackHidesStartOnPadZeroOnly) {
    // The entry without a prefix drives pad 0 and the P2- entry drives pad 1, both pressing the
    // same two buttons, so only the pad number can explain a different result.
    switch_set("ZUZAZE_PAD_SCRIPT", "0:back+start:100000, 0:P2-back+start:100000");
    device_clock_override(fake_now);
    uint8_t r[20];
    ASSERT_EQ(usb_pad_interrupt_report(0, r, 20), 20);
    EXPECT_EQ(r[2], kPadBack);
    ASSERT_EQ(usb_pad_interrupt_report(1, r, 20), 20);
    EXPECT_EQ(r[2], kPadBack | kPadStart);
    // The plain report keeps both: the rule belongs to the interrupt endpoint.
    ASSERT_EQ(usb_pad_report(0, r, 20), 20);
    EXPECT_EQ(r[2], kPadBack | kPadStart);
    // The override is global, so it is removed before another test can read a stopped clock.
    device_clock_override(nullptr);
}

TEST(UsbPad, OverlayBlockMakesEveryReportNeutral) {
    switch_set("ZUZAZE_KEYBOARD", "1");
    switch_set("ZUZAZE_PAD_SCRIPT", "0:a+lup:100000");
    key_state_set(0x0D, 1);
    overlay_input_block = true;
    uint8_t r[20];
    const uint8_t neutral[20] = {0, 20};
    for (int pad = 0; pad < 4; ++pad) {
        // Refilled on each pass so that the previous pad's neutral report cannot pass for this
        // one's.
        std::memset(r, 0xEE, sizeof r);
        ASSERT_EQ(usb_pad_interrupt_report(pad, r, 20), 20);
        EXPECT_EQ(bytes(r, 20), bytes(neutral, 20)) << pad;
    }
    // With the block lifted, Start from the key and A from the script appear at once, which proves
    // that both inputs were active during the loop and were being masked.
    overlay_input_block = false;
    ASSERT_EQ(usb_pad_interrupt_report(0, r, 20), 20);
    EXPECT_EQ(r[2], kPadStart);
    EXPECT_EQ(r[4], 255);
}


// Each point is an offset in milliseconds from the first report, paired with the button byte
// expected then; points must be in ascending order. The press cycle is expected to begin at that
// first report, whatever the clock reads. The capture opens before it so that the announcement is
// caught.
void check_presses(const char* env, std::initializer_list<std::pair<uint64_t, uint8_t>> points, const char* line) {
    switch_set("ZUZAZE_PAD_PRESS", env);
    switch_unset("ZUZAZE_KEYBOARD");
    device_clock_override(fake_now);
    uint64_t start = g_now.load();
    uint8_t r[20];
    log_capture_begin();
    for (auto [at, want] : points) {
        g_now = start + at;
        ASSERT_EQ(usb_pad_interrupt_report(0, r, 20), 20);
        EXPECT_EQ(r[2], want) << env << " at " << at;
        ASSERT_EQ(usb_pad_interrupt_report(2, r, 20), 20);
        EXPECT_EQ(r[2], 0) << "other pads never see it";
    }
    std::string log = log_capture_end();
    EXPECT_NE(log.find(line), std::string::npos) << log;
    device_clock_override(nullptr);
}

TEST(UsbPad, SynthesiserDefaultTiming) {
    check_presses("0x10", {{0, 0x10}, {249, 0x10}, {250, 0}, {1999, 0}, {2000, 0x10}, {2250, 0}},
                  "[usb]   PAD: synthesising button mask 0x10 for 250 ms every 2000 ms\n");
}

// The value is mask, period, hold. A hold of 2000 does not fit in a period of 1000, so 1000 / 4 =
// 250 is used, and the second press lasts from 1000 until 1250.
TEST(UsbPad, SynthesiserHoldNotBelowPeriodBecomesAQuarter) {
    check_presses("0x10,1000,2000", {{0, 0x10}, {249, 0x10}, {250, 0}, {999, 0}, {1000, 0x10}, {1250, 0}},
                  "[usb]   PAD: synthesising button mask 0x10 for 250 ms every 1000 ms\n");
}

TEST(UsbPad, SynthesiserOffForAZeroMask) {
    switch_set("ZUZAZE_PAD_PRESS", "0x100");  // only the low 8 bits count
    switch_unset("ZUZAZE_KEYBOARD");
    log_capture_begin();
    uint8_t r[20];
    ASSERT_EQ(usb_pad_interrupt_report(0, r, 20), 20);
    EXPECT_EQ(r[2], 0);
    // A zero button byte could also mean a gap between presses; the absent announcement shows that
    // the synthesiser never started.
    EXPECT_EQ(log_capture_end().find("synthesising"), std::string::npos);
}

TEST(UsbPad, InputDiagnosticLine) {
    switch_set("ZUZAZE_INPUT_DIAG", "");
    switch_set("ZUZAZE_KEYBOARD", "1");
    user_folders_point_at("/nonexistent/usb_pad_test");
    device_clock_override(fake_now);
    key_state_set(0x57, 1);
    log_capture_begin();
    uint8_t r[20];
    usb_pad_interrupt_report(0, r, 20);
    usb_pad_interrupt_report(0, r, 20);  // within a second: no second line
    g_now += 1001;
    usb_pad_interrupt_report(0, r, 20);
    std::string log = log_capture_end();
    const char* line = "[usb] [INPUT] kbd_env=1 W=1 Up=0 Z=0 fg_self=0 rc=0 buttons=0x0000 LX=0 LY=32767 A=0 block=0\n";
    size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    // Searching from one past the first match keeps the same line from being counted twice.
    size_t second = log.find(line, first + 1);
    ASSERT_NE(second, std::string::npos) << log;
    // Three reports give exactly two lines, since the second report came with no time elapsed.
    EXPECT_EQ(log.find("[INPUT]", second + std::strlen(line)), std::string::npos) << log;
    device_clock_override(nullptr);
}

}  // namespace
