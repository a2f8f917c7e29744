#pragma once
// What the goal-defending player's routines share: the end sign of a player, the x of his own
// goal line, and a point at a distance along a direction.
#include "host/core/translated.h"

namespace guest::keeper {
// The goal line of a player lies at x = kGoalLineX times his end sign.
inline constexpr float kGoalLineX = 1800.0f;
// The end sign of the player's own goal: -1.0 when his side word equals the truth value of
// PeriodSwapsEnds(), else +1.0 (keeper_spots.cpp).
float end_sign(Routine& rt, GuestVa player, GuestVa self);
// out = from + reach along `direction`, which is normalised in place first (left as it is when
// its squared length is not above zero) (keeper_targets.cpp).
void point_along(Routine& rt, GuestVa out, GuestVa from, GuestVa direction, float reach, GuestVa self);
// The player's vertical plane {q: the position of model part 0 with its height 0, in a 16-byte
// slot; n: a copy of the facing vector +348} at `plane` (keeper_crossing.cpp).
void player_plane(Routine& rt, GuestVa player, GuestVa plane, GuestVa self);
}  // namespace guest::keeper
