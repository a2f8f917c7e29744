#pragma once
// The steps of the player records' field-address accessors that hot callers of other files run
// in place of their calls (call_cdecl_inline, title/common/guest_inline_calls.h) while no hook or
// fake sits at the address. Each accessor's GUEST_FUNCTION runs the same helper, so the steps
// exist once.
#include "host/core/translated.h"
#include "title/match/player_access.h"
#include "title/match/player_record.h"

namespace guest {
void PlayerPositionAddr();
void PlayerVec348Addr();

// PlayerPositionAddr(record): eax = the address of the record's position.
inline void player_position_addr_steps(Routine&) { player_access::field_address(player_record::kPosition); }
// PlayerVec348Addr(record): eax = the address of the record's facing vector.
inline void player_vec348_addr_steps(Routine&) { player_access::field_address(player_record::kDirH); }
}  // namespace guest
