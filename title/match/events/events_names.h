#pragma once
// The guest routines of the match code's animation events (title/match/events): the handlers the
// animation layer calls when a player's animation script reaches an event code from 160 to 219,
// named once for the match code, the families above it and their tests, and the neighbours they
// call that nothing builds yet. Every handler is cdecl (controller, animation set, channel,
// parameter words) and answers in eax, which the script runner keeps in the channel's +64.
#include "host/core/translated.h"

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

// Not built yet, called by the ball-strike events: whether the ball touches a sphere of the radius
// around a model part (player, part, radius f32; on contact the player becomes the last owner),
// and the hand-over of control (from, to, flag: to's hand-over word 1, and from's pad when to has
// none and flag is 1).
GUEST_EXTERN(PlayerBallContact, 0x0AA370)
GUEST_EXTERN(HandOverControl, 0x0D9F1A)
