#pragma once
// The scripted camera sequences of match situation 19: the statics they share and their accessors,
// named once for their code, their callers and their tests.
#include <cstdint>

#include "host/core/translated.h"

// The accessors (camera_sequence_accessors.cpp).
GUEST_EXTERN(SetCameraMode4, 0x135ECB)          // (): the camera mode 4
GUEST_EXTERN(ClearSetupWord3E9C, 0x135EDA)      // (): the draw variant 0
GUEST_EXTERN(GetCelebrationTaskBody, 0x135EF3)  // () -> the routine the game flow starts in situation 19
GUEST_EXTERN(SetSequenceRoutine, 0x135F69)      // (routine) -> routine: the companion task's routine
GUEST_EXTERN(ClearSequenceRoutine, 0x135F76)    // ()
GUEST_EXTERN(GetSequenceRoutine, 0x135F85)      // () -> the companion task's routine
GUEST_EXTERN(GetDrawVariant, 0x135F8F)          // () -> the draw variant 0..5

// The slot-7 player's sequences (camera_sequence_player.cpp), each the body of a fiber task.
GUEST_EXTERN(CameraSequenceOrbitPlayer, 0x134E1E)    // (): an orbit of up to 450 frames
GUEST_EXTERN(CameraSequenceCloseUpPlayer, 0x134F11)  // (): a close-up of 160 frames, then a held orbit

// The goal-end sequences (camera_sequence_goal_end.cpp), each the body of a fiber task.
GUEST_EXTERN(CameraSequenceGoalEndTwoShots, 0x134A4C)  // (): two fixed shots at a goal end
GUEST_EXTERN(CameraSequenceGoalEndPan, 0x1350F4)       // (): one fixed pan along a goal end
GUEST_EXTERN(CameraSequenceFiveShots, 0x13534B)        // (): five shots at the ball's goal end

// The focus player's sequence (camera_sequence_focus.cpp), the body of a fiber task.
GUEST_EXTERN(CameraSequenceFocusPlayer, 0x134598)  // (): paths around the focus player and the other side's last

// The five shots' companion (camera_sequence_companion.cpp), the body of a fiber task of key 17.
GUEST_EXTERN(CompanionEffectTask, 0x135C62)  // (): effects along the goal line while the situation is 19

namespace camera_sequence {
// The statics: the companion task's routine, the draw variant, the close-up's step and the
// companion's frame counter; the title's default sequence routine.
inline constexpr GuestVa kSequenceRoutine = 0x3B3E88, kDrawVariant = 0x3B3E9C, kCloseUpStep = 0x3B3EAC,
                         kEffectFrames = 0x3B3EB8, kDefaultRoutine = 0x2B7820;
}  // namespace camera_sequence
