/*
 * Answers the USB control requests of four emulated pads and builds their 20-byte input reports.
 * usb_pad_control_request sorts a setup packet into standard, class and vendor answers; a class
 * report request goes through the same builder as the interrupt endpoint. A report is layered:
 * neutral bytes, host pad state, synthesised buttons on pad 0, script steps, then the menu chord
 * rule, unless the overlay replaces it all with a neutral one. Address, configuration and
 * attachment are kept per pad; the synthesiser's settings are shared.
 */
#include "host/devices/device_config.h"
#include "host/devices/usb_pad.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/devices/device_env.h"
#include "host/devices/host_input.h"
#include "host/devices/key_state.h"
#include "host/devices/mkb.h"
#include "host/devices/pad_script.h"
#include "host/devices/pad_types.h"
#include "host/platform/log.h"

std::atomic<bool> overlay_input_block{false};

const uint8_t kPadDeviceDescriptor[18] = {0x12, 0x01, 0x10, 0x01, 0x00, 0x00, 0x00, 0x08, 0x5E,
                                          0x04, 0x89, 0x02, 0x21, 0x01, 0x00, 0x00, 0x00, 0x01};
const uint8_t kPadConfigDescriptor[32] = {0x09, 0x02, 0x20, 0x00, 0x01, 0x01, 0x00, 0x80, 0x32, 0x09, 0x04,
                                          0x00, 0x00, 0x02, 0x58, 0x42, 0x00, 0x00, 0x07, 0x05, 0x81, 0x03,
                                          0x20, 0x00, 0x04, 0x07, 0x05, 0x02, 0x03, 0x20, 0x00, 0x04};
