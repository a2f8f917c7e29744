#pragma once
// The host's game pads, over SDL's game-controller interface, in the shape the pad emulation
// reads them: four ports, an XInput-style button word, triggers 0-255 and sticks with up and
// right positive, and a packet number that grows whenever the state changes.
//
// Port n is the n-th controller opened; a controller plugged in later takes the lowest free
// port, and one that is pulled frees its port. Every call updates SDL's controller state
// itself, so pads work with or without a window and without an event loop.
#include <cstdint>

// Result of a port without a controller (the console library's "device not connected").
inline constexpr uint32_t kHostPadNotConnected = 1167;

// Button bits of HostPadReading::buttons (the XInput layout).
enum HostPadButton : uint16_t {
    kHostPadDpadUp = 0x0001,
    kHostPadDpadDown = 0x0002,
    kHostPadDpadLeft = 0x0004,
    kHostPadDpadRight = 0x0008,
    kHostPadStart = 0x0010,
    kHostPadBack = 0x0020,
    kHostPadLeftThumb = 0x0040,
    kHostPadRightThumb = 0x0080,
    kHostPadLeftShoulder = 0x0100,
    kHostPadRightShoulder = 0x0200,
    kHostPadA = 0x1000,
    kHostPadB = 0x2000,
    kHostPadX = 0x4000,
    kHostPadY = 0x8000,
};

struct HostPadReading {
    uint32_t packet = 0;
    uint16_t buttons = 0;
    uint8_t left_trigger = 0, right_trigger = 0;
    int16_t left_x = 0, left_y = 0, right_x = 0, right_y = 0;
};

// Reads port 0-3; 0 with the reading, or kHostPadNotConnected.
uint32_t host_pads_read(uint32_t port, HostPadReading* out);

// Which controller sits on port 0-3: a number of its own for every plug-in (a controller pulled
// and plugged in again gets a new one), 0 while the port is empty.
uint32_t host_pads_connection(uint32_t port);

// Sets both rumble motors of port 0-3 (0-65535 each); they keep running until the next call.
// 0, or kHostPadNotConnected when no controller is on the port.
uint32_t host_pads_rumble(uint32_t port, uint16_t left, uint16_t right);
