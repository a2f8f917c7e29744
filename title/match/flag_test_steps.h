#pragma once
// The steps of the player records' flag tests that hot callers of other files run in place of
// their calls (call_cdecl_inline, title/common/guest_inline_calls.h) while no hook or fake sits at
// the address. Each test's GUEST_FUNCTION runs the same helper, so the steps exist once.
#include "host/core/translated.h"
#include "title/match/player_record.h"

namespace guest {
void ObjTestFlags2();

// ObjTestFlags2(record, mask): eax = the second flag word AND mask. The frame through the Routine,
// which hands the steps the words their caller just pushed.
inline void obj_test_flags2_steps(Routine& rt) {
    rt.known_frame.enter();
    cpu.eax = load32(rt.known_frame.arg32(0) + player_record::kFlags2) & rt.known_frame.arg32(1);
    rt.known_frame.leave();
    ret();
}
}  // namespace guest
