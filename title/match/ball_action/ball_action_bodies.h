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

// The launch velocity of a flight of T steps from the offset d (three floats) under gravity:
// z = d.z / T, g = step K(gravity) (kept), y = d.y / T (kept) - step g K(weight) T, x = d.x / T,
// stored in that order to xyz (x, y, z), T read from `steps` at each use and the frame step asked
// for g and again for the height term. A flight of no steps (T exactly 0) gives (0, 0, 0): the
// divisions would give velocities that are not finite, which the flight code spreads into the
// ball's position.
void flight_velocity(Routine& rt, const Frame& f, GuestVa d, GuestVa steps, GuestVa xyz);
}  // namespace guest::ball_action