const uint8_t kPadInputDeviceDescriptor[16] = {0x10, 0x42, 0x00, 0x01, 0x01, 0x02, 0x14, 0x06,
                                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const uint8_t kPadInputCapabilities[20] = {0x00, 0x14, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const uint8_t kPadOutputCapabilities[6] = {0x00, 0x06, 0xFF, 0xFF, 0xFF, 0xFF};

namespace {

// Each field is atomic by itself, not the three as a group: during an unplug a reader may see
// attached already false and the old address still there.
struct UsbPadDevice {
    std::atomic<uint8_t> address{0};
    std::atomic<uint8_t> configuration{0};
    std::atomic<bool> attached{true};
};
UsbPadDevice g_pads[4];

// The cast comes before the modulo so that a negative number still gives a valid index: -1 becomes
// 4294967295, which modulo 4 is pad 3.
UsbPadDevice& device(int pad) { return g_pads[static_cast<unsigned>(pad) % 4]; }

enum : uint8_t { kTypeStandard = 0, kTypeClass = 1, kTypeVendor = 2, kTypeReserved = 3 };

// decide fills in the settings; diag_lock guards just diag_printed and diag_last.
struct Synthesiser {
    DecidedPerConfig decided;
    uint8_t mask = 0;
    uint32_t period = 2000, hold = 250;
    uint64_t start = 0;
    bool diag = false;
    std::mutex diag_lock;
    bool diag_printed = false;
    uint64_t diag_last = 0;
};

// Never destroyed: the controller thread may still build reports while the process exits.
Synthesiser& synth() {
    static Synthesiser& s = *new Synthesiser;
    return s;
}

// Parses mask[,period[,hold]], in decimal, hex or octal. The defaults go in first, so nothing from
// an earlier call outlives a setting that is now absent. "0x10,1000,100" holds start for the first
// 100 ms of each second.
void decide(Synthesiser& s) {
    const DeviceConfig& c = device_config();
    s.diag = c.input_diag;
    s.mask = 0;
    s.period = 2000;
    s.hold = 250;
    if (!c.pad_press_set) return;
    const char* v = c.pad_press.c_str();
    char* end = nullptr;
    unsigned long mask = std::strtoul(v, &end, 0);
    unsigned long period = 2000, hold = 250;
    if (*end == ',') {
        period = std::strtoul(end + 1, &end, 0);
        if (*end == ',') hold = std::strtoul(end + 1, &end, 0);
    }
    // usb_pad_report takes a remainder by period, so it must not be 0. A hold as long as the
    // period would never release: "0x10,200" keeps the default hold of 250, which becomes 200 / 4
    // = 50 ms.
    if (period == 0) period = 2000;
    if (hold == 0 || hold >= period) hold = period / 4;
    s.mask = static_cast<uint8_t>(mask & 0xFF);
    s.period = static_cast<uint32_t>(period);
    s.hold = static_cast<uint32_t>(hold);
    if (!s.mask) return;
    s.start = device_now_ms();
    LOG_INFO(usb, "  PAD: synthesising button mask 0x%02X for %u ms every %u ms", s.mask, s.hold, s.period);
}

// Copies min(wanted, size, capacity) bytes of data; the copied length.
int answer(const uint8_t* data, int size, const UsbSetup& setup, uint8_t* buf, int capacity) {
    // wLength 8 on the 18-byte device descriptor copies just its first 8 bytes.
    int n = std::min({static_cast<int>(setup.wLength), size, capacity});
    if (n <= 0) return 0;
    std::memcpy(buf, data, static_cast<size_t>(n));
    return n;
}

int standard_request(UsbPadDevice& dev, const UsbSetup& s, bool in, uint8_t* buf, int capacity) {
    switch (s.bRequest) {
    case 0:  // GET_STATUS
        if (!in || capacity < 2) return -1;
        buf[0] = buf[1] = 0;
        return 2;
    case 1:   // CLEAR_FEATURE
    case 3:   // SET_FEATURE
    case 11:  // SET_INTERFACE
        return 0;
    case 5:  // SET_ADDRESS
        dev.address.store(static_cast<uint8_t>(s.wValue & 0x7F));
        return 0;
    case 6:  // GET_DESCRIPTOR
        switch (s.wValue >> 8) {
        case 1: return answer(kPadDeviceDescriptor, sizeof kPadDeviceDescriptor, s, buf, capacity);
        case 2: return answer(kPadConfigDescriptor, sizeof kPadConfigDescriptor, s, buf, capacity);
        default: return -1;
        }
    case 8:  // GET_CONFIGURATION
        if (!in || capacity < 1) return -1;
        buf[0] = dev.configuration.load();
        return 1;
    case 9:  // SET_CONFIGURATION
        dev.configuration.store(static_cast<uint8_t>(s.wValue & 0xFF));
        return 0;
    default: return -1;
    }
}

// The high byte of wValue picks the table: request 6 with 0x4200, or request 1 with 0x0100 for
// input and 0x0200 for output capabilities. Requests towards the device are accepted without
// effect.
int vendor_request(const UsbSetup& s, bool in, uint8_t* buf, int capacity) {
    if (!in) return 0;
    int type = s.wValue >> 8;
    if (s.bRequest == 6 && type == 0x42)
        return answer(kPadInputDeviceDescriptor, sizeof kPadInputDeviceDescriptor, s, buf, capacity);
    if (s.bRequest == 1 && type == 1) return answer(kPadInputCapabilities, sizeof kPadInputCapabilities, s, buf, capacity);
    if (s.bRequest == 1 && type == 2) return answer(kPadOutputCapabilities, sizeof kPadOutputCapabilities, s, buf, capacity);
    return -1;
}

void input_diagnostic(Synthesiser& s) {
    uint64_t now = device_now_ms();
    {
        // Reports of every pad lead here, so they share one limit of a line per second. The lock
        // is released before the pad is read and the line logged.
        std::lock_guard<std::mutex> guard(s.diag_lock);
        if (s.diag_printed && now - s.diag_last <= 1000) return;
        s.diag_printed = true;
        s.diag_last = now;
    }
    PadState st;
    uint32_t rc = host_pad_state(0, &st);
    bool ok = rc == 0;
    LOG_INFO(usb, "[INPUT] kbd_env=%d W=%d Up=%d Z=%d fg_self=%d rc=%lu buttons=0x%04X LX=%d LY=%d A=%u block=%d",
                 device_config().keyboard ? 1 : 0, key_state_get(0x57), key_state_get(0x26),
                 key_state_get(0x5A), mkb_window_has_focus() ? 1 : 0, static_cast<unsigned long>(rc),
                 ok ? st.buttons : 0, ok ? st.axis[kPadLeftX] : 0, ok ? st.axis[kPadLeftY] : 0,
                 ok ? st.analog[kPadA] : 0u, overlay_input_block.load() ? 1 : 0);
}

}  // namespace

UsbSetup usb_setup_from_bytes(const uint8_t b[8]) {
    return UsbSetup{b[0], b[1], static_cast<uint16_t>(b[2] | b[3] << 8), static_cast<uint16_t>(b[4] | b[5] << 8),
                    static_cast<uint16_t>(b[6] | b[7] << 8)};
}

uint8_t usb_pad_address(int pad) { return device(pad).address.load(); }
bool usb_pad_configured(int pad) { return device(pad).configuration.load() != 0; }
bool usb_pad_attached(int pad) { return device(pad).attached.load(); }

void usb_pad_unplug(int pad) {
    UsbPadDevice& d = device(pad);
    d.attached.store(false);
    d.address.store(0);
    d.configuration.store(0);
}

void usb_pad_plug(int pad) { device(pad).attached.store(true); }

void usb_pads_power_on() {
    for (int pad = 0; pad < 4; ++pad) {
        usb_pad_unplug(pad);
        usb_pad_plug(pad);
    }
}

int usb_pad_control_request(int pad, const UsbSetup& setup, uint8_t* buf, int capacity) {
    // Bit 7 is the direction, bits 5-6 the type: 0xA1 is a class request towards the host, since
    // (0xA1 >> 5) & 3 is 1.
    bool in = (setup.bmRequestType & 0x80) != 0;
    switch ((setup.bmRequestType >> 5) & 3) {
    case kTypeStandard: return standard_request(device(pad), setup, in, buf, capacity);
    case kTypeClass:
        if (!in) return 0;  // SET_REPORT, SET_IDLE ...: accepted without effect
        if (setup.bRequest != 1) return -1;
        {
            // The report builder gives nothing for less than 20 bytes, so it fills a local buffer,
            // which answer then cuts to wLength and capacity.
            uint8_t report[kPadReportSize];
            if (usb_pad_interrupt_report(pad, report, sizeof report) <= 0) return -1;
            return answer(report, kPadReportSize, setup, buf, capacity);
        }
    case kTypeVendor: return vendor_request(setup, in, buf, capacity);
    default: return -1;
    }
}

int usb_pad_interrupt_report(int pad, uint8_t* buf, int len) {
    if (overlay_input_block.load()) {
        if (len < kPadReportSize) return 0;
        pad_report_neutral(buf);
        return kPadReportSize;
    }
    int n = usb_pad_report(pad, buf, len);
    // Runs after every layer, so synthesised and scripted presses obey it too: 0x30 in byte 2
    // becomes 0x20.
    if (pad == 0 && n >= 3 && (buf[2] & kPadBack)) buf[2] &= static_cast<uint8_t>(~kPadStart);
    return n;
}

int usb_pad_report(int pad, uint8_t* buf, int len) {
    Synthesiser& s = synth();
    decide_per_config(s.decided, [&s] { decide(s); });
    uint8_t synthesised = 0;
    // With start 5000, period 2000 and hold 250, the buttons are down at 7100 (remainder 100) and
    // up at 7300 (remainder 300).
    if (s.mask && (device_now_ms() - s.start) % s.period < s.hold) synthesised = s.mask;
    if (len < kPadReportSize) return 0;
    pad_report_neutral(buf);
    if (s.diag) input_diagnostic(s);

    PadState st;
    if (host_pad_state(pad, &st) != 0) {
        buf[2] = pad == 0 ? synthesised : 0;
    } else {
        // PadState bytes 4-21 land in report bytes 2-19; bytes 0 and 1 keep their neutral values,
        // the length among them.
        std::memcpy(buf + 2, reinterpret_cast<const uint8_t*>(&st) + kPadReportBody, kPadReportSize - 2);
        if (pad == 0) buf[2] |= synthesised;
    }
    // Outside the branch above, so a script also works on a pad with no host device.
    pad_script_apply(pad, buf);
    return kPadReportSize;
}
