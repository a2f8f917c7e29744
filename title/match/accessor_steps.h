#pragma once
// The steps of the one-line accessors that hot callers of other files run in place of their
// calls (call_cdecl_inline, title/common/guest_inline_calls.h) while no hook or fake sits at the
// address. Each accessor's GUEST_FUNCTION runs the same helper, so the steps exist once.
#include <cstdint>

#include "host/core/translated.h"
#include "title/match/block_access.h"
#include "title/match/player_access.h"
#include "title/match/player_record.h"
#include "title/match/state/match_block.h"

namespace guest {
void GetBallOwner();
void GetPlayer();
void GetPlayerSide();

// GetBallOwner(): eax = the ball owner's index.
inline void get_ball_owner_steps(Routine&) { block_access::get_word(match_block::kBallOwner); }
// GetPlayer(index): the record of index 0..21, 0 for any other (signed: a negative index gives
// 0 too).
inline void get_player_steps(Routine&) {
    using namespace player_record;
    frame_enter();
    const int32_t index = static_cast<int32_t>(arg32(0));
    cpu.eax = index >= 0 && index <= static_cast<int32_t>(kPlayerCount - 1) ? player_at(arg32(0)) : 0;
    frame_leave();
    ret();
}
// GetPlayerSide(record): eax = the record's side word.
inline void get_player_side_steps(Routine&) { player_access::get_word(player_record::kSide); }
}  // namespace guest
