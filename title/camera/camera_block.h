#pragma once
// The camera's title globals (the camera block, 0x33F82C up to the camera path at 0x33F9D8), the
// static camera view table, the run-time view states, and the fields of the engine's records the
// camera uses. Words are reached in guest memory only, never mirrored.
#include <cstdint>

#include "host/core/translated.h"

namespace camera_block {
// The block. The camera mode word is the block's own address: the routines that take "the camera
// block" read the points from it (point A at +112, B at +124, C at +136).
inline constexpr GuestVa kFreePosition = 0x33F82C, kBlock = 0x33F840, kMode = 0x33F840, kView = 0x33F844,
                         kShotView = 0x33F848, kRequestedView = 0x33F84C, kViewChange = 0x33F850,
                         kTransitionRunning = 0x33F854, kViewStates = 0x33F858, kCurrentViewState = 0x33F85C,
                         kTitleCamera = 0x33F860, kArea870 = 0x33F870, kPointA = 0x33F8B0, kPointB = 0x33F8BC,
                         kPointC = 0x33F8C8, kActiveRecord = 0x33F8D4, kShotState = 0x33F8D8;
inline constexpr uint32_t kBlockPointA = 112, kBlockPointB = 124, kBlockPointC = 136;
// The words UpdateTitleCamera reads through the block: the mode, the view-state array, and the
// copy of the view matrix it leaves there.
inline constexpr uint32_t kBlockMode = 0, kBlockViewStates = 24, kBlockArea870 = 48;
// The game's state, recorded once per camera frame: this frame's word, then last frame's.
inline constexpr GuestVa kMatchPhase = 0x33F8DC, kPrevMatchPhase = 0x33F8E0, kBallMode = 0x33F8E4,
                         kPrevBallMode = 0x33F8E8, kGameState = 0x33F8EC, kPrevGameState = 0x33F8F0,
                         kMatchSituation = 0x33F8F4, kPrevMatchSituation = 0x33F8F8, kMatchPeriod = 0x33F8FC,
                         kPrevMatchPeriod = 0x33F900;
inline constexpr GuestVa kHeading = 0x33F904, kArea908 = 0x33F908, kWindowX = 0x33F908, kWindowY = 0x33F90C,
                         kShotCountdown = 0x33F910, kPendingShot = 0x33F914, kSelfDrivenLength = 0x33F918,
                         kSelfDrivenFlag = 0x33F91C, kShotFunction = 0x33F920, kMarkedPlayer = 0x33F924,
                         kFlyPad = 0x33F928, kScenePlacement = 0x33F92C, kArea930 = 0x33F930,
                         kFlySpeed = 0x33F970;
// The self-driven shot flag is the cut style too: 1 a flash cut (which also starts the self-driven
// shot), 2 a fade cut. The marked player is the shot player, -1 for none.
// The view transition: the per-frame steps of B and A, the counter (a float) and the target state.
inline constexpr GuestVa kStepB = 0x33F974, kStepA = 0x33F980, kTransitionCounter = 0x33F98C,
                         kTransitionTarget = 0x33F990;
inline constexpr GuestVa kLastStickY = 0x33F994, kLastStickX = 0x33F998;
// The resize's rectangles (x, y, width, height): the default one, used without a rectangle, and
// the first-seen one, the fallback size.
inline constexpr GuestVa kDefaultRect = 0x33F99C, kFirstRect = 0x33F9AC;
inline constexpr GuestVa kSelfDrivenView = 0x33F9BC, kSelfDrivenSide = 0x33F9C0, kSelfDrivenPlayer = 0x33F9C4,
                         kSelfDrivenStarted = 0x33F9C8;
inline constexpr GuestVa kBlockFirst = 0x33F82C, kBlockEnd = 0x33F9CC;
inline constexpr uint32_t kRectX = 0, kRectY = 4, kRectWidth = 8, kRectHeight = 12;

// The static camera view table: 148-byte entries in id order, their count in a word of its own.
inline constexpr GuestVa kViewDefs = 0x265008, kViewDefCount = 0x264FA8;
inline constexpr uint32_t kViewDefSize = 148, kViewDefWords = 37;
inline constexpr uint32_t kDefId = 0, kDefEye = 8, kDefLookAt = 20, kDefUp = 32, kDefLength = 56,
                          kDefExtraEye = 60, kDefExtraLookAt = 72, kDefExtraUp = 84, kDefFactorA = 96,
                          kDefFactorB = 100, kDefScreenBox = 120, kDefSelectable = 144;

// The view states: one 276-byte record per table entry, in the table's order.
inline constexpr uint32_t kViewStateSize = 276;
inline constexpr uint32_t kStateId = 0, kStateCamera = 4, kStateEye = 8, kStateLookAt = 20, kStateUp = 32,
                          kStateVelocity = 56, kStateScreenBox = 168, kStateFocus = 192, kStateFocusStart = 204,
                          kStateFocusStep = 216, kStateFollowGain = 228, kStateEyeMotion = 236,
                          kStateLookAtMotion = 248, kStateFollowLimit = 260, kStateLength = 268,
                          kStateSelectable = 272;
// The screen box and the two tracking rates: six words copied from the entry as they stand.
inline constexpr uint32_t kScreenBoxWords = 6;
// The views the camera films from (ids 0..23; 0 is the free camera) and the view that
// start-up makes current.
inline constexpr uint32_t kViews = 24;
inline constexpr int32_t kLastView = 23, kStartView = 7;

// Title globals the camera reads: the display size and the front end's camera-view choice.
inline constexpr GuestVa kDisplayWidth = 0x3B3F64, kDisplayHeight = 0x3B3F68, kViewChoice = 0x389AE8;
// The camera task: its tag record, its key, the title heap's tag words of the view-state array.
inline constexpr GuestVa kTaskTag = 0x264FF0, kAllocTagA = 0x264FE4, kAllocTagB = 0x264FC0;
inline constexpr uint32_t kTaskKey = 60, kAllocLine = 2582;

// Title constants (floats of the image's read-only data): the math core's zero, one, the frame
// step's scale, and the multipliers of the views' factors A and B.
inline constexpr GuestVa kZero = 0x2311D8, kOne = 0x2311C8, kFrameStepScale = 0x231238, kFactorAScale = 0x232098,
                         kFactorBScale = 0x232124;
// The depth the shifted copy of the view matrix moves the world by (along z).
inline constexpr GuestVa kShiftDepth = 0x232024;

// The camera shot step ring, in the title's data below the block: the read index (the slot the
// player plays), the write index (-1 while nothing was queued since the reset; it wraps from 10 to
// 0), the count of waiting steps and the ten steps of 100 bytes.
inline constexpr GuestVa kRingRead = 0x33F050, kRingWrite = 0x33F054, kRingCount = 0x33F058, kRingSlots = 0x33F05C;
inline constexpr uint32_t kRingSlotCount = 10, kStepSize = 100;
// A step: the view it films from and that view's state, its kind and a linear move's source, its
// camera record, three vectors (for points A, B and C), its length and the frames elapsed. Words
// +56 to +91 are never written by the ring nor read by the player.
inline constexpr uint32_t kStepView = 0, kStepViewState = 4, kStepKind = 8, kStepSource = 12, kStepRecord = 16,
                          kStepEye = 20, kStepLookAt = 32, kStepUp = 44, kStepLength = 92, kStepElapsed = 96;
// Kinds the player plays (any other only counts its frames) and the sources of a linear move.
inline constexpr int32_t kStepLinear = 0, kStepRecordPath = 3, kSourceView = 1, kSourceStep = 2;
// Camera modes the camera reads: points from the active camera record, from the current view.
inline constexpr int32_t kModeRecord = 2, kModeView = 3;

// The key-point camera path's words below the block's end (the resets' part of them): its key
// arrays, state, key indexes and counts, step length, frame counter, path number, the two scales
// and the swap flag.
inline constexpr GuestVa kPathKeysA = 0x33F9D8, kPathKeysB = 0x33F9DC, kPathState = 0x33F9E0, kPathKeyA = 0x33F9E4,
                         kPathKeyB = 0x33F9E8, kPathKeyCountA = 0x33F9EC, kPathKeyCountB = 0x33F9F0,
                         kPathStepLength = 0x33F9F4, kPathFrame = 0x33F9F8, kPathNumber = 0x33F9FC,
                         kPathScaleA = 0x33FA00, kPathScaleB = 0x33FA0C, kPathSwap = 0x33FA18;

// Fields of the engine's records the camera uses: the view's node, view matrix and surfaces, the
// node's modelling matrix (rows of 16 bytes: right, up, forward, position), a surface's size.
inline constexpr uint32_t kViewNode = 4, kViewMatrix = 32, kViewFrameBuffer = 96, kViewDepthBuffer = 100,
                          kNodeMatrix = 16, kSurfaceWidth = 12, kSurfaceHeight = 16;
// Surface creation: depth bits 0, format 2 for a frame buffer, 1 for a depth buffer.
inline constexpr uint32_t kFrameFormat = 2, kDepthFormat = 1;
}  // namespace camera_block
