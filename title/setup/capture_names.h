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
GUEST_EXTERN(ScreenEffectGetCaptureMode, 0x134242)      // (index) -> the mode word
GUEST_EXTERN(ScreenEffectReadMode, 0x134256)            // (index, out): the mode word
GUEST_EXTERN(ScreenEffectSetWindow, 0x13426C)           // (index, x, y)
GUEST_EXTERN(ScreenEffectReadWindow, 0x134289)          // (index, out): the window pair
GUEST_EXTERN(ScreenEffectSetCameraView, 0x1342A8)       // (index, view id): the id and its camera's node matrix
GUEST_EXTERN(ScreenEffectReadCameraView, 0x1342E6)      // (index, out): the camera view id
GUEST_EXTERN(ScreenEffectSetMatrixSource, 0x1342FC)     // (index, matrix): only in mode 1
GUEST_EXTERN(ScreenEffectGetWord1C, 0x13432A)           // (index) -> +0x1C
GUEST_EXTERN(ScreenEffectGetWord18, 0x13433B)           // (index) -> the capture texture
GUEST_EXTERN(ScreenEffectGetView, 0x13434C)             // (index) -> the capture view

// The record's view and texture (capture_view.cpp).
GUEST_EXTERN(ScreenEffectSetupCaptures, 0x134034)       // (): the view and its texture made
GUEST_EXTERN(ScreenEffectReleaseCaptures, 0x134106)     // (): both destroyed, the record freed
GUEST_EXTERN(ScreenEffectCreateView, 0x13435D)          // (world, window) -> an off-screen view or 0

// The passes into the view (capture_render.cpp).
GUEST_EXTERN(ScreenEffectFollowCamera, 0x13390F)        // (index): the view placed as the current camera
GUEST_EXTERN(ScreenEffectRenderAll, 0x13398D)           // (): every record's capture, the camera's view cleared too
GUEST_EXTERN(ViewLookAt, 0x133AE0)                      // (view, eye, target, up): the view's node matrix
GUEST_EXTERN(RenderScreenEffectView, 0x133D6A)          // (index, height f32, extent f32): the top-down picture
GUEST_EXTERN(ScreenEffectRenderCapture, 0x133F29)       // (index): the scene into the view

namespace capture {
// The record (one, 36 bytes) and its fields; the clear colour and the three flags.
inline constexpr GuestVa kRecord = 0x3B3E54, kClearColour = 0x3B3E78, kStarted = 0x3B3E7C, kRequest = 0x3B3E80,
                         kContinuous = 0x3B3E84;
inline constexpr uint32_t kRecordBytes = 36, kRecords = 1;
inline constexpr uint32_t kOwner = 0x00, kMode = 0x04, kView = 0x08, kMatrix = 0x0C, kWindowX = 0x10, kWindowY = 0x14,
                          kTexture = 0x18, kWord1C = 0x1C, kCameraView = 0x20;
// The clear colour of the view beside the camera's, in the title's data.
inline constexpr GuestVa kSideClearColour = 0x2B7744;
}  // namespace capture
