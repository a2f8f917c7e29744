#pragma once
// The screen-effect capture: its one record with its view and texture, and the capture flags,
// named once for their code, the screen effects that call them and their tests.
#include <cstdint>

#include "host/core/translated.h"

// The flags and the record's fields (capture_record.cpp).
GUEST_EXTERN(ScreenEffectIsCaptureRequested, 0x1338A0)  // () -> 1 when continuous, else the request word
GUEST_EXTERN(ScreenEffectSetCaptureRequest, 0x1338C5)   // (value)
GUEST_EXTERN(ScreenEffectGetStarted, 0x1338D2)          // () -> the started word
GUEST_EXTERN(ScreenEffectSetStarted, 0x1338DC)          // (value)
GUEST_EXTERN(ScreenEffectSetContinuous, 0x1338E9)       // (value)
GUEST_EXTERN(ScreenEffectGetContinuous, 0x1338F6)       // () -> the continuous word
GUEST_EXTERN(ScreenEffectTakeCapture, 0x134182)         // (out): the free record's index, or -1
GUEST_EXTERN(ScreenEffectFreeCapture, 0x134207)         // (index): -1 does nothing
GUEST_EXTERN(ScreenEffectReadMode, 0x134256)            // (index, out): the mode word
GUEST_EXTERN(ScreenEffectSetWindow, 0x13426C)           // (index, x, y)
GUEST_EXTERN(ScreenEffectReadWindow, 0x134289)          // (index, out): the window pair
GUEST_EXTERN(ScreenEffectReadCameraView, 0x1342E6)      // (index, out): the camera view id
GUEST_EXTERN(ScreenEffectSetMatrixSource, 0x1342FC)     // (index, matrix): only in mode 1
GUEST_EXTERN(ScreenEffectGetWord1C, 0x13432A)           // (index) -> +0x1C
GUEST_EXTERN(ScreenEffectGetView, 0x13434C)             // (index) -> the capture view

namespace capture {
// The record (one, 36 bytes) and its fields; the clear colour and the three flags.
inline constexpr GuestVa kRecord = 0x3B3E54, kClearColour = 0x3B3E78, kStarted = 0x3B3E7C, kRequest = 0x3B3E80,
                         kContinuous = 0x3B3E84;
inline constexpr uint32_t kRecordBytes = 36, kRecords = 1;
inline constexpr uint32_t kOwner = 0x00, kMode = 0x04, kView = 0x08, kMatrix = 0x0C, kWindowX = 0x10, kWindowY = 0x14,
                          kTexture = 0x18, kWord1C = 0x1C, kCameraView = 0x20;
}  // namespace capture
