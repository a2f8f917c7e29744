#pragma once
// The steps of the player records' flag tests that hot callers of other files run in place of
// their calls (call_cdecl_inline, title/common/guest_inline_calls.h) while no hook or fake sits at
// the address. Each test's GUEST_FUNCTION runs the same helper, so the steps exist once.
#include "host/core/translated.h"
#include "title/match/player_access.h"
#include "title/match/player_record.h"

namespace guest {
void ObjTestFlags2();

// ObjTestFlags2(record, mask): eax = the second flag word AND mask.
inline void obj_test_flags2_steps(Routine&) { player_access::test_bits(player_record::kFlags2); }
}  // namespace guest
