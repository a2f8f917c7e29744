#pragma once
// The title's controller records: four PadRecords of 1012 bytes, one per port, four 208-byte
// device blocks that hold what the peripheral library last reported, and the input option word.
// Offsets are the records' own; every field is an array indexed by control (0..33) or motor.
#include <cstdint>

#include "host/core/translated.h"

namespace pad {
inline constexpr GuestVa kRecords = 0x3F1E80;
inline constexpr uint32_t kRecordSize = 1012;
inline constexpr GuestVa kAfterRecords = 0x3F2E50;  // cleared at start-up, read by nothing
inline constexpr GuestVa kDeviceBlocks = 0x338590;
inline constexpr uint32_t kDeviceBlockSize = 208;
inline constexpr GuestVa kInputFlags = 0x3388D0;    // bit 0 direction merge, bit 1 digital triggers
inline constexpr GuestVa kStickPairList = 0x243C30;  // title data: (x, y) control pairs, 255 ends

inline constexpr uint32_t kPads = 4;
inline constexpr uint32_t kControls = 34;
inline constexpr uint32_t kFirstAxis = 26;  // controls below are buttons (rest 0), from here axes (rest 128)

// PadRecord fields.
enum : uint32_t {
    kType = 0,            // i32: 0 none, 9 pad, 10 pad of subtype 2
    kReserved = 4,        // i32
    kCurrent = 8,         // u8[34]
    kPrevious = 42,       // u8[34]
    kDeadZone = 76,       // u8[34]
    kFloor = 110,         // u8[34] output floor
    kCeiling = 144,       // u8[34] output ceiling
    kState = 180,         // i32[34]: 0 none, 1 released, 2 pressed or repeat
    kLastEdge = 316,      // i32[34]
    kMap = 452,           // u8[34] source control
    kDigital = 488,       // i32[34]
    kTapWindow = 624,     // u8[34]
    kTapMode = 660,       // i32[34]
    kTapCount = 796,      // u8[34]
    kTapTimer = 830,      // u8[34]
    kRepeatDelay = 864,   // u8[34]
    kRepeatInterval = 898,  // u8[34]
    kRepeatCountdown = 932,  // u8[34]
    kMotorLevel = 966,    // u8[2]
    kMotorAvailable = 968,  // i32[2]
    kPattern = 976,       // u32[2] guest address of the running pattern
    kPriority = 984,      // u8[2]
    kParameter = 988,     // i32[2]
    kPosition = 996,      // i32[2] byte offset of the next command
    kRampStep = 1004,     // u8[2]
    kStickList = 1008,    // u32 guest address of the stick-pair list
};

// PadDeviceBlock fields.
enum : uint32_t {
    kDevButtons = 0,      // u16
    kDevAnalog = 2,       // u8[8] A, B, X, Y, black, white, left trigger, right trigger
    kDevAxes = 10,        // i16[4]
    kDevAxisFloats = 20,  // f32[4]
    kDevCaps = 108,       // 25 bytes, subtype first
    kDevFeedback = 133,   // 71 bytes, u32 status first
    kDevMotor0 = 199,     // u16
    kDevMotor1 = 201,     // u16
    kDevHandle = 204,     // u32
};

// The library's status of a feedback block it still holds.
inline constexpr uint32_t kFeedbackPending = 997;

inline constexpr GuestVa record(uint32_t pad) { return kRecords + kRecordSize * pad; }
inline constexpr GuestVa device_block(uint32_t port) { return kDeviceBlocks + kDeviceBlockSize * port; }
inline constexpr uint8_t rest_value(uint32_t control) { return control < kFirstAxis ? 0 : 128; }
}  // namespace pad
