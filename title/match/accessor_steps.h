#pragma once
// The steps of the one-line accessors that hot callers of other files run in place of their
// calls (call_cdecl_inline, title/common/guest_inline_calls.h) while no hook or fake sits at the
// address. Each accessor's GUEST_FUNCTION runs the same helper, so the steps exist once.
#include "host/core/translated.h"
#include "title/match/block_access.h"
#include "title/match/player_access.h"
#include "title/match/player_record.h"
#include "title/match/state/match_block.h"

namespace guest {
void GetBallOwner();
void GetPlayerSide();

// GetBallOwner(): eax = the ball owner's index.
inline void get_ball_owner_steps(Routine&) { block_access::get_word(match_block::kBallOwner); }
// GetPlayerSide(record): eax = the record's side word.
inline void get_player_side_steps(Routine&) { player_access::get_word(player_record::kSide); }
}  // namespace guest
