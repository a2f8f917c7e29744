#pragma once
// The state of one host pad as the pad emulation reads it, and the console pad's 20-byte
// input report built from it.
#include <cstdint>

// Digital word bits (PadState::buttons, report bytes 2-3).
enum PadDigital : uint16_t {
    kPadDpadUp = 0x01,
    kPadDpadDown = 0x02,
    kPadDpadLeft = 0x04,
    kPadDpadRight = 0x08,
    kPadStart = 0x10,
    kPadBack = 0x20,
    kPadLeftThumb = 0x40,
    kPadRightThumb = 0x80,
};

// Indices of PadState::analog (report bytes 4-11).
enum PadAnalog : int { kPadA, kPadB, kPadX, kPadY, kPadBlack, kPadWhite, kPadLeftTrigger, kPadRightTrigger };

// Indices of PadState::axis (report bytes 12-19); up and right are positive.
enum PadAxis : int { kPadLeftX, kPadLeftY, kPadRightX, kPadRightY };

// 24 bytes; bytes 4-21 are the body of the input report.
struct PadState {
    uint32_t packet = 0;
    uint16_t buttons = 0;
    uint8_t analog[8] = {};
    int16_t axis[4] = {};
    uint8_t reserved[2] = {};
};
static_assert(sizeof(PadState) == 24);

inline constexpr int kPadReportSize = 20;
inline constexpr int kPadReportBody = 4;  // offset of the body in PadState

// The report with nothing pressed: byte 1 is the length, every other byte 0.
inline void pad_report_neutral(uint8_t* report) {
    for (int i = 0; i < kPadReportSize; ++i) report[i] = 0;
    report[1] = kPadReportSize;
}

// Host error code for "no input on this pad".
inline constexpr uint32_t kPadNotConnected = 1167;
