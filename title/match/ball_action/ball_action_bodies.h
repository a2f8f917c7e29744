#pragma once
// The bodies of ApplyBallAction. The guest routine is one function whose action bodies are
// labels inside it, reached through its jump table; here each body is a function of its own that
// runs in the routine's frame, calls as the routine (its entry the return address of every call)
// and comes back to the routine's common end.
#include <cstdint>

#include "host/core/translated.h"

namespace guest::ball_action {
// The routine's frame as the bodies see it.
struct Frame {
    GuestVa player;     // the acting player's record
    uint32_t kind;      // the action kind, now also the ball mode
    uint32_t part;      // the contact part index, -1 none
    GuestVa prev_mode;  // the local holding the ball mode as it was before the call
    GuestVa locals;     // the bodies' locals, kLocalBytes from here up
    GuestVa self;       // the routine's entry
    GuestVa local(uint32_t offset) const { return locals + offset; }
};
inline constexpr uint32_t kLocalBytes = 160;

void stop(Routine& rt, const Frame& f);
void launch_to_target(Routine& rt, const Frame& f);
void deflect_off_player(Routine& rt, const Frame& f);
void redirect(Routine& rt, const Frame& f);
void timed_launch(Routine& rt, const Frame& f);
void shot_at_goal(Routine& rt, const Frame& f);
void straight_shot(Routine& rt, const Frame& f);
// The kick at a random ground target runs on into the curled kick.
void random_target_kick(Routine& rt, const Frame& f);
void curled_kick(Routine& rt, const Frame& f);
void lead_pass(Routine& rt, const Frame& f);

// vec9 = (xyz, 1.0); +0x120 and +0xC4 restart at 0, +0xC8 = the float at n; the spin; vec8 takes
// a copy of vec9.
void launch_counted(Routine& rt, const Frame& f, GuestVa xyz, GuestVa n);
// The curled flight's rates: +0xD8 = step (step K(turn)), +0xD4 = step (step K(drag)), each inner
// product kept in its field, the frame step asked for each product.
void curl_rates(Routine& rt, const Frame& f);
// The side spin times the mirror factor when the player's first animation channel plays mirrored.
void mirror_spin(Routine& rt, const Frame& f);
// n = the truncation of len / speed + u, as a float (three floats at their locals).
void whole_steps(Routine& rt, const Frame& f, GuestVa len, GuestVa speed, GuestVa n);
// The curl launch: the velocity with which a ball slowed by the drag +0xD4 and turned at +0xD8
// times +0xDC per step covers the horizontal offset d in the n steps (a whole number as a float)
// and climbs d.y under gravity; vec9 and vec8 take it, +0x120 and +0xC4 restart at 0, +0xC8 =
// n - u; then the spin. Uses the frame's locals from 64 up. A flight of no step (n not above 0)
// or with neither drag nor turn leaves the ball at rest, velocity (0, 0, 0).
void solve_curl_launch(Routine& rt, const Frame& f, GuestVa d, GuestVa n);

// The launch velocity of a flight of T steps from the offset d (three floats) under gravity:
// z = d.z / T, g = step K(gravity) (kept), y = d.y / T (kept) - step g K(weight) T, x = d.x / T,
// stored in that order to xyz (x, y, z), T read from `steps` at each use and the frame step asked
// for g and again for the height term. A flight of no steps (T exactly 0) gives (0, 0, 0): the
// divisions would give velocities that are not finite, which the flight code spreads into the
// ball's position.
void flight_velocity(Routine& rt, const Frame& f, GuestVa d, GuestVa steps, GuestVa xyz);
}  // namespace guest::ball_action
