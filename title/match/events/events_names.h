#pragma once
// The match code's animation events (title/match/events): the set-up that loads the animation data
// and registers the handlers of the script codes 160..219, and the handlers, named once for the
// match code, the game flow and their tests. Every handler follows the convention of
// event_handler.h.
#include "host/core/translated.h"

// The animation set-up and the registry of the 60 handlers (anim_setup.cpp).
GUEST_EXTERN(InitMatchAnimations, 0x08B410)
GUEST_EXTERN(RegisterAnimEventHandlers, 0x08B49E)

// The movement vector of the coming frames (movement_events.cpp).
GUEST_EXTERN(OnAnimEvent162, 0x08BBC6)
GUEST_EXTERN(OnAnimEvent166, 0x08CA28)
GUEST_EXTERN(OnAnimEvent170, 0x08CF53)
GUEST_EXTERN(OnAnimEvent174, 0x08D068)
GUEST_EXTERN(OnAnimEvent176, 0x08D251)
GUEST_EXTERN(OnAnimEvent207, 0x08CAE0)

// Turns, flag and word stores, model flag bits, and two that do nothing (turn_flag_events.cpp).
GUEST_EXTERN(OnAnimEvent164, 0x08C9DA)
GUEST_EXTERN(OnAnimEvent165, 0x08CA01)
GUEST_EXTERN(OnAnimEvent168, 0x08CF21)
GUEST_EXTERN(OnAnimEvent169, 0x08CF3A)
GUEST_EXTERN(OnAnimEvent171, 0x08CFA3)
GUEST_EXTERN(OnAnimEvent172, 0x08CFCA)
GUEST_EXTERN(OnAnimEvent173, 0x08D020)
GUEST_EXTERN(OnAnimEvent175, 0x08D099)
GUEST_EXTERN(OnAnimEvent177, 0x08D104)
GUEST_EXTERN(OnAnimEvent178, 0x08D14E)
GUEST_EXTERN(OnAnimEvent181, 0x08D30D)
GUEST_EXTERN(OnAnimEvent182, 0x08D373)
GUEST_EXTERN(OnAnimEvent183, 0x08D3A8)

// The hand-back of the player to the move pickers and the decision routines (decision_events.cpp).
GUEST_EXTERN(OnAnimEvent179, 0x08D174)
GUEST_EXTERN(OnAnimEvent199, 0x08D205)
GUEST_EXTERN(OnAnimEvent202, 0x08BAD1)
GUEST_EXTERN(OnAnimEvent203, 0x08BB39)
GUEST_EXTERN(OnAnimEvent204, 0x08BB6D)
GUEST_EXTERN(OnAnimEvent205, 0x08BBA1)
GUEST_EXTERN(OnAnimEvent206, 0x08BB05)

// Effects started and stopped at body parts or positions (effect_events.cpp).
GUEST_EXTERN(OnAnimEvent191, 0x08E30D)
GUEST_EXTERN(OnAnimEvent192, 0x08E4F6)

// Facing, mirroring, flag bits and small stores (facing_events.cpp).
GUEST_EXTERN(OnAnimEvent185, 0x08D942)
GUEST_EXTERN(OnAnimEvent187, 0x08DE38)
GUEST_EXTERN(OnAnimEvent190, 0x08E2FB)
GUEST_EXTERN(OnAnimEvent193, 0x08E557)
GUEST_EXTERN(OnAnimEvent194, 0x08E582)
GUEST_EXTERN(OnAnimEvent195, 0x08E5AD)
GUEST_EXTERN(OnAnimEvent197, 0x08EDE5)

// Cues, pad shakes, picture cuts, fades, camera and state words, player states
// (presentation_events.cpp).
GUEST_EXTERN(OnAnimEvent198, 0x08EE1C)
GUEST_EXTERN(OnAnimEvent209, 0x08EE31)
GUEST_EXTERN(OnAnimEvent210, 0x08EE5C)
GUEST_EXTERN(OnAnimEvent211, 0x08EEBF)
GUEST_EXTERN(OnAnimEvent212, 0x08EF06)
GUEST_EXTERN(OnAnimEvent213, 0x08EFBD)
GUEST_EXTERN(OnAnimEvent216, 0x08F270)
GUEST_EXTERN(OnAnimEvent217, 0x08F295)
GUEST_EXTERN(OnAnimEvent219, 0x08F2CE)

// Ground effects under a body part and the spots drawn there on the overlay
// (point_effect_events.cpp).
GUEST_EXTERN(OnAnimEvent214, 0x08EFF8)
GUEST_EXTERN(OnAnimEvent215, 0x08F1F9)
GUEST_EXTERN(DrawOverlaySpotsAtPoint, 0x08F094)

// A body part brought to the ball or a point at a frame of an animation, through the pose probe
// (reach_events.cpp).
GUEST_EXTERN(OnAnimEvent184, 0x08D5BF)
GUEST_EXTERN(OnAnimEvent186, 0x08D97B)
GUEST_EXTERN(OnAnimEvent189, 0x08D3D3)

// The ball sent from a body part to a point derived from the pose (ball_placement_events.cpp).
GUEST_EXTERN(OnAnimEvent188, 0x08DE96)
GUEST_EXTERN(OnAnimEvent196, 0x08E6E6)
GUEST_EXTERN(OnAnimEvent208, 0x08EAE7)

// The ball-strike events: 160 (strike on contact or possession), 163 (part 12 to the slot-3
// player or on), 200 and 201 (release with kind 14 or 8), 180 (the ball mode and velocity from
// the script) (strike_events.cpp); 218, the hand-on to the nearest team-mate (hand_on_event.cpp);
// 167, the run that cuts off the nearest opponent (interception_run_event.cpp); 161, the ball
// played away to a receiver (ball_play_event.cpp).
GUEST_EXTERN(OnAnimEvent160, 0x08B8DB)
GUEST_EXTERN(OnAnimEvent163, 0x08BC46)
GUEST_EXTERN(OnAnimEvent200, 0x08BA29)
GUEST_EXTERN(OnAnimEvent201, 0x08BA7D)
GUEST_EXTERN(OnAnimEvent180, 0x08D2D1)
GUEST_EXTERN(OnAnimEvent218, 0x08BDD6)
GUEST_EXTERN(OnAnimEvent167, 0x08CB58)
GUEST_EXTERN(OnAnimEvent161, 0x08BF7C)
