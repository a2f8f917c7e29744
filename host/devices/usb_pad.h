#pragma once
// The emulated console game pads behind the root-hub ports: four full-speed USB devices, each
// with one configuration, one interface (class 0x58, subclass 0x42), an interrupt IN endpoint
// giving the 20-byte input report and an interrupt OUT endpoint taking the 6-byte rumble report.
// This answers the title's control requests and builds the input reports from the host pads,
// the button synthesiser (ZUZAZE_PAD_PRESS) and the pad scripts.
#include <atomic>
#include <cstdint>

// Set while the game window's overlay is open: every pad report is neutral.
extern std::atomic<bool> overlay_input_block;

// A control transfer's setup packet, as it lies in the SETUP stage's 8 bytes.
struct UsbSetup {
    uint8_t bmRequestType;
    uint8_t bRequest;
    uint16_t wValue;
    uint16_t wIndex;
    uint16_t wLength;
};
UsbSetup usb_setup_from_bytes(const uint8_t bytes[8]);

// Device address (0 until SET_ADDRESS) and whether SET_CONFIGURATION chose a configuration.
// Pads are numbered 0-3; other numbers are taken modulo 4.
uint8_t usb_pad_address(int pad);
bool usb_pad_configured(int pad);

// Whether the pad is plugged in behind its root-hub port (from the start; the controller thread
// unplugs it when its host device goes away). Unplugging forgets its address and
// configuration, so the pad plugged in again is enumerated like a new device.
bool usb_pad_attached(int pad);
void usb_pad_unplug(int pad);
void usb_pad_plug(int pad);
// Every pad back as first plugged in: attached, no address, no configuration.
void usb_pads_power_on();

// Answers a control request: the length of the data stage written to buf (0 for a request
// without data), or -1 for a request the pad does not support (the controller stalls).
int usb_pad_control_request(int pad, const UsbSetup& setup, uint8_t* buf, int capacity);

// The input report of the interrupt IN endpoint: neutral while the overlay blocks input, and on
// pad 0 back hides start (the pair is the host's own menu chord). 20, or 0 when len < 20.
int usb_pad_interrupt_report(int pad, uint8_t* buf, int len);
// The same report under the host core's name for it.
inline int pad_input_report(int pad, uint8_t* buf, int len) { return usb_pad_interrupt_report(pad, buf, len); }

// The report from the host pad, the synthesiser and the scripts (no overlay rule): 20, or 0
// without touching buf when len < 20.
int usb_pad_report(int pad, uint8_t* buf, int len);

// The descriptors, byte for byte.
extern const uint8_t kPadDeviceDescriptor[18];
extern const uint8_t kPadConfigDescriptor[32];
extern const uint8_t kPadInputDeviceDescriptor[16];
extern const uint8_t kPadInputCapabilities[20];
extern const uint8_t kPadOutputCapabilities[6];
