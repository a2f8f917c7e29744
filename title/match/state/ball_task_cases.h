#pragma once
// The cases of AdvanceBall, one guest routine: each case is a function of its own that runs in
// the routine's frame and calls as the routine (its entry the return address of every call),
// then comes back to the routine's common end.
#include <cstdint>

#include "host/core/translated.h"

namespace guest::ball_task {
// The routine's frame as its cases see it.
struct Step {
    GuestVa phase, owner, mode;  // the locals read at entry: the match phase, the ball owner, the ball mode
    GuestVa next, prev, out;     // the step's proposed end, its start and the contact point (three floats each)
    GuestVa locals;              // the cases' locals, kLocalBytes from here up
    GuestVa self;                // the routine's entry
    GuestVa local(uint32_t offset) const { return locals + offset; }
};
inline constexpr uint32_t kLocalBytes = 160, kFrameBytes = 60 + kLocalBytes;

void held_ball(Routine& rt, const Step& st);
void rolled_ball(Routine& rt, const Step& st);

// +0xC4 on by one, n its new value; false when n equals the zero constant (no step this tick).
bool advance_steps(Routine& rt, GuestVa n);
// next = vec0 + vec9 with the height term Gp on y (next.y = (vec0.y + vec9.y) + Gp); the height
// alone; vec9.y += Gv.
void drift(Routine& rt, const Step& st);
void drift_height(Routine& rt, const Step& st);
void add_gravity(Routine& rt, const Step& st);
}  // namespace guest::ball_task
