#pragma once
// The steps of the ball record's one-line accessors that hot callers of other files run in place
// of their calls (call_cdecl_inline, title/common/guest_inline_calls.h) while no hook or fake sits
// at the address. Each accessor's GUEST_FUNCTION runs the same helper, so the steps exist once.
#include "host/core/translated.h"
#include "title/match/block_access.h"
#include "title/match/state/match_block.h"

namespace guest {
void GetBallFC4();
void TestBallFlags();

// GetBallFC4(): the steps since the current ball action began, on the x87 stack.
inline void get_ball_fc4_steps(Routine& rt) { block_access::get_float(rt, match_block::kStepsSinceAction); }

// TestBallFlags(mask): eax = the flag word AND mask, not reduced to 0 or 1.
inline void test_ball_flags_steps(Routine& rt) {
    rt.known_frame.enter();
    cpu.eax = load32(match_block::kBallFlags) & rt.known_frame.arg32(0);
    rt.known_frame.leave();
    ret();
}
}  // namespace guest
