#pragma once
// The steps of the one-line accessors that hot callers of other files run in place of their
// calls (call_cdecl_inline, title/common/guest_inline_calls.h) while no hook or fake sits at the
// address. Each accessor's GUEST_FUNCTION runs the same helper, so the steps exist once. They
// reach the frame through the Routine (rt.known_frame.enter(), rt.known_frame.arg32(n), ...), which then hands them the
// words their caller just pushed (the pattern of block_access.h and player_access.h, written on
// the Routine).
#include <cstdint>

#include "host/core/translated.h"
#include "title/match/player_record.h"
#include "title/match/state/match_block.h"

namespace guest {
void GetBallOwner();
void GetPlayer();
void GetPlayerSide();

// GetBallOwner(): eax = the ball owner's index.
inline void get_ball_owner_steps(Routine& rt) {
    rt.known_frame.enter();
    cpu.eax = load32(match_block::kBallOwner);
    rt.known_frame.leave();
    ret();
}
// GetPlayer(index): the record of index 0..21, 0 for any other (signed: a negative index gives
// 0 too).
inline void get_player_steps(Routine& rt) {
    using namespace player_record;
    rt.known_frame.enter();
    const int32_t index = static_cast<int32_t>(rt.known_frame.arg32(0));
    cpu.eax = index >= 0 && index <= static_cast<int32_t>(kPlayerCount - 1) ? player_at(rt.known_frame.arg32(0)) : 0;
    rt.known_frame.leave();
    ret();
}
// GetPlayerSide(record): eax = the record's side word.
inline void get_player_side_steps(Routine& rt) {
    rt.known_frame.enter();
    cpu.eax = load32(rt.known_frame.arg32(0) + player_record::kSide);
    rt.known_frame.leave();
    ret();
}
}  // namespace guest
