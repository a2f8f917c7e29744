#pragma once
// The full-screen effect's routines by their guest addresses (title/screens), its record and
// the screen capture's words it shares with the object set-up code.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_names.h"
#include "title/setup/capture_names.h"

// The record, its slot and its fields (screen_effect_record.cpp).
GUEST_EXTERN(ResetScreenEffects, 0x15D2F2)
GUEST_EXTERN(TakeScreenEffectSlot, 0x15E738)
GUEST_EXTERN(ReleaseScreenEffectSlot, 0x15E84A)
GUEST_EXTERN(ScreenEffectSetMode, 0x15DA5D)
GUEST_EXTERN(ScreenEffectGetMode, 0x15DA74)
GUEST_EXTERN(ScreenEffectSetCorner, 0x15DA8D)
GUEST_EXTERN(ScreenEffectSetDelta, 0x15DABE)
GUEST_EXTERN(ScreenEffectGetDuration, 0x15DAEF)
GUEST_EXTERN(ScreenEffectSetDuration, 0x15DB08)
GUEST_EXTERN(ScreenEffectSetCounter, 0x15DB1F)
GUEST_EXTERN(ScreenEffectGetCounter, 0x15DB36)
GUEST_EXTERN(ScreenEffectSetState, 0x15DB4F)
GUEST_EXTERN(ScreenEffectGetState, 0x15DB66)
GUEST_EXTERN(ScreenEffectSetShown, 0x15DB7F)
GUEST_EXTERN(ScreenEffectGetShown, 0x15DB96)
GUEST_EXTERN(SetScreenEffectColour, 0x15F010)
GUEST_EXTERN(GetScreenEffectColour, 0x15F05D)
GUEST_EXTERN(SetScreenEffectAlpha, 0x15F0B5)
GUEST_EXTERN(GetScreenEffectAlpha, 0x15F0CC)
GUEST_EXTERN(SetScreenEffectParams, 0x15F0E5)
GUEST_EXTERN(GetScreenEffectParams, 0x15F132)
GUEST_EXTERN(SetScreenEffectLastParam, 0x15F18A)
GUEST_EXTERN(GetScreenEffectAlphaFloat, 0x15F1A1)

// The start (screen_effect_start.cpp).
GUEST_EXTERN(MaxAbsTrunc8, 0x15D130)
GUEST_EXTERN(BeginScreenEffect, 0x15D359)

// The starters (screen_effect_start.cpp).
GUEST_EXTERN(ScreenEffectStartSkew, 0x15F1C4)
GUEST_EXTERN(ScreenEffectStartShrink, 0x15F36B)
GUEST_EXTERN(ScreenEffectStartGrow, 0x15F512)
GUEST_EXTERN(ScreenEffectStartShrinkSlow, 0x15F6B9)
GUEST_EXTERN(ScreenEffectStartFull, 0x15F860)
GUEST_EXTERN(ScreenEffectStartEdgeStep, 0x15F9D6)
GUEST_EXTERN(ScreenEffectStartEdgeStepBottomLeft, 0x15FB7D)
GUEST_EXTERN(ScreenEffectStartEdgeStepBottomRight, 0x15FD24)
GUEST_EXTERN(ScreenEffectStartEdgeStepTopRight, 0x15FECB)
GUEST_EXTERN(ScreenEffectStartRightEdge, 0x160072)
GUEST_EXTERN(ScreenEffectStartLeftEdge, 0x160219)
GUEST_EXTERN(ScreenEffectStartBottomEdge, 0x1603C0)
GUEST_EXTERN(ScreenEffectStartTopEdge, 0x160567)
GUEST_EXTERN(ScreenEffectStartOversize, 0x16070E)
GUEST_EXTERN(StartScreenEffect, 0x16090E)

// The per-frame update, the capture service and the drawing (screen_effect_frame.cpp).
GUEST_EXTERN(UpdateScreenEffects, 0x15E4D5)
GUEST_EXTERN(UpdateScreenEffect, 0x15DBAF)
GUEST_EXTERN(UpdateScreenCapture, 0x15E503)
GUEST_EXTERN(DrawScreenEffects, 0x15E58A)
GUEST_EXTERN(InitScreenEffects, 0x15E5DB)
GUEST_EXTERN(BuildScreenEffectQuad, 0x15E8B3)
GUEST_EXTERN(DrawScreenEffectQuad, 0x15ECBD)
GUEST_EXTERN(ScreenEffectGetCaptureSlot, 0x15EFFC)

namespace screen_effect {
// The one ScreenEffectRecord and its fields.
inline constexpr GuestVa kRecords = 0x3B9048;
inline constexpr uint32_t kRecordBytes = 224;
inline constexpr uint32_t kCorners = 0x70;   // corner k: x at +8k, y at +8k + 4
inline constexpr uint32_t kDeltas = 0x90;    // the same order
inline constexpr uint32_t kColour = 0xB0;    // red, green, blue, alpha
inline constexpr uint32_t kAlpha = 0xB3;
inline constexpr uint32_t kParams = 0xB4;    // four words
inline constexpr uint32_t kShown = 0xC4;
inline constexpr uint32_t kSlot = 0xC8;
inline constexpr uint32_t kState = 0xCC;
inline constexpr uint32_t kMode = 0xD0;
inline constexpr uint32_t kDuration = 0xD4;
inline constexpr uint32_t kCounter = 0xD8;
inline constexpr uint32_t kCapture = 0xDC;
inline constexpr GuestVa kCycleIndex = 0x3B9128;  // the next preset StartScreenEffect starts

constexpr GuestVa record(uint32_t i) { return kRecords + kRecordBytes * i; }

// The screen capture's records and words.
inline constexpr GuestVa kCaptureRecords = 0x3B3E54;
inline constexpr uint32_t kCaptureRecordBytes = 36;
inline constexpr GuestVa kCaptureArmed = 0x3B3E7C;
inline constexpr GuestVa kCaptureRequest = 0x3B3E80;
inline constexpr GuestVa kCaptureHold = 0x3B3E84;

// The tables of the title image: the mode starts and the eight cycled presets.
inline constexpr GuestVa kModeStarts = 0x15DA3B;
inline constexpr GuestVa kCycleCases = 0x16098D;
// The start targets inside BeginScreenEffect.
inline constexpr GuestVa kStartDuration = 0x15D43A;
inline constexpr GuestVa kStartNone = 0x15D63E;
inline constexpr GuestVa kStartHold = 0x15D80B;
inline constexpr GuestVa kStartOpaque = 0x15D81A;
inline constexpr GuestVa kStartOpaque2 = 0x15D841;
inline constexpr GuestVa kStartEnd = 0x15DA37;
inline constexpr uint32_t kCaptureTaskKey = 60;

// The drawing: the four 28-byte pre-transformed vertices at the record's start, the step table
// of the update and its five targets, the quad's index list.
inline constexpr uint32_t kVertexBytes = 28, kVertexX = 0, kVertexY = 4, kVertexZ = 8, kVertexRhw = 12,
                          kVertexColour = 16, kVertexU = 20, kVertexV = 24;
inline constexpr GuestVa kUpdateSteps = 0x15E4BD;
inline constexpr GuestVa kStepDrift = 0x15DCC2, kStepFade = 0x15DE47, kStepDriftFade = 0x15DE92,
                         kStepWobbleDrift = 0x15E05D, kStepNone = 0x15E495;
inline constexpr GuestVa kQuadIndices = 0x2FBD0C;
}  // namespace screen_effect
