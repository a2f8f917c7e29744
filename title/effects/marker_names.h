#pragma once
// The three ground markers under the pad-controlled players and the match slot-3 player (their
// set-up from the title's model and dictionary streams, placement, drawing and release), the
// side-number test they share with the game flow, and the screen indicators of the players who
// have left the picture.
#include <cstdint>

#include "host/core/translated.h"

// Set-up and release around a match.
GUEST_EXTERN(LoadMarkers, 0x12A750)          // () -> al 1 when all three were built
GUEST_EXTERN(CreateMarker, 0x12A7A7)         // (index) -> 1 built, 0 failed
GUEST_EXTERN(MarkerPrepareModel, 0x12A96D)   // (model, index address) -> model; a model-walk callback
GUEST_EXTERN(MarkerAssignModel, 0x12AAA6)    // (material, model) -> material; a material-walk callback
GUEST_EXTERN(ReleaseMarker, 0x12AFE5)        // (index)
GUEST_EXTERN(ReleaseMarkers, 0x12B078)       // (): the three and the dictionary of slot 16

// Placement, drawing and the game's switches.
GUEST_EXTERN(UpdateMarkers, 0x12AB2C)        // ()
GUEST_EXTERN(IsValidSide, 0x12ACE5)          // (value) -> 1 for 0 or 1; also at 0x15AB69
GUEST_EXTERN(UpdateMarker, 0x12AD0C)         // (record, step float, limit float)
GUEST_EXTERN(DrawMarkers, 0x12AF3E)          // ()
GUEST_EXTERN(RetargetSideMarker, 0x12B0B0)   // (pad, previous player, new player)
GUEST_EXTERN(ResetMarker2, 0x12B120)         // (player index or -1)
GUEST_EXTERN(SetMarkerWord10, 0x12B17C)      // (index, value): the enable word
GUEST_EXTERN(SetMarkersWord10, 0x12B19C)     // (value): the enable word of all three

// The players' screen indicators, once a frame from the main loop.
GUEST_EXTERN(FrameOverlayStep, 0x12B1CD)     // ()

namespace guest::markers {
// The three 72-byte marker records.
inline constexpr GuestVa kRecords = 0x3B30A0;
inline constexpr uint32_t kRecordBytes = 72, kCount = 3;
inline constexpr uint32_t kGroup = 0, kNode = 4, kFirstPart = 8, kSecondPart = 12, kEnabled = 16, kVisible = 20,
                          kShown = 24, kTarget = 28, kGlideStart = 32, kPoint = 48, kGlide = 64, kPlaced = 68;
inline constexpr GuestVa record(uint32_t index) { return kRecords + kRecordBytes * index; }
// The names of the model streams (markers 0 and 1, marker 2) and of the shared dictionary, the
// colour table, the index of the marker whose materials are scanned and the model counter.
inline constexpr GuestVa kSideModelName = 0x2B6E14, kSlot3ModelName = 0x2B6E28, kDictionaryName = 0x2B6E3C,
                         kColours = 0x2B6E04, kScanIndex = 0x2B6E10, kModelCounter = 0x3B3178;
inline constexpr uint32_t kDictionarySlot = 16;
// The indicators: the list of three player indexes, the turn of the quad being placed, and the
// case bytes by match situation (from situation 2) with the table of the two branches.
inline constexpr GuestVa kIndicatorPlayers = 0x3B31BC, kIndicatorAngle = 0x3B31B8;
inline constexpr GuestVa kIndicatorCaseBytes = 0x12BBB7, kIndicatorCases = 0x12BBAF;
}  // namespace guest::markers
