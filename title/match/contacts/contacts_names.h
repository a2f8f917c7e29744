#pragma once
// The guest routines of the players' contacts (title/match/contacts), named once for the match
// code, the families above it and their tests, and the neighbours they call that nothing builds
// yet.
#include "host/core/translated.h"

// The contact volumes rebuilt from the posed model, and the ball contact of a body part
// (body_points.cpp).
GUEST_EXTERN(UpdatePlayerBodyPoints, 0x0AA290)
GUEST_EXTERN(PlayerBallContact, 0x0AA370)

// The all-pairs sweeps of the players and of the players against the extra player
// (contact_sweeps.cpp), and the resolution of two overlapping bodies (body_contact.cpp).
GUEST_EXTERN(SweepPlayerContacts, 0x0AA4FD)
GUEST_EXTERN(SweepExtraPlayerContacts, 0x0AA7C5)
GUEST_EXTERN(ResolveBodyContact, 0x0AB8DE)

// The five limb-hit responses, reached through the table of the hitter's limb-contact kind
// (limb_hits.cpp).
GUEST_EXTERN(LimbHitResponseA, 0x0AA9E5)
GUEST_EXTERN(LimbHitResponseB, 0x0AADF4)
GUEST_EXTERN(LimbHitResponseC, 0x0AB211)
GUEST_EXTERN(LimbHitResponseD, 0x0AB54A)
GUEST_EXTERN(LimbHitResponseE, 0x0AB88D)

namespace contacts {
// The table of limb-hit responses by limb-contact kind, a word a kind.
inline constexpr GuestVa kLimbHitResponses = 0x271EF4;
}  // namespace contacts
