#pragma once
// The action replay's state object (state object B): its ring indexes, playback position and
// speed, mode, requests, option flag and frame buffer, with the lifecycle routines and accessors
// the game flow, the file loader, the match, the cameras and the screens use.
#include <cstdint>

#include "host/core/translated.h"

// Lifecycle and the buffer's lending to the file loader (replay_state.cpp).
GUEST_EXTERN(StateObjectInit, 0x12FA90)        // (): reset, the 305-frame buffer allocated
GUEST_EXTERN(ReplayShutdown, 0x12FB7D)         // (): reset, the buffer freed
GUEST_EXTERN(StateBReset, 0x1326C5)            // (): reset for a new match, the run state kept
GUEST_EXTERN(StateBClear, 0x132666)            // (): mode -1, indexes and speed cleared
GUEST_EXTERN(StateBSetWord0, 0x12FC58)         // (value): the lent flag
GUEST_EXTERN(StateBGetWord0, 0x12FC65)         // () -> the lent flag
GUEST_EXTERN(StateBBlockCapacity, 0x130192)    // () -> the buffer's size, 0 without one
GUEST_EXTERN(StateBGetBlock, 0x1301A9)         // () -> the buffer

// Run state, mode and option.
GUEST_EXTERN(ReplaySetRunState, 0x12FC6F)      // (value)
GUEST_EXTERN(StateBGetWord04, 0x12FC7C)        // () -> the run state: 1 off, 2 on
GUEST_EXTERN(StateBSetWord4To1, 0x1326A7)      // (): run state 1
GUEST_EXTERN(StateBSetWord4To2, 0x1326B6)      // (): run state 2
GUEST_EXTERN(StateBGetMode, 0x132796)          // () -> the mode; also at 0x1327AD
GUEST_EXTERN(StateBSetMode, 0x1327A0)          // (mode); also at 0x1327B7
GUEST_EXTERN(StateBModeIsActive, 0x1327C4)     // () -> 1 for modes 1 to 4
GUEST_EXTERN(StateBGetWord50, 0x12FC86)        // () -> the option flag
GUEST_EXTERN(StateBSetWord50, 0x12FC90)        // (value): the option flag

// Position, speed and indexes.
GUEST_EXTERN(StateBSetWord34, 0x132831)        // (frame): position frame x 1000, frame A
GUEST_EXTERN(StateBGetReplayFrame, 0x132851)   // () -> frame A
GUEST_EXTERN(StateBGetWord14, 0x13285B)        // () -> the oldest index
GUEST_EXTERN(StateBGetRecordFrame, 0x132865)   // () -> the write index
GUEST_EXTERN(ReplaySetSpeed, 0x132925)         // (thousandths a frame)
GUEST_EXTERN(ReplayGetSpeed, 0x132932)         // () -> speed
GUEST_EXTERN(StateBSetWord44, 0x13280C)        // (speed float): speed truncated, float speed
GUEST_EXTERN(ReplayGetSpeedF, 0x132826)        // () -> float speed (x87)
GUEST_EXTERN(ReplaySetRecordInterval, 0x1327F5)  // (n)
GUEST_EXTERN(ReplayGetRecordInterval, 0x132802)  // () -> n
GUEST_EXTERN(ReplayGetProgress, 0x132886)      // () -> the shown frame's share of the recording (x87)

// Requests, the hold countdown and two plain words.
GUEST_EXTERN(ReplayRequest, 0x1328F8)          // (request, length)
GUEST_EXTERN(ReplaySetViewerRequest, 0x13286F)  // (1 open, 0 close, -1 none)
GUEST_EXTERN(ReplayGetViewerRequest, 0x13287C)  // () -> the viewer request
GUEST_EXTERN(ReplaySetHold, 0x13290E)          // (frames)
GUEST_EXTERN(ReplayGetHold, 0x13291B)          // () -> frames, -1 none
GUEST_EXTERN(ReplaySetWord58, 0x132A32)        // (value)
GUEST_EXTERN(ReplaySetWord5C, 0x132A25)        // (value)

// The fractional part of a blend value, which weights frame B against frame A.
GUEST_EXTERN(FloatFraction, 0x130163)          // (x float) -> x less its truncation, as a float (x87)

// The per-frame driver (replay_driver.cpp): the main loop asks whether the replay holds the game,
// then ticks it; the tick records, plays back, opens and closes the viewer and runs the automatic
// replay.
GUEST_EXTERN(StateBFrameStep, 0x1301B3)        // (): the driver's update unless lent or off; the previous copies
GUEST_EXTERN(ReplayUpdate, 0x1301F1)           // (): requests, then the case of the mode
GUEST_EXTERN(StateBHoldsFlow, 0x132984)        // () -> 1 while the replay holds the game
GUEST_EXTERN(ReplayStepPosition, 0x1323C6)     // (): position advanced, frames A and B kept in the ring
GUEST_EXTERN(ReplayShowLastFrame, 0x1306A2)    // (): the view rested on the frame before the newest
GUEST_EXTERN(ReplayEnd, 0x13293C)              // (): mode 0, situation 3, no hold
GUEST_EXTERN(ReplayMarkStart, 0x13295F)        // (): the start frame, the newest recorded
GUEST_EXTERN(ReplayStopBall, 0x132653)         // (unused): the ball's vector 4 zero
GUEST_EXTERN(ReplayCountLengthSteps, 0x1325C8)  // () -> updates that cover the replay length
GUEST_EXTERN(ReplayCountBufferSteps, 0x132611)  // () -> updates that cover the whole ring

// The frames (replay_frames.cpp): one recorded, two played back blended, a part's place read.
GUEST_EXTERN(ReplayRecordFrame, 0x131C5B)      // (frame index)
GUEST_EXTERN(ReplayApplyFrame, 0x1306D2)       // (): frames A and B blended onto the scene and players
GUEST_EXTERN(ReplayBonePosition, 0x12FC9D)     // (player record, part, out): the part's place as replayed

// The matrix block's addresses.
GUEST_EXTERN(ReplayGetPoseMatrix, 0x132A01)    // (i) -> 0x3B3660 + 64 i
GUEST_EXTERN(ReplayGetSceneMatrix, 0x132A11)   // () -> 0x3B3C20
GUEST_EXTERN(ReplayGetSpareMatrix, 0x132A1B)   // () -> 0x3B3C60

namespace guest::replay {
inline constexpr GuestVa kState = 0x3B35F0, kBufferWord = 0x3B3CA0;
inline constexpr uint32_t kLent = 0x00, kRunState = 0x04, kPrevRunState = 0x08, kMode = 0x0C, kPrevMode = 0x10,
                          kOldest = 0x14, kWrite = 0x18, kIntervalCounter = 0x1C, kInterval = 0x20, kLength = 0x24,
                          kWrapped = 0x28, kAutoRequest = 0x2C, kViewerRequest = 0x30, kFrameA = 0x34, kFrameB = 0x38,
                          kPosition = 0x3C, kBlend = 0x40, kSpeed = 0x44, kSpeedF = 0x48, kScale = 0x4C, kOption = 0x50,
                          kStartFrame = 0x54, kWord58 = 0x58, kWord5C = 0x5C, kHold = 0x60;
inline constexpr uint32_t kFrames = 305, kFrameBytes = 14048;
inline constexpr GuestVa kPoseMatrices = 0x3B3660, kSceneMatrix = 0x3B3C20, kSpareMatrix = 0x3B3C60;
inline constexpr GuestVa kGameOptions = 0x389BD4;
// The driver's counters: updates left in the automatic replay (lead-in included) and in a full
// playback.
inline constexpr GuestVa kReplayFramesLeft = 0x2B74D4, kPlaybackFramesLeft = 0x2B74D0;
// The driver's jump table of the five modes' cases.
inline constexpr GuestVa kModeCases = 0x13068E;
// ReplayFrame: 23 poses (the extra player's the last), then the scene node's matrix.
inline constexpr uint32_t kPoseBytes = 608, kPlayers = 22, kExtraPose = 22 * 608, kSceneMatrixAt = 13984;
// ReplayPose: the node matrix, 21 part positions and rotations (x/w, y/w, z/w), the root
// position and quaternion in the replay's axes.
inline constexpr uint32_t kParts = 21, kPartPositions = 64, kPartRotations = 316, kRootPosition = 568,
                          kRootRotation = 580;
inline constexpr uint32_t kMatrixBytes = 64, kTranslationRow = 48;
}  // namespace guest::replay
